#include "gdbframes.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

namespace {

const char *script = R"(python
import gdb
selected = gdb.selected_thread()
for thread in gdb.selected_inferior().threads():
    thread.switch()
    frame = gdb.newest_frame()
    count = 0
    while frame is not None:
        if frame.type() != gdb.INLINE_FRAME:
            count += 1
        try:
            frame = frame.older()
        except gdb.error:
            break
    print("VXFRAMES\t%s\t%d\t%d" % (thread.name or "", count, 1 if thread == selected else 0))
end
)";

// `before` goes ahead of the script, `after` (the program to run) behind it.
QList<GdbThread> runGdb(const QStringList &before, const QStringList &after, const QProcessEnvironment &environment)
{
    QTemporaryFile commands;
    if (!commands.open())
        return {};
    commands.write(script);
    commands.flush();
    QProcess gdb;
    gdb.setProcessEnvironment(environment);
    gdb.start(QStringLiteral("gdb"), QStringList{"-batch", "-nx", "-iex", "set debuginfod enabled off", "-iex",
                                                 "set pagination off"}
                                         + before + QStringList{"-ex", QStringLiteral("source %1").arg(commands.fileName())}
                                         + after);
    if (!gdb.waitForFinished(120000)) {
        gdb.kill();
        gdb.waitForFinished();
        return {};
    }
    QList<GdbThread> threads;
    for (const QByteArray &line : gdb.readAllStandardOutput().split('\n')) {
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

QList<GdbThread> gdbThreadsOfProcess(qint64 pid)
{
    return runGdb({"-p", QString::number(pid)}, {}, QProcessEnvironment::systemEnvironment());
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
            if (i >= ours.size() || ours[i] < it.value()[i] - 1)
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
    if (crashed(gdb) >= 0 && crashed(record) < crashed(gdb) - 1)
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
