// Finding every run of blanks and tabs in 50 MB of English text: through the
// regular-expression layer, and with a bare ICU loop over the same UTF-16 buffer.
#include "bench/englishtext.h"
#include "bench/support/runtimes.h"
#include "common/findreplace/regexstringoperations.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <unicode/uregex.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr qsizetype kTextBytes = 50 * 1024 * 1024;
const QString kPattern = QStringLiteral("[ \\t]+");

// English prose, 50 MB of it.
const QString &englishText()
{
    static const QString text = benchEnglishText(kTextBytes);
    return text;
}

void BM_BareIcuFindNextLoop(benchmark::State &state)
{
    const QString &text = englishText();
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    URegularExpression *re = uregex_open(reinterpret_cast<const UChar *>(kPattern.constData()),
        int32_t(kPattern.size()), 0, &parseError, &status);
    for (auto _ : state) {
        uregex_setText(
            re, reinterpret_cast<const UChar *>(text.constData()), int32_t(text.size()), &status);
        qint64 matches = 0;
        qint64 covered = 0;
        while (uregex_findNext(re, &status)) {
            const int32_t start = uregex_start(re, 0, &status);
            covered += uregex_end(re, 0, &status) - start;
            ++matches;
        }
        benchmark::DoNotOptimize(covered);
        state.counters["matches"] = double(matches);
    }
    if (U_FAILURE(status))
        state.SkipWithError(u_errorName(status));
    uregex_close(re);
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_LayerRangesOfComponentsMatched(benchmark::State &state)
{
    const QString &text = englishText();
    for (auto _ : state) {
        const QList<vx::Range> ranges = rangesOfComponentsMatchedByRegex(text, kPattern);
        benchmark::DoNotOptimize(ranges.constData());
        state.counters["matches"] = double(ranges.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_LayerRangesOfAllComponentsMatched(benchmark::State &state)
{
    const QString &text = englishText();
    for (auto _ : state) {
        const QList<QList<vx::Range>> ranges = rangesOfAllComponentsMatchedByRegex(text, kPattern);
        benchmark::DoNotOptimize(ranges.constData());
        state.counters["matches"] = double(ranges.size());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

} // namespace

BENCHMARK(BM_BareIcuFindNextLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LayerRangesOfComponentsMatched)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LayerRangesOfAllComponentsMatched)->Unit(benchmark::kMillisecond)->MinTime(2.0);

namespace
{

// The console report, followed by each layer benchmark's throughput as a share of the bare
// ICU loop's (the layer is meant to keep at least 80%). Throughput is measured in processor
// time, as the bytes-per-second column is; with repetitions the medians are compared.
class RatioReporter : public vxbench::RunTimesReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto bare = m_times.find("BM_BareIcuFindNextLoop");
        if (bare == m_times.end())
            return;
        const double bareTime = vxbench::median(bare->second[0].cpu);
        for (const auto &[name, times] : m_times) {
            if (name != bare->first)
                std::printf("%s: %.0f%% of the bare ICU loop's throughput\n", name.c_str(),
                    100.0 * bareTime / vxbench::median(times.at(0).cpu));
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
