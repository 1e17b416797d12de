#pragma once

#include "platform/core/error.h"

#include <QDBusError>
#include <QString>

namespace vx::dbus
{

// How an event error crosses the bus: a D-Bus error name per error code, and back. Errors of
// handlers outside the status domain travel as "failed" with their description.
QString errorNameFor(const Error &error);
Error errorFromDBus(const QDBusError &error);
// The same for an error known by its name and message.
Error errorFromDBus(const QString &name, const QString &message);

} // namespace vx::dbus
