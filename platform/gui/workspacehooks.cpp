#include "platform/dbus/workspace.h"

#include <QApplication>
#include <QDesktopServices>

// Kept in every program that links the GUI layer (see CMakeLists.txt): a GUI application opens
// addresses through the desktop's services and sounds the alert through the window system.
extern "C" void vx_gui_workspace_anchor() { }

namespace
{
const bool workspaceHooksRegistered = [] {
    vx::Workspace::setDesktopHooks({
        [](const QUrl &url) {
            return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                && QDesktopServices::openUrl(url);
        },
        [] {
            if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
                return false;
            QApplication::beep();
            return true;
        },
    });
    return true;
}();
} // namespace
