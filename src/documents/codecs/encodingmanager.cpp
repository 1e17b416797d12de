/*
 * Keeps the list of text encodings the user wants offered, and shows it in pop-ups and in a panel
 * of checkboxes. Changes made in the panel go into m_encodings first; noteEncodingListChange()
 * then writes them to the defaults, redraws the checkboxes where needed and posts
 * EncodingsListChangedNotification. The pop-ups observe that notification and refill themselves
 * from the manager, trying to keep their selection. Two flags stop programmatic changes from being
 * taken for the user's: m_filling in a pop-up and m_updatingList in the manager.
 */
#include "src/documents/codecs/encodingmanager.h"

#include "src/documents/document/documentdefaults.h"

#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// The role QComboBox::addItem() stores its user data under, so what setupPopUp() adds is what
// selectedEncoding() reads back.
constexpr int EncodingRole = Qt::UserRole;

// The platform's encodings for the Mac scripts of the default list.
constexpr StringEncoding MacJapaneseEncoding = 0x80000001;
constexpr StringEncoding MacChineseTradEncoding = 0x80000002;
constexpr StringEncoding MacKoreanEncoding = 0x80000003;
constexpr StringEncoding MacChineseSimpEncoding = 0x80000019;
constexpr StringEncoding GB18030Encoding = 0x80000632;

// Wrapped as an unsigned 64-bit number because values such as 0x80000001 do not fit a signed
// 32-bit int; the readers use toULongLong() to match.
QVariant tag(StringEncoding encoding)
{
    return QVariant::fromValue<qulonglong>(encoding);
}

} // namespace

// The pop-up starts empty: it has no items until setEncoding() or a change of the encodings list
// fills it.
EncodingPopUpButton::EncodingPopUpButton(QWidget *parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("encodingPopupButton"));
    connect(this, &QComboBox::currentIndexChanged, this, &EncodingPopUpButton::selectionChanged);
    m_observer = vx::NotificationCenter::local().addObserver(EncodingsListChangedNotification,
        nullptr, [this](const vx::Notification &) { encodingsListChanged(); });
}

EncodingPopUpButton::~EncodingPopUpButton()
{
    // The observer's block captures this, so it must be gone before the pop-up is.
    vx::NotificationCenter::local().removeObserver(m_observer);
}

// Both values are kept, not just used once, since every later refill builds the items from them
// again.
void EncodingPopUpButton::setEncoding(StringEncoding encoding, bool defaultEntry)
{
    m_defaultEncoding = encoding;
    m_hasDefaultEntry = defaultEntry;
    refill();
}

void EncodingPopUpButton::refill()
{
    EncodingManager::sharedInstance().setupPopUp(this, m_defaultEncoding, m_hasDefaultEntry);
    // setupPopUp() blocks the pop-up's signals, so selectionChanged() does not run and the index
    // to return to has to be recorded here.
    m_lastIndex = currentIndex();
}

// NoStringEncoding stands for Automatic and also for no selection at all (index -1, where the data
// is invalid).
StringEncoding EncodingPopUpButton::selectedEncoding() const
{
    const QVariant value = currentData(EncodingRole);
    return value.isValid() ? StringEncoding(value.toULongLong()) : NoStringEncoding;
}

void EncodingPopUpButton::encodingsListChanged()
{
    // Has to be read before refill() clears the items. A real encoding chosen since setEncoding()
    // becomes the one to select again in the new list.
    const StringEncoding selected = selectedEncoding();
    if (selected != 0 && selected != NoStringEncoding)
        m_defaultEncoding = selected;
    refill();
}

void EncodingPopUpButton::selectionChanged(int index)
{
    if (m_filling)
        return;
    // The separator and the customise item are never left selected; the customise item opens
    // the panel.
    if (index >= 0 && index >= count() - 2) {
        // With Automatic and three encodings the indexes are 0 to 3, the separator is 4, the
        // customise item 5 and count() 6, so 4 and 5 get here and 5 opens the panel. When the
        // customise item stands alone, count() is 1 and index 0 still matches.
        const bool customise = index == count() - 1;
        // setCurrentIndex() emits currentIndexChanged again; the flag makes that nested call
        // return at once.
        m_filling = true;
        setCurrentIndex(m_lastIndex);
        m_filling = false;
        // Put off until control is back in the event loop, so the panel does not open from inside
        // the pop-up's own signal.
        if (customise)
            QTimer::singleShot(0, &EncodingManager::sharedInstance(), &EncodingManager::showPanel);
        return;
    }
    m_lastIndex = index;
}

EncodingManager &EncodingManager::sharedInstance()
{
    // Created on first use and never deleted, so it is not torn down among the static objects at
    // exit.
    static EncodingManager *manager = new EncodingManager;
    return *manager;
}

QList<StringEncoding> EncodingManager::allAvailableStringEncodings()
{
    // Asked for once; later calls return the same list for as long as the program runs.
    static const QList<StringEncoding> encodings = util_AvailableStringEncodings();
    return encodings;
}

// The order written here is the order the pop-ups show, as the filter keeps it.
QList<StringEncoding> EncodingManager::defaultEncodings()
{
    const QList<StringEncoding> available = allAvailableStringEncodings();
    QList<StringEncoding> list;
    for (StringEncoding encoding :
        { UnicodeStringEncoding, UTF8StringEncoding, MacOSRomanStringEncoding,
            WindowsCP1252StringEncoding, MacJapaneseEncoding, ShiftJISStringEncoding,
            MacChineseTradEncoding, MacKoreanEncoding, MacChineseSimpEncoding, GB18030Encoding }) {
        if (available.contains(encoding))
            list.append(encoding);
    }
    // The system's own 8-bit encoding is UTF-8 here, already in the list.
    if (!list.contains(UTF8StringEncoding))
        list.append(UTF8StringEncoding);
    return list;
}

// Loaded on first use and cached until revertToDefault() resets it. A stored list that is empty
// counts as the user's choice and stays empty; the default list is used when nothing is stored,
// and is not written back here.
QList<StringEncoding> EncodingManager::enabledEncodings()
{
    if (!m_encodings) {
        const QVariant stored
            = DocumentDefaults::defaults().objectForKey(DocumentDefaults::EncodingsKey);
        if (stored.isValid()) {
            QList<StringEncoding> list;
            for (const QVariant &value : stored.toList())
                list.append(StringEncoding(value.toULongLong()));
            m_encodings = list;
        } else {
            m_encodings = defaultEncodings();
        }
    }
    return *m_encodings;
}

void EncodingManager::setupPopUp(
    EncodingPopUpButton *popUp, StringEncoding selected, bool withDefaultEntry)
{
    // Adding the first item to an empty combo box makes it current and emits currentIndexChanged.
    // At that moment count() is 1, so selectionChanged() would take index 0 for the customise item
    // and open the panel.
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    int selectedIndex = 0;
    if (withDefaultEntry) {
        popUp->addItem(vx::localized(QStringLiteral("Automatic")), tag(NoStringEncoding));
    }
    // A copy: an encoding appended below appears in this pop-up without becoming enabled for the
    // others.
    QList<StringEncoding> encodings = enabledEncodings();
    // A pop-up without Automatic always shows the encoding it was asked for.
    if (!withDefaultEntry && selected != NoStringEncoding && !encodings.contains(selected))
        encodings.append(selected);
    for (StringEncoding encoding : std::as_const(encodings)) {
        QString name = localizedNameOfStringEncoding(encoding);
        if (name.isEmpty())
            continue;
        // Taken from count(), not from the loop's position, because Automatic may come first and
        // nameless encodings are skipped. With Automatic at 0 and one encoding at 1, a match on
        // the next gives 2. Without a match the index stays 0, which is Automatic where that entry
        // exists.
        if (encoding == selected)
            selectedIndex = popUp->count();
        popUp->addItem(name, tag(encoding));
    }
    // selectionChanged() relies on the separator and the customise item being the last two, in
    // this order.
    if (popUp->count() > 0) {
        popUp->insertSeparator(popUp->count());
        popUp->setItemData(popUp->count() - 1, tag(NoStringEncoding), EncodingRole);
    }
    popUp->addItem(
        vx::localized(QStringLiteral("Customize Encodings List...")), tag(NoStringEncoding));
    // With nothing else in it the pop-up shows no selectable item.
    if (popUp->count() <= 2)
        selectedIndex = -1;
    popUp->setCurrentIndex(selectedIndex);
}

// The caller owns the returned widget, which has no parent; the controls handed back are its
// children and go with it. Each out pointer may be null. A null lineEndingPopUp also leaves out
// the line ending row and changes the object name.
QWidget *EncodingManager::encodingAccessory(StringEncoding encoding, bool includeDefaultEntry,
    bool enableIgnoreRichTextButton, EncodingPopUpButton **encodingPopUp,
    QCheckBox **ignoreRichTextButton, QComboBox **lineEndingPopUp)
{
    auto *accessory = new QWidget;
    accessory->setObjectName(lineEndingPopUp ? QStringLiteral("EncodingAccessoryForSave")
                                             : QStringLiteral("EncodingAccessory"));
    auto *layout = new QFormLayout(accessory);
    auto *popUp = new EncodingPopUpButton(accessory);
    layout->addRow(vx::localized(QStringLiteral("Text Encoding:")), popUp);
    auto *ignoreRichText
        = new QCheckBox(vx::localized(QStringLiteral("Ignore rich text commands")), accessory);
    ignoreRichText->setObjectName(QStringLiteral("ignoreRichTextButton"));
    layout->addRow(QString(), ignoreRichText);
    ignoreRichText->setEnabled(enableIgnoreRichTextButton);
    // Hidden as well as disabled, but still created, so the caller gets a valid checkbox either
    // way.
    ignoreRichText->setVisible(enableIgnoreRichTextButton);
    if (lineEndingPopUp) {
        auto *lineEnding = new QComboBox(accessory);
        lineEnding->setObjectName(QStringLiteral("lineEndingPopupButton"));
        lineEnding->addItems(lineEndings());
        layout->addRow(vx::localized(QStringLiteral("Line Endings:")), lineEnding);
        *lineEndingPopUp = lineEnding;
    }
    popUp->setEncoding(encoding, includeDefaultEntry);
    if (encodingPopUp)
        *encodingPopUp = popUp;
    if (ignoreRichTextButton)
        *ignoreRichTextButton = ignoreRichText;
    return accessory;
}

// The order gives the indexes of the line ending pop-up: 0 is LF, 1 is CR, 2 is CRLF.
QStringList EncodingManager::lineEndings()
{
    return { vx::localized(QStringLiteral("Unix (LF)")), vx::localized(QStringLiteral("Mac (CR)")),
        vx::localized(QStringLiteral("Win (CRLF)")) };
}

void EncodingManager::showPanel()
{
    // Built on the first call and kept; later calls show the same panel again.
    if (!m_panel) {
        auto *panel = new QDialog;
        panel->setObjectName(QStringLiteral("SelectEncodingsPanel"));
        panel->setWindowTitle(vx::localized(QStringLiteral("Customize Encodings List")));
        auto *layout = new QVBoxLayout(panel);
        m_encodingMatrix = new QListWidget(panel);
        m_encodingMatrix->setObjectName(QStringLiteral("encodingMatrix"));
        layout->addWidget(m_encodingMatrix);
        auto *buttons = new QHBoxLayout;
        auto addButton
            = [&](const char *name, const QString &title, void (EncodingManager::*slot)()) {
                  auto *button = new QPushButton(title, panel);
                  button->setObjectName(QString::fromLatin1(name));
                  buttons->addWidget(button);
                  connect(button, &QPushButton::clicked, this, slot);
              };
        addButton(
            "clearAll", vx::localized(QStringLiteral("Clear All")), &EncodingManager::clearAll);
        addButton(
            "selectAll", vx::localized(QStringLiteral("Select All")), &EncodingManager::selectAll);
        addButton("revertToDefault", vx::localized(QStringLiteral("Revert to Default")),
            &EncodingManager::revertToDefault);
        layout->addLayout(buttons);
        m_panel = panel;
        // Filled before itemChanged is connected, and needs m_encodingMatrix to be set already.
        setupEncodingsList();
        connect(m_encodingMatrix, &QListWidget::itemChanged, this, [this] {
            if (!m_updatingList)
                encodingListChanged();
        });
    }
    // It stays usable while an open or save panel runs.
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != m_panel)
        m_panel->setWindowModality(Qt::ApplicationModal);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void EncodingManager::setupEncodingsList()
{
    if (!m_encodingMatrix)
        return;
    // Setting an item's data, flags or check state emits itemChanged, which must not be read as
    // the user ticking a box.
    m_updatingList = true;
    m_encodingMatrix->clear();
    const QList<StringEncoding> enabled = enabledEncodings();
    for (StringEncoding encoding : allAvailableStringEncodings()) {
        auto *item = new QListWidgetItem(localizedNameOfStringEncoding(encoding), m_encodingMatrix);
        item->setData(EncodingRole, tag(encoding));
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(enabled.contains(encoding) ? Qt::Checked : Qt::Unchecked);
    }
    m_updatingList = false;
}

// Rebuilds the whole list from the checkboxes, so after one tick the encodings stand in the
// panel's order, not in that of defaultEncodings().
void EncodingManager::encodingListChanged()
{
    if (!m_encodingMatrix)
        return;
    QList<StringEncoding> list;
    for (int row = 0; row < m_encodingMatrix->count(); ++row) {
        const QListWidgetItem *item = m_encodingMatrix->item(row);
        const auto encoding = StringEncoding(item->data(EncodingRole).toULongLong());
        if (item->checkState() == Qt::Checked && encoding != NoStringEncoding)
            list.append(encoding);
    }
    m_encodings = list;
    // The checkboxes already show the new state, so they are not updated again.
    noteEncodingListChange(true, false, true);
}

void EncodingManager::clearAll()
{
    // An empty list, not a reset: enabledEncodings() would answer a reset by loading the list
    // again.
    m_encodings = QList<StringEncoding>();
    noteEncodingListChange(true, true, true);
}

void EncodingManager::selectAll()
{
    m_encodings = allAvailableStringEncodings();
    noteEncodingListChange(true, true, true);
}

void EncodingManager::revertToDefault()
{
    // The stored list has to go before enabledEncodings() is next called, or the reset cache would
    // be filled from it again. Nothing is written afterwards, so the defaults are not saved as if
    // the user had picked them.
    DocumentDefaults::defaults().removeObject(DocumentDefaults::EncodingsKey);
    m_encodings.reset();
    noteEncodingListChange(false, true, true);
}

// Callers update m_encodings first, as everything here reads it through enabledEncodings(). The
// notification goes last, when the stored list and the checkboxes already agree with it.
void EncodingManager::noteEncodingListChange(
    bool writeDefault, bool updateList, bool postNotification)
{
    if (writeDefault) {
        QVariantList stored;
        for (StringEncoding encoding : enabledEncodings())
            stored.append(qint64(encoding));
        DocumentDefaults::defaults().setObject(stored, DocumentDefaults::EncodingsKey);
    }
    if (updateList && m_encodingMatrix) {
        // Without the flag each row that changes would run encodingListChanged(), which would
        // rebuild m_encodings from a half-updated panel, then store and post it, row after row.
        m_updatingList = true;
        const QList<StringEncoding> enabled = enabledEncodings();
        for (int row = 0; row < m_encodingMatrix->count(); ++row) {
            QListWidgetItem *item = m_encodingMatrix->item(row);
            const auto encoding = StringEncoding(item->data(EncodingRole).toULongLong());
            item->setCheckState(enabled.contains(encoding) ? Qt::Checked : Qt::Unchecked);
        }
        m_updatingList = false;
    }
    if (postNotification)
        vx::NotificationCenter::local().post(EncodingsListChangedNotification);
}
