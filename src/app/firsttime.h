#pragma once

#include <functional>

class ClientCleanerLibrary;

namespace vx
{
class UserDefaults;
}

// The work of a regular launch that depends on what ran before: the day of the first launch,
// and on the first launch of a new version (the very first launch included) the refresh of the
// agent's login item and the Services, the relaunch of the menu-bar helper an update ended, and
// the release notes at the end of the launch. Helpers of older generations are asked to quit at
// every launch.
namespace FirstTime
{

inline constexpr const char *AgentBundleID = "com.quillfen.vermilox7.agent";

// Answers whether this is the first launch of the running version. `launchMenuApp` starts the
// menu-bar helper.
bool process(vx::UserDefaults &defaults, const ClientCleanerLibrary &library,
    const std::function<void()> &launchMenuApp);
// Whether process() found a new version in this process.
bool newVersionLaunched();
// Shows the release notes through `showNotes` after the first launch of a new version.
void showReleaseNotesIfNeeded(const std::function<void()> &showNotes);
// Asks every running helper of the older generations to quit, and logs each. Blocking; process()
// runs it on a worker thread.
void shutdownOlderAgents();

} // namespace FirstTime
