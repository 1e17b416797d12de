#pragma once

#include "platform/core/error.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace vx
{

// Launching the suite's applications, opening documents and addresses, the alert sound.
class Workspace
{
public:
    // Set in the environment of an application launched hidden.
    static constexpr const char *HiddenEnvironmentVariable = "VERMILOX_LAUNCH_HIDDEN";

    // The executable of a bundle identifier is named by the identifier without its
    // "com.quillfen." prefix and without dots ("com.quillfen.vermilox7.agent" ->
    // "vermilox7agent"). It is looked for in $VERMILOX_BIN_DIR, then beside the running
    // executable, then on PATH. Empty when none is found.
    static QString executableName(const QString &bundleId);
    static QString findExecutable(const QString &bundleId);

    // Starts the application detached with the arguments (hidden: no window until the user
    // asks for one) and waits until it owns its bundle identifier on the session bus. When an
    // instance already runs, the new process hands it the request and ends, and the wait is
    // over at once. False, with the error filled, when there is no executable, it cannot be
    // started, or it does not appear within the time-out.
    static bool launchApplication(const QString &bundleId, const QStringList &arguments,
        bool hidden, Error *error = nullptr, int timeoutMs = 10000);
    // Whether this process was launched hidden.
    static bool launchedHidden();

    // Opens the address (or file) with the user's preferred application.
    static bool openURL(const QUrl &url, Error *error = nullptr);
    static bool openFile(const QString &path, Error *error = nullptr);
    // The alert sound.
    static void beep();

    // How a GUI application opens addresses and sounds the alert; installed by the GUI layer.
    // Each returns false when it cannot act (no GUI application), and the plain way is used.
    struct DesktopHooks {
        std::function<bool(const QUrl &)> openURL;
        std::function<bool()> beep;
    };
    static void setDesktopHooks(DesktopHooks hooks);
};

} // namespace vx
