// Replacing every space of 1, 10 and 50 MB of styled English text in one replaceRanges pass,
// against one ICU uregex_replaceAll over the same plain text. The report ends with the time
// ratios between the sizes (linear growth gives about 10 and 5) and against ICU.
#include "bench/englishtext.h"
#include "bench/support/runtimes.h"
#include "platform/core/attributedstring.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <unicode/uregex.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr qsizetype MiB = 1024 * 1024;
const QString replacement = QStringLiteral("_");

QString englishText(qsizetype size)
{
    return benchEnglishText(size);
}

// The text with a change of font every 4096 characters, as a styled document would have.
vx::AttributedString styledText(qsizetype size)
{
    const QString text = englishText(size);
    vx::AttributedString styled(text);
    const vx::Attributes styles[2] = {
        { { vx::FontAttributeName,
            QVariant::fromValue(vx::Font { "Helvetica", "Helvetica", 12 }) } },
        { { vx::FontAttributeName,
            QVariant::fromValue(vx::Font { "Courier", "Courier", 12, false, false, true }) } },
    };
    for (qsizetype at = 0, i = 0; at < text.size(); at += 4096, ++i)
        styled.setAttributes(styles[i % 2], { at, std::min<qsizetype>(4096, text.size() - at) });
    return styled;
}

std::vector<vx::TextReplacement> spaces(const QString &text)
{
    std::vector<vx::TextReplacement> edits;
    edits.reserve(text.count(u' '));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u' ')
            edits.push_back({ { i, 1 }, replacement });
    }
    return edits;
}

void BM_ReplaceRanges(benchmark::State &state)
{
    const vx::AttributedString base = styledText(state.range(0) * MiB);
    const std::vector<vx::TextReplacement> edits = spaces(base.string());
    for (auto _ : state) {
        vx::AttributedString text = base; // shares the characters; replaceRanges builds anew
        text.replaceRanges(edits);
        benchmark::DoNotOptimize(text.string().constData());
    }
    state.counters["replacements"] = double(edits.size());
    state.SetBytesProcessed(state.iterations() * base.length());
}

// The same with the search for the spaces and the building of the edit list timed too, as
// a replace-all step would run it.
void BM_FindSpacesAndReplaceRanges(benchmark::State &state)
{
    const vx::AttributedString base = styledText(state.range(0) * MiB);
    for (auto _ : state) {
        vx::AttributedString text = base;
        text.replaceRanges(spaces(base.string()));
        benchmark::DoNotOptimize(text.string().constData());
    }
    state.SetBytesProcessed(state.iterations() * base.length());
}

void BM_IcuReplaceAll(benchmark::State &state)
{
    const QString text = englishText(state.range(0) * MiB);
    const QString pattern = QStringLiteral(" ");
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    URegularExpression *re = uregex_open(reinterpret_cast<const UChar *>(pattern.constData()),
        int32_t(pattern.size()), 0, &parseError, &status);
    // Replacing one character by one keeps the length, so the text's size is the output size.
    std::vector<UChar> out(text.size() + 1);
    for (auto _ : state) {
        uregex_setText(
            re, reinterpret_cast<const UChar *>(text.constData()), int32_t(text.size()), &status);
        const int32_t written
            = uregex_replaceAll(re, reinterpret_cast<const UChar *>(replacement.constData()),
                int32_t(replacement.size()), out.data(), int32_t(out.size()), &status);
        benchmark::DoNotOptimize(written);
    }
    if (U_FAILURE(status))
        state.SkipWithError(u_errorName(status));
    uregex_close(re);
    state.SetBytesProcessed(state.iterations() * text.size());
}

} // namespace

BENCHMARK(BM_ReplaceRanges)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FindSpacesAndReplaceRanges)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_IcuReplaceAll)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0);

namespace
{

class RatioReporter : public vxbench::RunTimesReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The real time of a benchmark's last run at a size, 0 where it did not run.
        const auto seconds = [this](const std::string &name, int mb) {
            const auto function = m_times.find(name);
            if (function == m_times.end())
                return 0.0;
            const auto size = function->second.find(mb);
            return size == function->second.end() ? 0.0 : size->second.real.back();
        };
        for (const char *name : { "BM_ReplaceRanges", "BM_FindSpacesAndReplaceRanges" }) {
            const auto at = [&](int mb) { return seconds(name, mb); };
            if (at(1) > 0 && at(10) > 0 && at(50) > 0)
                std::printf(
                    "%s: time 10 MB / 1 MB = %.2f (size x10), 50 MB / 10 MB = %.2f (size x5)\n",
                    name, at(10) / at(1), at(50) / at(10));
            const double icu = seconds("BM_IcuReplaceAll", 50);
            if (icu > 0 && at(50) > 0)
                std::printf("%s: 50 MB takes %.2f times as long as ICU uregex_replaceAll\n", name,
                    at(50) / icu);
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
