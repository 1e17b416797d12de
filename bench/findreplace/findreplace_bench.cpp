// Regular-expression replace-all of runs of blanks and tabs by one blank over 1, 10 and 50 MiB
// of English text: through RegexFindReplaceHandler on an attributed string whose style changes
// every few hundred characters, and through ICU's uregex_replaceAll on the same plain text.
// The report ends with how the handler's time grows with the text and its throughput as a
// share of ICU's.
//
// The text is the file named by VX_FINDREPLACE_TEXT when set (bench/findreplace.sh passes the
// file it also gives sed and perl), else the licence texts of the system repeated to 50 MiB.
#include "bench/support/runtimes.h"
#include "common/findreplace/regexfindreplacehandler.h"
#include "platform/core/attributes.h"
#include "platform/core/color.h"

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

constexpr qsizetype kMegabyte = 1024 * 1024; // sizes are in MiB of ASCII text
constexpr qsizetype kLargest = 50 * kMegabyte;
const QString kPattern = QStringLiteral("[ \\t]+");
const QString kReplacement = QStringLiteral(" ");

[[noreturn]] void fail(const char *message)
{
    std::fprintf(stderr, "findreplace_bench: %s\n", message);
    std::exit(1);
}

// 50 MB of English prose, one UTF-16 unit per byte of this ASCII text.
const QString &englishText()
{
    static const QString text = [] {
        QString sample;
        if (const char *path = std::getenv("VX_FINDREPLACE_TEXT")) {
            QFile f(QString::fromLocal8Bit(path));
            if (!f.open(QIODevice::ReadOnly))
                fail("cannot read the file named by VX_FINDREPLACE_TEXT");
            sample = QString::fromUtf8(f.readAll());
        } else {
            const QDir licenses(QStringLiteral("/usr/share/common-licenses"));
            for (const QString &name : licenses.entryList(QDir::Files, QDir::Name)) {
                QFile f(licenses.filePath(name));
                if (f.open(QIODevice::ReadOnly))
                    sample += QString::fromUtf8(f.readAll());
            }
        }
        if (sample.isEmpty())
            fail("no English sample text");
        QString out;
        out.reserve(kLargest);
        while (out.size() < kLargest)
            out += QStringView(sample).left(kLargest - out.size());
        return out;
    }();
    return text;
}

// The first `size` units of the text, styled in runs of 200 to 500 characters that cycle
// through plain, bold and coloured.
vx::AttributedString styledText(qsizetype size)
{
    const vx::Attributes styles[] = {
        {},
        { { vx::FontAttributeName,
            QVariant::fromValue(vx::Font { "Helvetica", "Helvetica-Bold", 12, true }) } },
        { { vx::ForegroundColorAttributeName,
            QVariant::fromValue(vx::Color::calibratedRgb(0.8, 0.1, 0.1)) } },
    };
    const QString plain = englishText().left(size);
    vx::AttributedString text(plain);
    qsizetype pos = 0;
    for (int run = 0; pos < size; ++run) {
        const qsizetype length = std::min<qsizetype>(200 + (run * 137) % 301, size - pos);
        text.setAttributes(styles[run % 3], { pos, length });
        pos += length;
    }
    return text;
}

void BM_HandlerReplaceAll(benchmark::State &state)
{
    const vx::AttributedString original = styledText(state.range(0) * kMegabyte);
    for (auto _ : state) {
        state.PauseTiming();
        vx::AttributedString text = original;
        RegexFindReplaceHandler handler(kPattern, kReplacement, false, 0);
        state.ResumeTiming();
        handler.replaceAll(text);
        benchmark::DoNotOptimize(text.string().constData());
    }
    state.SetBytesProcessed(state.iterations() * original.length());
}

// uregex_replaceAll over the plain text into a buffer of the result's size, found once.
QString icuReplaceAll(URegularExpression *regex, const QString &text, UErrorCode *status)
{
    uregex_setText(
        regex, reinterpret_cast<const UChar *>(text.constData()), int32_t(text.size()), status);
    QString out(text.size(), Qt::Uninitialized);
    int32_t length = uregex_replaceAll(regex, reinterpret_cast<const UChar *>(kReplacement.utf16()),
        int32_t(kReplacement.size()), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
        status);
    if (*status == U_BUFFER_OVERFLOW_ERROR) {
        *status = U_ZERO_ERROR;
        out.resize(length);
        length = uregex_replaceAll(regex, reinterpret_cast<const UChar *>(kReplacement.utf16()),
            int32_t(kReplacement.size()), reinterpret_cast<UChar *>(out.data()),
            int32_t(out.size()), status);
    }
    out.truncate(length);
    return out;
}

URegularExpression *openPattern()
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    URegularExpression *regex = uregex_open(reinterpret_cast<const UChar *>(kPattern.utf16()),
        int32_t(kPattern.size()), 0, &parseError, &status);
    if (U_FAILURE(status))
        fail(u_errorName(status));
    return regex;
}

void BM_IcuReplaceAll(benchmark::State &state)
{
    const QString text = englishText().left(state.range(0) * kMegabyte);
    URegularExpression *regex = openPattern();
    UErrorCode status = U_ZERO_ERROR;
    for (auto _ : state) {
        const QString out = icuReplaceAll(regex, text, &status);
        benchmark::DoNotOptimize(out.constData());
    }
    if (U_FAILURE(status))
        state.SkipWithError(u_errorName(status));
    uregex_close(regex);
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Both ways must give the same text before their speed means anything.
void checkSameResult()
{
    vx::AttributedString text = styledText(kMegabyte);
    RegexFindReplaceHandler(kPattern, kReplacement, false, 0).replaceAll(text);
    URegularExpression *regex = openPattern();
    UErrorCode status = U_ZERO_ERROR;
    const QString icu = icuReplaceAll(regex, englishText().left(kMegabyte), &status);
    uregex_close(regex);
    if (U_FAILURE(status) || icu != text.string())
        fail("the handler and ICU disagree on the replaced text");
}

} // namespace

namespace
{

// Both ways at the same sizes (in MiB), alike.
void sizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(1)
        ->Arg(10)
        ->Arg(50)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0)
        ->Repetitions(3);
}

} // namespace

BENCHMARK(BM_HandlerReplaceAll)->Apply(sizes);
BENCHMARK(BM_IcuReplaceAll)->Apply(sizes);

namespace
{

// The console report, then: the handler's time per size against the 1 MB time (linear growth
// gives ratios near 10 and 50), and its throughput per size as a share of ICU's (the goal at
// 50 MB is at least 75%). Medians of the repetitions, in processor time.
class ScalingReporter : public vxbench::RunTimesReporter
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto handler = m_times.find("BM_HandlerReplaceAll");
        const auto icu = m_times.find("BM_IcuReplaceAll");
        if (handler == m_times.end())
            return;
        const auto &sizes = handler->second;
        const auto one = sizes.find(1);
        for (const auto &[megabytes, times] : sizes) {
            const double time = vxbench::median(times.cpu);
            std::printf("handler %2d MiB: %7.1f MiB/s", megabytes, megabytes * 1000.0 / time);
            if (one != sizes.end())
                std::printf(", time %5.2fx the 1 MiB time (linear: %dx)",
                    time / vxbench::median(one->second.cpu), megabytes);
            if (icu != m_times.end() && icu->second.count(megabytes)) {
                const double share = vxbench::median(icu->second.at(megabytes).cpu) / time;
                std::printf(", %3.0f%% of ICU uregex_replaceAll's throughput", 100.0 * share);
                if (megabytes == 50)
                    std::printf(share >= 0.75 ? " (goal 75%%: met)" : " (goal 75%%: MISSED)");
            }
            std::printf("\n");
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Repetitions of the handler and of ICU interleaved, so a change in the machine's load
    // during the run weighs on both alike.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    checkSameResult();
    ScalingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
