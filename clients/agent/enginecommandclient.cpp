/*
 * Packs an engine command into an event, delivers it over D-Bus and unpacks the property list of
 * the reply. The two blocking calls, send() and sendWithFile(), both end in sendEvent(), while
 * sendLater() passes the reply to a callback. Both ways share eventParameters(), timeoutFor() and
 * replyResult(), so a command is encoded, timed and decoded alike however it travels. No state is
 * kept between calls.
 */
#include "clients/agent/enginecommandclient.h"

#include "common/foundation/eventtarget.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/directsessionbus.h"
#include "platform/dbus/eventclient.h"

#include <QDBusUnixFileDescriptor>

namespace VXEngineCommand
{

namespace
{

    // A cleaning run lasts as long as the text or the batch needs. A client that gave up after a
    // fixed time would report a failure while the engine still finishes the work, and a user who
    // runs it again would apply a cleaner twice.
    int timeoutFor(EngineCommand command)
    {
        switch (command) {
        case EngineCommand::CleanText:
        case EngineCommand::CleanTextFile:
        case EngineCommand::CleanFiles:
        case EngineCommand::CleanFilesWithOptions:
            return vx::EventClient::NoTimeout;
        // Any command not named above gets the default limit, so one whose work grows with its
        // input has to be listed.
        default:
            return vx::EventClient::DefaultTimeout;
        }
    }

    // The parameters of the event: the command dictionary as 'data', and the open files under
    // their keys. Nothing, with *error set, when the dictionary cannot be written.
    std::optional<QVariantMap> eventParameters(EngineCommand command, const QVariant &param1,
        const QVariant &param2, const QMap<QString, int> &files, vx::Error *error)
    {
        vx::Error failure;
        const QByteArray data
            = vx::PropertyList::write(EngineCommandDictionary(command, param1, param2),
                vx::PropertyList::Format::Xml, &failure);
        // Even an empty dictionary gives an XML header when written, so empty bytes can only mean
        // a failure.
        if (data.isEmpty()) {
            if (error)
                *error = failure;
            return std::nullopt;
        }
        QVariantMap parameters { { QString::fromLatin1(vx::AppleEvent::DataKey), data } };
        // QDBusUnixFileDescriptor duplicates the descriptor it is given, so the caller still owns
        // its own and has to close it.
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            parameters.insert(it.key(), QVariant::fromValue(QDBusUnixFileDescriptor(it.value())));
        return parameters;
    }

    // The property list of the engine's reply; null when it carries none.
    QVariant replyResult(EngineCommand command, const QVariantMap &reply)
    {
        const QByteArray answer
            = reply.value(QString::fromLatin1(vx::AppleEvent::DataKey)).toByteArray();
        // Many commands answer without data; that is no failure and is not logged.
        if (answer.isEmpty())
            return {};
        vx::Error failure;
        const QVariant result = vx::PropertyList::read(answer, &failure);
        // An unreadable reply is only logged: the caller gets the same null as for a reply without
        // data, and no error.
        if (!result.isValid())
            vx::log(
                "The engine's reply to %@ cannot be read: %@", EngineCommandName(command), failure);
        return result;
    }

    QVariant sendEvent(EngineCommand command, const QVariant &param1, const QVariant &param2,
        bool waitForReply, vx::Error *error, const QString &instance, vx::DirectSessionBus *direct,
        int file)
    {
        vx::Error failure;
        QMap<QString, int> files;
        // 0 is a valid descriptor, so only a negative number stands for "no file".
        if (file >= 0)
            files.insert(QString::fromLatin1(vx::AppleEvent::FileKey), file);
        const std::optional<QVariantMap> parameters
            = eventParameters(command, param1, param2, files, error);
        // eventParameters() has already filled *error.
        if (!parameters)
            return {};
        OutgoingAppleEvent event;
        // Without an instance the event is addressed by bundle identifier; with one, the target is
        // that bus name alone, so no other instance can receive it.
        if (instance.isEmpty()) {
            event = AppleEventDescriptor::rq_appleEventWithEventClass(
                EventClass, EventID, EngineBundleIdentifier);
        } else {
            event.eventClass = EventClass;
            event.eventID = EventID;
            event.target.instance = instance;
        }
        event.parameters = *parameters;
        // The direct bus needs a unique name to send to and is used only for commands that wait.
        // If one condition fails, the same event takes the ordinary way: a connected bus with an
        // empty instance, for example, still ends in event.send().
        const bool sendDirectly
            = direct && direct->isConnected() && !instance.isEmpty() && waitForReply;
        const std::optional<QVariantMap> reply = sendDirectly
            ? direct->sendToInstance(
                instance, EventClass, EventID, event.parameters, timeoutFor(command), &failure)
            : event.send(waitForReply, timeoutFor(command), &failure);
        if (!reply) {
            // The error is collected in a local and copied only here, which keeps *error untouched
            // when a reply came.
            if (error)
                *error = failure;
            return {};
        }
        return replyResult(command, *reply);
    }

} // namespace

QVariant send(EngineCommand command, const QVariant &param1, const QVariant &param2,
    bool waitForReply, vx::Error *error, const QString &instance, vx::DirectSessionBus *direct)
{
    return sendEvent(command, param1, param2, waitForReply, error, instance, direct, -1);
}

QVariant sendWithFile(EngineCommand command, const QVariant &param1, const QVariant &param2,
    int file, vx::Error *error, const QString &instance, vx::DirectSessionBus *direct)
{
    // As this always waits, a connected direct bus and a named instance are enough for the direct
    // way.
    return sendEvent(command, param1, param2, true, error, instance, direct, file);
}

void sendLater(EngineCommand command, const QVariant &param1, const QVariant &param2,
    const QMap<QString, int> &files, Answer answer)
{
    vx::Error failure;
    const std::optional<QVariantMap> parameters
        = eventParameters(command, param1, param2, files, &failure);
    if (!parameters) {
        answer(QVariant(), failure);
        return;
    }
    vx::EventClient::sendToInstanceLater(EngineBundleIdentifier, EventClass, EventID, *parameters,
        timeoutFor(command),
        [command, answer = std::move(answer)](
            const std::optional<QVariantMap> &reply, const vx::Error &error) {
            // Without a reply the result is null and the error tells why; a reply is decoded just
            // as for the blocking calls.
            answer(reply ? replyResult(command, *reply) : QVariant(), error);
        });
}

} // namespace VXEngineCommand
