#!/usr/bin/env bash
# Replaces every run of blanks and tabs by one blank in 1, 10 and 50 MiB of English text (the
# licence texts of the system, repeated): with the regular-expression find handler on a styled
# attributed string and with ICU's uregex_replaceAll (both from findreplace_bench, which reads
# the same file), and with sed and perl -pe. Prints the throughput of each in MiB/s.
# Usage: bench/findreplace.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VX_BUILD_DIR:-$root/build}}
bench=$build/bench/findreplace_bench
[ -x "$bench" ] || { echo "findreplace.sh: $bench is missing; build the findreplace_bench target"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mib=1048576
sample=$work/sample.txt
find /usr/share/common-licenses -maxdepth 1 -type f | LC_ALL=C sort | xargs cat > "$sample"
[ -s "$sample" ] || { echo "findreplace.sh: no licence texts under /usr/share/common-licenses"; exit 1; }
: > "$work/50.txt"
while [ "$(stat -c %s "$work/50.txt")" -lt $((50 * mib)) ]; do cat "$sample" >> "$work/50.txt"; done
truncate -s $((50 * mib)) "$work/50.txt"
for size in 1 10; do head -c $((size * mib)) "$work/50.txt" > "$work/$size.txt"; done

# Best of three wall-clock runs, in seconds.
measure() {
    local best=""
    for _ in 1 2 3; do
        local start end t
        start=$(date +%s.%N)
        "$@" > /dev/null
        end=$(date +%s.%N)
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
    done
    echo "$best"
}

# The handler and ICU: medians of interleaved repetitions, in processor time.
VX_FINDREPLACE_TEXT=$work/50.txt "$bench" --benchmark_filter='BM_(Handler|Icu)ReplaceAll' \
    --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 \
    --benchmark_out="$work/bench.csv" --benchmark_out_format=csv --benchmark_color=false \
    > "$work/bench.log" 2>&1
grep -E '^handler' "$work/bench.log"
declare -A rate=()
while read -r key value; do
    rate[$key]=$value
done < <(awk -F, -v mib=$mib '/^"BM_.*_median"/ {
    gsub(/"/, "", $1); split($1, part, "/"); printf "%s/%s %.1f\n", part[1], part[2], $6 / mib }' \
    "$work/bench.csv")

printf '\n%-8s %12s %12s %12s %12s\n' size handler icu sed perl
tab=$(printf '\t')
for size in 1 10 50; do
    file=$work/$size.txt
    sed_t=$(LC_ALL=C measure sed "s/[ $tab][ $tab]*/ /g" "$file")
    perl_t=$(LC_ALL=C measure perl -pe 's/[ \t]+/ /g' "$file")
    printf '%-8s %12.1f %12.1f %12.1f %12.1f\n' "$size MiB" \
        "${rate[BM_HandlerReplaceAll/$size]:-0}" "${rate[BM_IcuReplaceAll/$size]:-0}" \
        "$(awk -v s="$size" -v t="$sed_t" 'BEGIN { print s / t }')" \
        "$(awk -v s="$size" -v t="$perl_t" 'BEGIN { print s / t }')"
done
echo "(MiB/s; handler and icu work on UTF-16 text in memory, sed and perl read the file)"
