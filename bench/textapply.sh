#!/usr/bin/env bash
# textapply beside sed on 1 KB, in turns: 100 calls in a row with the engine running (goal: at
# most 1.5 times sed's), then the first call that has to start the engine (goal: 0.2 s) and the
# resident memory of the idle engine it started (goal: under 80 MiB). Prints every pair and the
# minimum and median of the ratios, with the machine's load.
# Usage: bench/textapply.sh [BUILD_DIR]   (VX_BENCH_PAIRS, default 7)
# It runs on a session bus and in data folders of its own; on a desktop (DISPLAY set) the engine
# starts as it does for the user, with its windowing system.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${VX_BUILD_DIR:-$root/build}}" && pwd)
[ -x "$build/bin/textapply" ] || { echo "textapply.sh: build textapply and vermilox7 first"; exit 1; }
if [ -z "${VX_BENCH_SESSION:-}" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    runtime=$(mktemp -d /dev/shm/vxbench.XXXXXX 2>/dev/null || mktemp -d)
    trap 'rm -rf "$work" "$runtime"' EXIT
    for folder in config data cache; do mkdir -p "$work/$folder"; done
    VX_BENCH_SESSION=1 XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$work/config \
        XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache VX_BENCH_WORK=$work \
        exec dbus-run-session -- "$0" "$build"
fi

export VERMILOX_BIN_DIR=$build/bin
pairs=${VX_BENCH_PAIRS:-7}
text=$VX_BENCH_WORK/1k.txt
python3 -c 'import sys; sys.stdout.write(("The quick brown fox jumps over the lazy dog. " * 30)[:1023] + "\n")' >"$text"
now() { date +%s%N; }
engine_pid() { # the engine of this session, by its name on the bus
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:com.quillfen.vermilox7 2>/dev/null |
        awk '/uint32/ { print $2 }'
}
stop_engine() {
    local pid
    pid=$(engine_pid)
    [ -n "$pid" ] || return 0
    kill "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
}
ratios() { # prints "min median" of the numbers on standard input
    sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f %.2f", v[1], m }'
}

echo "load: $(uptime | sed 's/.*load average: //')"
"$build/bin/textapply" --cleaner '#CONVERT_TO_UPPERCASE' "$text" >/dev/null # the engine, warm
: >"$VX_BENCH_WORK/warm"
for pair in $(seq "$pairs"); do
    start=$(now)
    for _ in $(seq 100); do "$build/bin/textapply" --cleaner '#CONVERT_TO_UPPERCASE' "$text" >/dev/null; done
    middle=$(now)
    for _ in $(seq 100); do sed 's/[a-z]/\U&/g' "$text" >/dev/null; done
    end=$(now)
    ours=$(( (middle - start) / 1000000 )); peer=$(( (end - middle) / 1000000 ))
    echo "100 calls: textapply $ours ms, sed $peer ms"
    echo "$ours $peer" | awk '{ print $1 / $2 }' >>"$VX_BENCH_WORK/warm"
done
echo "textapply / sed, 100 calls of 1 KB, warm engine: min median $(ratios <"$VX_BENCH_WORK/warm") (goal <= 1.5)"

: >"$VX_BENCH_WORK/first"
: >"$VX_BENCH_WORK/rss"
for pair in $(seq "$pairs"); do
    stop_engine
    start=$(now)
    "$build/bin/textapply" --cleaner '#CONVERT_TO_UPPERCASE' "$text" >/dev/null
    end=$(now)
    echo "$(( (end - start) / 1000000 ))" >>"$VX_BENCH_WORK/first"
    sleep 1 # idle
    awk '/VmRSS/ { print $2 / 1024 }' "/proc/$(engine_pid)/status" >>"$VX_BENCH_WORK/rss"
    echo "first call $(tail -1 "$VX_BENCH_WORK/first") ms, engine $(tail -1 "$VX_BENCH_WORK/rss") MiB"
done
stop_engine
echo "first call, starting the engine: min median $(ratios <"$VX_BENCH_WORK/first") ms (goal <= 200)"
echo "idle engine resident: min median $(ratios <"$VX_BENCH_WORK/rss") MiB (goal < 80)"
echo "load: $(uptime | sed 's/.*load average: //')"
