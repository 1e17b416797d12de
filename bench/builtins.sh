#!/usr/bin/env bash
# Sort Lines A to Z, UPPERCASE and Remove All Tabs on 20 MiB of text through `textapply` on a
# file, each against the command a user would write instead (`sort -f -s`, `perl -CSD -pe
# '$_=uc'`, `tr -d '\t'`), run in turns: one of ours, then one of the peer's, VX_BENCH_RUNS
# times (default 7). Prints the minimum and the median wall-clock time of each and their
# ratios (goals: sort at most 1.0, UPPERCASE at most 1.2, tabs at most 1.5), and the load.
# Title Case runs on 16 MB of its own (one plain line of words repeated, where every word is
# capitalised) beside `perl -pe 's/(\w+)/\u\L$1/g'`, which gives the same bytes there (goal: at
# most 2).
# The last row, #NOTHING against cat, is the floor under every cleaning of a file.
# UPPERCASE and tabs must give the peer's output byte for byte; the sort orders lines by its
# own comparison, so it is checked to give the same lines.
# The text is the system's licence texts repeated to the size, with a paragraph of accented,
# German and Greek text every 64 KiB (VX_BENCH_MB sets the size).
# Usage: bench/builtins.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${VX_BUILD_DIR:-$root/build}}" && pwd)
tool=$build/bin/textapply
[ -x "$tool" ] || { echo "builtins.sh: $tool is missing; build the textapply target"; exit 1; }
[ -x "$build/bin/vermilox7" ] || { echo "builtins.sh: $build/bin/vermilox7 is missing"; exit 1; }
command -v dbus-run-session >/dev/null || { echo "builtins.sh: dbus-run-session is missing"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mib=1048576
size=$(( ${VX_BENCH_MB:-20} * mib ))
runs=${VX_BENCH_RUNS:-7}

find /usr/share/common-licenses -maxdepth 1 -type f | LC_ALL=C sort | xargs cat > "$work/licences.txt"
[ -s "$work/licences.txt" ] || { echo "builtins.sh: no licence texts under /usr/share/common-licenses"; exit 1; }
python3 - "$work/licences.txt" "$work/text.txt" "$size" <<'PY'
import sys
source, target, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
licences = open(source, encoding='utf-8', errors='replace').read()
mixed = ('Größe und Straße, Ærø, déjà vu à l’école, ΟΔΟΣ και οδός, Øresund — '
         '«naïve» café résumé.\n')
out, length = [], 0
while length < size:
    for start in range(0, len(licences), 65536):
        piece = licences[start:start + 65536] + mixed
        out.append(piece)
        length += len(piece.encode('utf-8'))
data = ''.join(out).encode('utf-8')[:size]
data = data[:len(data.decode('utf-8', errors='ignore').encode('utf-8'))]
open(target, 'wb').write(data)
PY

export VX_BENCH_WORK=$work VX_BENCH_TOOL=$tool VX_BENCH_RUNS=$runs
dbus-run-session -- bash -c '
set -euo pipefail
export XDG_RUNTIME_DIR=$(mktemp -d -p "$VX_BENCH_WORK") XDG_CONFIG_HOME=$(mktemp -d -p "$VX_BENCH_WORK")
export XDG_DATA_HOME=$(mktemp -d -p "$VX_BENCH_WORK") XDG_CACHE_HOME=$(mktemp -d -p "$VX_BENCH_WORK")
export QT_QPA_PLATFORM=offscreen
w=$VX_BENCH_WORK
text=$w/text.txt
input=$text
# Starts the engine, so that every measured call finds it running.
"$VX_BENCH_TOOL" --cleaner "#NOTHING" "$w/licences.txt" > /dev/null

seconds() { # command... -> wall-clock seconds of the command, its output in $w/out
    local start end
    start=$(date +%s.%N)
    "$@" > "$w/out"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" "BEGIN { printf \"%.4f\", b - a }"
}
stats() { # times... -> "min median"
    printf "%s\n" "$@" | sort -g | awk "{ t[NR] = \$1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf \"%.3f %.3f\", t[1], m }"
}
compare() { # name cleaner check peer...
    local name=$1 cleaner=$2 check=$3
    shift 3
    local ours=() peers=() i
    for ((i = 0; i < VX_BENCH_RUNS; ++i)); do
        ours+=("$(seconds "$VX_BENCH_TOOL" --cleaner "$cleaner" "$input")")
        mv "$w/out" "$w/ours"
        peers+=("$(seconds "$@")")
        mv "$w/out" "$w/peer"
    done
    local same=yes
    if [ "$check" = bytes ]; then
        cmp -s "$w/ours" "$w/peer" || same=NO
    else
        cmp -s <(LC_ALL=C sort "$w/ours") <(LC_ALL=C sort "$w/peer") || same=NO
    fi
    read -r omin omed <<< "$(stats "${ours[@]}")"
    read -r pmin pmed <<< "$(stats "${peers[@]}")"
    printf "%-16s %8s %8s %8s %8s %7.2f %7.2f  %s\n" "$name" "$omin" "$omed" "$pmin" "$pmed" \
        "$(awk -v a="$omin" -v b="$pmin" "BEGIN { print a / b }")" \
        "$(awk -v a="$omed" -v b="$pmed" "BEGIN { print a / b }")" "$same"
}
printf "%-16s %8s %8s %8s %8s %7s %7s  %s\n" task "ours min" median "peer min" median "min x" "med x" same
compare "Sort Lines A-Z" "#LINE_SORT_ASCENDING" lines sort -f -s "$text"
compare "UPPERCASE" "#CONVERT_TO_UPPERCASE" bytes perl -CSD -pe "\$_=uc" "$text"
untab() { tr -d "\t" < "$1"; }
compare "Remove All Tabs" "#REMOVE_ALL_TABS" bytes untab "$text"
# What any cleaning of the file costs at least: starting the tool, the round trip to the engine
# and the copy of the text to the output.
compare "#NOTHING vs cat" "#NOTHING" bytes cat "$text"
input=$w/title.txt
python3 -c "import sys; sys.stdout.write(\"the quick brown fox jumps over it\\n\" * 470588)" > "$input"
compare "Title Case" "#TITLE_CASE1" bytes perl -pe "s/(\\w+)/\\u\\L\$1/g" "$input"
'
echo "($runs pairs of wall-clock seconds on $((size / mib)) MiB, in turns; $(uptime | sed 's/.*load/load/'))"
