#!/usr/bin/env bash
# Cleans all of a 10 MiB document in the real document window on an X server and undoes it,
# probing the window every 50 ms; prints the longest stall, the time to the result against
# textapply's, and the time of Undo (bench/cleanwindow.py). A run that cannot finish says why
# and lets the other benchmarks run.
# Usage: bench/cleanwindow.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VX_BUILD_DIR:-$root/build}}
export VERMILOX_BIN_DIR="$build/bin"
if [ -n "${DISPLAY:-}" ]; then
    /usr/bin/python3 "$root/bench/cleanwindow.py"
elif command -v xvfb-run > /dev/null; then
    xvfb-run -a /usr/bin/python3 "$root/bench/cleanwindow.py"
else
    echo "cleanwindow.sh: needs an X server or xvfb-run"; exit 0
fi
status=$?
[ $status -eq 0 ] || echo "cleanwindow.sh: the run did not finish (status $status); its logs are in $build/journeys/bench-cleanwindow"
exit 0
