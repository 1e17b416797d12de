/*
 * Collects one hot-key entry from a form: the key, one of two actions, and the group or cleaner it
 * applies to. The catalogue fills both popups, the radio button decides which of them counts, and
 * a change to the groups refills them. Assign and Cancel only call the delegate. Refilling has to
 * be followed by actionChanged(), because updateGroupList() switches the group popup on whatever
 * the action.
 */
#include "src/app/prefsaddhotkey.h"

#include "model/clientcleanerlibrary.h"
#include "model/sharedlistfile.h"
#include "platform/dbus/distributednotificationcenter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

const QString LibraryGroup = QStringLiteral("Library");

} // namespace

VXPrefsAddHotKeyViewController::VXPrefsAddHotKeyViewController(
    PickerCatalogue catalogue, QWidget *parent)
    : QWidget(parent)
    , m_catalogue(std::move(catalogue))
{
    setObjectName(QStringLiteral("VXPrefsAddHotKeyView"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_hotKey = new ShortcutEdit;
    m_hotKey->setObjectName(QStringLiteral("hotKey"));
    form->addRow(tr("Hot key:"), m_hotKey);

    auto *chooseGroup = new QRadioButton(tr("Show the cleaners of a group"));
    chooseGroup->setObjectName(QStringLiteral("actionChooseGroup"));
    auto *applyCleaner = new QRadioButton(tr("Apply a cleaner"));
    applyCleaner->setObjectName(QStringLiteral("actionApplyCleaner"));
    m_actionButtons = new QButtonGroup(this);
    // The button ids are the ActionType values, so idClicked can go straight to setActionType().
    m_actionButtons->addButton(chooseGroup, ChooseGroup);
    m_actionButtons->addButton(applyCleaner, ApplyCleaner);
    m_groupPopup = new QComboBox;
    m_groupPopup->setObjectName(QStringLiteral("groupPopup"));
    m_applyPopup = new QComboBox;
    m_applyPopup->setObjectName(QStringLiteral("applyPopup"));
    form->addRow(chooseGroup, m_groupPopup);
    form->addRow(applyCleaner, m_applyPopup);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_assignButton = new QPushButton(tr("Assign"));
    m_assignButton->setObjectName(QStringLiteral("assignButton"));
    m_assignButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_assignButton);
    layout->addLayout(buttons);

    connect(m_actionButtons, &QButtonGroup::idClicked, this,
        &VXPrefsAddHotKeyViewController::setActionType);
    connect(cancel, &QPushButton::clicked, this, &VXPrefsAddHotKeyViewController::cancelHotKey);
    connect(
        m_assignButton, &QPushButton::clicked, this, &VXPrefsAddHotKeyViewController::assignHotKey);
    m_groupsObservation = vx::DistributedNotificationCenter::shared().observe(
        VXSharedListFile::GroupsChangedNotification, QString(),
        [this](const auto &) { listDefChanged(); });

    // The popups are filled first and the action is set last: with ApplyCleaner to begin with,
    // that leaves the group popup off again.
    updateGroupList();
    updateApplyCleanerList();
    m_assignButton->setEnabled(m_hotKey->keyCombo().code != -1);
    setActionType(m_actionType);
}

VXPrefsAddHotKeyViewController::~VXPrefsAddHotKeyViewController()
{
    // The observer's lambda holds this object, so the registration must not outlive it.
    if (m_groupsObservation)
        vx::DistributedNotificationCenter::shared().removeObserver(m_groupsObservation);
}

// Serves clicks and callers alike. Checking the button does not raise idClicked, so this does not
// call itself; a type without a button leaves both popups off.
void VXPrefsAddHotKeyViewController::setActionType(int type)
{
    m_actionType = type;
    if (QAbstractButton *button = m_actionButtons->button(type))
        button->setChecked(true);
    actionChanged();
}

// The data of an item, not its text, is what the entry stores: "Current" is translated on screen
// but stands for CurrentGroup.
void VXPrefsAddHotKeyViewController::fillGroupPopup(QComboBox *popup, bool includeCurrent) const
{
    popup->clear();
    if (includeCurrent)
        popup->addItem(tr("Current"), CurrentGroup);
    popup->insertSeparator(popup->count());
    for (const QString &name : m_catalogue.builtinGroupNames())
        if (name != LibraryGroup)
            popup->addItem(name, name);
    popup->insertSeparator(popup->count());
    for (const QString &name : m_catalogue.userGroupNames())
        popup->addItem(name, name);
}

void VXPrefsAddHotKeyViewController::updateGroupList()
{
    fillGroupPopup(m_groupPopup, true);
    m_groupPopup->setEnabled(true);
}

void VXPrefsAddHotKeyViewController::updateApplyCleanerList()
{
    m_applyPopup->clear();
    // Separators keep their place, labels are left out so that they cannot be chosen, and the
    // token goes along as the item's data.
    for (const QString &token : m_catalogue.tokensOfGroup(LibraryGroup)) {
        if (ClientCleanerLibrary::tokenIsSeparator(token))
            m_applyPopup->insertSeparator(m_applyPopup->count());
        else if (!ClientCleanerLibrary::tokenIsLabel(token))
            m_applyPopup->addItem(m_catalogue.nameForToken(token), token);
    }
}

void VXPrefsAddHotKeyViewController::actionChanged()
{
    // This is where the key field gets its delegate; without one,
    // shortcutRecorderKeyComboDidChange() would not be called and Assign would keep its first
    // state.
    m_hotKey->setDelegate(this);
    m_groupPopup->setEnabled(m_actionType == ChooseGroup);
    m_applyPopup->setEnabled(m_actionType == ApplyCleaner);
}

void VXPrefsAddHotKeyViewController::listDefChanged()
{
    updateGroupList();
    updateApplyCleanerList();
    actionChanged();
}

void VXPrefsAddHotKeyViewController::shortcutRecorderKeyComboDidChange(
    ShortcutEdit *, KeyCombo combo)
{
    // A code of -1 stands for no key, and such an entry cannot be assigned.
    m_assignButton->setEnabled(combo.code != -1);
}

void VXPrefsAddHotKeyViewController::assignHotKey()
{
    if (m_delegate)
        m_delegate->assignAction(this);
}

void VXPrefsAddHotKeyViewController::cancelHotKey()
{
    if (m_delegate)
        m_delegate->cancelAction(this);
}

// With the first action and "Current" chosen, action_type is 1 and action_data is "#current"; with
// the second, action_type is 2 and action_data is a cleaner's token. An empty popup gives an
// invalid value.
QVariantMap VXPrefsAddHotKeyViewController::entryForHotKeyDefinition() const
{
    const QComboBox *popup = m_actionType == ChooseGroup ? m_groupPopup : m_applyPopup;
    const KeyCombo combo = m_hotKey->keyCombo();
    return {
        { QStringLiteral("action_type"), qint64(m_actionType) },
        { QStringLiteral("action_data"), popup->currentData() },
        { QStringLiteral("code"), combo.code },
        { QStringLiteral("flags"), combo.flags },
    };
}
