/*
 * Sends an event as a D-Bus method call and turns what comes back into a parameter map or an
 * error. send resolves the bundle identifier to one instance and hands over to sendToInstance. The
 * blocking and the asynchronous way share eventCall, which checks and builds the message, and
 * replyParameters, which reads the answer, so both judge parameters and replies alike. No state is
 * kept between calls.
 */
#include "platform/dbus/eventclient.h"

#include "platform/dbus/appleevent.h"
#include "platform/dbus/dbusnames.h"
#include "platform/dbus/dbusvalues.h"
#include "platform/dbus/eventwire.h"
#include "platform/dbus/runningapplications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace vx
{

namespace
{

    // Fills the error if the caller wants it and gives back the empty result, so that a failure is
    // a single return statement.
    std::optional<QVariantMap> fail(const Error &e, Error *error)
    {
        if (error)
            *error = e;
        return std::nullopt;
    }

} // namespace

std::optional<QVariantMap> EventClient::send(const QString &bundleId, const QString &eventClass,
    const QString &eventID, const QVariantMap &parameters, bool waitForReply, int timeoutMs,
    Error *error)
{
    // Checked before the lookup, so that an unreachable bus is not reported as an application that
    // is not running. eventCall checks again for those who address an instance directly.
    if (!QDBusConnection::sessionBus().isConnected())
        return fail(Error(OSStatusErrorDomain, EventConnectionInvalid,
                        QStringLiteral("The session bus cannot be reached")),
            error);
    // The instance is chosen once, here. If it ends before the event arrives, the call fails
    // instead of going to another instance.
    const QString target = RunningApplications::lastInstance(bundleId);
    if (target.isEmpty())
        return fail(Error(OSStatusErrorDomain, EventNoSuchProcess,
                        QStringLiteral("No application with the bundle identifier %1 is running")
                            .arg(bundleId)),
            error);
    return sendToInstance(target, eventClass, eventID, parameters, waitForReply, timeoutMs, error);
}

namespace
{

    // The call that carries the event; nothing, with *error set, when it cannot be sent.
    std::optional<QDBusMessage> eventCall(const QDBusConnection &bus, const QString &uniqueName,
        const QString &eventClass, const QString &eventID, const QVariantMap &parameters,
        Error *error)
    {
        if (!bus.isConnected()) {
            // Called only to fill the error: its empty result is of the map type, not the message
            // type this function returns.
            fail(Error(OSStatusErrorDomain, EventConnectionInvalid,
                     QStringLiteral("The session bus cannot be reached")),
                error);
            return std::nullopt;
        }
        if (!dbus::isTransferable(parameters)) {
            fail(Error(OSStatusErrorDomain, EventParameterError,
                     QStringLiteral(
                         "The parameters of the event %1/%2 hold values that cannot be sent")
                         .arg(eventClass, eventID)),
                error);
            return std::nullopt;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(uniqueName,
            QLatin1String(dbus::AppleEventsPath), QLatin1String(dbus::AppleEventsInterface),
            QLatin1String(dbus::AppleEventsSendMethod));
        // The order and types are those of EventServer::Send: two strings and a map, 'ssa{sv}' on
        // the bus.
        call.setArguments({ eventClass, eventID, QVariant::fromValue(parameters) });
        // The bus may otherwise start a service to own the addressed name. That matters for
        // sendToInstanceLater, whose target may be a well-known name.
        call.setAutoStartService(false);
        return call;
    }

    // The parameters of the reply to an event; nothing, with *error set, for an error reply
    // or one that holds no parameters.
    std::optional<QVariantMap> replyParameters(
        const QDBusMessage &reply, const QString &eventClass, const QString &eventID, Error *error)
    {
        // A time-out or a vanished target arrives as an error message too, so those failures take
        // the same path as a handler's own error.
        if (reply.type() == QDBusMessage::ErrorMessage)
            return fail(dbus::errorFromDBus(QDBusError(reply)), error);
        const QVariantList arguments = reply.arguments();
        // Any number of arguments but one leaves an invalid variant, which the type check below
        // refuses.
        const QVariant result
            = arguments.size() == 1 ? dbus::plainValue(arguments.first()) : QVariant();
        // A reply without arguments has the signature '' and fails here, as does one of a string
        // and a map, 'sa{sv}'. An empty 'a{sv}' passes and gives an empty map, which is a success
        // and differs from nullopt.
        if (reply.signature() != QLatin1String("a{sv}")
            || result.userType() != QMetaType::QVariantMap)
            return fail(Error(OSStatusErrorDomain, EventFailed,
                            QStringLiteral(
                                "The reply to the event %1/%2 has the signature '%3', not 'a{sv}'")
                                .arg(eventClass, eventID, reply.signature())),
                error);
        return result.toMap();
    }

} // namespace

std::optional<QVariantMap> EventClient::sendToInstance(const QString &uniqueName,
    const QString &eventClass, const QString &eventID, const QVariantMap &parameters,
    bool waitForReply, int timeoutMs, Error *error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const std::optional<QDBusMessage> call
        = eventCall(bus, uniqueName, eventClass, eventID, parameters, error);
    if (!call)
        return std::nullopt;

    // Without waiting, the empty map says only that the message was handed to the connection; an
    // error of the handler does not come back.
    if (!waitForReply) {
        if (!bus.send(*call))
            return fail(dbus::errorFromDBus(bus.lastError()), error);
        return QVariantMap();
    }
    // Block stops this thread without turning its event loop, so whatever the loop would serve
    // waits until the reply or the time-out.
    return replyParameters(bus.call(*call, QDBus::Block, timeoutMs), eventClass, eventID, error);
}

void EventClient::sendToInstanceLater(const QString &uniqueName, const QString &eventClass,
    const QString &eventID, const QVariantMap &parameters, int timeoutMs, Answer answer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    Error error;
    const std::optional<QDBusMessage> call
        = eventCall(bus, uniqueName, eventClass, eventID, parameters, &error);
    if (!call) {
        answer(std::nullopt, error);
        return;
    }
    // The watcher has no parent; the handler of its finished signal is what frees it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(*call, timeoutMs));
    // The class and id are captured by value, because the caller's references may be gone when the
    // reply comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
        [watcher, eventClass, eventID, answer = std::move(answer)] {
            // Deleted later, not at once, because this runs inside the watcher's own signal and
            // its reply is still read below.
            watcher->deleteLater();
            Error failure;
            const std::optional<QVariantMap> reply
                = replyParameters(watcher->reply(), eventClass, eventID, &failure);
            answer(reply, failure);
        });
}

} // namespace vx
