/*
 * Finds, waits for and ends applications by asking the session bus who owns their names. Queries
 * go through callBus, which blocks for the bus's answer, while waits go through waitForOwner,
 * which runs a local event loop, so other events of the calling thread are handled meanwhile.
 * Nothing is cached: each answer reflects the bus at the moment of the question.
 */
#include "platform/dbus/runningapplications.h"

#include "platform/dbus/appleevent.h"
#include "platform/dbus/eventclient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

namespace vx
{

namespace
{

    // A failed call comes back as an error message rather than a reply, so callers must test the
    // type before reading the arguments.
    QDBusMessage callBus(const char *method, const QString &name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QLatin1String(method));
        call.setArguments({ name });
        return QDBusConnection::sessionBus().call(call);
    }

    bool hasOwner(const QString &name)
    {
        const QDBusMessage reply = callBus("NameHasOwner", name);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().first().toBool();
    }

    // Gives 0 when the bus cannot name a process, for instance because the connection has just
    // closed.
    qint64 pidOf(const QString &uniqueName)
    {
        const QDBusMessage reply = callBus("GetConnectionUnixProcessID", uniqueName);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 0;
        return reply.arguments().first().toLongLong();
    }

    // Runs the event loop until the name has (or no longer has) an owner, or the time-out passes.
    bool waitForOwner(const QString &name, bool wantOwner, int timeoutMs)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a bus or a name nothing can have an owner: a wait for the end succeeds at once,
        // a wait for the start fails at once.
        if (!bus.isConnected() || name.isEmpty())
            return !wantOwner;
        QDBusServiceWatcher watcher(name, bus,
            wantOwner ? QDBusServiceWatcher::WatchForRegistration
                      : QDBusServiceWatcher::WatchForUnregistration);
        QEventLoop loop;
        QObject::connect(
            &watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
        QObject::connect(
            &watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
        // The watcher's match rule went to the bus before this call, so a change after the
        // answer cannot be missed.
        if (hasOwner(name) == wantOwner)
            return true;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(std::max(timeoutMs, 0));
        // Each wake-up, by a signal or by the timer, asks the bus again instead of trusting the
        // signal. The single-shot timer is inactive once it fires, so a time-out still gets one
        // last check before the loop ends; a time-out of 0 does just that.
        while (timer.isActive()) {
            loop.exec();
            if (hasOwner(name) == wantOwner)
                return true;
        }
        return false;
    }

} // namespace

bool RunningApplications::isRunning(const QString &bundleId)
{
    return !bundleId.isEmpty() && QDBusConnection::sessionBus().isConnected() && hasOwner(bundleId);
}

QStringList RunningApplications::instances(const QString &bundleId)
{
    if (bundleId.isEmpty() || !QDBusConnection::sessionBus().isConnected())
        return {};
    const QDBusMessage reply = callBus("ListQueuedOwners", bundleId);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toStringList();
}

QString RunningApplications::lastInstance(const QString &bundleId)
{
    const QStringList all = instances(bundleId);
    return all.isEmpty() ? QString() : all.last();
}

QList<qint64> RunningApplications::processIdentifiers(const QString &bundleId)
{
    QList<qint64> pids;
    // An instance that ended since the list was read has pid 0 and is skipped, so the result can
    // be shorter than the list of instances.
    for (const QString &instance : instances(bundleId))
        if (const qint64 pid = pidOf(instance))
            pids.append(pid);
    return pids;
}

qint64 RunningApplications::processIdentifier(const QString &bundleId)
{
    const QString instance = lastInstance(bundleId);
    return instance.isEmpty() ? 0 : pidOf(instance);
}

bool RunningApplications::terminate(const QString &bundleId, int timeoutMs, Error *error)
{
    // The unique name is what is waited on below, not the bundle identifier: when this instance
    // ends, a queued one may take over the identifier, and the wait would then never see it free.
    const QString instance = lastInstance(bundleId);
    if (instance.isEmpty())
        return true;
    // Read before the quit event, since the bus can no longer tell the pid once the instance has
    // left.
    const qint64 pid = pidOf(instance);

    EventClient::sendToInstance(instance, QLatin1String(AppleEvent::CoreEventClass),
        QLatin1String(AppleEvent::QuitApplication), {}, false);
    if (waitForOwner(instance, false, timeoutMs))
        return true;

    // The test matters: kill() with pid 0 would signal this process's own group. Without a pid,
    // the second wait merely gives the quit event more time.
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    if (waitForOwner(instance, false, timeoutMs))
        return true;
    // Both waits have passed by now, so with a time-out of 5000 ms the caller may have waited
    // about 10 seconds.
    if (error)
        *error = Error(OSStatusErrorDomain, EventTimedOut,
            QStringLiteral("%1 (process %2) did not end after the quit event and SIGTERM")
                .arg(bundleId)
                .arg(pid));
    return false;
}

bool RunningApplications::waitUntilRunning(const QString &bundleId, int timeoutMs)
{
    return waitForOwner(bundleId, true, timeoutMs);
}

bool RunningApplications::waitUntilGone(const QString &bundleId, int timeoutMs)
{
    return waitForOwner(bundleId, false, timeoutMs);
}

} // namespace vx
