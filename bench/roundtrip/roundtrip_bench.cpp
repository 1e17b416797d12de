// Where the time of cleaning 20 MB of plain text through `textapply` goes, and how the whole
// road compares with sed on the same text.
//
// BM_StagesOfTheRoundTrip runs each stage of the road in this process, on the functions the
// tool and the engine call, and prints each stage's share of the round trip.
// BM_TextApplyBesideSed runs the real tool against the running engine and sed on the same file,
// in turns (so both meet the same load on a shared machine), and reports the ratio of their
// median times and the engine's peak memory during the runs, as a multiple of the input.
//
// Like the client benchmark it runs on a private session bus with private data folders.
#include "bench/privatesession.h"
#include "extras/automator/commandlinetool.h"
#include "model/attributedstringpasteboard.h"
#include "platform/core/descriptorcopy.h"
#include "platform/core/largepages.h"
#include "platform/core/pasteboard.h"
#include "platform/core/utf8.h"
#include "platform/dbus/runningapplications.h"
#include "src/engine/server/cleanedpasteboardwriter.h"
#include "src/engine/server/enginefunctions.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace
{

const QString kTextType = QString::fromLatin1(vx::PasteboardTypeString);
constexpr qsizetype kInputBytes = 20 * 1024 * 1024;

// Lines of prose with runs of blanks for the space cleaners to find, a few accented letters so
// the UTF-8 conversions do real work, and line feeds.
QByteArray twentyMegabytes()
{
    const QByteArray lines[] = {
        "The quick brown fox  jumps over the lazy dog,   and the caf\xc3\xa9 stays open.\n",
        "Numbers 12345 and   words; more words  here, then a line that ends plainly.\n",
        "    Indented text with trailing blanks   \n",
        "Short line.\n",
    };
    QByteArray text;
    text.reserve(kInputBytes + 128);
    for (int i = 0; text.size() < kInputBytes; ++i)
        text += lines[i % 4];
    text.truncate(kInputBytes - 1);
    text += '\n';
    return text;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// ---- Stage by stage -------------------------------------------------------------------------

// For each cleaner, the stages in road order and their times (seconds) of every run.
using StageTimes = std::vector<std::pair<const char *, std::vector<double>>>;
std::vector<std::pair<QString, StageTimes>> stagesByCleaner;

class StageClock
{
public:
    explicit StageClock(StageTimes &times)
        : stageTimes(times)
    {
        m_timer.start();
    }
    void stage(const char *name)
    {
        const double seconds = double(m_timer.nsecsElapsed()) / 1e9;
        auto found = std::find_if(stageTimes.begin(), stageTimes.end(),
            [&](const auto &entry) { return qstrcmp(entry.first, name) == 0; });
        if (found == stageTimes.end())
            stageTimes.push_back({ name, { seconds } });
        else
            found->second.push_back(seconds);
        m_timer.restart();
    }

private:
    StageTimes &stageTimes;
    QElapsedTimer m_timer;
};

// One run of the road without the processes around it: what textapply does before and after
// the engine command, and what the engine does for "cleanText" (CleanNamedPasteboard).
void BM_StagesOfTheRoundTrip(benchmark::State &state, const char *cleaner)
{
    QTemporaryDir folder;
    QFile inputFile(folder.filePath(QStringLiteral("input.txt")));
    QFile outputFile(folder.filePath(QStringLiteral("output.txt")));
    const QByteArray text = twentyMegabytes();
    if (!inputFile.open(QIODevice::ReadWrite) || inputFile.write(text) != text.size()
        || !inputFile.flush() || !outputFile.open(QIODevice::WriteOnly)) {
        state.SkipWithError("the files cannot be written");
        return;
    }
    const QString token = QString::fromLatin1(cleaner);
    stagesByCleaner.push_back({ token, {} });
    StageTimes &times = stagesByCleaner.back().second;
    const bool leavesText = qstrcmp(cleaner, "#NOTHING") == 0;
    for (auto _ : state) {
        outputFile.resize(0);
        StageClock clock(times);
        // textapply: the input file is opened, not read, and a private pasteboard made for a
        // cleaned text to come back on; the engine gets the file open with the command.
        const std::unique_ptr<VXCommandLine::MappedFile> input
            = VXCommandLine::MappedFile::open(inputFile.handle());
        vx::Pasteboard client = vx::Pasteboard::withUniqueName();
        if (!input || client.clearContents() < 0) {
            state.SkipWithError("the input cannot be opened");
            return;
        }
        clock.stage("client: open input, make pasteboard");

        // The engine ("cleanTextFile", CleanTextFileOntoNamedPasteboard, a stage at a time
        // where it has stages).
        bool unchanged = false;
        if (leavesText) {
            // A cleaner that does nothing: the text is counted from slices of the file.
            unchanged = CleanTextFileOntoNamedPasteboard(input->fd(), client.name(), token)
                == FileTextCleaning::Unchanged;
            clock.stage("engine: count the text in slices");
        } else {
            QByteArray bytes(qsizetype(text.size()), Qt::Uninitialized);
            if (!vx::readExactlyAt(input->fd(), bytes.data(), bytes.size(), 0)
                || !vx::isUtf8(bytes)) {
                state.SkipWithError("the input cannot be read as UTF-8");
                return;
            }
            clock.stage("engine: read file, check UTF-8");
            vx::Pasteboard engine = vx::Pasteboard::named(client.name());
            const qint64 readCount = engine.changeCount();
            vx::PasteboardItem sent;
            sent.setData(bytes, kTextType);
            bytes = {};
            std::optional<vx::AttributedString> item
                = VXAttributedStringPasteboard::attributedStringFromItem(sent);
            sent = {};
            clock.stage("engine: item to text");
            // The text has line feeds only, so the engine keeps no copy to compare.
            const quint64 revision = item->revision();
            ApplyCleanerToText(token, *item);
            clock.stage("engine: line formats and cleaner");
            unchanged = item->revision() == revision;
            if (!unchanged) {
                const vx::PasteboardItem cleaned = CleanedPasteboardItem(*item, true);
                item.reset();
                clock.stage("engine: text to item");
                WriteCleanedPasteboard(engine, { cleaned }, readCount, nullptr);
                clock.stage("engine: write pasteboard");
            }
        }

        // textapply again: a text left as it was goes from the input file to the output, a
        // cleaned one from the pasteboard's file.
        const bool copied
            = unchanged && input->copyUnchangedTo(outputFile.handle()).value_or(false);
        if (!copied && !client.writeDataForType(kTextType, outputFile.handle())) {
            state.SkipWithError("the result cannot be written");
            return;
        }
        clock.stage("client: write output");
        client.releaseGlobally();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void printStageShares()
{
    for (const auto &[cleaner, stageTimes] : stagesByCleaner) {
        double total = 0;
        for (const auto &[name, times] : stageTimes)
            total += median(times);
        if (total <= 0)
            continue;
        std::printf("\nStages of the 20 MB round trip of %s in one process (medians):\n",
            qPrintable(cleaner));
        for (const auto &[name, times] : stageTimes)
            std::printf("  %-36s %8.1f ms  %5.1f %%\n", name, median(times) * 1e3,
                100 * median(times) / total);
        std::printf("  %-36s %8.1f ms\n", "total", total * 1e3);
    }
}

// ---- The real tool beside sed -----------------------------------------------------------------

struct ProcessRun {
    double seconds = -1;
    QByteArray output;
};

// The tool and sed run with the environment a user's shell gives them: this benchmark started
// itself again with large pages for the stages above, and a tool that inherited that setting
// would pay for fresh huge pages on every small allocation of its start, which no user sees.
QProcessEnvironment shellEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GLIBC_TUNABLES"));
    return environment;
}

ProcessRun runToFile(const QString &program, const QStringList &arguments, const QString &out)
{
    QProcess process;
    process.setProcessEnvironment(shellEnvironment());
    process.setStandardOutputFile(out);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    ProcessRun run;
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile file(out);
    if (file.open(QIODevice::ReadOnly))
        run.output = file.readAll();
    return run;
}

// The engine's resident memory now and at its peak since the last reset, in bytes.
struct Memory {
    qint64 resident = -1;
    qint64 peak = -1;
};

Memory engineMemory(qint64 pid)
{
    Memory memory;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] == "VmRSS:")
            memory.resident = fields[1].toLongLong() * 1024;
        else if (fields.size() >= 2 && fields[0] == "VmHWM:")
            memory.peak = fields[1].toLongLong() * 1024;
    }
    return memory;
}

// Lets the peak start again from the present resident size.
void resetPeakMemory(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_TextApplyBesideSed(benchmark::State &state, const char *cleaner)
{
    QTemporaryDir folder;
    const QString inputPath = folder.filePath(QStringLiteral("input.txt"));
    const QByteArray input = twentyMegabytes();
    QFile file(inputPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size()) {
        state.SkipWithError("the input file cannot be written");
        return;
    }
    file.close();
    const QString textapply = qEnvironmentVariable("VERMILOX_BIN_DIR") + QStringLiteral("/textapply");
    const QStringList toolArguments { QStringLiteral("--cleaner"), QString::fromLatin1(cleaner),
        inputPath };
    const QStringList sedArguments { QStringLiteral("-E"), QStringLiteral("s/ {2,}/ /g"),
        inputPath };
    const qint64 pid = vx::RunningApplications::processIdentifier(vxbench::EngineBundleIdentifier);

    std::vector<double> toolTimes, sedTimes;
    qint64 peakGrowth = 0;
    for (auto _ : state) {
        const ProcessRun sed = runToFile(QStringLiteral("sed"), sedArguments,
            folder.filePath(QStringLiteral("sed.txt")));
        const Memory before = engineMemory(pid);
        resetPeakMemory(pid);
        const ProcessRun tool
            = runToFile(textapply, toolArguments, folder.filePath(QStringLiteral("tool.txt")));
        const Memory after = engineMemory(pid);
        if (sed.seconds < 0 || tool.seconds < 0) {
            state.SkipWithError("sed or textapply failed");
            return;
        }
        // The tool must do the job sed does (or leave the text alone for "#NOTHING").
        const QByteArray &expected = qstrcmp(cleaner, "#NOTHING") == 0 ? input : sed.output;
        if (tool.output != expected) {
            state.SkipWithError("textapply gave another result");
            return;
        }
        sedTimes.push_back(sed.seconds);
        toolTimes.push_back(tool.seconds);
        if (before.resident >= 0 && after.peak >= 0)
            peakGrowth = std::max(peakGrowth, after.peak - before.resident);
        state.SetIterationTime(tool.seconds);
    }
    const double ratio = median(toolTimes) / median(sedTimes);
    state.counters["sed_ms"] = median(sedTimes) * 1e3;
    state.counters["textapply_ms"] = median(toolTimes) * 1e3;
    state.counters["ratio_to_sed"] = ratio;
    state.counters["engine_peak_x_input"] = double(peakGrowth) / double(input.size());
    std::printf("%s: textapply %.0f ms, sed %.0f ms, ratio %.2f; engine peak growth %.1f MB "
                "(%.2fx the input)\n",
        cleaner, median(toolTimes) * 1e3, median(sedTimes) * 1e3, ratio, double(peakGrowth) / 1e6,
        double(peakGrowth) / double(input.size()));
    state.SetBytesProcessed(state.iterations() * input.size());
}

BENCHMARK_CAPTURE(BM_StagesOfTheRoundTrip, strip_gt_1space, "#STRIP_GT_1SPACE")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_StagesOfTheRoundTrip, nothing, "#NOTHING")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_TextApplyBesideSed, strip_gt_1space, "#STRIP_GT_1SPACE")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK_CAPTURE(BM_TextApplyBesideSed, nothing, "#NOTHING")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

} // namespace

int main(int argc, char **argv)
{
    if (!vxbench::inPrivateSession())
        return vxbench::runInPrivateSession(argc, argv);
    // The engine stages in this process run on large pages as the engine does, which the tools
    // start with them (and so does runWithEngine here).
    vx::restartWithLargePages(argv);
    return vxbench::runWithEngine(argc, argv, printStageShares);
}
