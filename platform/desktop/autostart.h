#pragma once

#include "platform/core/error.h"

#include <QString>
#include <QStringList>

namespace vx
{

// Programs started when the user logs in: one desktop entry per identifier in the user's
// autostart folder ($XDG_CONFIG_HOME/autostart/<identifier>.desktop).
namespace Autostart
{

    QString entryPath(const QString &identifier);
    bool isInstalled(const QString &identifier);
    // Writes the entry that runs the command (program and arguments) at login.
    bool install(const QString &identifier, const QString &name, const QStringList &command,
        Error *error = nullptr);
    // True when no entry is left.
    bool remove(const QString &identifier, Error *error = nullptr);

} // namespace Autostart

} // namespace vx
