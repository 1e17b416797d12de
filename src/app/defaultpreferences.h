#pragma once

#include <QString>
#include <QVariantMap>

namespace vx
{
class UserDefaults;
}

// The main application's registered defaults and the values it resets at every launch.
namespace AppDefaultPreferences
{

inline const QString AgentLaunchKey = QStringLiteral("VXAgentLaunch");
// Minutes an agent stays without a request; 0 or less: until it is told to quit.
inline const QString AgentLifeKey = QStringLiteral("VXAgentLife");
inline constexpr qint64 DefaultAgentLife = 5;
inline const QString LastPreferenceViewKey = QStringLiteral("AppLastPreferenceView");
inline const QString DataPackageName = QStringLiteral("vermilox7.vermiloxdata");
inline const QString ClipWorkspaceEnabledKey = QStringLiteral("ClipWorkspaceEnabled");
inline const QString QuitWhenLastWindowClosedKey = QStringLiteral("AppQuitWhenLastWindowClosed");
inline const QString EnableCrashReportsKey = QStringLiteral("AppEnableCrashReports");
inline const QString IgnoreCustomIconKey = QStringLiteral("AppIgnoreCustomIcon");
inline const QString LastVersionRunKey = QStringLiteral("AppLastVersionRun");
inline const QString NewDocTextFormatKey = QStringLiteral("NewDocTextFormat");
inline const QString UseCustomHelpDisplayKey = QStringLiteral("AppUseCustomHelpDisplay");
inline const QString ServicesInstalledKey = QStringLiteral("ServicesInstalled");
inline const QString ServicesGroupKey = QStringLiteral("ServicesGroup");
inline const QString CheckAtStartupKey = QStringLiteral("SUCheckAtStartup");
inline const QString FeedURLKey = QStringLiteral("SUFeedURL");
inline const QString ShowDevelopMenuKey = QStringLiteral("DebugShowDevelopMenu");
inline const QString DeveloperModeKey = QStringLiteral("DebugDeveloperMode");
inline const QString WriteExtendedLogsKey = QStringLiteral("DebugWriteExtendedLogs");
inline const QString RelaunchRequiredKey = QStringLiteral("VermiloxRelaunchRequired");
inline const QString PersistenceIgnoreStateKey = QStringLiteral("ApplePersistenceIgnoreState");

// Where the update feed lives; the feed's own query and suffix follow it.
inline const QString UpdateFeedAddress
    = QStringLiteral("https://www.quillfen.com/vermilox/appcast");

// The registration domain: every key the application reads, with its value before the user
// changed it.
QVariantMap registeredDefaults();

// Registers the defaults, stores the data package's location under "DatafileURL" when none is
// stored (a stored one is never changed), resets the wrap settings, drops outdated keys and
// synchronizes.
void setupDefaultPreferences(vx::UserDefaults &defaults);

} // namespace AppDefaultPreferences
