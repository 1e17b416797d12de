/*
 * Reaches the window in front in one of two ways: by pressing the items of its accessible menu
 * bar, or by sending it synthetic keys. forWindow chooses: it finds the application on the
 * accessibility bus by process id, keeps the menus if they hold a Copy item, and falls back to
 * keys otherwise. Whether the window is a terminal is worked out once there and handed to either
 * object, which uses it to pick the shortcuts with Shift.
 */
#include "extras/vermiloxmenu/vxfrontapplications.h"

#include "platform/x11/atspimenubar.h"
#include "platform/x11/xtestkeyboard.h"

#include <QGuiApplication>
#include <QStringList>

namespace
{

QChar keyOf(VXFrontApplication::Command command)
{
    switch (command) {
    case VXFrontApplication::Command::Copy:
        return u'C';
    case VXFrontApplication::Command::Paste:
        return u'V';
    case VXFrontApplication::Command::SelectAll:
        return u'A';
    }
    return {};
}

quint32 keysymOf(VXFrontApplication::Command command)
{
    switch (command) {
    case VXFrontApplication::Command::Copy:
        return vx::XTestKeyboard::KeyC;
    case VXFrontApplication::Command::Paste:
        return vx::XTestKeyboard::KeyV;
    case VXFrontApplication::Command::SelectAll:
        return vx::XTestKeyboard::KeyA;
    }
    return 0;
}

} // namespace

VXAccessibleMenuApplication::VXAccessibleMenuApplication(
    vx::X11Window window, vx::AtspiObject menuBar, bool terminal)
    : m_window(std::move(window))
    , m_menuBar(std::move(menuBar))
    , m_terminal(terminal)
{
}

vx::AtspiObject VXAccessibleMenuApplication::item(Command command)
{
    const int key = int(command);
    // The answer is kept even when it is null, so a command the menus lack is not searched for
    // again. In a terminal, Shift is asked for with Copy and Paste but not with Select All.
    if (!m_items.contains(key))
        m_items.insert(key,
            vx::AtspiMenuBar::itemWithShortcut(
                m_menuBar, keyOf(command), m_terminal && command != Command::SelectAll));
    return m_items.value(key);
}

bool VXAccessibleMenuApplication::hasCommand(Command command)
{
    return !item(command).isNull();
}

bool VXAccessibleMenuApplication::isCommandEnabled(Command command)
{
    return item(command).isEnabled();
}

bool VXAccessibleMenuApplication::perform(Command command)
{
    const vx::AtspiObject menuItem = item(command);
    return !menuItem.isNull() && menuItem.press();
}

bool VXAccessibleMenuApplication::activate()
{
    return vx::ActiveWindow::activate(m_window.id);
}

VXKeystrokeApplication::VXKeystrokeApplication(vx::X11Window window, bool terminal)
    : m_window(std::move(window))
    , m_terminal(terminal)
{
}

bool VXKeystrokeApplication::perform(Command command)
{
    // Keys go to the window with the focus, which must be the user's.
    if (vx::ActiveWindow::current().id != m_window.id && !activate())
        return false;
    return vx::XTestKeyboard::sendKey(keysymOf(command), true, m_terminal);
}

bool VXKeystrokeApplication::activate()
{
    return vx::ActiveWindow::activate(m_window.id);
}

namespace VXFrontApplications
{

bool isWaylandSession()
{
    // Three signs are tried because each can be missing: an X11 program inside a Wayland session
    // reports another platform, yet XDG_SESSION_TYPE still names the session. The display
    // variables decide when neither of those says Wayland.
    if (QGuiApplication::platformName() == u"wayland")
        return true;
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland")
        return true;
    return qEnvironmentVariableIsEmpty("DISPLAY")
        && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool available()
{
    // Both ways need the X connection, since even the menus are found from the window in front.
    if (isWaylandSession() || !vx::X11Display::shared().connection())
        return false;
    return vx::XTestKeyboard::isAvailable() || vx::AtspiObject::busAvailable();
}

bool isTerminal(const vx::X11Window &window)
{
    static const QStringList terminals {
        QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("kgx"),
        QStringLiteral("konsole"),
        QStringLiteral("yakuake"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("terminator"),
        QStringLiteral("tilix"),
        QStringLiteral("guake"),
        QStringLiteral("tilda"),
        QStringLiteral("sakura"),
        QStringLiteral("terminology"),
        QStringLiteral("alacritty"),
        QStringLiteral("kitty"),
        QStringLiteral("wezterm"),
        QStringLiteral("foot"),
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),
        QStringLiteral("st-256color"),
        QStringLiteral("cool-retro-term"),
        QStringLiteral("ptyxis"),
        QStringLiteral("blackbox"),
    };
    // Class names are often capitalized, so "XTerm" matches only once lowered. Names in the list
    // must match whole, which keeps a short one such as "foot" from matching inside a longer word;
    // only "terminal" is looked for anywhere in the name.
    for (const QString &name : { window.instanceName.toLower(), window.className.toLower() })
        if (terminals.contains(name) || name.contains(u"terminal"))
            return true;
    return false;
}

std::unique_ptr<VXFrontApplication> forWindow(const vx::X11Window &window)
{
    if (!window.isValid() || isWaylandSession())
        return nullptr;
    const bool terminal = isTerminal(window);
    if (vx::AtspiObject::busAvailable()) {
        const vx::AtspiObject application
            = vx::AtspiObject::applicationWithProcessId(window.processId);
        vx::AtspiObject bar = vx::AtspiMenuBar::ofApplication(application, window.title);
        auto menus
            = std::make_unique<VXAccessibleMenuApplication>(window, std::move(bar), terminal);
        // Copy decides because cleaning starts with it. The item found here stays in the object,
        // so the later press needs no second search.
        if (menus->hasCommand(VXFrontApplication::Command::Copy))
            return menus;
    }
    if (vx::XTestKeyboard::isAvailable())
        return std::make_unique<VXKeystrokeApplication>(window, terminal);
    return nullptr;
}

} // namespace VXFrontApplications
