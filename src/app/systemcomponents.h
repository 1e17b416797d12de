#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

class ClientCleanerLibrary;

namespace vx
{
class UserDefaults;
}

// The pieces the application keeps outside its own files: the Services bundle
// "vermilox7.service", whose entries put the cleaners of one group ("ServicesGroup") into the
// desktop's reach (served over the session bus and offered as actions of a desktop entry),
// and the Services bundles of older generations, all named in the resource
// "syscomponents.plist" (component key "V4" to "V7" -> {"path", "name"}).
//
// Every failure is logged and otherwise ignored.
namespace SystemComponentsManager
{

inline const QString ComponentsResource = QStringLiteral("syscomponents");
inline const QString TemplateResource = QStringLiteral("Servicestub");
inline const QString TemplateType = QStringLiteral("service");
inline const QString ServicesBundleName = QStringLiteral("vermilox7.service");
// The desktop entry whose actions are the Services entries.
inline const QString ServicesDesktopEntryName
    = QStringLiteral("com.quillfen.vermilox7.services.desktop");
// Who serves the entries.
inline const QString ServicesPortName = QStringLiteral("com.quillfen.vermilox7.agent");

// A value of "syscomponents.plist"; empty for an unknown component.
QString stringFromSCMInfo(const QString &component, const QString &key);
// The component's folder with its user folder expanded, plus its name.
QString destinationFullPath(const QString &component);
// The application's support folder plus the component's name.
QString supportFolderFullPath(const QString &component);
// The folder "Support" among the application's resources.
QString supportFolderPath();

// Moves the component to the trash.
void removeSingleComponent(const QString &component);
// Every generation's Services bundle and the desktop entry of the Services actions.
void removeOSXServices();
void installOSXServices(const vx::UserDefaults &defaults, const ClientCleanerLibrary &library);
// Removes the Services, and installs them again only while "ServicesInstalled" is set.
void updateOSXServices(const vx::UserDefaults &defaults, const ClientCleanerLibrary &library);
void updateOSXServicesData(const vx::UserDefaults &defaults, const ClientCleanerLibrary &library);

// Copies the template into the Services folder as "vermilox7.service", writes the entries
// into its "Contents/Info.plist" under "NSServices", and writes the desktop entry of the
// matching actions. False when it stopped on a failure (logged).
bool writeServicesDefinitions(
    const vx::UserDefaults &defaults, const ClientCleanerLibrary &library);

// The Services entries' key equivalents: {token: character}, Command implied, an upper-case
// letter meaning Shift as well.
inline const QString ServicesShortcutsKey = QStringLiteral("ServicesShortcuts");

// One entry per token of the group, in order, without separators and labels; a token with a
// key equivalent among the shortcuts gets it.
QVariantList osxServicesDefinitionsArray(const ClientCleanerLibrary &library,
    const QString &groupName, const QVariantMap &shortcuts = {});
QVariantMap servicesMenuEntry(const QString &name, const QString &shortcut, const QString &token);

// "$XDG_DATA_HOME/Vermilox/Services" (not created).
QString servicesFolder();
QString servicesDesktopEntryPath();

} // namespace SystemComponentsManager
