#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>

#include <unistd.h>

namespace vxtest
{

// How long a program held its window thread, told apart from how long a busy machine kept it
// from a processor: a test asserts the first, which the program controls; the benchmarks
// measure the second on a quiet machine.

// The processor time the kernel counts is read in clock ticks: a reading may be short by one.
inline constexpr qint64 CpuTickMs = 20;

// Milliseconds of processor time the first thread of the process `pid` (its window thread) has
// used; 0 when the process is gone.
inline qint64 windowThreadCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the program's name, which may hold blanks and brackets itself.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong(); // user + system
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// How long a wait of `tookMs`, during which the window thread worked `busyMs`, held the window:
// nothing unless the thread worked for at least half of it (else the machine kept the program
// waiting for a processor, or the answer waited in the bus behind other messages), and no
// longer than the thread worked, give or take a tick.
inline qint64 busyStallMs(qint64 tookMs, qint64 busyMs)
{
    if (busyMs * 2 < tookMs)
        return 0;
    return std::min(tookMs, busyMs + CpuTickMs);
}

} // namespace vxtest
