#pragma once

#include "platform/core/error.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct DBusConnection;

namespace vx
{

// A connection of its own to the session bus, made and used with blocking calls on the
// calling thread: no connection thread and no event loop. A short-lived command-line program
// that asks the bus a question and sends an event or two starts much faster on it than on the
// shared connection. Only what such a program needs is here: events whose parameters are
// strings, byte arrays and open files, and the owners of a name. Everything else stays with
// EventClient and RunningApplications, which talk to the same bus.
class DirectSessionBus
{
public:
    // Connects; isConnected() tells whether that worked.
    DirectSessionBus();
    ~DirectSessionBus();
    DirectSessionBus(const DirectSessionBus &) = delete;
    DirectSessionBus &operator=(const DirectSessionBus &) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    // The unique name the bus gave this connection; empty when not connected.
    QString uniqueName() const;

    // The unique names queued for a well-known name, its owner first (as
    // RunningApplications::instances); empty when nobody owns it or the bus cannot answer.
    QStringList queuedOwners(const QString &name);

    // Whether sendToInstance can carry these parameters (strings, byte arrays and valid
    // QDBusUnixFileDescriptors only).
    static bool canSend(const QVariantMap &parameters);

    // As EventClient::sendToInstance, always waiting for the reply: the reply's parameters, or
    // nullopt with *error filled in the same way (a target that is gone: EventNoSuchProcess,
    // having received nothing). Reply values may be byte arrays, strings, booleans, integers
    // and reals; a reply with anything else is answered as EventFailed.
    std::optional<QVariantMap> sendToInstance(const QString &uniqueName, const QString &eventClass,
        const QString &eventID, const QVariantMap &parameters, int timeoutMs,
        Error *error = nullptr);

private:
    DBusConnection *m_connection = nullptr;
};

} // namespace vx
