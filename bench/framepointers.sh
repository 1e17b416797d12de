#!/usr/bin/env bash
# What keeping frame pointers costs the engine's own code: builds the find-and-replace and
# attributed-string benchmarks twice in scratch folders, with and without frame pointers
# (VX_FRAME_POINTERS), runs them in turns and prints the median CPU time of each benchmark in
# both builds and their ratio. ICU's own replace (BM_IcuReplaceAll) runs in system code that the
# switch does not touch: its ratio shows how much of a difference is noise.
# On a busy machine times vary more than the cost; with VX_COUNT_INSTRUCTIONS=1 the script
# counts instead, under valgrind's callgrind, the instructions one call of the engine function
# of each benchmark executes (1 MiB of text), which the load does not change.
# Usage: bench/framepointers.sh [SCRATCH_DIR [ROUNDS]]   (default /tmp/vx-framepointers, 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-/tmp/vx-framepointers}
rounds=${2:-5}
targets=(findreplace_bench attributedstring_bench)
filter='/10/|BM_IcuReplaceAll/50'

for keep in ON OFF; do
    dir=$scratch/fp-$keep
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_TESTS=OFF \
            -DVX_BUILD_BENCH=ON -DVX_FRAME_POINTERS=$keep > "$dir.configure.log"
    fi
    ninja -C "$dir" -j3 "${targets[@]}" > "$dir.build.log"
done

if [ "${VX_COUNT_INSTRUCTIONS:-}" = 1 ]; then
    counts=$scratch/counts
    rm -rf "$counts"
    mkdir -p "$counts"
    printf '%-28s %-44s %10s %10s %7s\n' benchmark 'instructions per call of' with without cost
    # benchmark target, benchmark, the engine function it calls
    while read -r target bench function; do
        for keep in ON OFF; do
            valgrind --tool=callgrind --callgrind-out-file="$counts/$keep-$bench.out" \
                --toggle-collect="*$bench*" "$scratch/fp-$keep/bench/$target" \
                --benchmark_filter="$bench/1/" > /dev/null 2> "$counts/$keep-$bench.log"
        done
        python3 - "$counts" "$bench" "$function" <<'PY'
import os, re, subprocess, sys
folder, bench, function = sys.argv[1:]
per_call = {}
for keep in ('ON', 'OFF'):
    out = os.path.join(folder, f'{keep}-{bench}.out')
    names, calls, callee = {}, 0, ''
    for line in open(out):
        named = re.match(r'c?fn=\((\d+)\)(?: (.*))?', line)
        if named:
            if named.group(2):
                names[named.group(1)] = named.group(2).strip()
            if line.startswith('cfn='):
                callee = names.get(named.group(1), '')
        elif line.startswith('calls=') and function in callee:
            calls += int(line.split('=')[1].split()[0])
    annotated = subprocess.run(['callgrind_annotate', '--inclusive=yes', out],
                               capture_output=True, text=True, check=True).stdout
    inclusive = max(int(l.split()[0].replace(',', '')) for l in annotated.splitlines()
                    if function in l and re.match(r'\s*[\d,]+ ', l))
    per_call[keep] = inclusive / calls
on, off = per_call['ON'], per_call['OFF']
print(f"{bench:28} {function:44} {on / 1e6:9.2f}M {off / 1e6:9.2f}M {100 * (on / off - 1):+6.2f}%")
PY
    done <<'LIST'
attributedstring_bench BM_ReplaceRanges vx::AttributedString::replaceRanges(
findreplace_bench BM_HandlerReplaceAll RegexFindReplaceHandler::replaceAll(
LIST
    exit 0
fi

results=$scratch/results
rm -rf "$results"
mkdir -p "$results"
for round in $(seq "$rounds"); do
    for keep in ON OFF; do
        for target in "${targets[@]}"; do
            "$scratch/fp-$keep/bench/$target" --benchmark_filter="$filter" \
                --benchmark_out="$results/$keep-$target-$round.json" --benchmark_out_format=json \
                > /dev/null 2>&1
        done
    done
done

python3 - "$results" <<'PY'
import glob, json, os, statistics, sys
times = {}
for path in glob.glob(os.path.join(sys.argv[1], '*.json')):
    keep = os.path.basename(path).split('-')[0]
    for run in json.load(open(path))['benchmarks']:
        if run.get('run_type', 'iteration') == 'iteration':
            times.setdefault(run['name'].split('/min_time')[0], {}).setdefault(keep, []).append(run['cpu_time'])
print(f"{'benchmark':40} {'with (ms)':>10} {'without':>10} {'cost':>8}")
for name in sorted(times):
    on, off = statistics.median(times[name]['ON']), statistics.median(times[name]['OFF'])
    print(f"{name:40} {on:10.2f} {off:10.2f} {100 * (on / off - 1):+7.1f}%")
PY
