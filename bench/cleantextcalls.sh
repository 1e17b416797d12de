#!/usr/bin/env bash
# 1,000 CleanText calls sent at once to the agent (vermilox7agent), beside the same calls sent
# to the application (vermilox7, whose engine the agent asks), in turns: the application first
# in one pair, the agent first in the next. Every answer must be its own text upper-cased,
# exactly. Prints every pair, the minimum and median of each side and of the ratio
# agent / application (goal: at most 2), and the machine's load before and after.
# Then what one large call costs the other callers of the application (smallcalls_beside):
# the small calls of a second client while a text of 16,000,000 characters is cleaned (Title
# Case and UPPERCASE) and while one of 100,000,000, over the limit a request takes, is refused.
# Usage: bench/cleantextcalls.sh [BUILD_DIR]   (VX_BENCH_PAIRS, default 7; VX_BENCH_CALLS,
# default 1000; VX_BENCH_ONLY=calls or beside runs one part)
# It runs on a session bus and in data folders of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${VX_BUILD_DIR:-$root/build}}" && pwd)
calls_tool=$build/bench/cleantext_calls
beside_tool=$build/bench/smallcalls_beside
for program in "$build/bin/vermilox7" "$build/bin/vermilox7agent" "$calls_tool" "$beside_tool"; do
    [ -x "$program" ] || { echo "cleantextcalls.sh: build vermilox7, vermilox7agent, cleantext_calls and smallcalls_beside first"; exit 1; }
done
if [ -z "${VX_BENCH_SESSION:-}" ]; then
    work=$(mktemp -d)
    runtime=$(mktemp -d /dev/shm/vxbench.XXXXXX 2>/dev/null || mktemp -d)
    trap 'rm -rf "$work" "$runtime"' EXIT
    for folder in config data cache; do mkdir -p "$work/$folder"; done
    VX_BENCH_SESSION=1 XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$work/config \
        XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache VX_BENCH_WORK=$work \
        dbus-run-session -- "$0" "$build"
    exit
fi

export VERMILOX_BIN_DIR=$build/bin
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen # the agent is a GUI program
pairs=${VX_BENCH_PAIRS:-7}
calls=${VX_BENCH_CALLS:-1000}
line='Quiet words, calm lines; a café, a naïve façade and nothing that shouts here.'
app=(com.quillfen.vermilox7 /com/quillfen/vermilox7/Scripting com.quillfen.vermilox7.Scripting)
agent=(com.quillfen.vermilox7.agent /com/quillfen/vermilox7/agent/Scripting
    com.quillfen.vermilox7.agent.Scripting)
owner_pid() { # the process that owns the name on this session's bus
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null |
        awk '/uint32/ { print $2 }'
}
wait_for_name() {
    for _ in $(seq 300); do
        [ -n "$(owner_pid "$1")" ] && return 0
        sleep 0.1
    done
    echo "cleantextcalls.sh: $1 did not start"
    exit 1
}
stats() { # prints "min median" of the numbers on standard input
    sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f %.2f", v[1], m }'
}
run() { # run NAME PATH INTERFACE: the milliseconds of one round of calls
    "$calls_tool" "$1" "$2" "$3" "$calls" UPPERCASE "$line"
}

"$build/bin/vermilox7" --agent 2>"$VX_BENCH_WORK/vermilox7.log" &
app_pid=$!
"$build/bin/vermilox7agent" 2>"$VX_BENCH_WORK/vermilox7agent.log" &
agent_pid=$!
trap 'kill $agent_pid $app_pid 2>/dev/null || true; wait' EXIT
wait_for_name com.quillfen.vermilox7
wait_for_name com.quillfen.vermilox7.agent

echo "load before: $(uptime | sed 's/.*load average: //')"
if [ "${VX_BENCH_ONLY:-calls}" = calls ]; then
run "${app[@]}" >/dev/null # both warm
run "${agent[@]}" >/dev/null
: >"$VX_BENCH_WORK/app"
: >"$VX_BENCH_WORK/agent"
: >"$VX_BENCH_WORK/ratio"
for pair in $(seq "$pairs"); do
    if [ $((pair % 2)) -eq 1 ]; then
        ours=$(run "${app[@]}")
        theirs=$(run "${agent[@]}")
    else
        theirs=$(run "${agent[@]}")
        ours=$(run "${app[@]}")
    fi
    echo "$calls calls: application $ours ms, agent $theirs ms"
    echo "$ours" >>"$VX_BENCH_WORK/app"
    echo "$theirs" >>"$VX_BENCH_WORK/agent"
    echo "$theirs $ours" | awk '{ print $1 / ($2 > 0 ? $2 : 1) }' >>"$VX_BENCH_WORK/ratio"
done
echo "application, $calls calls at once: min median $(stats <"$VX_BENCH_WORK/app") ms"
echo "agent, $calls calls at once: min median $(stats <"$VX_BENCH_WORK/agent") ms"
echo "agent / application: min median $(stats <"$VX_BENCH_WORK/ratio") (goal <= 2)"
fi
if [ "${VX_BENCH_ONLY:-beside}" = beside ]; then
    # A large message crosses the bus whole before the next one on the same connection; the
    # small calls wait for it, not for the application, whose main thread stays free.
    echo "beside a large call to the application:"
    "$beside_tool" "${app[@]}" 16000000 "Title Case"
    "$beside_tool" "${app[@]}" 16000000 UPPERCASE
    "$beside_tool" "${app[@]}" 100000000 UPPERCASE
fi
echo "load after: $(uptime | sed 's/.*load average: //')"
