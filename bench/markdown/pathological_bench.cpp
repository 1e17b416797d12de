// Inputs that defeat a naive backtracking parser, at doubling sizes: the reported complexity
// must stay linear (O(N)). The first group parses inline text alone; the second converts whole
// documents to HTML, as the Markdown actions do (bench/markdown.sh compares the same inputs with
// a peer converter at about 1 MB, with their peak memory).

#include "markdown/markdown.h"
#include "markdown/parser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
std::string repeat(const std::string &unit, int64_t count)
{
    std::string s;
    s.reserve(unit.size() * count);
    for (int64_t i = 0; i < count; ++i)
        s += unit;
    return s;
}

void parse_inlines(benchmark::State &state, const std::string &unit)
{
    std::string input = repeat(unit, state.range(0));
    for (auto _ : state) {
        vxmd::markdown_context cx;
        cx.extensions = vxmd::ext_smart | vxmd::ext_notes;
        vxmd::markdown_parser parser(cx, input);
        benchmark::DoNotOptimize(parser.inlines());
    }
    state.SetComplexityN(state.range(0));
}

void convert(benchmark::State &state, const std::string &input)
{
    for (auto _ : state) {
        char *html = vxmd::markdown_convert_text(
            input, vxmd::ext_smart | vxmd::ext_notes, vxmd::format_html);
        benchmark::DoNotOptimize(html);
        std::free(html);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_UnclosedBrackets(benchmark::State &state)
{
    parse_inlines(state, "[");
}
void BM_UnclosedEmphasis(benchmark::State &state)
{
    parse_inlines(state, "*a ");
}
void BM_UnclosedStrong(benchmark::State &state)
{
    parse_inlines(state, "**a ");
}
void BM_StarRun(benchmark::State &state)
{
    parse_inlines(state, "*");
}

// "[" N times, "]" N times, then "(x)".
void BM_NestedBrackets(benchmark::State &state)
{
    convert(state, repeat("[", state.range(0)) + repeat("]", state.range(0)) + "(x)\n");
}

// N reference definitions, then a paragraph that uses each of them.
void BM_ManyReferences(benchmark::State &state)
{
    std::string input;
    for (int64_t i = 0; i < state.range(0); ++i)
        input += "[a" + std::to_string(i) + "]: /u" + std::to_string(i) + "\n";
    input += "\n";
    for (int64_t i = 0; i < state.range(0); ++i)
        input += "[x][a" + std::to_string(i) + "]\n";
    convert(state, input);
}

// Quotes and lists nested N deep on one line.
void BM_NestedQuotes(benchmark::State &state)
{
    convert(state, repeat("> ", state.range(0)) + "x\n");
}
void BM_NestedBullets(benchmark::State &state)
{
    convert(state, repeat("* ", state.range(0)) + "x\n");
}
void BM_NestedOrdered(benchmark::State &state)
{
    convert(state, repeat("1. ", state.range(0)) + "x\n");
}

// N notes, each referring to the next, all reached from the text.
void BM_NoteChain(benchmark::State &state)
{
    std::string input = "Text[^1].\n\n";
    for (int64_t i = 1; i <= state.range(0); ++i)
        input += "[^" + std::to_string(i) + "]: Note and [^" + std::to_string(i + 1) + "].\n\n";
    convert(state, input);
}

// Paragraphs holding NUL and 0xFF bytes, which are read as U+FFFD.
void BM_ControlBytes(benchmark::State &state)
{
    convert(state, repeat(std::string("word \xff and \0 more\n\n", 20), state.range(0)));
}
}

BENCHMARK(BM_UnclosedBrackets)->RangeMultiplier(2)->Range(5000, 80000)->Complexity();
BENCHMARK(BM_UnclosedEmphasis)->RangeMultiplier(2)->Range(25000, 400000)->Complexity();
BENCHMARK(BM_UnclosedStrong)->RangeMultiplier(2)->Range(25000, 400000)->Complexity();
BENCHMARK(BM_StarRun)->RangeMultiplier(2)->Range(100000, 1600000)->Complexity();
BENCHMARK(BM_NestedBrackets)->RangeMultiplier(2)->Range(62500, 500000)->Complexity();
BENCHMARK(BM_ManyReferences)->RangeMultiplier(2)->Range(5000, 40000)->Complexity();
BENCHMARK(BM_NestedQuotes)->RangeMultiplier(2)->Range(62500, 500000)->Complexity();
BENCHMARK(BM_NestedBullets)->RangeMultiplier(2)->Range(62500, 500000)->Complexity();
BENCHMARK(BM_NestedOrdered)->RangeMultiplier(2)->Range(41666, 333333)->Complexity();
BENCHMARK(BM_NoteChain)->RangeMultiplier(2)->Range(2500, 20000)->Complexity();
BENCHMARK(BM_ControlBytes)->RangeMultiplier(2)->Range(6250, 50000)->Complexity();
BENCHMARK_MAIN();
