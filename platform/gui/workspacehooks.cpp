#include "platform/core/mainthread.h"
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
        // Both on the main thread, which owns the desktop's connection; a cleaning on another
        // thread waits for it.
        [](const QUrl &url) {
            if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                return false;
            bool opened = false;
            vx::MainThread::call([&] { opened = QDesktopServices::openUrl(url); });
            return opened;
        },
        [] {
            if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
                return false;
            vx::MainThread::call([] { QApplication::beep(); });
            return true;
        },
    });
    return true;
}();
} // namespace
