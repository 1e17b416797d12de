#pragma once

#include <QString>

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

// Registers the defaults, stores the data package's location under "DatafileURL" when none is
// stored (a stored one is never changed), resets the wrap settings, drops outdated keys and
// synchronizes.
void setupDefaultPreferences(vx::UserDefaults &defaults);

} // namespace AppDefaultPreferences
