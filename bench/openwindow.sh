#!/usr/bin/env bash
# Opens a 20 MiB plain text in the running application and saves it, probing its window every
# 50 ms; prints the longest stall of each (bench/openwindow.py). A run that cannot finish says
# why and lets the other benchmarks run.
# Usage: bench/openwindow.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${VX_BUILD_DIR:-$root/build}}" && pwd)
export VERMILOX_BIN_DIR="$build/bin"
if [ -n "${DISPLAY:-}" ]; then
    /usr/bin/python3 "$root/bench/openwindow.py"
elif command -v xvfb-run > /dev/null; then
    xvfb-run -a /usr/bin/python3 "$root/bench/openwindow.py"
else
    echo "openwindow.sh: needs an X server or xvfb-run"; exit 0
fi
status=$?
[ $status -eq 0 ] || echo "openwindow.sh: the run did not finish (status $status); its logs are in $build/journeys/bench-openwindow"
exit 0
