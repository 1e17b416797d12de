#pragma once

#include "platform/core/error.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vx
{

// The applications of the user's session, known by their bundle identifiers: an application
// runs while it owns (or waits in the queue for) its bundle identifier as a session-bus name.
// When several instances run, the session lists the owner first and the newest queued one
// last; "the last instance" is the one events are addressed to.
class RunningApplications
{
public:
    static bool isRunning(const QString &bundleId);
    // The unique bus names of the instances, in the session's order; empty when none runs.
    static QStringList instances(const QString &bundleId);
    // The unique bus name of the last instance; empty when none runs.
    static QString lastInstance(const QString &bundleId);
    // The process ids of the instances, in the same order.
    static QList<qint64> processIdentifiers(const QString &bundleId);
    // The process id of the last instance; 0 when none runs.
    static qint64 processIdentifier(const QString &bundleId);

    // Sends the last instance the quit event without waiting for a reply, waits up to
    // `timeoutMs` for it to end, then sends it SIGTERM and waits as long again. True when it
    // ended (or none ran).
    static bool terminate(const QString &bundleId, int timeoutMs, Error *error = nullptr);

    // Wait, running the event loop, until the bundle identifier runs / no longer runs.
    // True when that happened within the time-out.
    static bool waitUntilRunning(const QString &bundleId, int timeoutMs);
    static bool waitUntilGone(const QString &bundleId, int timeoutMs);
};

} // namespace vx
