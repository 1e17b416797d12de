#include "gdbframes.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

#include <csignal>

namespace {

const char *script = R"(python
import gdb
selected = gdb.selected_thread()
for thread in gdb.selected_inferior().threads():
    thread.switch()
    frame = gdb.newest_frame()
    count = 0
    while frame is not None:
        if frame.type() not in (gdb.INLINE_FRAME, gdb.TAILCALL_FRAME):
            count += 1
        try:
            frame = frame.older()
        except gdb.error:
            break
    print("VXFRAMES\t%s\t%d\t%d" % (thread.name or "", count, 1 if thread == selected else 0))
end
)";

// Lists every thread as it stands in the crash handler: its frames from the last signal frame
// on (the frames that were on the stack when the signal came), with the kernel's thread order.
const char *crashScript = R"(python
import gdb, os
inferior = gdb.selected_inferior()
selected = gdb.selected_thread()
print("VXTASKS\t" + " ".join(os.listdir("/proc/%d/task" % inferior.pid)))
for thread in inferior.threads():
    thread.switch()
    frame = gdb.newest_frame()
    pcs = []
    names = []
    in_handler = 0
    while frame is not None:
        if frame.type() == gdb.SIGTRAMP_FRAME:
            pcs = []
            names = []
            in_handler = 1
        elif frame.type() not in (gdb.INLINE_FRAME, gdb.TAILCALL_FRAME):
            pcs.append("%x" % frame.pc())
            names.append(frame.name() or "??")
        try:
            frame = frame.older()
        except gdb.error:
            break
    print("VXSTACK\t%s\t%d\t%d\t%d\t%s\t%s" % (thread.name or "", thread.ptid[1], 1 if thread == selected else 0,
                                          in_handler, " ".join(pcs), " ".join(names)))
end
)";

QByteArray runGdbCommands(const char *commandsText, const QStringList &before, const QStringList &after,
                          const QProcessEnvironment &environment)
{
    QTemporaryFile commands;
    if (!commands.open())
        return {};
    commands.write(commandsText);
    commands.flush();
    QProcess gdb;
    gdb.setProcessEnvironment(environment);
    gdb.start(QStringLiteral("gdb"), QStringList{"-batch", "-nx", "-iex", "set debuginfod enabled off", "-iex",
                                                 "set pagination off"}
                                         + before + QStringList{"-ex", QStringLiteral("source %1").arg(commands.fileName())}
                                         + after);
    if (!gdb.waitForFinished(180000)) {
        gdb.kill();
        gdb.waitForFinished();
        return {};
    }
    return gdb.readAllStandardOutput();
}

// `before` goes ahead of the script, `after` (the program to run) behind it.
QList<GdbThread> runGdb(const QStringList &before, const QStringList &after, const QProcessEnvironment &environment)
{
    QList<GdbThread> threads;
    for (const QByteArray &line : runGdbCommands(script, before, after, environment).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 4 && fields[0] == "VXFRAMES")
            threads.append({QString::fromUtf8(fields[1]), fields[2].toInt(), fields[3] == "1"});
    }
    return threads;
}

} // namespace

bool gdbAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty();
}

QList<GdbThread> gdbThreadsAtFault(const QString &program, const QStringList &arguments,
                                   const QProcessEnvironment &environment)
{
    return runGdb({"-ex", "run"}, QStringList{"--args", program} + arguments, environment);
}

GdbCrashView gdbViewOfCrash(qint64 pid)
{
    // The signal that holds the other threads while the record is written (crash reporting's
    // choice), and the fault, go to the process without stopping it; gdb stops everything when
    // the writer lets the threads go.
    const QString holdSignal = QStringLiteral("SIG%1").arg(SIGRTMIN + 7);
    const QStringList before{"-p", QString::number(pid), "-ex", "set backtrace past-main on",
                             "-ex", "handle SIGSEGV nostop noprint pass",
                             "-ex", QStringLiteral("handle %1 nostop noprint pass").arg(holdSignal),
                             "-ex", "break FLGProcessResumeAllOtherThreads",
                             "-ex", QStringLiteral("python import os, signal; os.kill(%1, signal.SIGSEGV)").arg(pid),
                             "-ex", "continue"};
    GdbCrashView view;
    for (const QByteArray &line : runGdbCommands(crashScript, before, {}, QProcessEnvironment::systemEnvironment()).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 2 && fields[0] == "VXTASKS") {
            for (const QByteArray &tid : fields[1].split(' '))
                if (!tid.isEmpty())
                    view.taskOrder.append(tid.toLongLong());
        } else if (fields.size() == 7 && fields[0] == "VXSTACK") {
            GdbHeldThread thread;
            thread.name = QString::fromUtf8(fields[1]);
            thread.tid = fields[2].toLongLong();
            thread.crashed = fields[3] == "1";
            thread.inHandler = fields[4] == "1";
            for (const QByteArray &pc : fields[5].split(' '))
                if (!pc.isEmpty())
                    thread.pcs.append(pc.toULongLong(nullptr, 16));
            thread.functions = QString::fromUtf8(fields[6]);
            view.threads.append(thread);
        }
    }
    // Only a view taken in the crash handler counts.
    bool stoppedInTheHandler = false;
    for (const GdbHeldThread &thread : view.threads)
        stoppedInTheHandler |= thread.crashed && thread.inHandler;
    if (!stoppedInTheHandler)
        return {};
    return view;
}

QStringList compareWithGdb(const QList<GdbThread> &gdb, const QList<GdbThread> &record)
{
    QStringList failures;
    const auto byName = [](const QList<GdbThread> &threads) {
        QMap<QString, QList<int>> grouped;
        for (const GdbThread &thread : threads)
            grouped[thread.name].append(thread.frames);
        for (QList<int> &counts : grouped)
            std::sort(counts.begin(), counts.end(), std::greater<int>());
        return grouped;
    };
    const QMap<QString, QList<int>> seen = byName(gdb);
    const QMap<QString, QList<int>> recorded = byName(record);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        const QList<int> ours = recorded.value(it.key());
        for (qsizetype i = 0; i < it.value().size(); ++i) {
            if (i >= ours.size() || ours[i] < it.value()[i])
                failures << QStringLiteral("%1: gdb %2 frames, record %3")
                                .arg(it.key())
                                .arg(it.value()[i])
                                .arg(i < ours.size() ? QString::number(ours[i]) : QStringLiteral("none"));
        }
    }
    const auto crashed = [](const QList<GdbThread> &threads) {
        for (const GdbThread &thread : threads)
            if (thread.selected)
                return thread.frames;
        return -1;
    };
    if (crashed(gdb) >= 0 && crashed(record) < crashed(gdb))
        failures << QStringLiteral("crashed thread: gdb %1 frames, record %2").arg(crashed(gdb)).arg(crashed(record));
    return failures;
}

QString describeThreads(const QList<GdbThread> &threads)
{
    QStringList parts;
    for (const GdbThread &thread : threads)
        parts << QStringLiteral("%1%2:%3").arg(thread.selected ? QStringLiteral("*") : QString(), thread.name).arg(thread.frames);
    return parts.join(u' ');
}
