#pragma once

// What gdb sees of a process's stacks, to hold the crash records against: the frames of each
// thread as `thread apply all bt` lists them, less the inlined ones and the tail calls. Neither
// has a frame of its own on the stack, so no stack walk can see them: gdb makes them up from
// debugging information (a function that ends by jumping to another, as the C library's
// futex wait does, leaves no return address behind).

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct GdbThread {
    QString name;
    int frames = 0;
    bool selected = false; // the thread gdb stopped in (the faulting one for a crash)
};

// Whether gdb can be run at all (the tests that need it are skipped otherwise).
bool gdbAvailable();
// Runs the program under gdb until it stops on a fault and lists its threads then.
QList<GdbThread> gdbThreadsAtFault(
    const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);

// One thread as gdb saw it at the moment its process wrote a crash record.
struct GdbHeldThread {
    QString name;
    qint64 tid = 0;
    bool crashed = false; // the thread that writes the record
    bool inHandler = false; // gdb saw it in a signal handler (the crash or the hold)
    // Where each frame stands, innermost first, from where the thread was stopped by the signal
    // (the handler's own frames left out).
    QList<quint64> pcs;
    QString functions; // gdb's names of those frames, for failure messages
};

struct GdbCrashView {
    QList<GdbHeldThread> threads;
    // The threads the crash handler listed, in the record's order. A thread it could not hold
    // (one that blocks the hold signal, or did not answer in time) may have ended since.
    QList<qint64> taskOrder;
    const GdbHeldThread *thread(qint64 tid) const;
};

// Compares the record's threads (frame addresses, in the record's order) with gdb's view of the
// crash: exactly for the crashed thread and every held one, which cannot have moved; a thread
// the handler could not hold only when gdb still finds it where the record left it. Notes on the
// threads left out go to `skipped`. The failures, as text.
QStringList compareWithCrashView(const GdbCrashView &seen, const QList<QList<quint64>> &recorded,
    const QStringList &names, qsizetype crashedIndex, QStringList *skipped);

// Attaches to a running process that has crash reporting installed, sends it SIGSEGV, and lists
// every thread's stack while the crash handler holds them all, just before it lets them go: the
// very state the record was written from. Empty when gdb could not attach or the process never
// got there.
GdbCrashView gdbViewOfCrash(qint64 pid);

// Compares a record's threads (frame counts by thread name, the crashed one marked) with gdb's:
// every thread gdb shows must have at least as many frames as gdb counts. Threads
// are paired by name (several of one name in order of size). The failures, as text.
QStringList compareWithGdb(const QList<GdbThread> &gdb, const QList<GdbThread> &record);
// "name:frames" of each thread, the stopped one marked with "*" (for the test's log).
QString describeThreads(const QList<GdbThread> &threads);
