#pragma once

#include "extras/vermiloxmenu/vxmenupreferences.h"
#include "extras/vermiloxmenu/vxuielement.h"
#include "platform/x11/activewindow.h"

#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>

class QAction;
class QFont;
class QSystemTrayIcon;
class QWidget;
class HotKey;
class HotKeyCenter;
class VXAgent;
class VXPalette;
class VXPaletteServices;
class VXStatusMenu;

namespace vx
{
class UserDefaults;
}

// Local notifications of the menu-bar application.
inline const QString VXMenuHotKeyChangeNotification
    = QStringLiteral("VXMenuHotKeyChangeNotification");
inline const QString VXMenuIconChangedNotification
    = QStringLiteral("VXMenuIconChangedNotification");
inline const QString VXAgentGroupChangedNotification
    = QStringLiteral("VXAgentGroupChangedNotification");

// Settings of the menu-bar application that its preferences window changes.
namespace VXMenuSettings
{
inline const QString MenubarIconIDKey = QStringLiteral("menubarIconID");
inline const QString LinkToVermiloxKey = QStringLiteral("linkToVermilox");
inline const QString LaunchAtLoginKey = QStringLiteral("launchAtLogin");
inline const QString DisplayStyleKey = QStringLiteral("displayStyle");
// Hot-key entries {"code", "flags", "action_type", "action_data"}, and the palette's {"code",
// "flags"}.
inline const QString HotKeysKey = QStringLiteral("HotKeys2");
inline const QString PaletteHotKeyKey = QStringLiteral("PaletteHotKey");
// "action_data" of a group entry that means the group current at the press.
inline const QString CurrentGroupName = QStringLiteral("#current");
inline constexpr qint64 ShowGroupAction = 1;
inline constexpr qint64 ApplyCleanerAction = 2;
} // namespace VXMenuSettings

// The menu-bar application: its status item and menu, the user's current group, the window
// the user works in, and the apply flow that copies the text of that window, has it cleaned
// on the general pasteboard and pastes the result back. The status menu, the palette and the
// hot keys all apply cleaners through it.
class VXMenuAppDelegate : public QObject
{
    Q_OBJECT

public:
    // Modifier bits of the apply flow, stored as the settings files store them: Command is
    // Ctrl here, Shift is Shift.
    static constexpr quint64 CommandKeyMask = 0x100000;
    static constexpr quint64 ShiftKeyMask = 0x20000;
    static constexpr quint64 OptionKeyMask = 0x80000;
    static constexpr quint64 ControlKeyMask = 0x40000;
    static quint64 modifierFlags(Qt::KeyboardModifiers modifiers);

    static inline const QString StandardGroup = QStringLiteral(":Standard");
    static inline const QString VermiloxBundleIdentifier = QStringLiteral("com.quillfen.vermilox7");

    // What the application needs of the desktop; tests give their own.
    struct Desktop {
        // The window the user works in (invalid when it cannot be told).
        std::function<vx::X11Window()> frontWindow;
        // Copy and paste in that window; null when it cannot be reached.
        std::function<std::unique_ptr<VXUIElement>(const vx::X11Window &)> focusedElement;
        // Whether any application can be reached for copy and paste in this session.
        std::function<bool()> canReachApplications;
        // Cleans the general pasteboard with the cleaner; false when the engine failed (the
        // failure is logged).
        std::function<bool(const QString &token)> cleanClipboard;
        std::function<Qt::KeyboardModifiers()> keyboardModifiers;
        std::function<void()> beep;
        // Tells the user something once; the status item's message where there is one.
        std::function<void(const QString &message)> notify;
        // Whether the desktop has a tray to hold the status item; none: ask Qt.
        std::function<bool()> hasTray;
        // Has the main application write the list of cleaners, which a first start lacks;
        // false when it could not be started. None: nothing is started.
        std::function<bool()> startEngineForList;
        // The main application is installed.
        bool vermiloxFound = false;
        // Where hot keys are registered; none: the application has no hot keys.
        HotKeyCenter *hotKeyCenter = nullptr;

        static Desktop system(VXAgent &agent);
    };

    VXMenuAppDelegate(
        vx::UserDefaults &defaults, VXAgent &agent, Desktop desktop, QObject *parent = nullptr);
    ~VXMenuAppDelegate() override;

    // Start: the status item with its icon and menu, the palette, the Services provider,
    // the settings, the observers, and the window now in front.
    void applicationDidFinishLaunching();

    VXAgent &agent() const { return m_agent; }
    vx::UserDefaults &defaults() const { return m_defaults; }
    QMenu *statusMenu() const;
    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    VXPalette *palette();
    VXPaletteServices *serviceHandler() const { return m_serviceHandler.get(); }

    QString currentGroup() const { return m_currentGroup; }
    QString palettePosition() const { return m_palettePosition; }
    bool showPalette() const { return m_showPalette; }
    bool vermiloxFound() const { return m_desktop.vermiloxFound; }
    bool linkedToVermilox() const;
    // Whether the status item has a tray to live in; without one the palette, with its menu,
    // is the application's window.
    bool hasTray() const;
    quint64 keyboardModifiers() const { return m_keyboardModifiers; }
    // Why there are no cleaners to offer, while there is no list of them (a first start: the
    // main application has not written it yet); empty once the list is there.
    QString listNotice() const;
    vx::X11Window frontWindow() const { return m_frontWindow; }

    // Opening the status menu: it is emptied and built anew for the current group, with the
    // note of the modifiers held now.
    void menuNeedsUpdate();
    // The items of a group's entries: separators, headings and cleaners in their colours.
    QList<QAction *> menuItemsForGroup(
        const QString &groupName, const QFont &menuFont, QObject *parent);

    // Menu actions.
    void changeGroup(QAction *item);
    void changeGroupTo(const QString &groupName);
    void applyItem(QAction *item);
    void applyItemAlt(QAction *item);
    void togglePalette();
    void openVermilox();
    void learnAboutVermilox();
    void showOnlineHelp();
    void quit();

    // The apply flow: copy the text of the window in front, clean the general pasteboard with
    // the cleaner, paste the result back and bring the window forward. Command held: only the
    // clipboard is cleaned. Shift held: the result stays on the clipboard (the window still
    // comes forward).
    void applyCleaner(const QString &token);
    void applyCleanerWithModifiers(const QString &token, quint64 modifiers);

    // Hot keys, from "HotKeys2" and "PaletteHotKey": all unregistered, then registered anew.
    void setupAllHotKeys();
    // Registers the entry ({"code", "flags"}) as a hot key under the identifier; entries
    // without a key or modifiers are skipped.
    void addHotKeyForDefnition(const QVariantMap &entry, const QString &identifier);
    // Event-form modifier flags to the hot-key form (Function kept, other bits dropped).
    static quint64 cocoaToCarbonFlags(quint64 cocoaFlags);
    // The "HotKeys2" entry of an identifier (its index); empty when out of range.
    QVariantMap infoFromIdentifier(const QString &identifier) const;
    qint64 actionTypeFromIdentifier(const QString &identifier) const;
    QString actionDataFromIdentifier(const QString &identifier) const;
    // A hot key was pressed: the palette's toggles the palette, an entry applies its cleaner
    // or pops up its group's cleaners at the mouse.
    void hitHotKey(HotKey *hotKey);
    // The cleaners of a group ("#current": the current one) in a menu at the point.
    void popUpGroup(const QString &group, const QPoint &location);
    QMenu *hotKeyMenu() const { return m_hotKeyMenu; }
    HotKeyCenter *hotKeyCenter() const { return m_desktop.hotKeyCenter; }

    // Requests of a launch (this one or a later one, handed over): "--apply TOKEN" applies the
    // cleaner to the window in front as its hot key would, "--show-group NAME" pops up the
    // group as its hot key would. False when the arguments hold neither.
    bool performCommandLine(const QStringList &arguments);
    // Whether the launch's arguments can be carried out: "--apply" needs a cleaner the cleaner
    // list knows (by token or name; any while there is no list yet) and "--show-group" a
    // group it knows; no other argument is taken. False with *problem naming what is wrong.
    static bool checkCommandLine(
        const QStringList &arguments, const VXAgent &agent, QString *problem);
    // A later launch: its request, or, with none, the palette brought forward, so starting
    // the application again always shows something of it.
    void reopen(const QStringList &arguments);
    // Shows the palette (brought forward when it is already shown).
    void showPaletteWindow();
    // The hot key registered for the palette; the clear combination when there is none.
    QKeySequence paletteShortcut() const;

    // The preferences window, created on first use.
    void showPreferences();
    VXMenuPreferences *preferences() const { return m_preferences; }

    // Records the window now in front, unless it is one of ours.
    void newAppActivated();
    void savePalettePosition(QWidget *window);
    void readSettings();
    // The current group and the palette's place into the settings, written to disk shortly
    // after, as is every other change of the settings.
    void writeSettings();
    // Quit, logout or a signal: the settings are written now.
    void applicationWillTerminate();
    void settingsUpdated();
    void updateMenuIcon();
    // The status icon for the number, reset to 0 in the settings when above 3.
    int menubarIconID();

private:
    void registerDefaults();
    void buildSingleGroupsMenu(QMenu *menu, const QString &note);
    void buildAllGroupsMenu(QMenu *menu, const QString &note);
    // The built-in groups but "Library", then a separator and the user's groups.
    void addGroupEntries(QMenu *menu, const std::function<void(const QString &)> &addGroup);
    void appendCleanerItems(QMenu *menu, const QString &groupName);
    QAction *paletteItem(QMenu *menu);
    void cleanClipboardOnly(const QString &token);
    // Tells the user something that happened instead of what they asked: by the desktop's
    // notification, else the status item's message, else the log.
    void tell(const QString &message);
    // The notice in place of the group's cleaners; false when the list is there.
    bool addListNotice(QMenu *menu);

    vx::UserDefaults &m_defaults;
    VXAgent &m_agent;
    Desktop m_desktop;
    QSystemTrayIcon *m_statusItem = nullptr;
    std::unique_ptr<VXStatusMenu> m_statusMenu;
    std::unique_ptr<VXPaletteServices> m_serviceHandler;
    QPointer<VXPalette> m_globalPalette;
    quint64 m_keyboardModifiers = 0;
    vx::X11Window m_frontWindow;
    QString m_currentGroup;
    QString m_palettePosition;
    bool m_showPalette = false;
    bool m_toldClipboardOnly = false;
    bool m_engineStartFailed = false;
    bool m_applying = false;
    QPointer<QMenu> m_hotKeyMenu;
    QPointer<VXMenuPreferences> m_preferences;
    quint64 m_hotKeyObserver = 0;
    quint64 m_iconObserver = 0;
    // Gathers the changes of a moment (a palette dragged moves many times) into one write.
    QTimer m_writeSoon;
};
