#!/usr/bin/env bash
# Cleans files and texts through the running engine against the commands a user would write
# instead, run in turns (ours first in one pair, the peer first in the next), each on a fresh
# copy of the same files:
#   large:  batchapply Remove Extra Spaces over 20 files of 5 MiB  vs  xargs -0 -P8 sed -i
#   small:  batchapply over 2,000 files of 1-4 KB                  vs  find -exec sed -i {} +
#   two:    two textapply calls of 20 MiB started together          vs  one of them alone
# Prints the min and median seconds of each side and the ratio of the medians, and the load.
# Runs on a session bus and in data folders of its own (it runs itself again under
# dbus-run-session), so it never meets the user's engine.
# Usage: bench/batchapply.sh [BUILD_DIR]   (VX_BENCH_PAIRS pairs, default 5; VX_BENCH_ONLY=
# large|small|two for one of them)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${VX_BUILD_DIR:-$root/build}}" && pwd)
bin=$build/bin
for tool in batchapply textapply vermilox7; do
    [ -x "$bin/$tool" ] || { echo "batchapply.sh: $bin/$tool is missing; build it first"; exit 1; }
done

if [ -z "${VX_BENCH_PRIVATE_SESSION:-}" ]; then
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    mkdir -m 700 "$home/run"
    mkdir "$home/config" "$home/data" "$home/cache"
    VX_BENCH_PRIVATE_SESSION=1 XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/config \
        XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache QT_QPA_PLATFORM=offscreen \
        VERMILOX_BIN_DIR=$bin dbus-run-session -- "$0" "$build"
    exit
fi

pairs=${VX_BENCH_PAIRS:-5}
only=${VX_BENCH_ONLY:-}
work=$(mktemp -d)
engine_pid=""
cleanup() {
    if [ -n "$engine_pid" ] && kill "$engine_pid" 2>/dev/null; then
        # Not a child of this shell: wait until it has written its data and gone.
        tail --pid="$engine_pid" -f /dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

cleaner="Remove Extra Spaces"
# What Remove Extra Spaces does, as sed says it (no-break spaces aside).
sed_script='s/ {2,}/ /g; s/ $//; s/^ +//'
mib=1048576

# English text with what the cleaner takes out: two spaces after a sentence, a trailing blank
# on every line, and the texts' own indents.
find /usr/share/common-licenses -maxdepth 1 -type f | LC_ALL=C sort | xargs cat \
    | sed -e 's/\. /.  /g; s/$/ /' > "$work/sample.txt"
[ -s "$work/sample.txt" ] || { echo "batchapply.sh: no licence texts"; exit 1; }
fill() { # fill FILE BYTES OFFSET
    : > "$1"
    while [ "$(stat -c %s "$1")" -lt "$2" ]; do tail -c +"$3" "$work/sample.txt" >> "$1"; done
    truncate -s "$2" "$1"
    # The cut may fall inside a line: end it as a whole line.
    printf '\n' >> "$1"
}
mkdir "$work/large" "$work/small"
for i in $(seq -w 1 20); do fill "$work/large/file$i.txt" $((5 * mib)) $((10#$i * 997)); done
head -c $((4 * mib)) "$work/sample.txt" > "$work/chunk.txt"
for i in $(seq -w 1 2000); do
    size=$((1024 + (10#$i * 1543) % 3072))
    head -c $((10#$i * 131 % 200000 + size)) "$work/chunk.txt" | tail -c "$size" > "$work/small/f$i.txt"
    printf '\n' >> "$work/small/f$i.txt"
done
fill "$work/twenty.txt" $((20 * mib)) 1

# The engine, started once and warm for every run. The tool starts it (one started beside the
# tool could lose the race for the bus name to one the tool starts, and then the engine that
# runs would not be the one stopped at the end); its process is asked of the bus.
"$bin/batchapply" --list > /dev/null
engine_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:com.quillfen.vermilox7 \
    | awk '/uint32/ { print $2 }')

seconds() { # seconds COMMAND...
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || { echo "batchapply.sh: $* failed" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
ours_batch() { "$bin/batchapply" --cleaner "$cleaner" "$1"; }
peer_xargs() { find "$1" -type f -print0 | LC_ALL=C xargs -0 -P8 sed -i -E "$sed_script"; }
peer_find() { LC_ALL=C find "$1" -type f -exec sed -i -E "$sed_script" {} +; }
one_text() { "$bin/textapply" --cleaner "$cleaner" "$work/twenty.txt" > "$work/one.out"; }
two_texts() {
    "$bin/textapply" --cleaner "$cleaner" "$work/twenty.txt" > "$work/a.out" &
    local a=$!
    "$bin/textapply" --cleaner "$cleaner" "$work/twenty.txt" > "$work/b.out" &
    local b=$!
    wait "$a" && wait "$b"
}

stats() { # min and median of the numbers on standard input
    sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f\n", v[1], m }'
}

# compare NAME SOURCE OURS PEER: pairs of runs in turns, each on a fresh copy of SOURCE.
compare() {
    local name=$1 source=$2 ours=$3 peer=$4 ours_t=() peer_t=()
    for pair in $(seq 1 "$pairs"); do
        rm -rf "$work/a" "$work/b"
        if [ -n "$source" ]; then cp -r "$source" "$work/a"; cp -r "$source" "$work/b"; fi
        if [ $((pair % 2)) -eq 1 ]; then
            ours_t+=("$(seconds $ours "$work/a")"); peer_t+=("$(seconds $peer "$work/b")")
        else
            peer_t+=("$(seconds $peer "$work/b")"); ours_t+=("$(seconds $ours "$work/a")")
        fi
    done
    if [ -n "$source" ] && [ "$ours" = ours_batch ]; then
        # The last pair's results agree with sed's, file for file.
        diff -rq "$work/a" "$work/b" > /dev/null || echo "($name: the results differ from sed's)"
    fi
    if [ "$ours" = two_texts ]; then
        # Checked outside the timed runs: the check reads four times as much as a call writes.
        cmp -s "$work/a.out" "$work/b.out" && cmp -s "$work/a.out" "$work/one.out" \
            || echo "($name: the two calls' texts differ from one call's)"
    fi
    read -r omin omed < <(printf '%s\n' "${ours_t[@]}" | stats)
    read -r pmin pmed < <(printf '%s\n' "${peer_t[@]}" | stats)
    printf '%-7s %-26s %8s %8s  %-30s %8s %8s  %6.2fx\n' "$name" "$ours" "$omin" "$omed" \
        "$peer" "$pmin" "$pmed" "$(awk -v a="$omed" -v b="$pmed" 'BEGIN { print a / b }')"
}

printf '%-7s %-26s %8s %8s  %-30s %8s %8s  %7s\n' task ours min median peer min median ratio
[ -z "$only" ] || [ "$only" = large ] && compare large "$work/large" ours_batch peer_xargs
[ -z "$only" ] || [ "$only" = small ] && compare small "$work/small" ours_batch peer_find
if [ -z "$only" ] || [ "$only" = two ]; then
    one_text
    compare two "" two_texts one_text
fi
echo "(seconds over $pairs pairs; $(nproc) processors; load:$(uptime | sed 's/.*load average://'))"
