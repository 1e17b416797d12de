/*
 * Turns the outcome of scripting commands into D-Bus replies. nameFor() maps an error to a bus
 * name, replyFor() builds the message around it, and answerFromLane() runs a request on the
 * engine's lane and sends the reply from there.
 */
#include "src/app/dbuserrors.h"

#include "src/engine/server/enginelane.h"
#include "src/engine/server/scriptingcommands.h"

#include <QDBusConnection>

namespace AppDBusErrors
{

QString nameFor(const vx::Error &error)
{
    // Codes have a meaning only within their domain, so an error from another domain is Failed
    // whatever its number.
    if (error.domain != QLatin1String(ScriptingErrorDomain))
        return Failed;
    switch (error.code) {
    case ScriptingNoPicker:
        return NoPicker;
    case ScriptingUnknownCleaner:
        return UnknownCleaner;
    case ScriptingNoCleaner:
        return QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    case ScriptingNothingOnPasteboard:
        return NothingOnPasteboard;
    default:
        return Failed;
    }
}

QDBusMessage replyFor(const QDBusMessage &call, bool done, const vx::Error &error)
{
    return done ? call.createReply()
                : call.createErrorReply(nameFor(error), error.localizedDescription());
}

void answerFromLane(
    const QDBusContext &context, std::function<QDBusMessage(const QDBusMessage &call)> work)
{
    context.setDelayedReply(true);
    // The connection and message are copied because QDBusContext describes the call only while its
    // handler runs, and this work may run later.
    EngineLane::runRequest(
        [bus = context.connection(), call = context.message(), work = std::move(work)] {
            QDBusMessage reply;
            try {
                reply = work(call);
            } catch (const vx::Exception &exception) {
                reply = call.createErrorReply(Failed, exception.reason());
            } catch (const std::exception &exception) {
                reply = call.createErrorReply(Failed, QString::fromLocal8Bit(exception.what()));
            }
            if (call.isReplyRequired())
                bus.send(reply);
        });
}

} // namespace AppDBusErrors
