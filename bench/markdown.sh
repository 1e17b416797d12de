#!/usr/bin/env bash
# Converts 1 MB and 10 MB of mixed Markdown (prose, lists, links, emphasis, code, tables,
# footnotes), then inputs of about 1 MB that defeat naive parsers (emphasis openers nested far
# past the nesting limit, with and without closers, nested brackets, many reference
# definitions, quotes and lists nested 500,000 deep, NUL and 0xFF bytes), with vxmarkdown and
# with cmark --smart, in turns; prints for each the min and median time and the peak memory of
# both, and vxmarkdown's time as a share of cmark's in the same pair (min and median).
# Usage: bench/markdown.sh [BUILD_DIR]   (peer: apt-get install cmark; VX_BENCH_PAIRS, default 5)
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

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def write(name, text):
    with open(f'{work}/{name}.md', 'wb') as f:
        f.write(text.encode('latin-1') if isinstance(text, str) else text)
# Emphasis: strong openers that each open inside the one before, never closed (the nesting
# limit is met at every position); single openers the same way; star and underscore openers
# alternating; strong and single emphasis nested about 140,000 deep, all closed.
write('nested_strong', '**a ' * 250000 + '\n')
write('nested_emphasis', '*a ' * 333333 + '\n')
write('mixed_openers', '_a *a ' * 166666 + '\n')
write('closed_nesting', '*a **a ' * 71428 + 'b' + ' a** a*' * 71428 + '\n')
write('brackets', '[' * 500000 + ']' * 500000 + '(x)\n')
write('references', ''.join(f'[a{i}]: /u{i}\n' for i in range(40000)) + '\n'
      + ''.join(f'[x][a{i}]\n' for i in range(40000)))
write('quotes', '> ' * 500000 + 'x\n')
write('bullets', '* ' * 500000 + 'x\n')
write('ordered', '1. ' * 333333 + 'x\n')
write('control_bytes', b'word \xff and \x00 more\n\n' * 50000)
PY

python3 "$root/bench/markdown/measure.py" "$tool" "${VX_BENCH_PAIRS:-5}" \
    mixed_1mb="$work/1mb.md" mixed_10mb="$work/10mb.md" \
    nested_strong="$work/nested_strong.md" nested_emphasis="$work/nested_emphasis.md" \
    mixed_openers="$work/mixed_openers.md" closed_nesting="$work/closed_nesting.md" \
    brackets="$work/brackets.md" references="$work/references.md" quotes="$work/quotes.md" \
    bullets="$work/bullets.md" ordered="$work/ordered.md" control_bytes="$work/control_bytes.md"
