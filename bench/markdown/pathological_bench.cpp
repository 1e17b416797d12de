// Parsing time of inputs that defeat a naive backtracking parser, at doubling sizes: the
// reported complexity must stay linear (O(N)).

#include "markdown/parser.h"

#include <benchmark/benchmark.h>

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
        markdown_context cx;
        cx.extensions = ext_smart | ext_notes;
        markdown_parser parser(cx, input);
        benchmark::DoNotOptimize(parser.inlines());
    }
    state.SetComplexityN(state.range(0));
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
}

BENCHMARK(BM_UnclosedBrackets)->RangeMultiplier(2)->Range(5000, 80000)->Complexity();
BENCHMARK(BM_UnclosedEmphasis)->RangeMultiplier(2)->Range(25000, 400000)->Complexity();
BENCHMARK(BM_UnclosedStrong)->RangeMultiplier(2)->Range(25000, 400000)->Complexity();
BENCHMARK(BM_StarRun)->RangeMultiplier(2)->Range(100000, 1600000)->Complexity();
BENCHMARK_MAIN();
