#!/usr/bin/env bash
# Opens a 20 MiB plain text in the running application and saves it, probing its window every
# 50 ms; prints the longest stall of each (bench/openwindow.py).
# Usage: bench/openwindow.sh [BUILD_DIR]   (VX_OPENWINDOW_MIB, default 20;
#        VX_OPENWINDOW_FORMAT=rtf for that much prose as RTF, =line for one line of 50 MB)
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/bench/support/onx.sh" openwindow "${1:-${VX_BUILD_DIR:-$root/build}}"
