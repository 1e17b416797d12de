/*
 * Uses gdb as an independent witness for the stacks in a crash record. A Python script embedded
 * here runs inside gdb and prints tagged, tab-separated lines, which are picked out of the rest of
 * gdb's output and turned into thread lists. One path starts a program under gdb and counts frames
 * once it stops; the other attaches to a live process, makes it crash and looks at it from within
 * the crash handler. The comparisons return a list of differences, and an empty list means
 * agreement.
 */
#include "gdbframes.h"

#include "crashreporting/flgprocess.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

#include <csignal>

namespace
{

// The selected thread is remembered first because the loop switches threads. Inlined and tail-call
// frames have no stack frame of their own and are not counted. If gdb cannot unwind further, the
// count reached so far is printed.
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
// on (the frames that were on the stack when the signal came), and the threads the handler
// listed for the record, in its order (a thread may have ended since).
const char *crashScript = R"(python
import gdb
inferior = gdb.selected_inferior()
selected = gdb.selected_thread()
# The handler's list: thread identifiers (32 bits each) for up to %1 threads, then the count.
listed = int(gdb.parse_and_eval("(unsigned long)&'FLGCrashHandler(int, siginfo_t const*, void const*)::threads'"))
capacity = %1
count_offset = (capacity * 4 + 7) // 8 * 8
count = int.from_bytes(bytes(inferior.read_memory(listed + count_offset, 8)), "little")
tids = bytes(inferior.read_memory(listed, 4 * min(count, capacity)))
print("VXTASKS\t" + " ".join(str(int.from_bytes(tids[i:i + 4], "little")) for i in range(0, len(tids), 4)))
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

// Returns gdb's standard output, or nothing if the command file cannot be created or gdb does not
// finish in time.
QByteArray runGdbCommands(const char *commandsText, const QStringList &before,
    const QStringList &after, const QProcessEnvironment &environment)
{
    QTemporaryFile commands;
    if (!commands.open())
        return {};
    commands.write(commandsText);
    // gdb opens the file by name while it is still open here, so buffered text has to reach the
    // disk first. The object must outlive gdb, since its destructor removes the file.
    commands.flush();
    QProcess gdb;
    gdb.setProcessEnvironment(environment);
    // The -iex settings take effect before a program is loaded, and -nx keeps the user's init
    // files out. Commands in `before` run ahead of the script; `after` comes last because
    // everything behind --args belongs to the program.
    gdb.start(QStringLiteral("gdb"),
        QStringList {
            "-batch", "-nx", "-iex", "set debuginfod enabled off", "-iex", "set pagination off" }
            + before + QStringList { "-ex", QStringLiteral("source %1").arg(commands.fileName()) }
            + after);
    // The limit is three minutes. The second wait lets the killed process end before the QProcess
    // is destroyed.
    if (!gdb.waitForFinished(180000)) {
        gdb.kill();
        gdb.waitForFinished();
        return {};
    }
    return gdb.readAllStandardOutput();
}

// `before` goes ahead of the script, `after` (the program to run) behind it.
QList<GdbThread> runGdb(
    const QStringList &before, const QStringList &after, const QProcessEnvironment &environment)
{
    QList<GdbThread> threads;
    for (const QByteArray &line : runGdbCommands(script, before, after, environment).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 4 && fields[0] == "VXFRAMES")
            threads.append({ QString::fromUtf8(fields[1]), fields[2].toInt(), fields[3] == "1" });
    }
    return threads;
}

} // namespace

bool gdbAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty();
}

QList<GdbThread> gdbThreadsAtFault(
    const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    // "run" returns when the program stops at its fault, and only then does the script look at the
    // threads.
    return runGdb({ "-ex", "run" }, QStringList { "--args", program } + arguments, environment);
}

GdbCrashView gdbViewOfCrash(qint64 pid)
{
    // The signal that holds the other threads while the record is written (crash reporting's
    // choice), and the fault, go to the process without stopping it; gdb stops everything when
    // the writer lets the threads go.
    const QString holdSignal = QStringLiteral("SIG%1").arg(SIGRTMIN + 7);
    // Order matters: attaching stops the process, so the SIGSEGV sent from Python stays pending
    // until "continue" delivers it, and by then the signal handling and the breakpoint are in
    // place. gdb names realtime signals by number; where SIGRTMIN is 34, the hold signal is SIG41.
    const QStringList before { "-p", QString::number(pid), "-ex", "set backtrace past-main on",
        "-ex", "handle SIGSEGV nostop noprint pass", "-ex",
        QStringLiteral("handle %1 nostop noprint pass").arg(holdSignal), "-ex",
        "break FLGProcessResumeAllOtherThreads", "-ex",
        QStringLiteral("python import os, signal; os.kill(%1, signal.SIGSEGV)").arg(pid), "-ex",
        "continue" };
    GdbCrashView view;
    // arg() replaces both %1 markers and leaves Python's own %s, %d and %x alone. The capacity
    // must match the handler's array, because the script finds the count behind it, rounded up to
    // 8 bytes: 511 threads would take 2044 bytes and put the count at 2048.
    const QByteArray script
        = QString::fromLatin1(crashScript).arg(FLGProcessMaximumThreads).toLatin1();
    for (const QByteArray &line :
        runGdbCommands(script.constData(), before, {}, QProcessEnvironment::systemEnvironment())
            .split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 2 && fields[0] == "VXTASKS") {
            for (const QByteArray &tid : fields[1].split(' '))
                if (!tid.isEmpty())
                    view.taskOrder.append(tid.toLongLong());
        } else if (fields.size() == 7 && fields[0] == "VXSTACK") {
            GdbHeldThread thread;
            thread.name = QString::fromUtf8(fields[1]);
            thread.tid = fields[2].toLongLong();
            // gdb selects the thread that hit the breakpoint, and that one is taken as the crashed
            // thread.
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
    // If gdb timed out or never reached the breakpoint, the caller gets an empty view instead of
    // stacks from some other moment.
    if (!stoppedInTheHandler)
        return {};
    return view;
}

// The pointer refers into `threads`, so it lasts only as long as that list is unchanged. Null
// means gdb did not see the thread.
const GdbHeldThread *GdbCrashView::thread(qint64 tid) const
{
    for (const GdbHeldThread &held : threads)
        if (held.tid == tid)
            return &held;
    return nullptr;
}

// Entry i of `recorded`, of `names` and of the handler's list describe the same thread, so
// differing sizes end the comparison at once. `skipped` must not be null; it receives the threads
// that could not be judged.
QStringList compareWithCrashView(const GdbCrashView &seen, const QList<QList<quint64>> &recorded,
    const QStringList &names, qsizetype crashedIndex, QStringList *skipped)
{
    const auto hex = [](const QList<quint64> &pcs) {
        QStringList texts;
        for (quint64 pc : pcs)
            texts << QString::number(pc, 16);
        return texts.join(u' ');
    };
    QStringList failures;
    if (recorded.size() != seen.taskOrder.size())
        return { QStringLiteral("the record has %1 threads, the crash handler listed %2")
                     .arg(recorded.size())
                     .arg(seen.taskOrder.size()) };
    int compared = 0;
    for (qsizetype i = 0; i < recorded.size(); ++i) {
        const GdbHeldThread *held = seen.thread(seen.taskOrder[i]);
        const QString name = names.value(i);
        if (!held) {
            *skipped << QStringLiteral("%1 (%2) ended before gdb looked")
                            .arg(name)
                            .arg(seen.taskOrder[i]);
            continue;
        }
        // Checked ahead of the skip below, so a wrong crashed index is reported even for a thread
        // that moved.
        if (held->crashed != (i == crashedIndex))
            failures << QStringLiteral("%1: crashed in gdb's view %2, in the record %3")
                            .arg(name)
                            .arg(held->crashed)
                            .arg(i == crashedIndex);
        // A thread that never entered the handler kept running after its stack was recorded. If
        // its innermost address differs from gdb's, or either stack is empty, the two show
        // different moments and are not compared. With the same address it goes through the full
        // check.
        if (!held->crashed && !held->inHandler
            && (recorded[i].isEmpty() || held->pcs.isEmpty()
                || recorded[i].first() != held->pcs.first())) {
            *skipped << QStringLiteral("%1 (%2) was not held and moved: record %3, gdb %4")
                            .arg(name)
                            .arg(held->tid)
                            .arg(hex(recorded[i].mid(0, 1)), hex(held->pcs.mid(0, 1)));
            continue;
        }
        if (name != held->name)
            failures << QStringLiteral("thread %1: named %2 in the record, %3 by gdb")
                            .arg(held->tid)
                            .arg(name, held->name);
        // Both the addresses and the depth must match exactly.
        if (recorded[i] != held->pcs)
            failures << QStringLiteral("%1 (%2): record [%3], gdb [%4] (%5)")
                            .arg(name)
                            .arg(held->tid)
                            .arg(hex(recorded[i]), hex(held->pcs), held->functions);
        ++compared;
    }
    // Without this, a run in which every thread was skipped would look like agreement.
    if (compared == 0)
        failures << QStringLiteral("no thread was compared");
    return failures;
}

// Looser than the crash view comparison: the record may have more frames than gdb, but not fewer.
// Threads are matched by name, and those sharing a name by descending depth. With gdb at 9 and 4
// and the record at 8 and 5, the first pair fails and the second passes. Threads found only in the
// record are not reported.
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
                                .arg(i < ours.size() ? QString::number(ours[i])
                                                     : QStringLiteral("none"));
        }
    }
    const auto crashed = [](const QList<GdbThread> &threads) {
        for (const GdbThread &thread : threads)
            if (thread.selected)
                return thread.frames;
        return -1;
    };
    // -1 stands for no selected thread. If gdb has none the check is dropped; if only the record
    // has none, -1 is below any count and fails.
    if (crashed(gdb) >= 0 && crashed(record) < crashed(gdb))
        failures << QStringLiteral("crashed thread: gdb %1 frames, record %2")
                        .arg(crashed(gdb))
                        .arg(crashed(record));
    return failures;
}

// Gives text such as "*main:12 worker:5", where the star marks the selected thread.
QString describeThreads(const QList<GdbThread> &threads)
{
    QStringList parts;
    for (const GdbThread &thread : threads)
        parts << QStringLiteral("%1%2:%3")
                     .arg(thread.selected ? QStringLiteral("*") : QString(), thread.name)
                     .arg(thread.frames);
    return parts.join(u' ');
}
