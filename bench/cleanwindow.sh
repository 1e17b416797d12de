#!/usr/bin/env bash
# Cleans all of a 10 MiB document in the real document window on an X server and undoes it,
# probing the window every 50 ms; prints the longest stall, the time to the result against
# textapply's, and the time of Undo (bench/cleanwindow.py).
# Usage: bench/cleanwindow.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VX_BUILD_DIR:-$root/build}}
export VERMILOX_BIN_DIR="$build/bin"
if [ -n "${DISPLAY:-}" ]; then
    exec /usr/bin/python3 "$root/bench/cleanwindow.py"
fi
command -v xvfb-run > /dev/null || { echo "cleanwindow.sh: needs xvfb-run"; exit 0; }
exec xvfb-run -a /usr/bin/python3 "$root/bench/cleanwindow.py"
