/*
 * Carries notifications between the processes of a session as session-bus signals. A post encodes
 * its dictionary to bytes and broadcasts one signal; the bus delivers it to onPosted in every
 * subscribed process, where it is checked, decoded and handed to the matching observers. The first
 * observe that succeeds subscribes the process, and posting needs no subscription. Delivery walks
 * the same observer table that observe and removeObserver change, so both belong on the center's
 * thread.
 */
#include "platform/dbus/distributednotificationcenter.h"

#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/dbusnames.h"
#include "platform/dbus/requestbudget.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <algorithm>

namespace vx
{

DistributedNotificationCenter &DistributedNotificationCenter::shared()
{
    // The initialiser runs once even when several threads ask together. The center is never
    // deleted, so a reference to it holds until the process ends.
    static DistributedNotificationCenter *center = [] {
        auto *c = new DistributedNotificationCenter;
        // Signals are delivered on the thread the object lives in, so a center first asked for by
        // a worker thread moves to the main one. Only the thread that owns an object may push it
        // elsewhere, hence the move right after creation.
        if (QCoreApplication::instance() && c->thread() != QCoreApplication::instance()->thread())
            c->moveToThread(QCoreApplication::instance()->thread());
        return c;
    }();
    return *center;
}

DistributedNotificationCenter::DistributedNotificationCenter() = default;

bool DistributedNotificationCenter::subscribe()
{
    // The flag is set only after full success, so a failed attempt is tried again by the next
    // observe.
    if (m_subscribed)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The empty service name accepts the signal from any sender, since each poster has its own bus
    // name. The slot is looked up by its text at run time: it must keep matching the parameter
    // types of onPosted.
    if (!bus.isConnected()
        || !bus.connect(QString(), QLatin1String(dbus::DistributedNotificationsPath),
            QLatin1String(dbus::DistributedNotificationsInterface),
            QLatin1String(dbus::DistributedNotificationsSignal), this,
            SLOT(onPosted(QString, QString, QByteArray)))) {
        log("Cannot observe distributed notifications: %@", bus.lastError().message());
        return false;
    }
    // A large post from anyone reaches every observer.
    dbus::keepReadingWhateverIsHeld(bus);
    // The match rule travels ahead of this call on the same connection; once the bus has
    // answered it, the rule is in force and no later post can be missed.
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping")));
    m_subscribed = true;
    return true;
}

int DistributedNotificationCenter::observe(
    const QString &name, const QString &object, Callback callback)
{
    if (!subscribe())
        return 0;
    // Ids count up from 1, which keeps 0 free for failure and makes the order of ids the order of
    // registration; onPosted relies on that.
    const int id = m_nextId++;
    m_observers.insert(id, Observer { name, object, std::move(callback) });
    return id;
}

void DistributedNotificationCenter::removeObserver(int id)
{
    m_observers.remove(id);
}

bool DistributedNotificationCenter::post(
    const QString &name, const QString &object, const QVariantMap &userInfo, Error *error)
{
    auto fail = [&](const QString &reason) {
        log("Cannot post the distributed notification %@: %@", name, reason);
        if (error)
            *error = Error(QStringLiteral("NSCocoaErrorDomain"), 3851, reason);
        return false;
    };
    if (name.isEmpty())
        return fail(QStringLiteral("a notification needs a name"));
    QByteArray info;
    // An empty dictionary travels as zero bytes, which onPosted reads back as an empty one. Zero
    // bytes from a dictionary with entries therefore count as an encoding failure.
    if (!userInfo.isEmpty()) {
        Error encodeError;
        info = PropertyList::write(userInfo, PropertyList::Format::Binary, &encodeError);
        if (info.isEmpty())
            return fail(QStringLiteral("its userInfo is not a property list (%1)")
                            .arg(encodeError.localizedDescription()));
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage signal
        = QDBusMessage::createSignal(QLatin1String(dbus::DistributedNotificationsPath),
            QLatin1String(dbus::DistributedNotificationsInterface),
            QLatin1String(dbus::DistributedNotificationsSignal));
    signal.setArguments({ name, object, info });
    // A signal has no reply: true means the connection took the message, not that an observer has
    // received it.
    if (!bus.isConnected() || !bus.send(signal))
        return fail(QStringLiteral("the session bus cannot be reached"));
    return true;
}

void DistributedNotificationCenter::onPosted(
    const QString &name, const QString &object, const QByteArray &userInfo)
{
    // Every process of the session that observes hears a post: one of megabytes is no
    // notification of ours, and reading it would hold up each of them.
    const qsizetype size = dbus::requestSize({ name, object, userInfo });
    if (size > dbus::RequestBudget) {
        // The name may itself be the oversized part, so only an excerpt of it is logged.
        log("Dropped the distributed notification %@: it carries %@ characters and bytes",
            logExcerpt(name), QString::number(size));
        return;
    }
    DistributedNotification notification { name, object, {} };
    if (!userInfo.isEmpty()) {
        Error readError;
        const QVariant info = PropertyList::read(userInfo, &readError);
        if (info.userType() != QMetaType::QVariantMap) {
            log("Dropped the distributed notification %@: its userInfo is not a dictionary (%@)",
                name,
                readError ? readError.localizedDescription()
                          : QStringLiteral("another kind of value"));
            return;
        }
        notification.userInfo = info.toMap();
    }
    // An observer may add or remove observers from its callback: walk a snapshot of the ids.
    QList<int> ids = m_observers.keys();
    // A hash gives its keys in no fixed order; sorting the ids calls the observers in the order
    // they registered.
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
        // Each id is looked up afresh. With observers 1, 2 and 3, if the callback of 1 removes 2
        // and adds 4, then 2 is skipped, 3 is called, and 4 first hears the next post.
        const auto it = m_observers.constFind(id);
        if (it == m_observers.cend())
            continue;
        if ((it->name.isEmpty() || it->name == name)
            && (it->object.isEmpty() || it->object == object)) {
            // The copy keeps the function alive when the callback removes its own observer. The
            // iterator must not be used after the call, which may have changed the table.
            const Callback callback = it->callback;
            callback(notification);
        }
    }
}

} // namespace vx
