#pragma once

#include "extras/vermiloxmenu/vxuielement.h"
#include "platform/x11/activewindow.h"
#include "platform/x11/atspiobject.h"

#include <QHash>

#include <memory>

// The application in front reached through its accessible menus: Copy, Paste and Select All
// are the items of its menu bar that sit on Ctrl+C, Ctrl+V and Ctrl+A (with Shift in a
// terminal), pressed over the accessibility bus.
class VXAccessibleMenuApplication final : public VXFrontApplication
{
public:
    VXAccessibleMenuApplication(vx::X11Window window, vx::AtspiObject menuBar, bool terminal);

    bool hasCommand(Command command) override;
    bool isCommandEnabled(Command command) override;
    bool perform(Command command) override;
    bool activate() override;

private:
    vx::AtspiObject item(Command command);

    vx::X11Window m_window;
    vx::AtspiObject m_menuBar;
    bool m_terminal;
    QHash<int, vx::AtspiObject> m_items;
};

// The application in front reached by synthetic keys: Ctrl+C, Ctrl+V and Ctrl+A (with Shift
// in a terminal) typed into its window, which is made the active one first.
class VXKeystrokeApplication final : public VXFrontApplication
{
public:
    VXKeystrokeApplication(vx::X11Window window, bool terminal);

    bool hasCommand(Command) override { return true; }
    // Keys cannot tell; the application ignores a key it cannot act on.
    bool isCommandEnabled(Command) override { return true; }
    bool perform(Command command) override;
    bool activate() override;

private:
    vx::X11Window m_window;
    bool m_terminal;
};

// Choosing how to reach the application in front.
namespace VXFrontApplications
{

// A Wayland session: no active window to read and no keys to send.
bool isWaylandSession();
// Whether either way works in this session.
bool available();
// Terminals copy and paste on Ctrl+Shift+C / Ctrl+Shift+V; known by their window class.
bool isTerminal(const vx::X11Window &window);
// Its accessible menus when they offer Copy, else keys; null when neither works.
std::unique_ptr<VXFrontApplication> forWindow(const vx::X11Window &window);

} // namespace VXFrontApplications
