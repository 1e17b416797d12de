/*
 * Lets the user choose the group whose cleaners the desktop offers as services and give each of
 * them a key. The group, the on/off switch and the shortcuts are kept in the defaults, while
 * m_servicesList and m_shortcutDictionary are working copies from which reloadTable rebuilds the
 * table. A key typed in the table goes by signal to shortcutTyped, which changes the dictionary
 * and saves it. The pane writes a change to the defaults first and then runs the services updater,
 * a function shared by all panes. A notification that the groups changed refreshes the menu and
 * the list.
 */
#include "src/app/prefsservices.h"

#include "model/clientcleanerlibrary.h"
#include "model/sharedlistfile.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/workspace.h"
#include "platform/gui/alerts.h"
#include "platform/x11/modifierflags.h"
#include "src/app/defaultpreferences.h"
#include "src/app/systemcomponents.h"
#include "widgets/keyboard/shortcuteditorview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{

// A group entry with this token gets a row of its own, but one that can't be selected or given a
// shortcut.
const QString SpacerToken = QStringLiteral("#SPACER");

// Held in a function-local static, so it is built on first use and shared by all panes. It stays
// empty until setEditGroupsAction fills it, so callers test it first.
std::function<void()> &editGroupsAction()
{
    static std::function<void()> action;
    return action;
}

// Starts out with a working updater, which reads the standard defaults whichever defaults the pane
// was given.
std::function<void()> &servicesUpdater()
{
    static std::function<void()> updater = [] {
        SystemComponentsManager::updateOSXServices(
            vx::UserDefaults::standard(), ClientCleanerLibrary::sharedInstance());
    };
    return updater;
}

} // namespace

// The row is captured when the editor opens. Since setEditorData and setModelData do nothing, this
// signal is the only way a typed key leaves the editor; the table's model is not written by the
// delegate.
QWidget *ServicesShortcutDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *editor = new ShortcutEditorView(parent);
    editor->setObjectName(QStringLiteral("shortcutView"));
    const int row = index.row();
    connect(editor, &ShortcutEditorView::shortcutEdited, this,
        [this, editor, row] { emit shortcutTyped(editor, row); });
    return editor;
}

VXPrefsServicesController::VXPrefsServicesController(
    vx::UserDefaults &defaults, PickerCatalogue catalogue, QWidget *parent)
    : VXPrefsViewController(defaults, parent)
    , m_catalogue(std::move(catalogue))
{
    setObjectName(QStringLiteral("prefs.services"));
    auto *layout = new QVBoxLayout(this);

    m_servicesInstalled = new QCheckBox(tr("Offer cleaners in the desktop's Services"));
    m_servicesInstalled->setObjectName(QStringLiteral("servicesInstalled"));
    // Set before toggled is connected, so showing the stored state neither writes the defaults nor
    // runs the updater.
    m_servicesInstalled->setChecked(
        defaults.boolForKey(AppDefaultPreferences::ServicesInstalledKey));
    layout->addWidget(m_servicesInstalled);

    auto *groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(tr("Cleaners of the group:")));
    m_servicesMenu = new QComboBox;
    m_servicesMenu->setObjectName(QStringLiteral("servicesMenu"));
    m_servicesMenu->setMinimumWidth(180);
    groupRow->addWidget(m_servicesMenu);
    auto *editGroupsButton = new QPushButton(tr("Edit Groups…"));
    editGroupsButton->setObjectName(QStringLiteral("editGroups"));
    // Decided once, here: the action has to be set before the pane is built for the button to
    // show.
    editGroupsButton->setVisible(bool(editGroupsAction()));
    groupRow->addWidget(editGroupsButton);
    groupRow->addStretch();
    layout->addLayout(groupRow);

    m_shortcutItems = new QTableWidget(0, 2, this);
    m_shortcutItems->setObjectName(QStringLiteral("shortcutItems"));
    m_shortcutItems->setHorizontalHeaderLabels({ tr("Service"), tr("Shortcut") });
    m_shortcutItems->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_shortcutItems->setColumnWidth(1, 110);
    m_shortcutItems->verticalHeader()->hide();
    m_shortcutItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_shortcutItems->setSelectionMode(QAbstractItemView::SingleSelection);
    m_shortcutItems->setEditTriggers(QAbstractItemView::DoubleClicked
        | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_shortcutItems->setMinimumSize(440, 240);
    // shortcutTyped casts column 1's delegate back to this type, so the two must change together.
    auto *delegate = new ServicesShortcutDelegate(m_shortcutItems);
    m_shortcutItems->setItemDelegateForColumn(1, delegate);
    layout->addWidget(m_shortcutItems);

    auto *warningRow = new QHBoxLayout;
    m_largeItemCountWarningIcon = new QLabel;
    m_largeItemCountWarningIcon->setObjectName(QStringLiteral("largeItemCountWarningIcon"));
    m_largeItemCountWarningIcon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_largeItemCountWarningText = new QLabel(
        tr("Long groups make a long Services menu; the desktop may show only part of it."));
    m_largeItemCountWarningText->setObjectName(QStringLiteral("largeItemCountWarningText"));
    m_largeItemCountWarningText->setWordWrap(true);
    warningRow->addWidget(m_largeItemCountWarningIcon);
    warningRow->addWidget(m_largeItemCountWarningText, 1);
    layout->addLayout(warningRow);
    m_largeItemCountWarningIcon->hide();
    m_largeItemCountWarningText->hide();

    auto *bottomRow = new QHBoxLayout;
    bottomRow->addWidget(
        new QLabel(tr("Double-click a shortcut and type a key, with or without Shift;\n"
                      "Ctrl is added. Space removes the shortcut.")));
    bottomRow->addStretch();
    auto *removeAll = new QPushButton(tr("Remove All Shortcuts"));
    removeAll->setObjectName(QStringLiteral("removeAllKeyShortcuts"));
    bottomRow->addWidget(removeAll);
    layout->addLayout(bottomRow);

    // Shortcuts are loaded before resetServicesList below fills the table, because reloadTable
    // takes the second column from the dictionary.
    loadShortcuts();
    updateServicesGroup();

    // QComboBox emits activated only for a choice by the user, so refilling the menu in
    // updateServicesGroup doesn't come back here and store a group.
    connect(
        m_servicesMenu, &QComboBox::activated, this, &VXPrefsServicesController::updatePreferences);
    // The constructor's parameter hides the defaults() method, hence this->. The switch is stored
    // first because reloadTable reads it back from the defaults.
    connect(m_servicesInstalled, &QCheckBox::toggled, this, [this](bool on) {
        this->defaults().setBool(on, AppDefaultPreferences::ServicesInstalledKey);
        servicesUpdater()();
        reloadTable();
    });
    connect(editGroupsButton, &QPushButton::clicked, this, &VXPrefsServicesController::editGroups);
    connect(
        removeAll, &QPushButton::clicked, this, &VXPrefsServicesController::removeAllKeyShortcuts);
    connect(delegate, &ServicesShortcutDelegate::shortcutTyped, this,
        &VXPrefsServicesController::shortcutTyped);
    // The callback captures this, so the handle is kept for the destructor to end the observation.
    m_groupsObservation = vx::DistributedNotificationCenter::shared().observe(
        VXSharedListFile::GroupsChangedNotification, QString(),
        [this](const auto &) { listDefChanged(); });

    resetServicesList();
}

VXPrefsServicesController::~VXPrefsServicesController()
{
    // Zero means that nothing was registered.
    if (m_groupsObservation)
        vx::DistributedNotificationCenter::shared().removeObserver(m_groupsObservation);
}

void VXPrefsServicesController::setEditGroupsAction(std::function<void()> action)
{
    editGroupsAction() = std::move(action);
}

// Replaces the updater for all panes. It must not be empty: it is called without a test, and an
// empty std::function throws.
void VXPrefsServicesController::setServicesUpdater(std::function<void()> updater)
{
    servicesUpdater() = std::move(updater);
}

void VXPrefsServicesController::switchInView()
{
    updateServicesGroup();
}

// Refills the menu and selects the stored group. If that name is not among the groups, the first
// one stays selected; the stored name is not changed here.
void VXPrefsServicesController::updateServicesGroup()
{
    m_servicesMenu->clear();
    m_servicesMenu->addItems(m_catalogue.userGroupNames());
    const int index = m_servicesMenu->findText(
        defaults().stringForKey(AppDefaultPreferences::ServicesGroupKey));
    if (index >= 0)
        m_servicesMenu->setCurrentIndex(index);
    if (m_servicesMenu->currentText().isEmpty() && m_servicesMenu->count() > 0)
        m_servicesMenu->setCurrentIndex(0);
}

// The choice is stored first, because the two refreshing calls read the group from the defaults
// and not from the menu. The updater runs last, once everything is written.
void VXPrefsServicesController::updatePreferences()
{
    defaults().setObject(m_servicesMenu->currentText(), AppDefaultPreferences::ServicesGroupKey);
    defaults().synchronize();
    updateServicesGroup();
    resetServicesList();
    servicesUpdater()();
}

void VXPrefsServicesController::resetServicesList()
{
    QString group = defaults().stringForKey(AppDefaultPreferences::ServicesGroupKey);
    // With no group stored, the list comes from "MyList".
    if (group.isEmpty())
        group = QStringLiteral("MyList");
    m_servicesList = m_catalogue.tokensOfGroup(group);
    // The limit itself counts as large: 9 entries show no warning, 10 do. Spacers in the list are
    // counted too.
    const bool large = m_servicesList.size() >= LargeItemCount;
    m_largeItemCountWarningText->setVisible(large);
    m_largeItemCountWarningIcon->setVisible(large);
    reloadTable();
}

void VXPrefsServicesController::listDefChanged()
{
    if (defaults().boolForKey(AppDefaultPreferences::WriteExtendedLogsKey))
        vx::log("Shortcuts - Noticed:Group Definition Changed");
    updateServicesGroup();
    resetServicesList();
}

void VXPrefsServicesController::editGroups()
{
    if (editGroupsAction())
        editGroupsAction()();
}

void VXPrefsServicesController::removeAllKeyShortcuts()
{
    vx::Alert alert;
    alert.messageText = vx::localized(QStringLiteral("pref_removeShortcutTitle"));
    alert.informativeText = vx::localized(QStringLiteral("pref_removeShortcutMessage"));
    // Cancel is the first button, so only the second one confirms; any other answer leaves the
    // shortcuts alone.
    alert.buttons = { vx::localized(QStringLiteral("Cancel")),
        vx::localized(QStringLiteral("pref_removeShortcutActionBtn")) };
    alert.window = window();
    if (vx::Alerts::shared().run(alert) != vx::Alerts::SecondButton)
        return;
    // The dictionary is keyed by token and not by group, so shortcuts of cleaners outside the
    // group on show go as well.
    m_shortcutDictionary.clear();
    saveShortcuts();
    reloadTable();
}

// The case of the character carries Shift: "k" gives k with Command, "K" gives k with Command and
// Shift, and "5" gives 5 with Command. An empty or longer string gives an invalid shortcut.
KeyShortcut VXPrefsServicesController::shortcutForKeyEquivalent(const QString &keyEquivalent)
{
    if (keyEquivalent.size() != 1)
        return {};
    const QChar c = keyEquivalent.at(0);
    // Keeps to printable ASCII without the space, which as a typed key means removal.
    if (c.unicode() < 33 || c.unicode() > 126)
        return {};
    const bool shifted = c.isUpper();
    return KeyShortcut(shifted ? c.toLower().unicode() : c.unicode(), 0,
        vx::ModifierFlags::Command | (shifted ? vx::ModifierFlags::Shift : 0));
}

void VXPrefsServicesController::loadShortcuts()
{
    m_shortcutDictionary.clear();
    const QVariantMap stored
        = defaults().dictionaryForKey(SystemComponentsManager::ServicesShortcutsKey);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // Entries that can't be read are skipped, and so vanish from the defaults at the next
        // save, which writes the whole dictionary.
        const KeyShortcut shortcut = shortcutForKeyEquivalent(it.value().toString());
        if (shortcut.isValid())
            m_shortcutDictionary.insert(it.key(), shortcut);
    }
}

// Replaces the stored map as a whole, then runs the updater. The table is not redrawn here;
// callers do that.
void VXPrefsServicesController::saveShortcuts()
{
    QVariantMap stored;
    for (auto it = m_shortcutDictionary.cbegin(); it != m_shortcutDictionary.cend(); ++it)
        stored.insert(it.key(), it.value().serviceCharacter());
    defaults().setObject(stored, SystemComponentsManager::ServicesShortcutsKey);
    defaults().synchronize();
    servicesUpdater()();
}

bool VXPrefsServicesController::applyTypedShortcut(const QString &token, const KeyShortcut &typed)
{
    if (token.isEmpty())
        return false;
    // Taken before Command is added below, so the tests see only what the user held down.
    const quint64 modifiers = typed.modifiers() & vx::ModifierFlags::DeviceIndependentModifiers;
    // Space on a cleaner without a shortcut removes nothing and returns false, which spares a
    // save.
    if (typed.character() == u' ' && modifiers == 0)
        return m_shortcutDictionary.remove(token) > 0;
    KeyShortcut shortcut = typed;
    shortcut.addModifier(vx::ModifierFlags::Command);
    // Shift and Command are the only modifiers let through, and Command may be typed or left out.
    // A key without a service character is refused because that character is all saveShortcuts
    // stores.
    if ((modifiers & ~(vx::ModifierFlags::Shift | vx::ModifierFlags::Command)) != 0
        || shortcut.serviceCharacter().isEmpty()) {
        vx::Workspace::beep();
        return false;
    }
    // A shortcut the token already had is replaced.
    m_shortcutDictionary.insert(token, shortcut);
    return true;
}

void VXPrefsServicesController::shortcutTyped(ShortcutEditorView *editor, int row)
{
    // Read before the editor is closed, as the view disposes of it then.
    const std::optional<KeyShortcut> typed = editor->shortcut();
    // The list may have changed since the editor opened, so the row is checked; one out of range
    // gives an empty token, which applyTypedShortcut turns down.
    const QString token
        = row >= 0 && row < m_servicesList.size() ? m_servicesList.at(row) : QString();
    const bool changed = typed && applyTypedShortcut(token, *typed);
    // Each key is an answer of its own: the edit ends with it.
    emit static_cast<ServicesShortcutDelegate *>(m_shortcutItems->itemDelegateForColumn(1))
        ->closeEditor(editor, QAbstractItemDelegate::NoHint);
    // Saving also runs the updater, so it is left out when nothing changed.
    if (changed)
        saveShortcuts();
    reloadTable();
}

// Rebuilds all rows. Row n shows entry n of m_servicesList, spacers included, and shortcutTyped
// relies on this to find the token.
void VXPrefsServicesController::reloadTable()
{
    const bool installed = defaults().boolForKey(AppDefaultPreferences::ServicesInstalledKey);
    // With the services switched off the table is empty, though the list and the shortcuts are
    // kept. The reference extends the life of the temporary that the conditional yields.
    const QStringList &tokens = installed ? m_servicesList : QStringList();
    m_shortcutItems->setRowCount(int(tokens.size()));
    for (int row = 0; row < tokens.size(); ++row) {
        const QString &token = tokens.at(row);
        auto *name = new QTableWidgetItem(m_catalogue.nameForToken(token));
        auto *shortcut = new QTableWidgetItem(m_shortcutDictionary.value(token).displayString());
        if (token == SpacerToken) {
            name->setFlags(Qt::NoItemFlags);
            shortcut->setFlags(Qt::NoItemFlags);
        } else {
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            shortcut->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        }
        // The table takes ownership of the items and deletes those they replace.
        m_shortcutItems->setItem(row, 0, name);
        m_shortcutItems->setItem(row, 1, shortcut);
    }
}
