#!/usr/bin/env bash
# Cleans all of a 10 MiB document (plain, plain changed in every line, rich) in the real document
# window on an X server and undoes it, probing the window every 50 ms; prints the longest stall,
# the time to the result against textapply's, and the time of Undo (bench/cleanwindow.py).
# Usage: bench/cleanwindow.sh [BUILD_DIR]
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/bench/support/onx.sh" cleanwindow "${1:-${VX_BUILD_DIR:-$root/build}}"
