/*
 * Runs the status menu, the palette and the hot keys, which all lead to one flow: copy the
 * selection of the window in front, clean the clipboard with a cleaner's token and paste the
 * result back. Opening the menu, pressing a hot key or handing over a command line first records
 * that window with newAppActivated, and applyCleanerWithModifiers then works on the record. Groups
 * and cleaners come from VXAgent, and the menus are rebuilt from it whenever they open. What
 * touches the system goes through the functions of Desktop, and changed settings are gathered by a
 * short timer before they are written.
 */
#include "extras/vermiloxmenu/vxmenuappdelegate.h"

#include "clients/agent/vxagent.h"
#include "extras/vermiloxmenu/hotkeycenter.h"
#include "extras/vermiloxmenu/vxfrontapplications.h"
#include "extras/vermiloxmenu/vxmenupreferences.h"
#include "extras/vermiloxmenu/vxpalette.h"
#include "extras/vermiloxmenu/vxpaletteservices.h"
#include "extras/vermiloxmenu/vxstatusmenu.h"
#include "model/sharedlistfile.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/menutext.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/workspace.h"
#include "platform/gui/textdocumentbridge.h"
#include "platform/x11/keycodes.h"
#include "platform/x11/modifierflags.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QUrl>

namespace
{

using namespace VXMenuSettings;

const QString SelectedGroupKey = QStringLiteral("SelectedGroup");
const QString PalettePositionKey = QStringLiteral("PalettePosition");
const QString PaletteHotKeyIdentifier = QStringLiteral("palette_hotkey");
// How long changes of the settings gather before they are written together.
constexpr int WriteDelayMilliseconds = 300;

// The product's page, for users who do not have the main application.
const QString ProductPage = QStringLiteral("https://www.quillfen.com/vermilox/");

QString localizedText(const char *text)
{
    return vx::localized(QString::fromUtf8(text));
}

// The status icon of the number (the panel picks the @2x file on a dense screen).
QIcon statusItemIcon(int number)
{
    return QIcon(vx::Bundle::main().pathForResource(
        QStringLiteral("statusItemIcon%1").arg(number), QStringLiteral("png")));
}

// Clears the menu, and the submenus the last build made.
void emptyMenu(QMenu *menu)
{
    menu->clear();
    // QMenu::clear removes the actions but not the submenus, which are child widgets; without this
    // line every opening would leave another set of them behind.
    qDeleteAll(menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
}

} // namespace

// Ctrl takes the place of Command and the Meta key that of Control, so Ctrl+Shift gives
// CommandKeyMask | ShiftKeyMask. These are the bits applyCleanerWithModifiers tests.
quint64 VXMenuAppDelegate::modifierFlags(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ControlModifier)
        flags |= CommandKeyMask;
    if (modifiers & Qt::ShiftModifier)
        flags |= ShiftKeyMask;
    if (modifiers & Qt::AltModifier)
        flags |= OptionKeyMask;
    if (modifiers & Qt::MetaModifier)
        flags |= ControlKeyMask;
    return flags;
}

VXMenuAppDelegate::Desktop VXMenuAppDelegate::Desktop::system(VXAgent &agent)
{
    Desktop desktop;
    desktop.frontWindow = [] {
        // On Wayland the result is an invalid window, which newAppActivated records as having no
        // window in front.
        return VXFrontApplications::isWaylandSession() ? vx::X11Window()
                                                       : vx::ActiveWindow::current();
    };
    // A null element makes applyCleanerWithModifiers beep and stop before anything is cleaned.
    desktop.focusedElement = [](const vx::X11Window &window) -> std::unique_ptr<VXUIElement> {
        std::unique_ptr<VXFrontApplication> application = VXFrontApplications::forWindow(window);
        if (!application)
            return nullptr;
        return std::make_unique<VXUIElement>(std::move(application));
    };
    desktop.canReachApplications = [] { return VXFrontApplications::available(); };
    // Holds the agent by reference, so the agent must outlive this Desktop. The error is logged
    // here and only true or false goes back; the beep is left to the caller.
    desktop.cleanClipboard = [&agent](const QString &token) {
        vx::Error error;
        agent.cleanClipboardWithCleaner(token, &error);
        if (error) {
            vx::log("The cleaner %@ could not be applied to the clipboard: %@", token,
                error.localizedDescription());
            return false;
        }
        return true;
    };
    desktop.keyboardModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    desktop.beep = [] { vx::Workspace::beep(); };
    desktop.hasTray = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    desktop.startEngineForList = [&agent] { return agent.startEngineForList(); };
    // Looked up once, when the Desktop is made, and not again as the menu opens.
    desktop.vermiloxFound = !vx::Workspace::findExecutable(VermiloxBundleIdentifier).isEmpty();
    desktop.hotKeyCenter = &HotKeyCenter::sharedCenter();
    return desktop;
}

VXMenuAppDelegate::VXMenuAppDelegate(
    vx::UserDefaults &defaults, VXAgent &agent, Desktop desktop, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_agent(agent)
    , m_desktop(std::move(desktop))
    , m_statusMenu(std::make_unique<VXStatusMenu>())
{
    registerDefaults();
    // Every change of the settings reaches the disk on its own, not only at a quit from the
    // menu: a logout ends the application with a signal.
    m_writeSoon.setSingleShot(true);
    m_writeSoon.setInterval(WriteDelayMilliseconds);
    connect(&m_writeSoon, &QTimer::timeout, this, [this] { m_defaults.synchronize(); });
    connect(&m_defaults, &vx::UserDefaults::valueChanged, this, [this] {
        // A running timer is not started over, so a steady stream of changes cannot put the write
        // off: changes at 0, 100 and 250 ms are written together at 300 ms.
        if (!m_writeSoon.isActive())
            m_writeSoon.start();
    });
    m_statusMenu->setObjectName(QStringLiteral("statusMenu"));
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this, [this] {
        // The menu takes no focus: the window in front is still the user's.
        newAppActivated();
        // Rebuilding at each opening keeps the groups, the modifiers held and the palette's state
        // up to date.
        menuNeedsUpdate();
    });
}

VXMenuAppDelegate::~VXMenuAppDelegate()
{
    // The notification center and the hot-key center hold callbacks that capture this object, so
    // they have to be taken out before it is gone.
    vx::NotificationCenter::local().removeObserver(m_hotKeyObserver);
    vx::NotificationCenter::local().removeObserver(m_iconObserver);
    if (m_desktop.hotKeyCenter)
        for (const std::shared_ptr<HotKey> &hotKey : m_desktop.hotKeyCenter->allHotKeys())
            m_desktop.hotKeyCenter->unregisterHotKey(hotKey);
    // These windows are created without a parent, so no other object deletes them.
    delete m_preferences;
    delete m_hotKeyMenu;
    delete m_globalPalette;
}

void VXMenuAppDelegate::registerDefaults()
{
    // Display style 0 gives the menu of one group with a Groups submenu; 1 gives a submenu for
    // each group.
    m_defaults.registerDefaults({
        { MenubarIconIDKey, qint64(1) },
        { LinkToVermiloxKey, true },
        { LaunchAtLoginKey, false },
        { DisplayStyleKey, qint64(0) },
    });
}

void VXMenuAppDelegate::applicationDidFinishLaunching()
{
    // Without the link to Vermilox the icon is number 0, whatever the setting says.
    const int iconID = linkedToVermilox() ? menubarIconID() : 0;
    m_statusItem = new QSystemTrayIcon(this);
    m_statusItem->setIcon(statusItemIcon(iconID));
    m_statusItem->setToolTip(QStringLiteral("Vermilox Menu"));
    m_statusItem->setContextMenu(m_statusMenu.get());
    connect(m_statusItem, &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) {
            // A plain click opens the same menu as the context click. popup emits aboutToShow, so
            // the menu is refreshed this way too.
            if (reason == QSystemTrayIcon::Trigger)
                m_statusMenu->popup(QCursor::pos());
        });
    m_statusItem->show();
    m_showPalette = false;

    m_serviceHandler = std::make_unique<VXPaletteServices>(m_agent);
    m_serviceHandler->registerOn(QDBusConnection::sessionBus());

    // The stored group and its fallback have to be in place before the palette is made, as it
    // shows the current group at once.
    readSettings();
    if (m_currentGroup.isEmpty())
        m_currentGroup = StandardGroup;
    palette(); // shows the current group
    // On a first start the main application has never written its list of cleaners: it is
    // started for it, and the menu and the palette fill when the list comes. After the
    // palette is up, as starting it waits until it is on the bus.
    if (!m_agent.hasList() && m_desktop.vermiloxFound && m_desktop.startEngineForList)
        QTimer::singleShot(0, this, [this] {
            // The list may have arrived between the start of the timer and this call, in which
            // case nothing needs starting.
            if (m_agent.hasList() || m_desktop.startEngineForList())
                return;
            // The flag changes the text of listNotice from waiting to failed, and the palette is
            // refreshed because it is already up.
            m_engineStartFailed = true;
            palette()->updateCleanerList();
        });

    m_hotKeyObserver = vx::NotificationCenter::local().addObserver(VXMenuHotKeyChangeNotification,
        nullptr, [this](const vx::Notification &) { settingsUpdated(); });
    m_iconObserver = vx::NotificationCenter::local().addObserver(VXMenuIconChangedNotification,
        nullptr, [this](const vx::Notification &) { updateMenuIcon(); });
    // Gives m_frontWindow a value before the menu is first opened.
    newAppActivated();
    setupAllHotKeys();

    if (!hasTray()) {
        // Without a panel to hold the status item the palette, with the status menu behind
        // its menu button, is the way in; it says so itself.
        vx::log("There is no system tray: VermiloxMenu shows its palette instead");
        palette()->setNoTrayNotice(true);
        showPaletteWindow();
    }
}

bool VXMenuAppDelegate::hasTray() const
{
    // A Desktop that leaves hasTray empty gets the answer of the real system.
    return m_desktop.hasTray ? m_desktop.hasTray() : QSystemTrayIcon::isSystemTrayAvailable();
}

QMenu *VXMenuAppDelegate::statusMenu() const
{
    return m_statusMenu.get();
}

VXPalette *VXMenuAppDelegate::palette()
{
    // Made on first use and then kept, since togglePalette only hides it. Code that merely asks
    // whether the palette is visible tests m_globalPalette instead, so that asking does not create
    // one.
    if (!m_globalPalette) {
        m_globalPalette = new VXPalette(*this);
        m_globalPalette->setHideEditOption(true); // groups are edited in the main application
    }
    return m_globalPalette;
}

bool VXMenuAppDelegate::linkedToVermilox() const
{
    // False also when Vermilox was not found, even with the setting on. Hot keys are registered
    // only while this holds.
    return m_desktop.vermiloxFound && m_defaults.boolForKey(LinkToVermiloxKey);
}

int VXMenuAppDelegate::menubarIconID()
{
    // Icons run from 0 to 3. A number outside that range is replaced in the settings as well: a
    // stored 7 is read as 0 and saved as 0.
    qint64 iconID = m_defaults.integerForKey(MenubarIconIDKey);
    if (iconID > 3 || iconID < 0) {
        iconID = 0;
        m_defaults.setInteger(0, MenubarIconIDKey);
    }
    return int(iconID);
}

void VXMenuAppDelegate::updateMenuIcon()
{
    // The status item does not exist before applicationDidFinishLaunching, and there is no icon to
    // change until then.
    if (!m_statusItem)
        return;
    m_statusItem->setIcon(statusItemIcon(menubarIconID()));
}

void VXMenuAppDelegate::newAppActivated()
{
    const vx::X11Window window = m_desktop.frontWindow();
    if (window.isValid() && window.processId == QCoreApplication::applicationPid())
        return; // our own palette or menu: the user's window is the one recorded before
    if (!window.isValid())
        vx::log("Warning: Could not accurately determine frontmost application!");
    // An invalid window is stored too: the next cleaner then goes to the clipboard instead of to a
    // window that is no longer in front.
    m_frontWindow = window;
}

// The status menu.

void VXMenuAppDelegate::menuNeedsUpdate()
{
    QMenu *menu = m_statusMenu.get();
    emptyMenu(menu);
    if (m_currentGroup.isEmpty())
        m_currentGroup = StandardGroup;
    // The modifiers are sampled once, as the menu opens. applyItem uses this sample and not the
    // keys held at the click, so what happens agrees with the note shown.
    m_keyboardModifiers = modifierFlags(m_desktop.keyboardModifiers());

    QString note;
    // Command is tested first, in the same order as applyCleanerWithModifiers: with Ctrl+Shift
    // held both choose the clipboard.
    if (m_keyboardModifiers & CommandKeyMask)
        note = localizedText("Apply to Contents on Clipboard");
    else if (m_keyboardModifiers & ShiftKeyMask)
        note = localizedText("Leave Results on Clipboard");

    // Without a list every group is empty: the user's choice stays for when it comes.
    if (m_agent.hasList() && m_agent.namedRichList(m_currentGroup).isEmpty()) {
        // The group is gone or has become empty. The standard group takes its place and is saved,
        // so the next start does not come back to the empty one.
        m_currentGroup = StandardGroup;
        writeSettings();
    }
    if (m_defaults.integerForKey(DisplayStyleKey) == 1)
        buildAllGroupsMenu(menu, note);
    else
        buildSingleGroupsMenu(menu, note);

    menu->addSeparator();
    menu->addAction(localizedText("Help"), this, &VXMenuAppDelegate::showOnlineHelp);
    if (linkedToVermilox())
        menu->addAction(localizedText("Launch Vermilox"), this, &VXMenuAppDelegate::openVermilox);
    else
        menu->addAction(localizedText("Learn More About Vermilox"), this,
            &VXMenuAppDelegate::learnAboutVermilox);
    menu->addAction(localizedText("Preferences…"), this, &VXMenuAppDelegate::showPreferences)
        ->setObjectName(QStringLiteral("preferences"));
    menu->addSeparator();
    menu->addAction(localizedText("Quit"), this, &VXMenuAppDelegate::quit);
}

QAction *VXMenuAppDelegate::paletteItem(QMenu *menu)
{
    // Asks the pointer and not palette(), which would create the window just to label this item.
    const bool visible = m_globalPalette && m_globalPalette->isVisible();
    QAction *item
        = menu->addAction(visible ? localizedText("Hide Palette") : localizedText("Show Palette"),
            this, &VXMenuAppDelegate::togglePalette);
    item->setObjectName(QStringLiteral("togglePalette"));
    // The palette's hot key is shown beside the item; pressed anywhere it toggles the palette.
    item->setShortcut(paletteShortcut());
    item->setShortcutVisibleInContextMenu(true);
    return item;
}

void VXMenuAppDelegate::buildSingleGroupsMenu(QMenu *menu, const QString &note)
{
    // The status menu is the parent, which lets emptyMenu find this submenu and delete it at the
    // next rebuild.
    auto *groups = new QMenu(localizedText("Groups"), menu);
    const auto addGroup = [&](const QString &name) {
        QAction *item = groups->addAction(vx::menuText(name));
        item->setCheckable(true);
        item->setChecked(name == m_currentGroup);
        connect(item, &QAction::triggered, this, [this, item] { changeGroup(item); });
    };
    addGroupEntries(groups, addGroup);
    menu->addMenu(groups)->setObjectName(QStringLiteral("groups"));
    paletteItem(menu);
    menu->addSeparator();
    if (!note.isEmpty())
        menu->addAction(note)->setEnabled(false);
    // The notice stands in for the heading and the cleaners; the Groups submenu and the palette
    // item are already in the menu.
    if (addListNotice(menu))
        return;
    QAction *heading = menu->addAction(vx::menuText(m_currentGroup));
    heading->setEnabled(false);
    heading->setObjectName(QStringLiteral("groupHeading"));
    appendCleanerItems(menu, m_currentGroup);
}

void VXMenuAppDelegate::buildAllGroupsMenu(QMenu *menu, const QString &note)
{
    paletteItem(menu);
    menu->addSeparator();
    if (!note.isEmpty())
        menu->addAction(note)->setEnabled(false);
    if (addListNotice(menu))
        return;
    const auto addGroup = [&](const QString &name) {
        // Each group gets its own submenu, filled right away, and owned by the menu so that
        // emptyMenu can remove it.
        auto *cleaners = new VXStatusMenu(vx::menuText(name), menu);
        appendCleanerItems(cleaners, name);
        menu->addMenu(cleaners);
    };
    addGroupEntries(menu, addGroup);
}

QString VXMenuAppDelegate::listNotice() const
{
    if (m_agent.hasList())
        return {};
    // The order matters: a missing program is reported before a failed start, and waiting is what
    // remains when neither applies.
    if (!m_desktop.vermiloxFound)
        return localizedText("Vermilox is not installed: it lists the cleaners Vermilox Menu "
                             "offers.");
    if (m_engineStartFailed)
        return localizedText("Vermilox could not be started to list its cleaners.");
    return localizedText("Waiting for Vermilox to list its cleaners\u2026");
}

bool VXMenuAppDelegate::addListNotice(QMenu *menu)
{
    const QString notice = listNotice();
    if (notice.isEmpty())
        return false;
    QAction *item = menu->addAction(vx::menuText(notice));
    item->setEnabled(false);
    item->setObjectName(QStringLiteral("listNotice"));
    return true;
}

void VXMenuAppDelegate::addGroupEntries(
    QMenu *menu, const std::function<void(const QString &)> &addGroup)
{
    // "Library" holds every cleaner: too long for a menu.
    const QString library = localizedText("Library");
    // The comparison is with the localized name, so the filter works only while builtInGroupNames
    // gives the name in the same language.
    for (const QString &name : m_agent.builtInGroupNames())
        if (name != library)
            addGroup(name);
    // The separator is added only when user groups follow it, which keeps the list from ending in
    // one.
    if (!m_agent.userGroupNames().isEmpty()) {
        menu->addSeparator();
        for (const QString &name : m_agent.userGroupNames())
            addGroup(name);
    }
}

void VXMenuAppDelegate::appendCleanerItems(QMenu *menu, const QString &groupName)
{
    menu->addActions(menuItemsForGroup(groupName, menu->font(), menu));
}

// Makes one action for each entry of the group: a separator, a label shown as a disabled heading,
// or a cleaner indented by one level that runs applyItem. The cleaner's token travels in the
// action's data, where applyItem and applyItemAlt read it. The parent owns the actions; the caller
// still has to add them to a menu.
QList<QAction *> VXMenuAppDelegate::menuItemsForGroup(
    const QString &groupName, const QFont &menuFont, QObject *parent)
{
    QList<QAction *> items;
    for (const QVariant &entry : m_agent.namedRichList(groupName)) {
        const QVariantMap item = entry.toMap();
        const QString token = item.value(VermiloxGroupItemTokenKey).toString();
        auto *action = new QAction(parent);
        if (VXAgent::tokenIsSeparator(token)) {
            action->setSeparator(true);
            items.append(action);
            continue;
        }
        action->setText(vx::menuText(m_agent.nameForToken(token)));
        action->setData(token);
        action->setFont(menuFont);
        const bool label = VXAgent::tokenIsLabel(token);
        if (label) {
            action->setEnabled(false);
        } else {
            VXStatusMenu::setIndentationLevel(action, 1);
            connect(action, &QAction::triggered, this, [this, action] { applyItem(action); });
        }
        const QVariant hex = item.value(VermiloxGroupItemColorKey);
        if (!hex.isValid()) {
            VXAgent::colorWithHexColorString(QString()); // logs the missing colour; black
        } else if (hex.toString() != u"#000000") {
            // Entries in "#000000" do not come here: they keep the menu's own text colour and so
            // follow the desktop's theme.
            const vx::Color color = VXAgent::colorWithHexColorString(hex.toString());
            VXStatusMenu::setItemColor(action, vx::TextDocumentBridge::toQColor(color));
        }
        items.append(action);
    }
    return items;
}

// Menu actions.

void VXMenuAppDelegate::changeGroup(QAction *item)
{
    // The item's text is the only record of its group, so the form menuText gave it has to be
    // turned back into the name.
    m_currentGroup = vx::nameFromMenuText(item->text());
    writeSettings();
    vx::NotificationCenter::local().post(VXAgentGroupChangedNotification);
}

void VXMenuAppDelegate::changeGroupTo(const QString &groupName)
{
    // Unlike changeGroup this posts no notification, so observers of the group hear nothing of the
    // change.
    m_currentGroup = groupName;
    writeSettings();
}

void VXMenuAppDelegate::applyItem(QAction *item)
{
    // Uses the modifiers sampled when the status menu opened.
    applyCleanerWithModifiers(item->data().toString(), m_keyboardModifiers);
}

void VXMenuAppDelegate::applyItemAlt(QAction *item)
{
    // Passes no modifiers, so the full copy, clean and paste runs whatever keys are held.
    applyCleanerWithModifiers(item->data().toString(), 0);
}

void VXMenuAppDelegate::applyCleaner(const QString &token)
{
    applyCleanerWithModifiers(token, 0);
}

void VXMenuAppDelegate::togglePalette()
{
    // The palette is shown without taking the focus, so the user's window stays the one in front
    // that cleaners work on.
    VXPalette *window = palette();
    if (window->isVisible())
        window->hide();
    else
        window->showWithoutFocus();
    m_showPalette = window->isVisible();
}

void VXMenuAppDelegate::showPaletteWindow()
{
    VXPalette *window = palette();
    window->showWithoutFocus();
    m_showPalette = true;
}

// Goes from the palette's registered hot key to Qt's form in two steps: modifierMask gives the
// event form of the modifiers, and toQtModifiers turns that into Qt's. The result is empty, and
// the menu item shows no shortcut, when there is no hot-key center, no valid palette hot key or no
// Qt key for the key code.
QKeySequence VXMenuAppDelegate::paletteShortcut() const
{
    if (!m_desktop.hotKeyCenter)
        return {};
    const std::shared_ptr<HotKey> hotKey
        = m_desktop.hotKeyCenter->hotKeyWithIdentifier(PaletteHotKeyIdentifier);
    if (!hotKey || !hotKey->keyCombo().isValidHotKeyCombo())
        return {};
    const HotKeyCombo combo = hotKey->keyCombo();
    const int key = vx::KeyCodes::qtKey(int(combo.keyCode()));
    if (!key)
        return {};
    return QKeySequence(
        QKeyCombination(vx::ModifierFlags::toQtModifiers(combo.modifierMask()), Qt::Key(key)));
}

void VXMenuAppDelegate::openVermilox()
{
    m_agent.launchAsUIApp();
}

void VXMenuAppDelegate::learnAboutVermilox()
{
    vx::Workspace::openURL(QUrl(ProductPage));
}

void VXMenuAppDelegate::showOnlineHelp()
{
    const QString guide = vx::Bundle::main().pathForBuiltResource(
        QStringLiteral("Vermilox Menu User Guide"), QStringLiteral("pdf"));
    if (guide.isEmpty()) {
        vx::log("The user guide of VermiloxMenu is not installed");
        m_desktop.beep();
        return;
    }
    vx::Error error;
    if (!vx::Workspace::openFile(guide, &error)) {
        vx::log("%@", error.localizedDescription());
        m_desktop.beep();
    }
}

void VXMenuAppDelegate::quit()
{
    QCoreApplication::quit();
}

// The apply flow.

void VXMenuAppDelegate::tell(const QString &message)
{
    // Tries the Desktop's own function first, then a tray message, which needs a visible status
    // item, and last the log, so a message is not lost without a tray.
    if (m_desktop.notify)
        m_desktop.notify(message);
    else if (m_statusItem && m_statusItem->isVisible())
        m_statusItem->showMessage(QStringLiteral("Vermilox Menu"), message);
    else
        vx::log("%@", message);
}

void VXMenuAppDelegate::cleanClipboardOnly(const QString &token)
{
    // The reason for a failure is already in the log; the beep tells the user only that it failed.
    if (!m_desktop.cleanClipboard(token))
        m_desktop.beep();
}

// With Command the clipboard alone is cleaned. Otherwise the selection is copied, cleaned and
// pasted back, and with Shift the paste is left out so that the result stays on the clipboard. A
// failed copy or a failed cleaning ends the flow with a beep.
void VXMenuAppDelegate::applyCleanerWithModifiers(const QString &token, quint64 modifiers)
{
    // The copy waits with the event loop running: a second request meanwhile is refused
    // rather than mixed into the first.
    if (m_applying) {
        m_desktop.beep();
        return;
    }
    m_applying = true;
    // Clears the flag on every return below; left set, it would turn away all later requests. It
    // is created after the check above, so a refused request does not clear the flag of the one
    // still running.
    const auto done = qScopeGuard([this] { m_applying = false; });

    // Comes before the checks of the desktop and the window because the clipboard needs neither.
    if (modifiers & CommandKeyMask) {
        cleanClipboardOnly(token);
        return;
    }
    if (!m_desktop.canReachApplications()) {
        vx::log("Error: Could not enable Accessibility for Universal Menu action");
        // Told once in a run, since the limit holds for the session; later requests go to the
        // clipboard without a message.
        if (!m_toldClipboardOnly) {
            m_toldClipboardOnly = true;
            tell(localizedText("VermiloxMenu cannot reach the text of other applications "
                               "here: cleaners are applied to the clipboard."));
        }
        cleanClipboardOnly(token);
        return;
    }
    if (!m_frontWindow.isValid()) {
        // No window of another program is in front to take the text from: the clipboard's
        // text is what the user can still have cleaned, and they hear so.
        tell(localizedText("No application is in front to clean the text of: the cleaner is "
                           "applied to the clipboard."));
        cleanClipboardOnly(token);
        return;
    }

    // The element is made anew for each request, from the window recorded last, so nothing found
    // for an earlier window is reused.
    const std::unique_ptr<VXUIElement> element
        = m_frontWindow.isValid() ? m_desktop.focusedElement(m_frontWindow) : nullptr;
    if (!element || !element->copyToClipboard()) {
        // Nothing of the user's text reached the clipboard: cleaning and pasting what was
        // there before would put stale text over the selection.
        m_desktop.beep();
        return;
    }
    if (!m_desktop.cleanClipboard(token)) {
        m_desktop.beep();
        return;
    }
    // A failed paste is only logged: the cleaned text is still on the clipboard, where the user
    // can paste it by hand.
    if (!(modifiers & ShiftKeyMask) && !element->pasteFromClipboard())
        vx::log("The cleaned text could not be pasted into %@", m_frontWindow.title);
    // Reached with Shift and after a failed paste too, not only when the paste worked.
    element->activateProcess();
}

// Settings.

void VXMenuAppDelegate::readSettings()
{
    // A missing or empty value leaves the member as it is, so reading the settings again cannot
    // blank the current group or the palette's position.
    const QString group = m_defaults.stringForKey(SelectedGroupKey);
    if (!group.isEmpty())
        m_currentGroup = group;
    const QString position = m_defaults.stringForKey(PalettePositionKey);
    if (!position.isEmpty())
        m_palettePosition = position;
}

void VXMenuAppDelegate::writeSettings()
{
    if (!m_currentGroup.isEmpty())
        m_defaults.setObject(m_currentGroup, SelectedGroupKey);
    if (!m_palettePosition.isEmpty())
        m_defaults.setObject(m_palettePosition, PalettePositionKey);
    // Storing the values may already have started the timer through valueChanged; a write that is
    // due is not put off.
    if (!m_writeSoon.isActive())
        m_writeSoon.start();
}

// Several signals of a quit lead here and more than one may fire, so this only saves and takes
// nothing down. writeSettings comes first because it can start the timer, which is then stopped as
// synchronize writes at once.
void VXMenuAppDelegate::applicationWillTerminate()
{
    writeSettings();
    m_writeSoon.stop();
    // A failure is logged, and told the next time the settings are read.
    m_defaults.synchronize();
}

void VXMenuAppDelegate::settingsUpdated()
{
    readSettings();
    // The hot keys are registered anew as a whole, since their identifiers are positions in the
    // stored list and a removed entry shifts those after it.
    setupAllHotKeys();
}

void VXMenuAppDelegate::savePalettePosition(QWidget *window)
{
    const QRect frame = window->geometry();
    // Stored as x, y, width and height: a palette of 220 by 400 at 100, 50 becomes "100 50 220
    // 400".
    m_palettePosition = QStringLiteral("%1 %2 %3 %4")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height());
    writeSettings();
}

// Hot keys.

void VXMenuAppDelegate::setupAllHotKeys()
{
    HotKeyCenter *center = m_desktop.hotKeyCenter;
    if (!center)
        return;
    for (const std::shared_ptr<HotKey> &hotKey : center->allHotKeys())
        center->unregisterHotKey(hotKey);
    // Tested after the old hot keys are removed, so turning the link off leaves none registered.
    if (!linkedToVermilox())
        return;
    const QVariantList entries = m_defaults.arrayForKey(HotKeysKey);
    // The identifier is the entry's place in the list: the third entry is registered as "2", and
    // infoFromIdentifier uses that number to find it when it is pressed. An entry that is skipped
    // still uses up its number, so the others keep pointing at the right one.
    for (qsizetype i = 0; i < entries.size(); ++i)
        addHotKeyForDefnition(entries[i].toMap(), QString::number(i));
    if (m_defaults.objectForKey(PaletteHotKeyKey).isValid())
        addHotKeyForDefnition(
            m_defaults.dictionaryForKey(PaletteHotKeyKey), PaletteHotKeyIdentifier);
}

void VXMenuAppDelegate::addHotKeyForDefnition(const QVariantMap &entry, const QString &identifier)
{
    if (!entry.contains(QStringLiteral("code")) || !entry.contains(QStringLiteral("flags")))
        return;
    const qint64 code = entry.value(QStringLiteral("code")).toLongLong();
    const quint64 flags = entry.value(QStringLiteral("flags")).toULongLong();
    // Flags of 0 or a code of -1 mean that no combination is set. A key without modifiers is
    // therefore not registered.
    if (flags == 0 || code == -1)
        return;
    // The settings hold the modifiers in the event form and HotKeyCombo takes the hot-key form:
    // code 8 with flags 0x100000 (Command) becomes HotKeyCombo(8, 0x100).
    auto hotKey
        = std::make_shared<HotKey>(identifier, HotKeyCombo(code, cocoaToCarbonFlags(flags)));
    hotKey->setAction([this](HotKey *pressed) { hitHotKey(pressed); });
    // A combination another application holds stays unregistered; the others still work.
    if (!m_desktop.hotKeyCenter->registerHotKey(hotKey))
        vx::log("The hot key %@ could not be registered", hotKey->description());
}

quint64 VXMenuAppDelegate::cocoaToCarbonFlags(quint64 cocoaFlags)
{
    return vx::ModifierFlags::cocoaToCarbon(cocoaFlags);
}

QVariantMap VXMenuAppDelegate::infoFromIdentifier(const QString &identifier) const
{
    // The entry is read from the settings at the moment of the press. An identifier that is no
    // number, such as "palette_hotkey", or one past the end, such as "7" among three entries,
    // gives an empty map.
    bool isNumber = false;
    const qint64 index = identifier.toLongLong(&isNumber);
    const QVariantList entries = m_defaults.arrayForKey(HotKeysKey);
    if (!isNumber || index < 0 || index >= entries.size())
        return {};
    return entries[index].toMap();
}

qint64 VXMenuAppDelegate::actionTypeFromIdentifier(const QString &identifier) const
{
    return infoFromIdentifier(identifier).value(QStringLiteral("action_type")).toLongLong();
}

QString VXMenuAppDelegate::actionDataFromIdentifier(const QString &identifier) const
{
    return infoFromIdentifier(identifier).value(QStringLiteral("action_data")).toString();
}

void VXMenuAppDelegate::hitHotKey(HotKey *hotKey)
{
    // Taken before anything else, so that a group's menu opens where the pointer was when the keys
    // were pressed.
    const QPoint mouse = QCursor::pos();
    const QString identifier = hotKey->identifier();
    if (identifier == PaletteHotKeyIdentifier) {
        togglePalette();
        return;
    }
    const qint64 type = actionTypeFromIdentifier(identifier);
    const QString data = actionDataFromIdentifier(identifier);
    // Also covers an entry that is no longer in the settings: its empty map gives empty data and
    // nothing is run.
    if (data.isEmpty())
        return;
    // The cleaner works on the window the user pressed the keys in.
    newAppActivated();
    if (type == ApplyCleanerAction)
        applyCleaner(data);
    else if (type == ShowGroupAction)
        popUpGroup(data, mouse);
}

void VXMenuAppDelegate::popUpGroup(const QString &group, const QPoint &location)
{
    const QString name = group == CurrentGroupName ? m_currentGroup : group;
    // Only one pop-up exists at a time; the earlier one goes, along with the actions it owns,
    // before the next is built.
    delete m_hotKeyMenu;
    // The group's cleaners in their colours and indented under their headings, as in the
    // status menu.
    m_hotKeyMenu = new VXStatusMenu;
    m_hotKeyMenu->setObjectName(QStringLiteral("popup"));
    m_hotKeyMenu->setTitle(QStringLiteral("popup"));
    m_hotKeyMenu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *item : menuItemsForGroup(name, m_hotKeyMenu->font(), m_hotKeyMenu)) {
        // Chosen from a pop-up, the cleaner ignores the modifiers of the hot key.
        if (!item->isSeparator() && item->isEnabled()) {
            // menuItemsForGroup has connected the item to applyItem. Were that connection kept,
            // one click would run both handlers and apply the cleaner twice.
            item->disconnect(this);
            connect(item, &QAction::triggered, this, [this, item] { applyItemAlt(item); });
        }
        m_hotKeyMenu->addAction(item);
    }
    m_keyboardModifiers = 0;
    // popup returns at once and the choice arrives later as a signal, so the menu has to live on
    // in a member after this function ends.
    m_hotKeyMenu->popup(location);
}

// Reads the arguments as pairs of an option and its value and stops at the first mistake, with its
// text in problem, which must not be null. An empty list passes. It changes nothing, so it can be
// run before a request is accepted.
bool VXMenuAppDelegate::checkCommandLine(
    const QStringList &arguments, const VXAgent &agent, QString *problem)
{
    const QVariantMap lists = agent.listInfo();
    const QVariantMap tokens = lists.value(VXSharedListFile::TokenInfoKey).toMap();
    // Takes a token or a name. Internal actions are matched against a fixed set, so a mistyped one
    // is refused even when there is no list yet. A name counts as known when tokenForName turns it
    // into something other than itself.
    const auto knowsCleaner = [&](const QString &cleaner) {
        if (cleaner.startsWith(VXAgent::InternalActionPrefix))
            return cleaner == VXAgent::PlainTextAction || cleaner == VXAgent::UppercaseAction
                || cleaner == VXAgent::LowercaseAction || cleaner == VXAgent::CapitalizeAction;
        // Before the main application first wrote its list nothing can be told: the engine
        // decides.
        return lists.isEmpty() || tokens.contains(cleaner)
            || agent.tokenForName(cleaner) != cleaner;
    };
    const auto knowsGroup = [&](const QString &group) {
        return group == CurrentGroupName || lists.isEmpty()
            || agent.builtInGroupNames().contains(group) || agent.userGroupNames().contains(group);
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool apply = argument == u"--apply";
        if (!apply && argument != u"--show-group") {
            *problem = QStringLiteral("unknown argument “%1” (see --help)").arg(argument);
            return false;
        }
        if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
            *problem = apply ? QStringLiteral("--apply needs a cleaner's token or name")
                             : QStringLiteral("--show-group needs a group's name");
            return false;
        }
        // Steps over the value so that the loop goes on at the next option. Whatever follows an
        // option is its value: in "--apply --show-group" the second word is looked up as a
        // cleaner.
        const QString &value = arguments.at(++i);
        if (apply && !knowsCleaner(value)) {
            *problem = QStringLiteral("there is no cleaner “%1”").arg(value);
            return false;
        }
        if (!apply && !knowsGroup(value)) {
            *problem = QStringLiteral("there is no group “%1”").arg(value);
            return false;
        }
    }
    return true;
}

void VXMenuAppDelegate::reopen(const QStringList &arguments)
{
    // False means that the launch carried no request, and the palette is shown as the answer to
    // it.
    if (!performCommandLine(arguments))
        showPaletteWindow();
}

bool VXMenuAppDelegate::performCommandLine(const QStringList &arguments)
{
    // --apply is looked for first, so with both options given only the cleaner is run, and of a
    // repeated option only the first counts.
    const qsizetype apply = arguments.indexOf(QStringLiteral("--apply"));
    if (apply >= 0 && apply + 1 < arguments.size()) {
        newAppActivated();
        applyCleaner(arguments[apply + 1]);
        return true;
    }
    const qsizetype show = arguments.indexOf(QStringLiteral("--show-group"));
    if (show >= 0 && show + 1 < arguments.size()) {
        newAppActivated();
        popUpGroup(arguments[show + 1], QCursor::pos());
        return true;
    }
    return false;
}

void VXMenuAppDelegate::showPreferences()
{
    // Made on first use and kept. An open window may be hidden behind others, where show alone
    // changes nothing, so it is raised and activated too.
    if (!m_preferences)
        m_preferences = new VXMenuPreferences(*this);
    m_preferences->show();
    m_preferences->raise();
    m_preferences->activateWindow();
}
