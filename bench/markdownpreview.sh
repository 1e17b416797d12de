#!/usr/bin/env bash
# Opens the first Markdown preview of a run from the document window's menu on an X server,
# probing the window every 50 ms; prints the longest stall and the time until the page is drawn
# (bench/markdownpreview.py).
# Usage: bench/markdownpreview.sh [BUILD_DIR]   (VX_MDPREVIEW_RUNS, default 3)
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/bench/support/onx.sh" markdownpreview "${1:-${VX_BUILD_DIR:-$root/build}}"
