/*
 * Installs, refreshes and removes the files that offer cleaners as services. The entries come from
 * one group of the cleaner library and are written twice: into the property list of a bundle
 * copied from a template, and as actions of a desktop entry. Installing and updating first clear
 * out the known components, then go through writeServicesDefinitions(), which builds the entries
 * once and passes them to both outputs. The places of the components are looked up in a bundled
 * property list that is shared by the path functions.
 */
#include "src/app/systemcomponents.h"

#include "common/foundation/supportfolder.h"
#include "model/clientcleanerlibrary.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "platform/desktop/desktopentry.h"
#include "platform/desktop/trash.h"
#include "platform/desktop/userfolders.h"
#include "src/app/defaultpreferences.h"
#include "src/app/scriptingadaptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace SystemComponentsManager
{

namespace
{

    // The components removeOSXServices() goes through. A key that the property list does not
    // describe yields an empty path and is skipped there.
    const QStringList ComponentKeys { QStringLiteral("V4"), QStringLiteral("V5"),
        QStringLiteral("V6"), QStringLiteral("V7") };

    // Read once and kept for the life of the process.
    const QVariantMap &componentsInfo()
    {
        // The static is initialised at the first call, once even with several threads. If the
        // resource is missing, the map stays empty until the process ends and the lookups yield
        // empty strings.
        static const QVariantMap info = [] {
            const QString path
                = vx::Bundle::main().pathForResource(ComponentsResource, QStringLiteral("plist"));
            return path.isEmpty() ? QVariantMap() : vx::PropertyList::readFile(path).toMap();
        }();
        return info;
    }

    // Copies a folder with everything in it; fails when the destination exists.
    bool copyFolder(const QString &source, const QString &destination, QString *reason)
    {
        // Tested before anything is written: the function does not merge into an existing folder,
        // and QFile::copy() would refuse to overwrite its files anyway.
        if (QFileInfo::exists(destination)) {
            *reason = QStringLiteral("“%1” exists").arg(destination);
            return false;
        }
        if (!QFileInfo(source).isDir()) {
            *reason = QStringLiteral("there is no folder “%1”").arg(source);
            return false;
        }
        if (!QDir().mkpath(destination)) {
            *reason = QStringLiteral("“%1” cannot be created").arg(destination);
            return false;
        }
        // Hidden is needed for names that start with a dot, which would otherwise be missing from
        // the copy without an error.
        QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
            QDirIterator::Subdirectories);
        const QDir from(source);
        while (it.hasNext()) {
            const QString path = it.next();
            // The part below the source is kept: with source "/r/T" and destination "/d/S",
            // "/r/T/Contents/Info.plist" goes to "/d/S/Contents/Info.plist".
            const QString target = destination + QLatin1Char('/') + from.relativeFilePath(path);
            const QFileInfo info = it.fileInfo();
            // A link to a folder does not count as a folder here, and the iterator does not enter
            // it either, as FollowSymlinks is not set.
            if (info.isDir() && !info.isSymLink()) {
                if (!QDir().mkpath(target)) {
                    *reason = QStringLiteral("“%1” cannot be created").arg(target);
                    return false;
                }
            } else if (!QFile::copy(path, target)) {
                *reason = QStringLiteral("“%1” cannot be copied").arg(path);
                // What was copied so far stays in place; writeServicesDefinitions() clears it away
                // before its second try.
                return false;
            }
        }
        return true;
    }

    QString servicesGroupName(const vx::UserDefaults &defaults)
    {
        const QString name = defaults.stringForKey(AppDefaultPreferences::ServicesGroupKey);
        // An unset or empty preference falls back to this group, so the library is not asked for a
        // group without a name.
        return name.isEmpty() ? QStringLiteral("MyList") : name;
    }

    // The desktop's way to the entries: one action per entry, which sends the entry's message
    // with its user data to the port it names (the agent, which the bus starts when it does not
    // run), for the text on the clipboard: the desktop hands no selection to an action.
    bool writeDesktopActions(const QVariantList &entries)
    {
        const QString path = servicesDesktopEntryPath();
        // With no entries a file from an earlier run would go on offering stale actions, so it is
        // deleted. It counts as success even when there was no file.
        if (entries.isEmpty()) {
            QFile::remove(path);
            return true;
        }
        vx::DesktopEntry entry;
        const QString &main = vx::DesktopEntry::MainGroup;
        entry.setValue(main, QStringLiteral("Type"), QStringLiteral("Application"));
        entry.setValue(main, QStringLiteral("Name"), QStringLiteral("Vermilox Services"));
        entry.setValue(main, QStringLiteral("Comment"),
            QStringLiteral("Clean the text on the clipboard with a cleaner"));
        entry.setValue(main, QStringLiteral("Icon"), QStringLiteral("vermilox7"));
        // Opening the entry itself, without choosing an action, starts this application.
        entry.setValue(main, QStringLiteral("Exec"),
            vx::DesktopEntry::execCommandLine({ QCoreApplication::applicationFilePath() }));
        QStringList actions;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QVariantMap service = entries.at(i).toMap();
            // Actions are named by position, counted from 1: two entries give "clean-1" and
            // "clean-2". After a change in the group the same name may stand for another cleaner,
            // so the file is written as a whole.
            const QString action = QStringLiteral("clean-%1").arg(i + 1);
            actions.append(action);
            const QString group = vx::DesktopEntry::actionGroup(action);
            entry.setValue(group, QStringLiteral("Name"),
                service.value(QStringLiteral("NSMenuItem"))
                    .toMap()
                    .value(QStringLiteral("default"))
                    .toString());
            // Port "a.b.c" serves its Services entries at /a/b/c/Services, interface
            // a.b.c.Services, a message "cleanText" as the method CleanText.
            const QString port = service.value(QStringLiteral("NSPortName")).toString();
            QString message = service.value(QStringLiteral("NSMessage")).toString();
            // A string without characters has no first one to change, hence the test.
            if (!message.isEmpty())
                message[0] = message[0].toUpper();
            entry.setValue(group, QStringLiteral("Exec"),
                vx::DesktopEntry::execCommandLine(
                    { QStringLiteral("dbus-send"), QStringLiteral("--session"),
                        QStringLiteral("--type=method_call"), QStringLiteral("--dest=") + port,
                        QLatin1Char('/') + QString(port).replace(QLatin1Char('.'), QLatin1Char('/'))
                            + QStringLiteral("/Services"),
                        port + QStringLiteral(".Services.") + message,
                        QStringLiteral("string:") + QLatin1String(vx::GeneralPasteboardName),
                        QStringLiteral("string:")
                            + service.value(QStringLiteral("NSUserData")).toString() }));
        }
        // Desktops offer only the action groups named in this key, so it must list the names
        // collected in the loop.
        entry.setList(main, QStringLiteral("Actions"), actions);
        vx::Error error;
        if (!entry.write(path, &error)) {
            vx::log("OOPS error:%@\nwhile writing: %@\n", error.localizedDescription(), path);
            return false;
        }
        return true;
    }

} // namespace

QString stringFromSCMInfo(const QString &component, const QString &key)
{
    // An unknown component gives an invalid variant and an entry of the wrong kind fails the type
    // test; both end as an empty string, the same as a missing key.
    const QVariant info = componentsInfo().value(component);
    if (info.typeId() != QMetaType::QVariantMap)
        return {};
    return info.toMap().value(key).toString();
}

QString destinationFullPath(const QString &component)
{
    const QString folder = stringFromSCMInfo(component, QStringLiteral("path"));
    const QString name = stringFromSCMInfo(component, QStringLiteral("name"));
    // Both parts are needed. With an empty name the result would be the enclosing folder itself,
    // and removeSingleComponent() would move that to the trash with everything in it.
    if (folder.isEmpty() || name.isEmpty())
        return {};
    return vx::UserFolders::expandPath(folder) + QLatin1Char('/') + name;
}

QString supportFolderPath()
{
    // Empty when the bundle has no resource folder, so that "/Support" at the root of the file
    // system is not returned.
    const QString resources = vx::Bundle::main().resourcePath();
    return resources.isEmpty() ? QString() : resources + QStringLiteral("/Support");
}

QString supportFolderFullPath(const QString &component)
{
    const QString name = stringFromSCMInfo(component, QStringLiteral("name"));
    return name.isEmpty() ? QString() : supportFolderPath() + QLatin1Char('/') + name;
}

QString servicesFolder()
{
    return vx::UserFolders::dataHome() + QLatin1Char('/') + DirectoryLocations::FolderName
        + QStringLiteral("/Services");
}

QString servicesDesktopEntryPath()
{
    return vx::UserFolders::dataHome() + QStringLiteral("/applications/")
        + ServicesDesktopEntryName;
}

void removeSingleComponent(const QString &component)
{
    const QString path = destinationFullPath(component);
    // An empty path means that the component is not described, which is no error; neither is one
    // that is not there.
    if (!path.isEmpty() && QFileInfo::exists(path))
        vx::Trash::moveToTrash(path);
}

void removeOSXServices()
{
    for (const QString &component : ComponentKeys)
        removeSingleComponent(component);
    // Deleted outright, not moved to the trash: the file is generated, and writeDesktopActions()
    // can write it again.
    QFile::remove(servicesDesktopEntryPath());
}

void installOSXServices(const vx::UserDefaults &defaults, const ClientCleanerLibrary &library)
{
    // Old components go first, so that a service is not offered twice, by an earlier component and
    // by the new bundle. The preference that records the installation is not set here.
    removeOSXServices();
    updateOSXServicesData(defaults, library);
}

void updateOSXServices(const vx::UserDefaults &defaults, const ClientCleanerLibrary &library)
{
    // The removal runs whatever the preference says: when it is off, the call only cleans up. When
    // it is on, installOSXServices() removes once more, which finds nothing left of what the first
    // pass took away.
    const bool installed = defaults.boolForKey(AppDefaultPreferences::ServicesInstalledKey);
    removeOSXServices();
    if (installed)
        installOSXServices(defaults, library);
}

void updateOSXServicesData(const vx::UserDefaults &defaults, const ClientCleanerLibrary &library)
{
    // Rewrites the bundle and the desktop entry without removing the components first. The result
    // is dropped, so a failure shows only in the log.
    writeServicesDefinitions(defaults, library);
}

bool writeServicesDefinitions(const vx::UserDefaults &defaults, const ClientCleanerLibrary &library)
{
    const QString folder = servicesFolder();
    // mkpath() also succeeds when the folder exists already, so false means a real failure.
    if (!QDir().mkpath(folder)) {
        vx::log("OOPS error:%@\nwhile creating: %@\n",
            QStringLiteral("the folder cannot be created"), folder);
        return false;
    }
    const QString source = vx::Bundle::main().pathForResource(TemplateResource, TemplateType);
    const QString destination = folder + QLatin1Char('/') + ServicesBundleName;
    QString reason;
    // The first try succeeds only where no copy exists. Otherwise the old bundle is deleted and
    // copied anew, so nothing of its former entries survives. If something else was wrong, the
    // second try fails as well and its reason is the one logged.
    if (!copyFolder(source, destination, &reason)) {
        // As a rule an earlier copy is in the way: it goes, and the copy is made afresh.
        if (QFileInfo::exists(destination) && !QDir(destination).removeRecursively()) {
            vx::log("OOPS error:%@\nwhile removing: %@\n",
                QStringLiteral("the folder cannot be removed"), destination);
            return false;
        }
        if (!copyFolder(source, destination, &reason)) {
            vx::log("OOPS error:%@\nwhile copying: %@\n to %@\n\n", reason, source, destination);
            return false;
        }
    }

    // The shortcuts are kept in the preferences as a map from cleaner token to key.
    const QVariantList entries = osxServicesDefinitionsArray(
        library, servicesGroupName(defaults), defaults.dictionaryForKey(ServicesShortcutsKey));
    const QString infoPath = destination + QStringLiteral("/Contents/Info.plist");
    // The template's own property list is read back and only NSServices is replaced, so its other
    // keys are kept.
    QVariantMap info = vx::PropertyList::readFile(infoPath).toMap();
    info.insert(QStringLiteral("NSServices"), entries);
    vx::Error error;
    if (!vx::PropertyList::writeFile(infoPath, info, vx::PropertyList::Format::Xml, &error)) {
        vx::log("OOPS error:%@\nwhile writing: %@\n", error.localizedDescription(), infoPath);
        return false;
    }
    // Reached only when the bundle is complete: after an earlier failure the desktop entry is left
    // as it was.
    return writeDesktopActions(entries);
}

QVariantList osxServicesDefinitionsArray(
    const ClientCleanerLibrary &library, const QString &groupName, const QVariantMap &shortcuts)
{
    QVariantList entries;
    for (const QString &token : library.namedList(groupName)) {
        // Separators and labels only arrange the group's menu and have no cleaner to run. A group
        // of cleaner, separator, cleaner therefore gives two entries, in the group's order.
        if (ClientCleanerLibrary::tokenIsSeparator(token)
            || ClientCleanerLibrary::tokenIsLabel(token))
            continue;
        // A token without a shortcut gives an empty string here, which servicesMenuEntry() takes
        // as "no key".
        entries.append(servicesMenuEntry(
            library.nameForToken(token), shortcuts.value(token).toString(), token));
    }
    return entries;
}

QVariantMap servicesMenuEntry(const QString &name, const QString &shortcut, const QString &token)
{
    // The same types are sent and returned, so the cleaned text can go back in the kinds it came
    // in.
    const QVariantList types { QStringLiteral("NSRTFDPboardType"),
        QStringLiteral("NSRTFPboardType"), QStringLiteral("NSStringPboardType") };
    // writeDesktopActions() reads NSMenuItem, NSMessage, NSPortName and NSUserData back from this
    // map, so a key changed here must be changed there too. The token travels as user data and
    // tells the receiver which cleaner to use.
    QVariantMap entry {
        { QStringLiteral("NSMenuItem"), QVariantMap { { QStringLiteral("default"), name } } },
        { QStringLiteral("NSMessage"), QStringLiteral("cleanText") },
        { QStringLiteral("NSPortName"), ServicesPortName },
        { QStringLiteral("NSSendTypes"), types },
        { QStringLiteral("NSReturnTypes"), types },
        { QStringLiteral("NSRequiredContext"), QVariantMap() },
        { QStringLiteral("NSUserData"), token },
    };
    // The key is left out altogether when there is no shortcut, instead of being written with an
    // empty value.
    if (!shortcut.isEmpty())
        entry.insert(QStringLiteral("NSKeyEquivalent"),
            QVariantMap { { QStringLiteral("default"), shortcut } });
    return entry;
}

} // namespace SystemComponentsManager
