// The round trip of cleaning 1 KB of text through the engine while it runs: the path a hot
// key takes (the text action: pasteboard, engine command event, engine, pasteboard), and the
// whole textapply command. The menu-bar application gives a round trip 0.3 s. Then the same
// command while the engine cleans a batch of 2,000 files: a short request must not wait for
// the batch (its 99th percentile should stay under 200 ms).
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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// One textapply call on 1 KB, in milliseconds; negative when it failed.
double timedTextApply(const QByteArray &text)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(
        binDir() + QStringLiteral("/textapply"), { QStringLiteral("--cleaner"), kCleaner });
    process.write(text);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0
        || process.readAllStandardOutput() != text.toUpper())
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_TextApplyDuringBatch(benchmark::State &state)
{
    constexpr int FileCount = 2000;
    constexpr int Calls = 100;
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("input"));
    QDir().mkpath(input);
    // Files of some 40 KB of prose with runs of blanks, so that every file takes the engine a
    // while and the batch outlasts the calls.
    QByteArray body;
    while (body.size() < 40 * 1024)
        body += "The quick brown fox  jumps over   the lazy dog; the caf\xc3\xa9 stays open.\n";
    for (int i = 0; i < FileCount; ++i) {
        QFile file(QStringLiteral("%1/file%2.txt").arg(input).arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) {
            state.SkipWithError("the batch's files cannot be written");
            return;
        }
    }
    const QByteArray text = kilobyteOfText().toUtf8();
    for (auto _ : state) {
        QProcess batch;
        batch.start(binDir() + QStringLiteral("/batchapply"),
            { QStringLiteral("--cleaner"), QStringLiteral("#STRIP_GT_1SPACE"),
                QStringLiteral("--destination"), QStringLiteral("cleaned"), input });
        if (!batch.waitForStarted(10000)) {
            state.SkipWithError("batchapply cannot be started");
            return;
        }
        // The engine is into the batch once the first results appear.
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(input + QStringLiteral("/cleaned/file0.txt"))
            && waited.elapsed() < 30000)
            QThread::msleep(20);
        std::vector<double> latencies;
        int duringBatch = 0;
        for (int i = 0; i < Calls; ++i) {
            const double ms = timedTextApply(text);
            if (ms < 0) {
                state.SkipWithError("textapply failed during the batch");
                batch.kill();
                batch.waitForFinished();
                return;
            }
            latencies.push_back(ms);
            if (batch.state() == QProcess::Running)
                ++duringBatch;
        }
        if (!batch.waitForFinished(600000) || batch.exitCode() != 0) {
            state.SkipWithError("the batch failed");
            return;
        }
        std::sort(latencies.begin(), latencies.end());
        const double p50 = latencies[latencies.size() / 2];
        const double p99 = latencies[size_t(0.99 * double(latencies.size() - 1))];
        state.counters["p50_ms"] = p50;
        state.counters["p99_ms"] = p99;
        state.counters["calls_during_batch"] = duringBatch;
        std::printf("textapply on 1 KB during a %d-file batch: p50 %.0f ms, p99 %.0f ms "
                    "(%.2fx the 200 ms goal); %d of %d calls ended while the batch ran\n",
            FileCount, p50, p99, p99 / 200.0, duringBatch, Calls);
        QDir(input + QStringLiteral("/cleaned")).removeRecursively();
    }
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
BENCHMARK(BM_TextApplyDuringBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (!vxbench::inPrivateSession())
        return vxbench::runInPrivateSession(argc, argv);
    return vxbench::runWithEngine(argc, argv, [] {});
}
