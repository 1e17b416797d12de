/*
 * Finds the user's data and configuration folders from the environment, with a fallback under the
 * home folder, and puts them in place of a folder name at the start of a path. Nothing is cached,
 * so a changed variable counts from the next call.
 */
#include "platform/desktop/userfolders.h"

#include <QDir>

namespace vx::UserFolders
{

namespace
{

    QString folderFromEnvironment(const char *variable, const QString &fallback)
    {
        const QString value = qEnvironmentVariable(variable);
        // The rules ignore a relative path.
        if (!value.isEmpty() && QDir::isAbsolutePath(value))
            return QDir::cleanPath(value);
        return QDir::homePath() + fallback;
    }

    bool replacePrefix(QString &path, const QString &prefix, const QString &folder)
    {
        // The prefix must be a whole path component: "~" matches "~/a" but not "~b/a".
        if (path != prefix && !path.startsWith(prefix + QLatin1Char('/')))
            return false;
        path.replace(0, prefix.size(), folder);
        return true;
    }

} // namespace

QString dataHome()
{
    return folderFromEnvironment("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QString configHome()
{
    return folderFromEnvironment("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

QString expandPath(const QString &path)
{
    QString expanded = path;
    // The first match ends the chain, so a folder just put in is not expanded again.
    if (replacePrefix(expanded, QStringLiteral("$XDG_DATA_HOME"), dataHome())
        || replacePrefix(expanded, QStringLiteral("$XDG_CONFIG_HOME"), configHome())
        || replacePrefix(expanded, QStringLiteral("~"), QDir::homePath()))
        return expanded;
    return path;
}

} // namespace vx::UserFolders
