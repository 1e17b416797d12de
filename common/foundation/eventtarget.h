#pragma once

#include "platform/core/error.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// Whom an event goes to: one running process, never a bundle identifier, so sending an event
// never launches anything (clients start the main application first when it is not running).
struct AppleEventTarget {
    // The descriptor type of a process-id target.
    static constexpr const char *DescriptorType = "kpid";

    qint32 processId = 0; // 0: no such process runs
    QString instance; // that process's unique session-bus name, empty when none runs

    // The 4-byte process id the descriptor holds, in the machine's byte order.
    QByteArray data() const;
};

// An event built for a target, ready to be sent.
struct OutgoingAppleEvent {
    QString eventClass;
    QString eventID;
    AppleEventTarget target;
    qint32 returnID = -1; // generated automatically
    qint32 transactionID = 0; // no transaction
    QVariantMap parameters;

    // Sends the event to its target's process and answers its reply (see vx::EventClient);
    // a target that names no running process fails with EventNoSuchProcess.
    std::optional<QVariantMap> send(
        bool waitForReply = true, int timeoutMs = -1, vx::Error *error = nullptr) const;
};

namespace AppleEventDescriptor
{

// The target for the LAST of the running instances of the bundle identifier, as the session
// lists them; process 0 when none runs.
AppleEventTarget rq_targetDescriptorForBundleID(const QString &bundleId);

// A new event of that class and id for rq_targetDescriptorForBundleID() of the identifier.
OutgoingAppleEvent rq_appleEventWithEventClass(
    const QString &eventClass, const QString &eventID, const QString &targetApplicationBundleID);

} // namespace AppleEventDescriptor
