#pragma once

#include <QString>

namespace vx
{

// The user's base folders of the freedesktop base-directory rules.
namespace UserFolders
{

    // $XDG_DATA_HOME, or ~/.local/share.
    QString dataHome();
    // $XDG_CONFIG_HOME, or ~/.config.
    QString configHome();

    // A path of a resource table with its user folder at the start: "~", "$XDG_DATA_HOME" or
    // "$XDG_CONFIG_HOME" (alone or before "/") is replaced by the folder; any other path is
    // answered as it is.
    QString expandPath(const QString &path);

} // namespace UserFolders

} // namespace vx
