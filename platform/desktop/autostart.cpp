/*
 * Keeps one desktop entry per identifier in the autostart folder; the file's presence is the whole
 * state, so nothing is cached between calls. The functions meet only through the path built from
 * the identifier, which must therefore stay the same from installing to removing.
 */
#include "platform/desktop/autostart.h"

#include "platform/desktop/desktopentry.h"
#include "platform/desktop/userfolders.h"

#include <QFile>
#include <QFileInfo>

namespace vx::Autostart
{

QString entryPath(const QString &identifier)
{
    return UserFolders::configHome() + QStringLiteral("/autostart/") + identifier
        + QStringLiteral(".desktop");
}

bool isInstalled(const QString &identifier)
{
    return QFileInfo::exists(entryPath(identifier));
}

// Builds the entry from nothing, so keys of an earlier file are not carried over.
bool install(
    const QString &identifier, const QString &name, const QStringList &command, Error *error)
{
    DesktopEntry entry;
    const QString &main = DesktopEntry::MainGroup;
    entry.setValue(main, QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(main, QStringLiteral("Name"), name);
    // The command is escaped twice: first by the quoting rules of "Exec", then by setValue for the
    // file.
    entry.setValue(main, QStringLiteral("Exec"), DesktopEntry::execCommandLine(command));
    entry.setValue(main, QStringLiteral("NoDisplay"), QStringLiteral("true"));
    entry.setValue(main, QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true"));
    return entry.write(entryPath(identifier), error);
}

bool remove(const QString &identifier, Error *error)
{
    const QString path = entryPath(identifier);
    QFile file(path);
    // A file that is already gone counts as removed.
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = Error(QStringLiteral("NSCocoaErrorDomain"), 513,
            QStringLiteral("Cannot remove %1: %2").arg(path, file.errorString()));
    return false;
}

} // namespace vx::Autostart
