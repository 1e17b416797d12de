// The round trip of cleaning 1 KB of text through the engine while it runs: the path a hot
// key takes (the text action: pasteboard, engine command event, engine, pasteboard), and the
// whole textapply command. The menu-bar application gives a round trip 0.3 s.
//
// It runs on a session bus and in data folders of its own, so it never meets the user's
// engine or data: started without VX_BENCH_PRIVATE_SESSION it runs itself again under
// dbus-run-session with temporary XDG folders.
#include "bench/privatesession.h"
#include "extras/automator/commandlinetool.h"
#include "extras/automator/textapply.h"
#include "platform/dbus/runningapplications.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace
{

const QString kCleaner = QStringLiteral("#CONVERT_TO_UPPERCASE");

QString kilobyteOfText()
{
    const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    QString text;
    while (text.size() < 1024)
        text += sentence;
    text.truncate(1023);
    return text + u'\n';
}

QString binDir()
{
    return qEnvironmentVariable("VERMILOX_BIN_DIR");
}

void BM_TextActionRoundTrip(benchmark::State &state)
{
    textapply action;
    action.parameters().insert(VXBundleAction::CleanerNameKey, kCleaner);
    const QString text = kilobyteOfText();
    for (auto _ : state) {
        vx::Error error;
        const QString cleaned = action.runWithInput(text, &error).toString();
        if (error || cleaned == text) {
            state.SkipWithError("the engine did not clean the text");
            break;
        }
        benchmark::DoNotOptimize(cleaned);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_TextApplyCommand(benchmark::State &state)
{
    const QByteArray text = kilobyteOfText().toUtf8();
    const QString program = binDir() + QStringLiteral("/textapply");
    for (auto _ : state) {
        QProcess process;
        process.start(program, { QStringLiteral("--cleaner"), kCleaner });
        process.write(text);
        process.closeWriteChannel();
        if (!process.waitForFinished(30000) || process.exitCode() != 0
            || process.readAllStandardOutput() != text.toUpper()) {
            state.SkipWithError("textapply failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

BENCHMARK(BM_TextActionRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TextApplyCommand)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    if (!vxbench::inPrivateSession())
        return vxbench::runInPrivateSession(argc, argv);
    return vxbench::runWithEngine(argc, argv, [] {});
}
