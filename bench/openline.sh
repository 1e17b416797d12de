#!/usr/bin/env bash
# Opens a file of one 50 MB line without a space in the running application (it asks how to
# break the line for showing: Break Anywhere), types at its end and saves it, probing its window
# every 50 ms; prints the longest stall of each (bench/openwindow.py with
# VX_OPENWINDOW_FORMAT=line).
# Usage: bench/openline.sh [BUILD_DIR]   (VX_OPENWINDOW_MIB for a line of that many MiB)
root=$(cd "$(dirname "$0")/.." && pwd)
export VX_OPENWINDOW_FORMAT=line
exec "$root/bench/support/onx.sh" openwindow "${1:-${VX_BUILD_DIR:-$root/build}}"
