/*
 * Builds the preferences window of the menu program: a tab bar over a stack of panes, which a
 * property list describes or, failing that, a built-in list. The panes keep no settings of their
 * own; they read and write the delegate's user defaults, and changes of the icon, the link and the
 * hot keys are then announced through the local notification center. A change is therefore stored
 * first and posted afterwards. Selecting a tab runs showPane, which lets the old pane know it is
 * left, resizes the stack and calls switchInView on the new one. Hot keys travel from the
 * add-hot-key view as a map into the link pane's list, and from there to both the table and the
 * defaults.
 */
#include "extras/vermiloxmenu/vxmenupreferences.h"

#include "clients/agent/vxagent.h"
#include "extras/vermiloxmenu/hotkeycenter.h"
#include "extras/vermiloxmenu/vxmenuappdelegate.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/desktop/autostart.h"
#include "platform/gui/windowframe.h"
#include "platform/gui/windowkeys.h"
#include "widgets/keyboard/keycodenames.h"
#include "widgets/keyboard/shortcutedit.h"
#include "widgets/popover.h"
#include "widgets/windowplacement.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{

using namespace VXMenuSettings;

// Up to five entries under "01" to "05", from before the table could grow.
const QString LegacyHotKeysKey = QStringLiteral("HotKeys");

// Window content heights of the link pane: everything, or only the link switch.
constexpr int LinkedHeight = 520;
constexpr int UnlinkedHeight = 54;

// Returns the widget it was given, so creating, naming and storing fit in one expression. The
// names matter at run time: makePane finds the General pane's controls by "loginButton" and
// "generalIconPopup".
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Callers store the changed setting before they post, so that an observer reading the defaults
// finds the new value.
void post(const QString &name)
{
    vx::NotificationCenter::local().post(name);
}

} // namespace

// Base pane.

VXPrefsViewController::VXPrefsViewController(VXMenuAppDelegate &delegate, QWidget *parent)
    : QWidget(parent)
    , m_delegate(delegate)
{
}

QStringList VXPrefsViewController::groupNames() const
{
    return QStringList { tr("None") } + m_delegate.agent().builtInGroupNames()
        + m_delegate.agent().userGroupNames();
}

// General pane.

VXPrefsGeneralController::VXPrefsGeneralController(VXMenuAppDelegate &delegate, QWidget *parent)
    : VXPrefsViewController(delegate, parent)
{
    m_loginButton = named(new QCheckBox(tr("Start VermiloxMenu at login"), this), "loginButton");
    // The settings follow what the desktop will really do.
    m_delegate.defaults().setBool(isStartupAtLoginEnabled(), LaunchAtLoginKey);
    // The check mark is set before toggled is connected. The other way round, merely opening the
    // preferences could install or remove the login item.
    m_loginButton->setChecked(m_delegate.defaults().boolForKey(LaunchAtLoginKey));
    connect(m_loginButton, &QCheckBox::toggled, this, [this](bool on) {
        m_delegate.defaults().setBool(on, LaunchAtLoginKey);
        toggleVermiloxMenu();
    });
    m_generalIconPopup = named(new QComboBox(this), "generalIconPopup");
    m_generalIconPopup->setAccessibleName(tr("Status icon"));
    fillIconPopup(m_generalIconPopup);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex.
    // Refilling the pop-up therefore never writes the icon setting back.
    connect(m_generalIconPopup, &QComboBox::activated, this, [this](int index) {
        m_delegate.defaults().setInteger(
            m_generalIconPopup->itemData(index).toLongLong(), MenubarIconIDKey);
        changeIcon();
    });
}

void VXPrefsGeneralController::switchInView()
{
    fillIconPopup(m_generalIconPopup);
}

// Clears before it fills, so it can run each time a pane is shown without doubling the entries.
void VXPrefsGeneralController::fillIconPopup(QComboBox *popup) const
{
    popup->clear();
    // The tag is at once the number in the image's file name and the value stored in the defaults,
    // so a further icon needs both an image with that number and a higher limit here.
    for (int tag = 0; tag <= 3; ++tag)
        popup->addItem(imageForTag(tag), QString(), tag);
    // A stored value outside 0 to 3 is not found; findData then gives -1 and the pop-up shows no
    // selection.
    popup->setCurrentIndex(popup->findData(m_delegate.defaults().integerForKey(MenubarIconIDKey)));
}

// Installing, removing and querying the login item must use the same identifier, or the check box
// would report on another entry than the one it changes.
QString VXPrefsGeneralController::autostartIdentifier()
{
    return vx::Bundle::main().identifier();
}

// Takes the wanted state from the defaults, not from the check box, so the setting must be written
// before this is called.
void VXPrefsGeneralController::toggleVermiloxMenu()
{
    makeStartupAtLoginEnabled(m_delegate.defaults().boolForKey(LaunchAtLoginKey));
}

void VXPrefsGeneralController::quitVermiloxMenu()
{
    QCoreApplication::quit();
}

void VXPrefsGeneralController::changeIcon()
{
    post(VXMenuIconChangedNotification);
}

QIcon VXPrefsGeneralController::imageForTag(int tag)
{
    const QString path = vx::Bundle::main().pathForResource(
        QStringLiteral("statusItemIcon%1").arg(tag), QStringLiteral("png"));
    // The image is drawn into a 16 by 16 pixmap first, so that the icon offers no larger size to
    // the pop-up whatever the file holds.
    return QIcon(QIcon(path).pixmap(16, 16));
}

// Returns whether the desktop's entry was changed. A failure is logged with the error that install
// or remove filled in.
bool VXPrefsGeneralController::makeStartupAtLoginEnabled(bool enabled)
{
    vx::Error error;
    const bool done = enabled
        ? vx::Autostart::install(autostartIdentifier(), QStringLiteral("Vermilox Menu"),
            { QCoreApplication::applicationFilePath() }, &error)
        : vx::Autostart::remove(autostartIdentifier(), &error);
    if (!done)
        vx::log("The login item of VermiloxMenu could not be changed: %@",
            error.localizedDescription());
    return done;
}

bool VXPrefsGeneralController::isStartupAtLoginEnabled() const
{
    return vx::Autostart::isInstalled(autostartIdentifier());
}

// Link pane.

QString VXPrefsVXLinkController::desktopShortcutNote()
{
    return tr("This desktop does not let applications listen to keys pressed elsewhere. Bind "
              "a shortcut in the desktop's keyboard settings to one of these commands:")
        + QStringLiteral("\n    VermiloxMenu --apply TOKEN\n    VermiloxMenu --show-group NAME");
}

VXPrefsVXLinkController::VXPrefsVXLinkController(VXMenuAppDelegate &delegate, QWidget *parent)
    : VXPrefsGeneralController(delegate, parent)
{
    // Start at login lives in the General pane.
    m_loginButton->hide();
    // The base constructor makes both controls without a layout. This pane hides them and shows a
    // pop-up of its own, m_iconPopup, for the same setting.
    m_generalIconPopup->hide();
    auto *layout = new QVBoxLayout(this);
    m_linkButton = named(new QCheckBox(tr("Use Vermilox cleaners and groups"), this), "linkButton");
    m_linkButton->setChecked(m_delegate.defaults().boolForKey(LinkToVermiloxKey));
    // The setting is written before toggleLinkToVermilox runs, because that method and the height
    // adjustment read the state from the defaults.
    connect(m_linkButton, &QCheckBox::toggled, this, [this](bool on) {
        m_delegate.defaults().setBool(on, LinkToVermiloxKey);
        toggleLinkToVermilox();
    });
    layout->addWidget(m_linkButton);
    m_notFoundText = named(new QLabel(tr("Vermilox is not installed."), this), "notFoundText");
    m_notFoundText->setVisible(!m_delegate.vermiloxFound());
    layout->addWidget(m_notFoundText);

    m_linkedArea = new QWidget(this);
    auto *linked = new QVBoxLayout(m_linkedArea);
    linked->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    m_displayPopup = named(new QComboBox(m_linkedArea), "displayPopup");
    m_displayPopup->addItem(tr("Current group only"), 0);
    m_displayPopup->addItem(tr("All groups"), 1);
    m_displayPopup->setCurrentIndex(
        m_displayPopup->findData(m_delegate.defaults().integerForKey(DisplayStyleKey)));
    connect(m_displayPopup, &QComboBox::activated, this, [this](int index) {
        m_delegate.defaults().setInteger(
            m_displayPopup->itemData(index).toLongLong(), DisplayStyleKey);
    });
    form->addRow(tr("Menu shows:"), m_displayPopup);
    m_iconPopup = named(new QComboBox(m_linkedArea), "iconPopup");
    connect(m_iconPopup, &QComboBox::activated, this, [this](int index) {
        m_delegate.defaults().setInteger(
            m_iconPopup->itemData(index).toLongLong(), MenubarIconIDKey);
        changeIcon();
    });
    form->addRow(tr("Status icon:"), m_iconPopup);
    m_paletteRecorder = named(new ShortcutEdit(m_linkedArea), "SRTogglePaletteHotKey");
    // The signal may come from loadPaletteHotKey as well as from the user. The flag tells them
    // apart, so that showing the stored combination does not rewrite the hot keys and post a
    // change.
    connect(m_paletteRecorder, &ShortcutEdit::keyComboChanged, this, [this] {
        if (!m_loadingPaletteKey)
            writeHotKeysCollection();
    });
    form->addRow(tr("Show or hide the palette:"), m_paletteRecorder);
    linked->addLayout(form);

    linked->addWidget(new QLabel(tr("Hot keys:"), m_linkedArea));
    // The four columns must match the four cells that reloadTable builds for each row.
    m_hotKeyTable = named(new QTableWidget(0, 4, m_linkedArea), "hotKeyTable");
    m_hotKeyTable->setHorizontalHeaderLabels(
        { QStringLiteral("#"), tr("Action"), tr("Cleaner or Group"), tr("Hot Key") });
    m_hotKeyTable->verticalHeader()->hide();
    m_hotKeyTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_hotKeyTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_hotKeyTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    connect(m_hotKeyTable, &QTableWidget::itemSelectionChanged, this,
        &VXPrefsVXLinkController::updateRemoveButton);
    linked->addWidget(m_hotKeyTable, 1);
    auto *buttons = new QHBoxLayout;
    m_addHotKeyButton
        = named(new QPushButton(QStringLiteral("+"), m_linkedArea), "addHotKeyButton");
    m_addHotKeyButton->setToolTip(tr("Add a hot key"));
    m_removeButton = named(new QPushButton(QStringLiteral("−"), m_linkedArea), "removeButton");
    m_removeButton->setToolTip(tr("Remove the selected hot key"));
    connect(m_addHotKeyButton, &QPushButton::clicked, this,
        &VXPrefsVXLinkController::addHotKeyDefinition);
    connect(m_removeButton, &QPushButton::clicked, this,
        &VXPrefsVXLinkController::removeHotKeyDefinition);
    buttons->addWidget(m_addHotKeyButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    linked->addLayout(buttons);
    // Without a backend that listens for keys the table alone would be of little use, so the note
    // names the commands to bind in the desktop's own settings. Its text can be selected for
    // copying.
    if (!m_delegate.hotKeyCenter() || !m_delegate.hotKeyCenter()->hasBackend()) {
        auto *note = named(new QLabel(desktopShortcutNote(), m_linkedArea), "hotKeyNote");
        note->setWordWrap(true);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        linked->addWidget(note);
    }
    layout->addWidget(m_linkedArea, 1);

    setupIconMenu();
    if (!m_delegate.vermiloxFound()) {
        // Only the display changes: setCurrentIndex does not emit activated, so the stored display
        // style survives and shows again in a pane built when the application is found.
        m_displayPopup->setCurrentIndex(m_displayPopup->findData(0));
        m_displayPopup->setEnabled(false);
    }
    // Comes after the table, the recorder and the Remove button are made, since reading the hot
    // keys fills or updates all three.
    readHotKeysCollection();
    adjustHeightForLinkedState();
}

// Does not call the base method, which would refill the General pane's pop-up that stays hidden
// here.
void VXPrefsVXLinkController::switchInView()
{
    setupIconMenu();
    adjustHeightForLinkedState();
    updateRemoveButton();
}

void VXPrefsVXLinkController::setupIconMenu()
{
    fillIconPopup(m_iconPopup);
}

// Expects the new link state in the defaults already. The notifications come last, when the icon
// setting has its final value.
void VXPrefsVXLinkController::toggleLinkToVermilox()
{
    adjustHeightForLinkedState();
    // Unlinking drops the chosen icon, so the default applies again. The pop-up is refilled
    // afterwards to show that default rather than the removed choice.
    if (!m_delegate.defaults().boolForKey(LinkToVermiloxKey))
        m_delegate.defaults().removeObject(MenubarIconIDKey);
    setupIconMenu();
    post(VXMenuHotKeyChangeNotification);
    post(VXMenuIconChangedNotification);
}

// Shows or hides the linked controls and then fits the window around the pane. It can be repeated
// with the same state, which switchInView relies on.
void VXPrefsVXLinkController::adjustHeightForLinkedState()
{
    const bool linked = m_delegate.defaults().boolForKey(LinkToVermiloxKey);
    m_linkedArea->setVisible(linked);
    QWidget *top = window();
    // During construction the window is not visible yet, and a pane without a parent is its own
    // window. Only the visibility of the controls is set then; the window's showEvent calls back
    // later for the height.
    if (top == this || !top->isVisible())
        return;
    // The window's least size follows the shown controls at once, not at the next layout:
    // every widget between the pane and the window drops the sizes it measured before (the
    // pane's stack too), so that the window may shrink to the pane now.
    for (QWidget *widget = this; widget && widget != top; widget = widget->parentWidget()) {
        if (widget->layout())
            widget->layout()->invalidate();
        widget->updateGeometry();
    }
    if (top->layout()) {
        // Activating recomputes the window's minimum size at once. With the old, larger minimum
        // still in force, setGeometry could not shrink the window.
        top->layout()->invalidate();
        top->layout()->activate();
    }
    // The top edge stays where it is: only the height changes.
    QRect frame = top->geometry();
    // The pane's target height plus whatever the window needs around it, such as the tab bar. A
    // window 500 high with a pane of 450 has 50 to spare: it becomes 520 + 50 = 570 when linked
    // and 54 + 50 = 104 when not.
    frame.setHeight((linked ? LinkedHeight : UnlinkedHeight) + (top->height() - height()));
    top->setGeometry(frame);
    // Grown near the bottom of the screen, it moves up only as far as it must.
    vx::WindowFrame::fitOnScreen(top);
}

// Rebuilds the list, the recorder and the table from the defaults. If the current key is present
// it alone counts; the older dictionary is read only in its absence and is then rewritten in the
// new form.
void VXPrefsVXLinkController::readHotKeysCollection()
{
    vx::UserDefaults &defaults = m_delegate.defaults();
    m_hotKeysList.clear();
    if (defaults.objectForKey(HotKeysKey).isValid()) {
        for (const QVariant &entry : defaults.arrayForKey(HotKeysKey))
            m_hotKeysList << entry.toMap();
    } else if (defaults.objectForKey(LegacyHotKeysKey).isValid()) {
        const QVariantMap legacy = defaults.dictionaryForKey(LegacyHotKeysKey);
        for (const char *slot : { "01", "02", "03", "04", "05" }) {
            const QVariantMap entry = legacy.value(QString::fromLatin1(slot)).toMap();
            // A missing slot becomes an empty map, whose action type reads as 0, so unused slots
            // are dropped and the remaining ones close up in slot order. With only "01" and "04"
            // in use, the list gets two entries.
            if (entry.value(QStringLiteral("action_type")).toLongLong() > 0)
                m_hotKeysList << entry;
        }
        // Loading the palette's combination first keeps it in the rewrite.
        loadPaletteHotKey();
        // Stores the converted list under the current key and removes the old one, so the
        // conversion is not repeated at the next start.
        writeHotKeysCollection();
    }
    loadPaletteHotKey();
    reloadTable();
}

void VXPrefsVXLinkController::loadPaletteHotKey()
{
    // Showing the stored combination is no change to write back.
    m_loadingPaletteKey = true;
    // A missing entry gives the code -1, which stands for no key, since 0 is a value a key code
    // can have. The recorder then shows an empty combination.
    const QVariantMap palette = m_delegate.defaults().dictionaryForKey(PaletteHotKeyKey);
    m_paletteRecorder->setKeyCombo(
        SRMakeKeyCombo(palette.value(QStringLiteral("code"), -1).toLongLong(),
            palette.value(QStringLiteral("flags")).toULongLong()));
    m_loadingPaletteKey = false;
}

// Writes the whole list and the palette's combination together, whichever of them changed. The
// recorder must therefore hold the stored combination before the first call, or that would be
// overwritten.
void VXPrefsVXLinkController::writeHotKeysCollection()
{
    vx::UserDefaults &defaults = m_delegate.defaults();
    QVariantList entries;
    for (const QVariantMap &entry : std::as_const(m_hotKeysList))
        entries << entry;
    defaults.setObject(entries, HotKeysKey);
    defaults.removeObject(LegacyHotKeysKey);
    const KeyCombo palette = m_paletteRecorder->keyCombo();
    defaults.setObject(QVariantMap { { QStringLiteral("code"), palette.code },
                           { QStringLiteral("flags"), palette.flags } },
        PaletteHotKeyKey);
    // Posted once, after both settings are in place, so that an observer does not register the new
    // list with the old palette key.
    post(VXMenuHotKeyChangeNotification);
}

// Row n of the table shows entry n of the list. removeHotKeyDefinition depends on this, so the
// table must not be sorted on its own.
void VXPrefsVXLinkController::reloadTable()
{
    m_hotKeyTable->setRowCount(int(m_hotKeysList.size()));
    for (int row = 0; row < m_hotKeysList.size(); ++row) {
        const QVariantMap &entry = m_hotKeysList[row];
        // An entry of an unknown type still gets a row, with action and target left blank.
        // Skipping it would shift the rows below against the list.
        const qint64 type = entry.value(QStringLiteral("action_type")).toLongLong();
        const QString data = entry.value(QStringLiteral("action_data")).toString();
        QString action;
        QString target;
        if (type == ApplyCleanerAction) {
            action = tr("Apply Cleaner");
            // The entry stores the cleaner's token; the name is looked up anew whenever the table
            // is filled.
            target = m_delegate.agent().nameForToken(data);
        } else if (type == ShowGroupAction) {
            action = tr("Show Group");
            target = data == CurrentGroupName ? tr("Current") : data;
        }
        const QString combo = SRStringForCocoaModifierFlagsAndKeyCode(
            entry.value(QStringLiteral("flags")).toULongLong(),
            entry.value(QStringLiteral("code"), -1).toLongLong());
        const QStringList cells { QString::number(row + 1), action, target, combo };
        // The table takes ownership of each item and deletes the one it replaces, so refilling
        // needs no clearing beforehand.
        for (int column = 0; column < cells.size(); ++column)
            m_hotKeyTable->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    m_hotKeyTable->resizeColumnToContents(0);
    updateRemoveButton();
}

void VXPrefsVXLinkController::updateRemoveButton()
{
    m_removeButton->setEnabled(!m_hotKeyTable->selectionModel()->selectedRows().isEmpty());
}

// The view deletes itself when closed and m_addHotKeyPopover, a QPointer, then becomes null. The
// next click thus builds a new view with current group and cleaner lists and no leftover
// combination.
void VXPrefsVXLinkController::addHotKeyDefinition()
{
    if (!m_addHotKeyPopover) {
        auto *sheet = new VXPrefsAddHotKeyViewController(m_delegate.agent(), this);
        sheet->setWindowFlags(Qt::Popup);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // The function is stored in the very view it captures, so the captured pointer does not
        // outlive the object it points to.
        sheet->assignAction = [this, sheet] { assignAction(sheet->entryForHotKeyDefinition()); };
        sheet->cancelAction = [this] { cancelAction(); };
        m_addHotKeyPopover = sheet;
    }
    // The position is worked out from the view's size, so the size has to be settled first.
    m_addHotKeyPopover->adjustSize();
    // Beside the + button, and wholly on the screen however near its edge the button is.
    const QRect button(m_addHotKeyButton->mapToGlobal(QPoint(0, 0)), m_addHotKeyButton->size());
    const QScreen *screen = m_addHotKeyButton->screen();
    // Without a screen, a square of 1 << 20 = 1048576 pixels from the button's corner takes its
    // place, leaving ample room to the right and below.
    const QRect frame = popupFrameBeside(button, m_addHotKeyPopover->size(),
        screen ? screen->availableGeometry() : QRect(button.topLeft(), QSize(1 << 20, 1 << 20)));
    m_addHotKeyPopover->setGeometry(frame);
    m_addHotKeyPopover->show();
}

// Runs from the view's Assign button. The list is changed first, since both the table and the
// defaults are written from it; closing the view comes last.
void VXPrefsVXLinkController::assignAction(const QVariantMap &entry)
{
    m_hotKeysList << entry;
    reloadTable();
    writeHotKeysCollection();
    cancelAction();
}

void VXPrefsVXLinkController::cancelAction()
{
    // Closing a widget with WA_DeleteOnClose deletes it through the event loop, not within this
    // call. That matters because the call usually comes from a button inside the view.
    if (m_addHotKeyPopover)
        m_addHotKeyPopover->close();
}

void VXPrefsVXLinkController::removeHotKeyDefinition()
{
    const QModelIndexList rows = m_hotKeyTable->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // The selection may hold several rows, but one click removes one entry. The row number is
    // taken before the list changes and serves as the list index.
    const int row = rows.first().row();
    if (row < 0 || row >= m_hotKeysList.size())
        return;
    m_hotKeysList.removeAt(row);
    reloadTable();
    writeHotKeysCollection();
}

void VXPrefsVXLinkController::vermiloxInfo()
{
    m_delegate.learnAboutVermilox();
}

// About pane.

VXPrefsAboutController::VXPrefsAboutController(VXMenuAppDelegate &delegate, QWidget *parent)
    : VXPrefsViewController(delegate, parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(QStringLiteral("<b>Vermilox Menu</b>"), this);
    auto *version = named(
        new QLabel(QStringLiteral("%1 %2").arg(tr("Version"), vx::Bundle::main().shortVersion())
                + tr(" (Direct)"),
            this),
        "versionField");
    auto *copyright = named(
        new QLabel(vx::Bundle::main()
                       .objectForInfoDictionaryKey(QStringLiteral("NSHumanReadableCopyright"))
                       .toString(),
            this),
        "copyrightField");
    auto *info
        = named(new QPushButton(tr("Learn More About Vermilox"), this), "vermiloxInfoButton");
    info->hide();
    auto *help = new QPushButton(tr("Help"), this);
    connect(help, &QPushButton::clicked, this, &VXPrefsAboutController::showOnlineHelp);
    connect(info, &QPushButton::clicked, this, &VXPrefsAboutController::learnAboutVermilox);
    for (QWidget *w : { static_cast<QWidget *>(name), static_cast<QWidget *>(version),
             static_cast<QWidget *>(copyright) })
        layout->addWidget(w, 0, Qt::AlignHCenter);
    layout->addWidget(help, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void VXPrefsAboutController::learnAboutVermilox()
{
    m_delegate.learnAboutVermilox();
}

void VXPrefsAboutController::showOnlineHelp()
{
    m_delegate.showOnlineHelp();
}

// Add-hot-key view.

VXPrefsAddHotKeyViewController::VXPrefsAddHotKeyViewController(VXAgent &agent, QWidget *parent)
    : QWidget(parent)
    , m_agent(agent)
{
    setObjectName(QStringLiteral("prefs_addhotkey"));
    auto *layout = new QVBoxLayout(this);
    m_typeButtons = new QButtonGroup(this);
    auto *group = named(new QRadioButton(tr("Show group:"), this), "showGroupButton");
    auto *apply = named(new QRadioButton(tr("Apply cleaner:"), this), "applyCleanerButton");
    // The ids are the action types that end up in the entry, so they must agree with the constants
    // reloadTable compares against.
    m_typeButtons->addButton(group, 1);
    m_typeButtons->addButton(apply, 2);
    m_groupPopup = named(new QComboBox(this), "groupPopup");
    m_applyPopup = named(new QComboBox(this), "applyPopup");
    auto *grid = new QFormLayout;
    grid->addRow(group, m_groupPopup);
    grid->addRow(apply, m_applyPopup);
    m_hotKey = named(new ShortcutEdit(this), "hotKey");
    grid->addRow(tr("Hot key:"), m_hotKey);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    auto *cancel = named(new QPushButton(tr("Cancel"), this), "cancelButton");
    m_assignButton = named(new QPushButton(tr("Assign"), this), "assignButton");
    m_assignButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_assignButton);
    layout->addLayout(buttons);

    // idClicked comes only from the user's clicks. The setChecked call in setActionType does not
    // emit it, so the two do not call each other in a circle.
    connect(m_typeButtons, &QButtonGroup::idClicked, this,
        &VXPrefsAddHotKeyViewController::setActionType);
    // A code of -1 means that no key is recorded, and a hot key without a key cannot be assigned.
    connect(m_hotKey, &ShortcutEdit::keyComboChanged, this,
        [this](KeyCombo combo) { m_assignButton->setEnabled(combo.code != -1); });
    connect(m_assignButton, &QPushButton::clicked, this, [this] {
        if (assignAction)
            assignAction();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (cancelAction)
            cancelAction();
    });
    updateGroupList();
    updateApplyCleanerList();
    m_assignButton->setEnabled(m_hotKey->keyCombo().code != -1);
    // Brings the radio buttons and pop-ups in line with the initial type 2: "Apply cleaner" is
    // checked and the group pop-up is disabled.
    setActionType(m_actionType);
}

void VXPrefsAddHotKeyViewController::setActionType(int type)
{
    m_actionType = type;
    // For an id that no button has, button() returns null; the check mark then stays where it was
    // and both pop-ups are disabled.
    if (QAbstractButton *button = m_typeButtons->button(type))
        button->setChecked(true);
    m_groupPopup->setEnabled(type == 1);
    m_applyPopup->setEnabled(type == 2);
}

void VXPrefsAddHotKeyViewController::updateGroupList()
{
    m_groupPopup->clear();
    // The shown text is translated, but the item's data is the fixed CurrentGroupName, which
    // reloadTable recognizes whatever the language.
    m_groupPopup->addItem(tr("Current"), CurrentGroupName);
    m_groupPopup->insertSeparator(m_groupPopup->count());
    const QString library = tr("Library");
    // The library is left out of the groups by its translated name, so the comparison holds only
    // while the agent reports it under the same translation.
    for (const QString &name : m_agent.builtInGroupNames())
        if (name != library)
            m_groupPopup->addItem(name, name);
    m_groupPopup->insertSeparator(m_groupPopup->count());
    for (const QString &name : m_agent.userGroupNames())
        m_groupPopup->addItem(name, name);
}

// Offers the library's cleaners in the library's order. Separators are kept as lines and labels
// are left out, as neither can be applied.
void VXPrefsAddHotKeyViewController::updateApplyCleanerList()
{
    m_applyPopup->clear();
    for (const QString &token : m_agent.namedList(tr("Library"))) {
        if (VXAgent::tokenIsSeparator(token))
            m_applyPopup->insertSeparator(m_applyPopup->count());
        else if (!VXAgent::tokenIsLabel(token))
            m_applyPopup->addItem(m_agent.nameForToken(token), token);
    }
}

// Only the pop-up of the chosen type counts; a selection in the other is ignored. With nothing
// selected, action_data is an empty string.
QVariantMap VXPrefsAddHotKeyViewController::entryForHotKeyDefinition() const
{
    const QComboBox *popup = m_actionType == 1 ? m_groupPopup : m_applyPopup;
    const KeyCombo combo = m_hotKey->keyCombo();
    return { { QStringLiteral("action_type"), qint64(m_actionType) },
        { QStringLiteral("action_data"), popup->currentData().toString() },
        { QStringLiteral("code"), combo.code }, { QStringLiteral("flags"), combo.flags } };
}

// The window.

VXMenuPreferences::VXMenuPreferences(VXMenuAppDelegate &delegate, QWidget *parent)
    : VXMenuPreferences(delegate, bundledDescription(), parent)
{
}

// An absent resource gives an empty map without a log entry, while an unreadable one is logged as
// well. Either way the constructor falls back to its built-in panes.
QVariantMap VXMenuPreferences::bundledDescription()
{
    const QString path = vx::Bundle::main().pathForResource(
        QStringLiteral("preferences"), QStringLiteral("plist"), QStringLiteral("VermiloxMenu"));
    if (path.isEmpty())
        return {};
    vx::Error error;
    const QVariant description = vx::PropertyList::readFile(path, &error);
    // The file may be read without error and still hold something other than a dictionary; the log
    // text covers that case, in which no error is set.
    if (description.typeId() != QMetaType::QVariantMap) {
        vx::log("The preference panes of VermiloxMenu cannot be read from %@: %@", path,
            error ? error.localizedDescription() : QStringLiteral("not a dictionary"));
        return {};
    }
    return description.toMap();
}

// Makes each pane at most once. An unknown class name, or one already used, gives null, and the
// constructor then leaves that identifier out.
VXPrefsViewController *VXMenuPreferences::makePane(const QString &className)
{
    if (className == u"VXPrefsGeneralController" && !m_general) {
        m_general = named(new VXPrefsGeneralController(m_delegate, m_stack), "generalPane");
        // The General pane is laid out here and not in its constructor, because the link pane
        // derives from that class and installs a layout of its own; a widget can have only one.
        auto *generalLayout = new QVBoxLayout(m_general);
        generalLayout->addWidget(m_general->findChild<QCheckBox *>(QStringLiteral("loginButton")));
        auto *icon = new QFormLayout;
        icon->addRow(tr("Status icon:"),
            m_general->findChild<QComboBox *>(QStringLiteral("generalIconPopup")));
        generalLayout->addLayout(icon);
        auto *quit = new QPushButton(tr("Quit Vermilox Menu"), m_general);
        connect(
            quit, &QPushButton::clicked, m_general, &VXPrefsGeneralController::quitVermiloxMenu);
        generalLayout->addWidget(quit, 0, Qt::AlignLeft);
        generalLayout->addStretch();
        return m_general;
    }
    if (className == u"VXPrefsVXLinkController" && !m_link)
        return m_link = named(new VXPrefsVXLinkController(m_delegate, m_stack), "linkPane");
    if (className == u"VXPrefsAboutController" && !m_about)
        return m_about = named(new VXPrefsAboutController(m_delegate, m_stack), "aboutPane");
    return nullptr;
}

VXMenuPreferences::VXMenuPreferences(
    VXMenuAppDelegate &delegate, const QVariantMap &description, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_delegate(delegate)
{
    setObjectName(QStringLiteral("preferences"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = named(new QTabBar(this), "paneTabs");
    m_stack = new QStackedWidget(this);

    const QVariantMap items = description.value(QStringLiteral("items")).toMap();
    QStringList order = description.value(QStringLiteral("order_direct")).toStringList();
    // Items without an order, or an order without items, cannot be used, so the built-in order
    // replaces both.
    if (items.isEmpty() || order.isEmpty()) {
        order = { QStringLiteral("prefs.general"), QStringLiteral("prefs.vermilox"),
            QStringLiteral("prefs.about") };
    }
    const QHash<QString, std::pair<const char *, const char *>> fallback {
        { QStringLiteral("prefs.general"), { "VXPrefsGeneralController", "General" } },
        { QStringLiteral("prefs.vermilox"), { "VXPrefsVXLinkController", "Vermilox" } },
        { QStringLiteral("prefs.about"), { "VXPrefsAboutController", "About" } },
    };
    for (const QString &identifier : order) {
        QVariantMap item = items.value(identifier).toMap();
        // The description has precedence, and the built-in table fills in single gaps. If
        // "prefs.about" is in the order but not among the items, it still gets
        // VXPrefsAboutController and the title "About".
        if (item.isEmpty() && fallback.contains(identifier))
            item = { { QStringLiteral("classname"),
                         QString::fromLatin1(fallback[identifier].first) },
                { QStringLiteral("title"), QString::fromLatin1(fallback[identifier].second) } };
        VXPrefsViewController *pane = makePane(item.value(QStringLiteral("classname")).toString());
        if (!pane) {
            vx::log("The preference pane %@ of VermiloxMenu is not known", identifier);
            continue;
        }
        const QString title
            = tr(item.value(QStringLiteral("title"), identifier).toString().toUtf8().constData());
        // Identifiers, titles, tabs and stack pages share one index. An unknown pane is skipped
        // before any of the four is extended, so they stay in step.
        m_viewsOrder.append(identifier);
        m_titles.append(title);
        m_tabs->addTab(QIcon::fromTheme(item.value(QStringLiteral("imagename")).toString()), title);
        m_stack->addWidget(pane);
    }
    layout->addWidget(m_tabs, 0, Qt::AlignHCenter);
    layout->addWidget(m_stack, 1);
    // Connected only after the tabs are added: the first addTab already makes a tab current and
    // emits currentChanged. showPane would then store the first pane as the last one shown before
    // the stored value is read below.
    connect(m_tabs, &QTabBar::currentChanged, this, &VXMenuPreferences::showPane);
    const qsizetype last = m_viewsOrder.indexOf(m_delegate.defaults().stringForKey(LastViewKey));
    // An identifier that is not stored, or no longer among the panes, gives -1 and leads to the
    // first pane.
    showPane(last < 0 ? 0 : int(last));
    resize(560, 420);
    WindowPlacement::keep(this);
    vx::closeOnEscapeAndCloseKey(this);
}

void VXMenuPreferences::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A pane sizes the window to itself only once the window is there.
    if (auto *pane = qobject_cast<VXPrefsViewController *>(m_stack->currentWidget()))
        pane->switchInView();
}

void VXMenuPreferences::showPane(int index)
{
    // Setting the tab bar's index below emits currentChanged and so calls this method again. As
    // m_current is already updated by then, the inner call ends here.
    if (index == m_current)
        return;
    // On the first call m_current is -1; the stack has no such widget, the cast gives null and no
    // pane is told it was left.
    if (auto *old = qobject_cast<VXPrefsViewController *>(m_stack->widget(m_current)))
        old->switchOutView();
    m_current = index;
    m_tabs->setCurrentIndex(index);
    m_stack->setCurrentIndex(index);
    // The window is as small as the pane shown lets it be (the link pane unlinked holds only
    // its switch), and grows to what a pane needs when it is smaller.
    for (int i = 0; i < m_stack->count(); ++i) {
        // A stack is normally as large as its largest page. Pages with the Ignored policy do not
        // count, so only the pane shown sets the least size.
        const QSizePolicy::Policy policy
            = i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        m_stack->widget(i)->setSizePolicy(policy, policy);
    }
    layout()->activate();
    // The window only grows here: with a minimum of 420, a height of 300 becomes 420 and one of
    // 500 stays. The layout is activated first so that the minimum already reflects the new
    // policies.
    if (isVisible() && height() < minimumSizeHint().height()) {
        resize(width(), minimumSizeHint().height());
        vx::WindowFrame::fitOnScreen(this);
    }
    // With no panes at all, index 0 lies outside the list, and neither the title nor the stored
    // identifier is touched.
    if (index >= 0 && index < m_viewsOrder.size()) {
        setWindowTitle(m_titles.at(index));
        m_delegate.defaults().setObject(m_viewsOrder.at(index), LastViewKey);
    }
    // Called last, once the page is current and the policies are set, because the link pane
    // resizes the window from here.
    if (auto *pane = qobject_cast<VXPrefsViewController *>(m_stack->widget(index)))
        pane->switchInView();
}
