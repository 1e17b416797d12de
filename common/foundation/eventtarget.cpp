/*
 * Builds events addressed to one running process and sends them over the session bus. The bundle
 * identifier is resolved to a bus name and process id once, when the event is built; send() uses
 * that stored name and does not look the application up again.
 */
#include "common/foundation/eventtarget.h"

#include "platform/dbus/appleevent.h"
#include "platform/dbus/eventclient.h"
#include "platform/dbus/runningapplications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

QByteArray AppleEventTarget::data() const
{
    return QByteArray(reinterpret_cast<const char *>(&processId), sizeof processId);
}

std::optional<QVariantMap> OutgoingAppleEvent::send(
    bool waitForReply, int timeoutMs, vx::Error *error) const
{
    if (target.instance.isEmpty()) {
        if (error)
            *error = vx::Error(QString::fromLatin1(vx::OSStatusErrorDomain), vx::EventNoSuchProcess,
                QStringLiteral("No running application is the target of the event %1/%2.")
                    .arg(eventClass, eventID));
        return std::nullopt;
    }
    return vx::EventClient::sendToInstance(
        target.instance, eventClass, eventID, parameters, waitForReply, timeoutMs, error);
}

namespace AppleEventDescriptor
{

AppleEventTarget rq_targetDescriptorForBundleID(const QString &bundleId)
{
    AppleEventTarget target;
    target.instance = vx::RunningApplications::lastInstance(bundleId);
    if (target.instance.isEmpty())
        return target;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<uint> pid = bus ? bus->servicePid(target.instance) : QDBusReply<uint>();
    // The fresh target drops the bus name found above too, so send() refuses the event instead of
    // addressing a name that has gone.
    if (!pid.isValid())
        return AppleEventTarget(); // it ended in between: nobody to address
    target.processId = qint32(pid.value());
    return target;
}

OutgoingAppleEvent rq_appleEventWithEventClass(
    const QString &eventClass, const QString &eventID, const QString &targetApplicationBundleID)
{
    // An application that is not running is not reported here: the event is returned with an empty
    // target and fails in send(). Parameters start empty for the caller to fill in.
    OutgoingAppleEvent event;
    event.eventClass = eventClass;
    event.eventID = eventID;
    event.target = rq_targetDescriptorForBundleID(targetApplicationBundleID);
    return event;
}

} // namespace AppleEventDescriptor
