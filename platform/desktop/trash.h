#pragma once

#include "platform/core/error.h"

#include <QString>

namespace vx
{

// The user's trash as the freedesktop trash rules describe it: a file on the device of the
// user's data folder goes to "$XDG_DATA_HOME/Trash", one on another device to the
// ".Trash-<uid>" folder at the top of that device. Each trashed file gets an info file with its
// original path and the time, so file managers can put it back.
namespace Trash
{

    // The home trash folder ("$XDG_DATA_HOME/Trash").
    QString homeTrash();

    // Moves the file or folder to the trash; true when it is gone from its place. *trashedPath,
    // when given, receives where it went.
    bool moveToTrash(const QString &path, Error *error = nullptr, QString *trashedPath = nullptr);

} // namespace Trash

} // namespace vx
