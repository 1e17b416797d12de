/*
 * Shows a dialog that edits a working copy of a toolbar's configuration and hands it to the
 * manager on OK. The constructor fills one list from the manager's allowed items and the other
 * from the current configuration; after that the rows of the second list are the only record of
 * the edited order. Buttons, keys, double-clicks and drops all end in the same few commands, which
 * change those rows and then refresh the buttons. accept reads the rows and the display mode back
 * and applies them together. The static run function opens the dialog, through a replaceable
 * runner if one is set.
 */
#include "src/documents/window/toolbarcustomizationpalette.h"

#include "platform/core/stringstable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{

// The texts hold an arrow and an ellipsis outside Latin-1, so they are read as UTF-8.
QString localized(const char *text)
{
    return vx::localized(QString::fromUtf8(text));
}

// Spaces and separators may stand in a toolbar many times; any other item once.
bool mayRepeat(const QString &identifier)
{
    return identifier == DocumentToolbar::SpaceItem
        || identifier == DocumentToolbar::FlexibleSpaceItem
        || identifier == DocumentToolbar::SeparatorItem;
}

// The one runner that setRunner writes and run reads; while it is empty, run uses exec.
ToolbarCustomizationPalette::Runner &installedRunner()
{
    static ToolbarCustomizationPalette::Runner runner;
    return runner;
}

} // namespace

ToolbarItemList::ToolbarItemList(QWidget *parent)
    : QListWidget(parent)
{
    setIconSize(QSize(24, 24));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QStringList ToolbarItemList::mimeTypes() const
{
    return { MimeType };
}

// A row outside the list gives an empty string, since item() returns null for it; addItem ignores
// an empty identifier.
QString ToolbarItemList::identifierAt(int row) const
{
    const QListWidgetItem *entry = item(row);
    return entry ? entry->data(Qt::UserRole).toString() : QString();
}

// The identifiers travel as UTF-8 text with a newline between them, so an identifier must not
// contain a newline itself. dropMimeData splits the text the same way. The caller takes ownership
// of the returned object.
QMimeData *ToolbarItemList::mimeData(const QList<QListWidgetItem *> &items) const
{
    QStringList identifiers;
    for (const QListWidgetItem *entry : items)
        identifiers.append(entry->data(Qt::UserRole).toString());
    auto *data = new QMimeData;
    data->setData(MimeType, identifiers.join(u'\n').toUtf8());
    return data;
}

// Inserts nothing itself: it only reports the drop, so that the palette's addItem can apply the
// rule on repeated items. A negative index is turned into the row after the last one. Data in
// another format, or without a single identifier, is refused with false.
bool ToolbarItemList::dropMimeData(int index, const QMimeData *data, Qt::DropAction)
{
    if (!data->hasFormat(MimeType))
        return false;
    const QStringList identifiers
        = QString::fromUtf8(data->data(MimeType)).split(u'\n', Qt::SkipEmptyParts);
    if (identifiers.isEmpty())
        return false;
    emit itemsDropped(identifiers, index < 0 ? count() : index);
    return true;
}

// Offering copy alone matters for the list being dragged from: after a move, the item view would
// remove the dragged rows from it.
Qt::DropActions ToolbarItemList::supportedDropActions() const
{
    return Qt::CopyAction;
}

// Return and Delete are consumed only while there is a current row; otherwise they go on to
// QListWidget like other keys.
void ToolbarItemList::keyPressEvent(QKeyEvent *event)
{
    const int row = currentRow();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row >= 0) {
            emit itemChosen(row);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (row >= 0) {
            emit removeRequested(row);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListWidget::keyPressEvent(event);
}

ToolbarCustomizationPalette::ToolbarCustomizationPalette(
    DocumentToolbar &manager, const QString &toolbarName, QWidget *parent)
    : QDialog(parent)
    , m_manager(manager)
    , m_toolbarName(toolbarName)
    , m_allowedItems(new ToolbarItemList(this))
    , m_toolbarItems(new ToolbarItemList(this))
    , m_displayMode(new QComboBox(this))
    , m_addButton(new QPushButton(localized("&Add \u2192"), this))
    , m_removeButton(new QPushButton(localized("&Remove"), this))
    , m_upButton(new QPushButton(localized("Move &Up"), this))
    , m_downButton(new QPushButton(localized("Move &Down"), this))
{
    setObjectName(QStringLiteral("ToolbarCustomizationPalette"));
    setWindowTitle(localized("Customize Toolbar"));
    m_allowedItems->setObjectName(QStringLiteral("allowedItemsList"));
    m_toolbarItems->setObjectName(QStringLiteral("toolbarItemsList"));
    m_displayMode->setObjectName(QStringLiteral("displayModePopup"));
    m_addButton->setObjectName(QStringLiteral("addItemButton"));
    m_removeButton->setObjectName(QStringLiteral("removeItemButton"));
    m_upButton->setObjectName(QStringLiteral("moveItemUpButton"));
    m_downButton->setObjectName(QStringLiteral("moveItemDownButton"));
    auto *defaults = new QPushButton(localized("Use Default &Set"), this);
    defaults->setObjectName(QStringLiteral("useDefaultSetButton"));
    // A push button in a dialog is auto-default unless told otherwise, and would then answer
    // Return when it has the focus. Turning this off keeps Return from triggering these editing
    // commands.
    for (QPushButton *button : { m_addButton, m_removeButton, m_upButton, m_downButton, defaults })
        button->setAutoDefault(false);

    // Items are dragged from the allowed items and dropped into the toolbar's list.
    m_allowedItems->setDragDropMode(QAbstractItemView::DragOnly);
    m_allowedItems->setDefaultDropAction(Qt::CopyAction);
    m_toolbarItems->setDragDropMode(QAbstractItemView::DropOnly);
    m_toolbarItems->setDropIndicatorShown(true);
    for (const QString &identifier : manager.allowedItems()) {
        QListWidgetItem *entry = makeItem(identifier);
        // makeItem leaves dragging out of the flags, so it is added here for the allowed items
        // only.
        entry->setFlags(entry->flags() | Qt::ItemIsDragEnabled);
        m_allowedItems->addItem(entry);
    }
    if (m_allowedItems->count())
        m_allowedItems->setCurrentRow(0);

    m_displayMode->addItem(localized("Icon and Text"), int(DocumentToolbar::IconAndLabel));
    m_displayMode->addItem(localized("Icon Only"), int(DocumentToolbar::IconOnly));
    m_displayMode->addItem(localized("Text Only"), int(DocumentToolbar::LabelOnly));
    const DocumentToolbar::Configuration current = manager.configuration(toolbarName);
    const int modeIndex = m_displayMode->findData(int(current.displayMode));
    // findData gives -1 for a mode that is not in the popup; the first entry, icon and text, is
    // then shown.
    m_displayMode->setCurrentIndex(modeIndex < 0 ? 0 : modeIndex);
    setItems(current.items);

    connect(
        m_addButton, &QPushButton::clicked, this, &ToolbarCustomizationPalette::addSelectedItem);
    connect(m_allowedItems, &QListWidget::itemDoubleClicked, this, [this] { addSelectedItem(); });
    connect(m_allowedItems, &ToolbarItemList::itemChosen, this, [this] { addSelectedItem(); });
    // The row goes up by one for each identifier, so that several dropped together follow one
    // another.
    connect(m_toolbarItems, &ToolbarItemList::itemsDropped, this,
        [this](const QStringList &identifiers, int row) {
            for (const QString &identifier : identifiers)
                addItem(identifier, row++);
        });
    connect(m_removeButton, &QPushButton::clicked, this,
        &ToolbarCustomizationPalette::removeSelectedItem);
    connect(
        m_toolbarItems, &ToolbarItemList::removeRequested, this, [this] { removeSelectedItem(); });
    connect(
        m_toolbarItems, &QListWidget::itemDoubleClicked, this, [this] { removeSelectedItem(); });
    connect(m_upButton, &QPushButton::clicked, this, [this] { moveSelectedItem(-1); });
    connect(m_downButton, &QPushButton::clicked, this, [this] { moveSelectedItem(1); });
    connect(defaults, &QPushButton::clicked, this, &ToolbarCustomizationPalette::useDefaultSet);
    connect(m_toolbarItems, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(m_allowedItems, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    // accept is virtual, so OK reaches the palette's own accept, which applies the configuration
    // before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *allowedLabel
        = new QLabel(localized("A&vailable items (drag them into the toolbar):"), this);
    allowedLabel->setBuddy(m_allowedItems);
    auto *toolbarLabel = new QLabel(localized("&Toolbar items, in order:"), this);
    toolbarLabel->setBuddy(m_toolbarItems);
    auto *modeLabel = new QLabel(localized("S&how:"), this);
    modeLabel->setBuddy(m_displayMode);

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(m_addButton);
    middle->addStretch();
    auto *side = new QVBoxLayout;
    side->addWidget(m_upButton);
    side->addWidget(m_downButton);
    side->addWidget(m_removeButton);
    side->addStretch();
    auto *lists = new QGridLayout;
    lists->addWidget(allowedLabel, 0, 0);
    lists->addWidget(toolbarLabel, 0, 2);
    lists->addWidget(m_allowedItems, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(m_toolbarItems, 1, 2);
    lists->addLayout(side, 1, 3);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(defaults);
    bottom->addSpacing(12);
    bottom->addWidget(modeLabel);
    bottom->addWidget(m_displayMode);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);
    resize(620, 420);
    m_allowedItems->setFocus();
    updateButtons();
}

// Builds a row for either list. The identifier in Qt::UserRole is what the rest of the code reads
// back; the label is only for display. The flags leave out Qt::ItemIsDropEnabled, so a drop lands
// between rows and not on one.
QListWidgetItem *ToolbarCustomizationPalette::makeItem(const QString &identifier)
{
    QIcon icon = m_manager.paletteIcon(identifier);
    if (icon.isNull()) {
        // Spaces and separators have no image; a blank one keeps the labels in line.
        QPixmap blank(m_allowedItems->iconSize());
        blank.fill(Qt::transparent);
        icon = QIcon(blank);
    }
    auto *entry = new QListWidgetItem(icon, m_manager.paletteLabel(identifier));
    entry->setData(Qt::UserRole, identifier);
    entry->setToolTip(identifier);
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return entry;
}

// Replaces the whole list and selects the first row, or none (-1) when there are no identifiers.
void ToolbarCustomizationPalette::setItems(const QStringList &identifiers)
{
    m_toolbarItems->clear();
    for (const QString &identifier : identifiers)
        m_toolbarItems->addItem(makeItem(identifier));
    m_toolbarItems->setCurrentRow(m_toolbarItems->count() ? 0 : -1);
    updateButtons();
}

QStringList ToolbarCustomizationPalette::toolbarItems() const
{
    QStringList identifiers;
    for (int row = 0; row < m_toolbarItems->count(); ++row)
        identifiers.append(m_toolbarItems->identifierAt(row));
    return identifiers;
}

DocumentToolbar::DisplayMode ToolbarCustomizationPalette::displayMode() const
{
    return DocumentToolbar::DisplayMode(m_displayMode->currentData().toInt());
}

// The new item goes after the selected one: with row 1 of the toolbar's list current, it is asked
// for at row 2. Passing -1 asks addItem for the end.
void ToolbarCustomizationPalette::addSelectedItem()
{
    const int row = m_allowedItems->currentRow();
    if (row < 0)
        return;
    // After the toolbar's chosen item, else at the end.
    const int at = m_toolbarItems->currentRow();
    addItem(m_allowedItems->identifierAt(row), at < 0 ? -1 : at + 1);
}

// Puts the identifier before the given row, or at the end when the row is negative or too large,
// and selects it. An item that may not repeat is taken out of its old place first, so the list
// never gains a second one here.
void ToolbarCustomizationPalette::addItem(const QString &identifier, int row)
{
    if (identifier.isEmpty())
        return;
    if (!mayRepeat(identifier)) {
        // Already there: it moves to the place asked for.
        const int existing = int(toolbarItems().indexOf(identifier));
        if (existing >= 0) {
            delete m_toolbarItems->takeItem(existing);
            // Taking out an earlier row shifts the later ones up by one. In A, B, C, D, moving A
            // before D asks for row 3; once A is gone D is at row 2, so the row becomes 2 and the
            // result is B, C, A, D.
            if (row > existing)
                --row;
        }
    }
    if (row < 0 || row > m_toolbarItems->count())
        row = m_toolbarItems->count();
    m_toolbarItems->insertItem(row, makeItem(identifier));
    m_toolbarItems->setCurrentRow(row);
    updateButtons();
}

void ToolbarCustomizationPalette::removeSelectedItem()
{
    const int row = m_toolbarItems->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_toolbarItems->takeItem(row);
    // Selects the row that moved into the gap, or the new last one: removing row 2 of three leaves
    // two rows and selects row 1. When the list becomes empty the result is -1, no selection.
    m_toolbarItems->setCurrentRow(qMin(row, m_toolbarItems->count() - 1));
    updateButtons();
}

// Moves the selected item by the offset and keeps it selected; a move past either end does
// nothing.
void ToolbarCustomizationPalette::moveSelectedItem(int offset)
{
    const int row = m_toolbarItems->currentRow();
    const int target = row + offset;
    // The row needs its own check: with nothing selected it is -1, and an offset of 1 would give
    // the valid-looking target 0.
    if (row < 0 || target < 0 || target >= m_toolbarItems->count())
        return;
    QListWidgetItem *entry = m_toolbarItems->takeItem(row);
    // The target counts rows after the removal. For A, B, C with A moved by 1, the list is briefly
    // B, C and A goes in at row 1, giving B, A, C.
    m_toolbarItems->insertItem(target, entry);
    m_toolbarItems->setCurrentRow(target);
    updateButtons();
}

// Changes only the list of items in the dialog; the display mode stays as chosen, and the manager
// learns of it on OK.
void ToolbarCustomizationPalette::useDefaultSet()
{
    setItems(m_manager.defaultItems());
}

// The commands call this themselves as well as through currentRowChanged, because the number of
// rows can change while the current row number stays the same. With three rows, row 0 allows only
// down, row 2 only up.
void ToolbarCustomizationPalette::updateButtons()
{
    const int row = m_toolbarItems->currentRow();
    m_addButton->setEnabled(m_allowedItems->currentRow() >= 0);
    m_removeButton->setEnabled(row >= 0);
    m_upButton->setEnabled(row > 0);
    m_downButton->setEnabled(row >= 0 && row + 1 < m_toolbarItems->count());
}

void ToolbarCustomizationPalette::accept()
{
    m_manager.applyConfiguration(m_toolbarName, { toolbarItems(), displayMode() });
    QDialog::accept();
}

void ToolbarCustomizationPalette::setRunner(Runner runner)
{
    installedRunner() = std::move(runner);
}

// Without a toolbar it answers Rejected and opens nothing. The toolbar's object name is the key
// its configuration is read and applied under. The palette lives on the stack, so a runner must
// not keep the reference after it returns.
int ToolbarCustomizationPalette::run(DocumentToolbar &manager, QToolBar *toolbar)
{
    if (!toolbar)
        return QDialog::Rejected;
    ToolbarCustomizationPalette palette(manager, toolbar->objectName(), toolbar->window());
    if (const Runner &runner = installedRunner())
        return runner(palette);
    return palette.exec();
}

QAction *ToolbarCustomizationPalette::addMenuItem(
    QMenu *menu, DocumentToolbar &manager, QWidget *toolbarOrWindow)
{
    QAction *item = menu->addAction(localized("Customize Toolbar\u2026"));
    item->setObjectName(QStringLiteral("runToolbarCustomizationPalette"));
    // The menu may outlive the widget, so a guarded pointer is kept and a deleted widget makes the
    // item do nothing. The manager is captured by reference and must outlive the menu.
    QPointer<QWidget> target = toolbarOrWindow;
    QObject::connect(item, &QAction::triggered, menu, [&manager, target] {
        if (!target)
            return;
        auto *toolbar = qobject_cast<QToolBar *>(target.data());
        // The toolbar is looked up when the item is triggered, so one made after the menu is found
        // too.
        run(manager, toolbar ? toolbar : manager.toolbarInWindow(target));
    });
    return item;
}
