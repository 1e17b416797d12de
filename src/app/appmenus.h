#pragma once

#include <QString>

class AppController;
class AppDocumentController;
class QMenu;
class QMenuBar;

namespace vx
{
class UserDefaults;
}

// The application's menus on a main window's menu bar. Items the launch adjusts are found by
// their tags (MenuUtilities::TagProperty); key equivalents follow the desktop's convention
// (Command becomes Ctrl, Option Alt, Control Meta).
namespace AppMenus
{

enum Tag {
    // Removed at every launch: an address of another platform's store.
    AppStoreItemTag = 40100,
    // The Customize menu, and its item that takes a key equivalent in developer mode.
    CustomizeMenuTag = 41100,
    EditCustomCleanersTag = 41102,
    // The Develop menu goes just before this one.
    WindowMenuTag = 41050,
    DevelopMenuTag = 42002,
    // Items for older and for current systems.
    OldSystemItemTag1 = 25001,
    OldSystemItemTag2 = 25002,
    CurrentSystemItemTag = 25003,
};

// The object name of the "Develop" submenu each menu bar holds, shown or not.
inline const QString DebugMenuName = QStringLiteral("debugMenu");

// Fills an empty menu bar. `documents`, when there is a documents library, adds its commands to
// the File menu; without one the File menu opens files through the application.
void populate(QMenuBar *menuBar, AppController &controller, AppDocumentController *documents);

// The launch's adjustments: the store item goes, the developer-mode key equivalent, and the
// items of older systems go.
void updateAppMenus(QMenuBar *menuBar, const vx::UserDefaults &defaults);
// Shows the "Develop" menu before the Window menu, or removes it; never twice.
void addDebugMenu(QMenuBar *menuBar);
void removeDebugMenu(QMenuBar *menuBar);

} // namespace AppMenus
