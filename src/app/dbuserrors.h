#pragma once

#include "platform/core/error.h"

#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// Errors with which the application's own D-Bus interfaces answer a request they cannot carry
// out.
namespace AppDBusErrors
{

inline const QString Failed = QStringLiteral("com.quillfen.vermilox7.Error.Failed");
inline const QString NoPicker = QStringLiteral("com.quillfen.vermilox7.Error.NoPicker");
inline const QString UnknownCleaner = QStringLiteral("com.quillfen.vermilox7.Error.UnknownCleaner");
inline const QString NothingOnPasteboard
    = QStringLiteral("com.quillfen.vermilox7.Error.NothingOnPasteboard");

// The D-Bus error for an error a command reported.
QString nameFor(const vx::Error &error);

// The reply to `call` for a command that tells its failure in *error: an empty reply when it
// succeeded (`done`), else the error named for it.
QDBusMessage replyFor(const QDBusMessage &call, bool done, const vx::Error &error);

// Carries out the request of a call over the bus on the engine's lane and answers it from
// there, so that this thread, and the windows it draws, go on meanwhile: with the reply `work`
// makes for the call, or with Failed for an exception it raises. The request keeps an agent
// alive until it is answered.
void answerFromLane(
    const QDBusContext &context, std::function<QDBusMessage(const QDBusMessage &call)> work);

// Runs the work of one request. An exception (a fault deep in the engine or a bad argument it
// refused) becomes an error reply to the caller instead of ending the application; the result
// then is a default value, which the bus does not send.
template <typename Work> auto guarded(const QDBusContext &context, Work &&work) -> decltype(work())
{
    using Result = decltype(work());
    try {
        return work();
    } catch (const vx::Exception &exception) {
        context.sendErrorReply(Failed, exception.reason());
    } catch (const std::exception &exception) {
        context.sendErrorReply(Failed, QString::fromLocal8Bit(exception.what()));
    }
    if constexpr (!std::is_void_v<Result>)
        return Result();
}

} // namespace AppDBusErrors
