#pragma once

#include "platform/core/error.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vx
{

// Sends events to the running application that owns a bundle identifier (its last instance
// when several run). A missing target is an error: sending never launches anything.
class EventClient
{
public:
    // The bus's own time-out for a reply (25 s).
    static constexpr int DefaultTimeout = -1;
    // Waits for the reply however long the target works; a target that ends or leaves the
    // bus still ends the wait at once with an error.
    static constexpr int NoTimeout = 0x7fffffff;

    // Returns the reply's parameters (an empty map when the handler gave no reply data, and
    // always when not waiting), or nullopt with *error filled: no such application
    // (EventNoSuchProcess), no reply in time (EventTimedOut), no handler (EventNotHandled), a
    // parameter that cannot travel (EventParameterError), or the handler's own error.
    static std::optional<QVariantMap> send(const QString &bundleId, const QString &eventClass,
        const QString &eventID, const QVariantMap &parameters, bool waitForReply = true,
        int timeoutMs = DefaultTimeout, Error *error = nullptr);

    // The same, addressed to one instance by its unique bus name.
    static std::optional<QVariantMap> sendToInstance(const QString &uniqueName,
        const QString &eventClass, const QString &eventID, const QVariantMap &parameters,
        bool waitForReply = true, int timeoutMs = DefaultTimeout, Error *error = nullptr);

    // sendToInstance without waiting: `answer` gets what it would return (the reply's
    // parameters, or nothing and the error), later, from this thread's event loop, so that the
    // thread goes on serving while the target works. Several events may be out at once.
    // `uniqueName` may also be a name only one instance owns.
    using Answer = std::function<void(const std::optional<QVariantMap> &reply, const Error &error)>;
    static void sendToInstanceLater(const QString &uniqueName, const QString &eventClass,
        const QString &eventID, const QVariantMap &parameters, int timeoutMs, Answer answer);
};

} // namespace vx
