#!/usr/bin/env bash
# Runs a window benchmark (bench/NAME.py) on the X server at hand, or on one of xvfb-run's.
# A run that cannot finish says why and lets the other benchmarks run.
# Usage: bench/support/onx.sh NAME BUILD_DIR
set -uo pipefail
name=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$2" && pwd)
export VERMILOX_BIN_DIR="$build/bin"
if [ -n "${DISPLAY:-}" ]; then
    /usr/bin/python3 "$root/bench/$name.py"
elif command -v xvfb-run > /dev/null; then
    xvfb-run -a /usr/bin/python3 "$root/bench/$name.py"
else
    echo "$name.sh: needs an X server or xvfb-run"; exit 0
fi
status=$?
[ $status -eq 0 ] || echo "$name.sh: the run did not finish (status $status); its logs are in $build/journeys/bench-$name"
exit 0
