// Where the time of cleaning 20 MB of plain text through `textapply` goes, and how the whole
// road compares with sed on the same text; and the same for 10 MiB of RTF (`textapply --rich`).
//
// BM_StagesOfTheRoundTrip runs each stage of the road in this process, on the functions the
// tool and the engine call, and prints each stage's share of the round trip.
// BM_StagesOfTheRichRoundTrip does so for styled text, and BM_RichTextApply times the real tool
// on it, end to end.
// BM_TextApplyBesideSed runs the real tool against the running engine and sed on the same file,
// in turns (so both meet the same load on a shared machine), and reports the ratio of their
// median times and the engine's peak memory during the runs, as a multiple of the input.
//
// Like the client benchmark it runs on a private session bus with private data folders.
#include "bench/englishtext.h"
#include "bench/privatesession.h"
#include "bench/support/runtimes.h"
#include "extras/automator/commandlinetool.h"
#include "model/attributedstringpasteboard.h"
#include "platform/core/descriptorcopy.h"
#include "platform/core/largepages.h"
#include "platform/core/pasteboard.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "platform/core/utf8.h"
#include "platform/dbus/runningapplications.h"
#include "src/engine/server/cleanedpasteboardwriter.h"
#include "src/engine/server/enginefunctions.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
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

using vxbench::median;

// ---- Stage by stage -------------------------------------------------------------------------

// For each road (what travels, and the cleaner), the stages in road order and their times
// (seconds) of every run.
using StageTimes = std::vector<std::pair<const char *, std::vector<double>>>;
std::vector<std::pair<QString, StageTimes>> stagesByRoad;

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
    stagesByRoad.push_back({ QStringLiteral("20 MB of text through ") + token, {} });
    StageTimes &times = stagesByRoad.back().second;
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

// ---- Styled text ------------------------------------------------------------------------------

constexpr qsizetype kRichCharacters = 10 * 1024 * 1024;

// English prose as RTF: its lines as paragraphs in three styles (left in Helvetica, centred in
// red Courier, justified with one bold word in the middle), about as many bytes as characters.
// The document window's cleaning benchmark opens the same kind of file.
QByteArray richText()
{
    const QString text = benchEnglishText(kRichCharacters);
    const auto escaped = [](QStringView line, QByteArray &out) {
        for (const QChar c : line) {
            if (c == u'\\' || c == u'{' || c == u'}') {
                out += '\\';
                out += char(c.unicode());
            } else if (c.unicode() > 127) {
                out += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
            } else {
                out += char(c.unicode());
            }
        }
    };
    const char *const styles[] = { "\\pard\\ql\\f0\\fs24\\cf0 ", "\\pard\\qc\\f1\\fs26\\cf1 ",
        "\\pard\\qj\\f0\\fs24\\cf0 " };
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}{\\f1 Courier;}}"
                     "{\\colortbl;\\red200\\green20\\blue20;}\n";
    rtf.reserve(text.size() * 3 / 2);
    qsizetype i = 0;
    for (const QStringView line : QStringView(text).tokenize(u'\n')) {
        rtf += styles[i % 3];
        const QList<QStringView> words = line.split(u' ');
        if (i % 3 == 2 && words.size() > 2) {
            const qsizetype middle = words.size() / 2;
            const qsizetype before = words[middle].data() - line.data();
            const qsizetype after = before + words[middle].size() + 1;
            escaped(line.first(before - 1), rtf);
            rtf += " {\\b ";
            escaped(words[middle], rtf);
            rtf += "} ";
            escaped(line.sliced(after), rtf);
        } else {
            escaped(line, rtf);
        }
        rtf += "\\par\n";
        ++i;
    }
    rtf += "}\n";
    return rtf;
}

const QByteArray &richInput()
{
    static const QByteArray rtf = richText();
    return rtf;
}

// One run of `textapply --rich` without the processes around it: the tool reads the RTF, hands
// the text to the engine on a pasteboard, and writes what comes back as RTF; the engine's part
// is CleanNamedPasteboard's for a styled item.
void BM_StagesOfTheRichRoundTrip(benchmark::State &state, const char *cleaner)
{
    const QByteArray &rtf = richInput();
    const QString token = QString::fromLatin1(cleaner);
    stagesByRoad.push_back(
        { QStringLiteral("%1 MB of RTF through %2").arg(rtf.size() >> 20).arg(token), {} });
    StageTimes &times = stagesByRoad.back().second;
    QByteArray output;
    for (auto _ : state) {
        StageClock clock(times);
        vx::Error error;
        std::optional<vx::RichTextDocument> document = vx::RtfReader().read(rtf, &error);
        if (!document) {
            state.SkipWithError("the RTF cannot be read");
            return;
        }
        clock.stage("client: read RTF");
        vx::Pasteboard client = vx::Pasteboard::withUniqueName();
        const vx::PasteboardItem sent
            = VXAttributedStringPasteboard::itemForAttributedString(document->text);
        clock.stage("client: text to item");
        client.replaceContents({ sent });
        clock.stage("client: write pasteboard");

        vx::Pasteboard engine = vx::Pasteboard::named(client.name());
        std::optional<vx::PasteboardContents> contents = engine.contents();
        const qint64 readCount = contents->changeCount;
        clock.stage("engine: read pasteboard");
        std::optional<vx::AttributedString> item
            = VXAttributedStringPasteboard::attributedStringFromItem(contents->items.first());
        contents.reset();
        clock.stage("engine: item to text");
        ApplyCleanerToText(token, *item);
        clock.stage("engine: line formats and cleaner");
        item->fixAttributes({ 0, item->length() });
        clock.stage("engine: repair attributes");
        const vx::PasteboardItem cleaned = CleanedPasteboardItem(*item, false);
        item.reset();
        clock.stage("engine: text to item");
        WriteCleanedPasteboard(engine, { cleaned }, readCount, nullptr);
        clock.stage("engine: write pasteboard");

        const QList<vx::AttributedString> back = VXAttributedStringPasteboard::readObjects(client);
        clock.stage("client: read pasteboard");
        output = vx::RtfWriter().write(back.value(0), document->documentAttributes);
        clock.stage("client: write RTF");
        client.releaseGlobally();
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    benchmark::DoNotOptimize(output);
}

void printStageShares()
{
    for (const auto &[road, stageTimes] : stagesByRoad) {
        double total = 0;
        for (const auto &[name, times] : stageTimes)
            total += median(times);
        if (total <= 0)
            continue;
        std::printf(
            "\nStages of the round trip of %s in one process (medians):\n", qPrintable(road));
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
    const QString textapply
        = qEnvironmentVariable("VERMILOX_BIN_DIR") + QStringLiteral("/textapply");
    const QStringList toolArguments { QStringLiteral("--cleaner"), QString::fromLatin1(cleaner),
        inputPath };
    const QStringList sedArguments { QStringLiteral("-E"), QStringLiteral("s/ {2,}/ /g"),
        inputPath };
    const qint64 pid = vx::RunningApplications::processIdentifier(vxbench::EngineBundleIdentifier);

    std::vector<double> toolTimes, sedTimes;
    qint64 peakGrowth = 0;
    for (auto _ : state) {
        const ProcessRun sed = runToFile(
            QStringLiteral("sed"), sedArguments, folder.filePath(QStringLiteral("sed.txt")));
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

// The real tool, end to end, on the same RTF in a file; its median time.
void BM_RichTextApply(benchmark::State &state, const char *cleaner)
{
    QTemporaryDir folder;
    const QString inputPath = folder.filePath(QStringLiteral("input.rtf"));
    QFile file(inputPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(richInput()) != richInput().size()) {
        state.SkipWithError("the input file cannot be written");
        return;
    }
    file.close();
    const QString textapply
        = qEnvironmentVariable("VERMILOX_BIN_DIR") + QStringLiteral("/textapply");
    const QStringList arguments { QStringLiteral("--rich"), QStringLiteral("--cleaner"),
        QString::fromLatin1(cleaner), inputPath };
    std::vector<double> times;
    QByteArray first;
    for (auto _ : state) {
        const ProcessRun run
            = runToFile(textapply, arguments, folder.filePath(QStringLiteral("output.rtf")));
        if (run.seconds < 0 || !run.output.startsWith("{\\rtf1")) {
            state.SkipWithError("textapply failed");
            return;
        }
        if (first.isEmpty())
            first = run.output;
        else if (run.output != first) {
            state.SkipWithError("textapply gave another result on the same input");
            return;
        }
        times.push_back(run.seconds);
        state.SetIterationTime(run.seconds);
    }
    state.counters["textapply_ms"] = median(times) * 1e3;
    std::printf("%s on %.1f MB of RTF: textapply --rich %.0f ms; output %lld bytes, MD5 %s\n",
        cleaner, double(richInput().size()) / 1e6, median(times) * 1e3, qint64(first.size()),
        QCryptographicHash::hash(first, QCryptographicHash::Md5).toHex().constData());
    state.SetBytesProcessed(state.iterations() * richInput().size());
}

BENCHMARK_CAPTURE(BM_StagesOfTheRoundTrip, strip_gt_1space, "#STRIP_GT_1SPACE")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_StagesOfTheRoundTrip, nothing, "#NOTHING")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_StagesOfTheRichRoundTrip, remove_extra_spaces, "#REMOVE_EXTRA_SPACES")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_TextApplyBesideSed, strip_gt_1space, "#STRIP_GT_1SPACE")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK_CAPTURE(BM_TextApplyBesideSed, nothing, "#NOTHING")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

BENCHMARK_CAPTURE(BM_RichTextApply, remove_extra_spaces, "#REMOVE_EXTRA_SPACES")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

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
