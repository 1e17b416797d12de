#pragma once

#include <QStringList>

// What the launch arguments of vermilox7 ask for. The arguments are scanned in order and the
// scan for the two options stops at the first "--agent" or "--showprefs", so only the first of
// the two counts: "--agent --showprefs" is an agent that shows no preferences, the reverse order
// a regular application that shows them. Every argument that is not an option is a file or an
// address to open; other options are ignored.
struct LaunchArguments {
    // Start hidden, as the engine of the other deliverables, and quit when idle.
    bool agentMode = false;
    // Open the preferences once launching has finished.
    bool showPrefsAfterLaunch = false;
    // Files (paths) and addresses ("scheme://…"), in the order given.
    QStringList toOpen;

    static LaunchArguments scan(const QStringList &arguments);

    // Whether an argument is an address rather than a path; "file://" addresses are paths.
    static bool isAddress(const QString &argument);
    // The arguments as another process can read them: relative paths made absolute against
    // `workingDirectory` and "file://" addresses turned into paths.
    static QStringList absolute(const QStringList &arguments, const QString &workingDirectory);
};
