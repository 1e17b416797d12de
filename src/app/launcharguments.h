#pragma once

#include <QStringList>

// What the launch arguments of vermilox7 ask for. The arguments are scanned in order and the
// scan stops at the first "--agent" or "--showprefs", so only the first of the two counts:
// "--agent --showprefs" is an agent that shows no preferences, the reverse order a regular
// application that shows them. Any other argument is ignored.
struct LaunchArguments {
    // Start hidden, as the engine of the other deliverables, and quit when idle.
    bool agentMode = false;
    // Open the preferences once launching has finished.
    bool showPrefsAfterLaunch = false;

    static LaunchArguments scan(const QStringList &arguments);
};
