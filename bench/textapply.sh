#!/usr/bin/env bash
# textapply beside sed on 1 KB, in turns: 100 calls in a row with the engine running, the cleaner
# given by name ("Trim Lines") and by token (UPPERCASE), each beside the sed that does the same
# (goal: at most 1.5 times sed's); then the first call that has to start the engine (goal:
# 0.2 s) and the resident memory of the idle engine it started (goal: under 80 MiB), on a
# display and without one, in turns. Prints every pair and the minimum and median of the
# ratios, with the machine's load.
# Usage: bench/textapply.sh [BUILD_DIR]   (VX_BENCH_PAIRS, default 7)
# It runs on a session bus and in data folders of its own. The display is the one at hand, else
# one of xvfb-run's; VX_BENCH_DISPLAY=0 measures without a display only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${VX_BUILD_DIR:-$root/build}}" && pwd)
[ -x "$build/bin/textapply" ] || { echo "textapply.sh: build textapply and vermilox7 first"; exit 1; }
if [ -z "${DISPLAY:-}" ] && [ "${VX_BENCH_DISPLAY:-1}" != 0 ] && [ -z "${VX_BENCH_ON_X:-}" ] \
    && command -v xvfb-run >/dev/null; then
    VX_BENCH_ON_X=1 exec xvfb-run -a "$0" "$build"
fi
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
# Lines with blanks around them, so that trimming has work on every line.
python3 -c 'import sys; sys.stdout.write(("  The quick brown fox jumps over the lazy dog.  \n" * 22)[:1023] + "\n")' >"$text"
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
hundred() { # runs the command 100 times; prints the milliseconds
    local start end
    start=$(now)
    for _ in $(seq 100); do "$@" >/dev/null; done
    end=$(now)
    echo $(((end - start) / 1000000))
}

echo "load: $(uptime | sed 's/.*load average: //')"
"$build/bin/textapply" --cleaner '#CONVERT_TO_UPPERCASE' "$text" >/dev/null # the engine, warm
[ "$("$build/bin/textapply" --cleaner 'Trim Lines' "$text")" = "$(sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' "$text")" ] ||
    { echo "textapply.sh: Trim Lines and sed disagree"; exit 1; }
compare() { # label, ours..., --, peer...: pairs in turns; the ratio of each pair to $label
    local label=$1 ours=() peer=() pair first second
    shift
    while [ "$1" != -- ]; do ours+=("$1"); shift; done
    shift
    peer=("$@")
    : >"$VX_BENCH_WORK/$label"
    for pair in $(seq "$pairs"); do
        if [ $((pair % 2)) = 1 ]; then
            first=$(hundred "${ours[@]}"); second=$(hundred "${peer[@]}")
        else
            second=$(hundred "${peer[@]}"); first=$(hundred "${ours[@]}")
        fi
        echo "100 calls, $label: textapply $first ms, sed $second ms"
        echo "$first $second" | awk '{ print $1 / $2 }' >>"$VX_BENCH_WORK/$label"
    done
    echo "textapply / sed, 100 calls of 1 KB, $label: min median $(ratios <"$VX_BENCH_WORK/$label") (goal <= 1.5)"
}
compare by-name "$build/bin/textapply" --cleaner 'Trim Lines' "$text" -- \
    sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' "$text"
compare by-token "$build/bin/textapply" --cleaner '#CONVERT_TO_UPPERCASE' "$text" -- \
    sed 's/[a-z]/\U&/g' "$text"

# The engine takes the display of the program that starts it.
first_call() { # where (display or none): one fresh start, its time and idle memory
    local where=$1 start end
    stop_engine
    start=$(now)
    if [ "$where" = display ]; then
        "$build/bin/textapply" --cleaner '#CONVERT_TO_UPPERCASE' "$text" >/dev/null
    else
        env -u DISPLAY -u WAYLAND_DISPLAY "$build/bin/textapply" --cleaner '#CONVERT_TO_UPPERCASE' "$text" >/dev/null
    fi
    end=$(now)
    echo "$(((end - start) / 1000000))" >>"$VX_BENCH_WORK/first-$where"
    sleep 1 # idle
    awk '/VmRSS/ { print $2 / 1024 }' "/proc/$(engine_pid)/status" >>"$VX_BENCH_WORK/rss-$where"
    echo "first call, $where: $(tail -1 "$VX_BENCH_WORK/first-$where") ms, engine $(tail -1 "$VX_BENCH_WORK/rss-$where") MiB"
}
places=(none)
[ -n "${DISPLAY:-}" ] && places=(display none)
for where in "${places[@]}"; do : >"$VX_BENCH_WORK/first-$where"; : >"$VX_BENCH_WORK/rss-$where"; done
for pair in $(seq "$pairs"); do
    if [ $((pair % 2)) = 1 ]; then order=("${places[@]}"); else order=($(printf '%s\n' "${places[@]}" | tac)); fi
    for where in "${order[@]}"; do first_call "$where"; done
done
stop_engine
for where in "${places[@]}"; do
    echo "first call, starting the engine, $where: min median $(ratios <"$VX_BENCH_WORK/first-$where") ms (goal <= 200)"
    echo "idle engine resident, $where: min median $(ratios <"$VX_BENCH_WORK/rss-$where") MiB (goal < 80)"
done
echo "load: $(uptime | sed 's/.*load average: //')"
