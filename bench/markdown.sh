#!/usr/bin/env bash
# Converts 1 MB and 10 MB of mixed Markdown (prose, lists, links, emphasis, code, tables,
# footnotes) with vxmarkdown and with the Debian peers cmark --smart, lowdown and discount on
# the same files; prints the throughput of each and its ratio to cmark.
# Usage: bench/markdown.sh [BUILD_DIR]   (peers: apt-get install cmark lowdown discount)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VX_BUILD_DIR:-$root/build}}
tool=$build/bin/vxmarkdown
[ -x "$tool" ] || { echo "markdown.sh: $tool is missing; build the vxmarkdown_tool target"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One section of mixed Markdown; numbered so that notes and references stay distinct.
section() {
    local i=$1
    cat <<MD
## Section $i: notes on *emphasis* and **strength**

Prose with a [link to page $i](http://example.org/page/$i "Page $i"), a reference
[link][ref$i], some \`inline code\`, "quoted words", an apostrophe's use -- and an
ellipsis... A footnote follows.[^n$i] More text _with underscores_ and __strong__ words,
running on for a second line so that paragraphs have some length to them.

- first item with *emphasis*
- second item with a [link](http://example.org/$i)
- third item
    - nested item

1. one
2. two

> A quoted paragraph that spans
> two lines.

    code block line 1
    code block line 2

| Name | Value | Note |
|:-----|------:|:----:|
| a$i  | $i    | *x*  |
| b$i  | 2     | \`y\` |

[ref$i]: http://example.org/ref/$i "Reference $i"
[^n$i]: The note of section $i.

MD
}

make_file() {
    local target=$1 bytes=$2 i=0
    : > "$target"
    local chunk=$work/chunk.md
    : > "$chunk"
    for i in $(seq 1 50); do section "$i" >> "$chunk"; done
    local n=0
    while [ "$(stat -c %s "$target")" -lt "$bytes" ]; do
        n=$((n + 1))
        sed "s/\\([a-z]\\)\\([0-9][0-9]*\\)\\b/\\1${n}x\\2/g" "$chunk" >> "$target"
    done
}

make_file "$work/1mb.md" 1000000
make_file "$work/10mb.md" 10000000

# Best of three wall-clock runs, in seconds.
measure() {
    local best=""
    for _ in 1 2 3; do
        local start end t
        start=$(date +%s.%N)
        "$@" > /dev/null
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

declare -A cmds=(
    [vxmarkdown]="$tool"
    [cmark]="cmark --smart"
    [lowdown]="lowdown"
    [discount]="markdown"
)
printf '%-11s %-6s %10s %12s %14s\n' program file seconds MB/s ratio_to_cmark
for file in 1mb 10mb; do
    path=$work/$file.md
    size=$(stat -c %s "$path")
    declare -A rate=()
    for name in cmark vxmarkdown lowdown discount; do
        set -- ${cmds[$name]}
        if ! command -v "$1" > /dev/null; then
            printf '%-11s %-6s %10s\n' "$name" "$file" "missing"
            continue
        fi
        t=$(measure "$@" "$path")
        rate[$name]=$(echo "$size / $t / 1000000" | bc -l)
        ratio="-"
        [ -n "${rate[cmark]:-}" ] && ratio=$(printf '%.3f' "$(echo "${rate[$name]} / ${rate[cmark]}" | bc -l)")
        printf '%-11s %-6s %10.3f %12.2f %14s\n' "$name" "$file" "$t" "${rate[$name]}" "$ratio"
    done
done
