/*
 * Provides the step editors that search for text: a row of find options shared by them, a form for
 * a single find and replace, and a table for many pairs. Views are built in loadView() and wired
 * to the step's parameters in awakeFromNib(), which needs the widgets to exist. In the table
 * editor m_findItems holds the rows, one map per row; the Qt model only reads it and sends edits
 * back through setCell() and moveRows(). Changes to the rows are copied into the "find_array"
 * parameter, and changes of order or number also reload the model.
 */
#include "src/editor/steps/bulkfindreplacestepeditor.h"

#include "platform/core/stringstable.h"
#include "src/editor/steps/stepbox.h"
#include "src/editor/steps/stepcatalogue.h"
#include "widgets/find/findmenuhelper.h"

#include "common/foundation/arrayutilities.h"
#include "common/foundation/findtype.h"

#include <QComboBox>
#include <QDataStream>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Tells whether the step's catalogue entry declares a parameter; an entry without "parameter_info"
// gives an empty list and so false.
bool entryHasKey(const QVariantMap &entry, const QString &key)
{
    for (const QVariant &info : entry.value(QStringLiteral("parameter_info")).toList())
        if (info.toMap().value(QStringLiteral("key")).toString() == key)
            return true;
    return false;
}

} // namespace

// ---- VXFindOptionsParameters

qint64 VXFindOptionsParameters::paramInteger(const QString &name) const
{
    // A parameter that is not set, or is not a number, reads as 0.
    return m_editor->parameters().value(name).toLongLong();
}

void VXFindOptionsParameters::setInteger(qint64 value, const QString &name)
{
    m_editor->setParameter(name, value);
}

void VXFindOptionsParameters::setFindType(qint64 type)
{
    setInteger(type, QStringLiteral("type"));
    // The title can depend on the find type, as in CleanerFindStepEditor, so the box is told after
    // the new value is stored.
    typeChangedNotification();
}

void VXFindOptionsParameters::typeChangedNotification()
{
    // An editor without a box around it has no title to refresh.
    if (StepBox *box = m_editor->delegate())
        box->titleChangedNotification();
}

// ---- FindOptionsStepEditor

FindOptionsStepEditor::FindOptionsStepEditor(const QString &nibName, QObject *parent)
    : StepEditor(nibName, parent)
    , VXFindOptionsParameters(this)
{
}

// Creates just the controls whose parameters the entry declares. The others stay null, and
// connectOptions() decides by these pointers what to wire, so this has to run first.
QWidget *FindOptionsStepEditor::optionsRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (entryHasKey(entry(), QStringLiteral("type"))) {
        m_typePopup = new QComboBox(row);
        m_typePopup->setObjectName(QStringLiteral("typePopup"));
        TextFinderOptionsHelper::populateTypePopup(m_typePopup);
        layout->addWidget(m_typePopup);
    }
    if (entryHasKey(entry(), QStringLiteral("ignore_case"))) {
        m_optionsPopup = new QToolButton(row);
        m_optionsPopup->setObjectName(QStringLiteral("findOptionsPopup"));
        m_optionsPopup->setText(vx::localized(QStringLiteral("Options")));
        m_optionsPopup->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(m_optionsPopup);
        TextFinderOptionsHelper::populateOptionsMenu(menu);
        m_optionsPopup->setMenu(menu);
        layout->addWidget(m_optionsPopup);
        m_optionsLabel = new QLabel(row);
        m_optionsLabel->setObjectName(QStringLiteral("findOptionsLabel"));
        layout->addWidget(m_optionsLabel, 1);
    } else {
        // Takes the room the options label would fill, which keeps the type pop-up at the left.
        layout->addStretch(1);
    }
    return row;
}

void FindOptionsStepEditor::connectOptions()
{
    // With an options button the helper looks after the pop-up, the menu and the label together.
    // The second branch is for steps that have a type but no options.
    if (m_optionsPopup) {
        m_optionsHelper
            = new TextFinderOptionsHelper(m_typePopup, m_optionsPopup, m_optionsLabel, this, this);
        m_optionsHelper->finishSetup();
        bind(QStringLiteral("type"),
            [this](const QVariant &) { m_optionsHelper->updateControls(); });
    } else if (m_typePopup) {
        // The pop-up's index is stored directly as the type, so the order of its first two entries
        // must match the values 0 and 1. activated is not emitted by setCurrentIndex() in the
        // binding below, so the two do not call each other in a loop.
        connect(
            m_typePopup, &QComboBox::activated, this, [this](int index) { setFindType(index); });
        bind(QStringLiteral("type"), [this](const QVariant &v) {
            // Values other than 1 show the first entry, so an unexpected stored type cannot leave
            // the pop-up blank.
            m_typePopup->setCurrentIndex(v.toLongLong() == 1 ? 1 : 0);
        });
    }
    refreshBindings();
}

// ---- CleanerFindStepEditor

QString CleanerFindStepEditor::calculateTitle(const QString &identifier) const
{
    // A regular expression step takes the customized title instead of the usual one. The cast is
    // there because findType() is called on a non-const object from this const method.
    if (isRegularExpressionType(const_cast<CleanerFindStepEditor *>(this)->findType()))
        return StepCatalogue::localizedCustomizedActionTitle(identifier);
    return StepEditor::calculateTitle(identifier);
}

QWidget *CleanerFindStepEditor::loadView()
{
    // The option keys are left out of the form because optionsRow() gives them their own controls
    // above it.
    QWidget *form = buildForm(VXFindOptionsParameters::OptionKeys);
    auto *view = new QWidget;
    view->setObjectName(nibName());
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(10, 6, 10, 0);
    layout->setSpacing(2);
    layout->addWidget(optionsRow());
    form->layout()->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(form);

    // The form's fields are found by object name, which is the parameter's key. Either may be
    // missing, and the later code checks for null.
    m_findField = form->findChild<QLineEdit *>(QStringLiteral("find"));
    m_replaceField = form->findChild<QLineEdit *>(QStringLiteral("replace"));
    if (m_findField) {
        const FindMenuHelper::MenuButtons findMenus = FindMenuHelper::makeMenuButtons(view);
        m_historyMenu = findMenus.historyMenu;
        m_grepMenu = findMenus.grepMenu;
        m_insertMenu = findMenus.insertMenu;
        auto *row = new QWidget(form);
        // Puts the new row in the field's place in the form. It has to come before the field joins
        // rowLayout, because replaceWidget() looks the field up in the form's layout.
        form->layout()->replaceWidget(m_findField, row);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(2);
        rowLayout->addWidget(m_findField, 1);
        rowLayout->addWidget(findMenus.historyButton);
        rowLayout->addWidget(findMenus.grepButton);
        rowLayout->addWidget(findMenus.insertButton);
        m_menuHelper = new FindMenuHelper(m_historyMenu, m_grepMenu, m_insertMenu, this, this);
        for (QMenu *menu : { m_historyMenu, m_grepMenu, m_insertMenu })
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                m_menuHelper->menuNeedsUpdate(menu, { { QStringLiteral("type"), findType() } });
            });
    }
    view->resize(400, view->sizeHint().height());
    return view;
}

void CleanerFindStepEditor::awakeFromNib()
{
    StepEditor::awakeFromNib();
    connectOptions();
    // An inserted character changes the field without an edit by the user: the step follows
    // every change of its fields.
    for (const auto &[field, key] : { std::pair { m_findField, QStringLiteral("find") },
             std::pair { m_replaceField, QStringLiteral("replace") } }) {
        // A step without this field has nothing to follow.
        if (field)
            connect(field.data(), &QLineEdit::textChanged, this,
                [this, key](const QString &text) { setParameter(key, text); });
    }
}

// ---- VXFindItemsModel

VXFindItemsModel::VXFindItemsModel(BulkFindReplaceStepEditor *editor)
    : QAbstractTableModel(editor)
    , m_editor(editor)
{
}

int VXFindItemsModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_editor->findItems().size());
}

int VXFindItemsModel::columnCount(const QModelIndex &parent) const
{
    // One column more than there are keys, for the row number: "find" and "replace" give 3
    // columns.
    return parent.isValid() ? 0 : int(m_editor->validKeysArray().size()) + 1;
}

QVariant VXFindItemsModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // The number comes from the position and is not stored, so rows are renumbered by themselves
    // after a sort or a move. The first row shows 1.
    if (index.column() == 0)
        return index.row() + 1;
    // Column 1 belongs to key 0 because of the number column. value() gives an empty result for a
    // row, column or key that is not there, so incomplete rows show blank cells.
    const QString key = m_editor->validKeysArray().value(index.column() - 1);
    return m_editor->findItems().value(index.row()).toMap().value(key).toString();
}

QVariant VXFindItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The user role gives the untranslated key behind a column, for code that has to identify it
    // independently of the visible title.
    if (role == Qt::UserRole)
        return section == 0 ? BulkFindReplaceStepEditor::RowNumberKey
                            : m_editor->validKeysArray().value(section - 1);
    if (role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("#");
    const QString key = m_editor->validKeysArray().value(section - 1);
    static const QHash<QString, QString> titles
        = { { QStringLiteral("find"), QStringLiteral("Find") },
              { QStringLiteral("replace"), QStringLiteral("Replace") },
              { QStringLiteral("key"), QStringLiteral("Key") },
              { QStringLiteral("value1"), QStringLiteral("Value 1") },
              { QStringLiteral("value2"), QStringLiteral("Value 2") },
              { QStringLiteral("value3"), QStringLiteral("Value 3") } };
    // A key without an entry in the table is used as its own title.
    return vx::localized(titles.value(key, key));
}

bool VXFindItemsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() == 0)
        return false;
    // setCell() stores the text and updates the step's parameter. One changed cell needs no
    // reload, just the dataChanged signal.
    m_editor->setCell(
        index.row(), m_editor->validKeysArray().value(index.column() - 1), value.toString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags VXFindItemsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // The invalid index stands for the table itself rather than a cell. It alone is marked as a
    // drop target, so drops are meant to go between rows.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    if (index.column() > 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList VXFindItemsModel::mimeTypes() const
{
    return { BulkFindReplaceStepEditor::DragType };
}

// Packs the dragged rows for a move. The view passes one index per cell, so two selected rows of
// three columns give six indexes but two row numbers, which are then sorted into table order.
QMimeData *VXFindItemsModel::mimeData(const QModelIndexList &indexes) const
{
    QList<qint64> rows;
    for (const QModelIndex &index : indexes)
        if (!rows.contains(index.row()))
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The editor's address marks where the drag began. dropMimeData() compares it and does not
    // follow it as a pointer.
    stream << rows << quintptr(m_editor);
    auto *data = new QMimeData;
    data->setData(BulkFindReplaceStepEditor::DragType, bytes);
    return data;
}

bool VXFindItemsModel::canDropMimeData(
    const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    // Checks the format alone; whether the rows come from this table is decided in dropMimeData().
    return data->hasFormat(BulkFindReplaceStepEditor::DragType);
}

bool VXFindItemsModel::dropMimeData(
    const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent)
{
    QByteArray bytes = data->data(BulkFindReplaceStepEditor::DragType);
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    QList<qint64> rows;
    quintptr source = 0;
    // Must read in the order and with the types that mimeData() wrote.
    stream >> rows >> source;
    // Only a move inside the same table.
    if (stream.status() != QDataStream::Ok || source != quintptr(m_editor))
        return false;
    // A drop onto a row goes above it.
    const int destination = row >= 0 ? row : parent.isValid() ? parent.row() : rowCount();
    QList<int> moved;
    for (qint64 r : rows)
        moved << int(r);
    m_editor->moveRows(moved, destination);
    // The rows are already in place; the view must not remove anything after the drop.
    return false;
}

// ---- BulkFindReplaceStepEditor

BulkFindReplaceStepEditor::BulkFindReplaceStepEditor(const QString &nibName, QObject *parent)
    : FindOptionsStepEditor(nibName, parent)
{
}

// The keys of a row's map in column order. Cells, headers, column widths and the text form of rows
// all depend on this list, so a subclass changes the table's columns by overriding it.
QStringList BulkFindReplaceStepEditor::validKeysArray() const
{
    return { QStringLiteral("find"), QStringLiteral("replace") };
}

QStringList KeyValueReplaceStepEditor::validKeysArray() const
{
    return { QStringLiteral("key"), QStringLiteral("value1"), QStringLiteral("value2"),
        QStringLiteral("value3") };
}

// The reverse of the model's column mapping: "find" gives 1 and "replace" gives 2, while an
// unknown key gives -1.
int BulkFindReplaceStepEditor::columnForKey(const QString &key) const
{
    const int i = int(validKeysArray().indexOf(key));
    return i < 0 ? -1 : i + 1;
}

QWidget *BulkFindReplaceStepEditor::loadView()
{
    QStringList skip = VXFindOptionsParameters::OptionKeys;
    // The list is shown by the table, so the form must not offer a field for it as well.
    skip << QStringLiteral("find_array");
    QWidget *form = buildForm(skip);
    auto *view = new QWidget;
    view->setObjectName(nibName());
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(2);
    layout->addWidget(optionsRow());
    form->layout()->setContentsMargins(0, 0, 0, 0);
    // A step with no further parameters leaves the form empty. It is then not added to the view's
    // layout and has to be deleted here.
    if (form->layout()->count() > 0)
        layout->addWidget(form);
    else
        delete form;

    m_table = new VXTableView(view);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setHasRowNumberColumn(true);
    m_model = new VXFindItemsModel(this);
    m_table->setModel(m_model);
    m_table->setMinimumHeight(90);
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->setDropIndicatorShown(true);
    m_table->setDragDropMode(QAbstractItemView::InternalMove);
    m_table->setDefaultDropAction(Qt::MoveAction);
    // Drops insert between rows instead of writing over the cells under the pointer.
    m_table->setDragDropOverwriteMode(false);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 means that no column is marked as sorted: the rows first appear in their stored
    // order.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 30);
    layout->addWidget(m_table, 1);

    auto *buttons = new QHBoxLayout;
    auto *add = new QToolButton(view);
    add->setObjectName(QStringLiteral("addRowButton"));
    add->setText(QStringLiteral("+"));
    m_removeButton = new QToolButton(view);
    m_removeButton->setObjectName(QStringLiteral("delRowButton"));
    m_removeButton->setText(QStringLiteral("−"));
    m_removeButton->setEnabled(false);
    buttons->addWidget(add);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(add, &QToolButton::clicked, this, &BulkFindReplaceStepEditor::addRow);
    connect(m_removeButton, &QToolButton::clicked, this, &BulkFindReplaceStepEditor::delRow);
    view->resize(400, 200);
    return view;
}

void BulkFindReplaceStepEditor::awakeFromNib()
{
    StepEditor::awakeFromNib();
    connectOptions();

    // Rows and column widths are restored before the signals are connected below, so that loading
    // a step does not write its own values back as changes.
    const QVariantMap params = parameters();
    if (params.contains(QStringLiteral("find_array")))
        m_findItems = params.value(QStringLiteral("find_array")).toList();
    const QVariantMap sizes = params.value(QStringLiteral("column_sizes")).toMap();
    const QStringList keys = validKeysArray();
    // Widths are stored by key; the column is the key's index plus 1. Keys without a stored width
    // keep the default.
    for (int i = 0; i < keys.size(); ++i)
        if (sizes.contains(keys.at(i)))
            m_table->setColumnWidth(i + 1, sizes.value(keys.at(i)).toInt());
    m_table->setVxDelegate(this);
    m_model->reload();

    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this,
        [this](int, int, int) { storeColumnSizes(); });
    connect(m_table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
        [this](int section, Qt::SortOrder order) {
            // Section 0 is the row number, which has no key to sort by, and -1 means no sort
            // column.
            if (section >= 1)
                sortByKey(validKeysArray().value(section - 1), order == Qt::DescendingOrder);
        });
    // setModel() gives the view a new selection model, so this connection has to follow the
    // setModel() call in loadView(); setting another model later would need it made again.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        m_canRemove = !m_table->selectedRows().empty();
        m_removeButton->setEnabled(m_canRemove);
    });
}

// Copies the rows into the step's parameters. Code that changes m_findItems has to call this, or
// the step keeps the old list.
void BulkFindReplaceStepEditor::storeFindArrayInParamters()
{
    setParameter(QStringLiteral("find_array"), m_findItems);
}

void BulkFindReplaceStepEditor::addRow()
{
    QVariantMap row;
    // The new row gets each key with an empty text, so its map is complete from the start.
    for (const QString &key : validKeysArray())
        row.insert(key, QString());
    m_findItems << row;
    storeFindArrayInParamters();
    m_model->reload();
    // Selected after the reload, when the table knows the new last row.
    m_table->selectRows({ int(m_findItems.size()) - 1 });
}

void BulkFindReplaceStepEditor::delRow()
{
    const VXRowSet rows = m_table->selectedRows();
    // Goes from the highest row down, because a removal shifts the rows after it. For rows 1 and
    // 3, removing 1 first would make index 3 point at the former row 4.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it < m_findItems.size())
            m_findItems.removeAt(*it);
    storeFindArrayInParamters();
    m_model->reload();
}

void BulkFindReplaceStepEditor::setCell(int row, const QString &key, const QString &value)
{
    // The key is empty when the model asks for a column beyond validKeysArray().
    if (row < 0 || row >= m_findItems.size() || key.isEmpty())
        return;
    // toMap() returns a copy, so the changed map has to be put back into the list.
    QVariantMap copy = m_findItems.at(row).toMap();
    copy.insert(key, value);
    m_findItems[row] = copy;
    storeFindArrayInParamters();
}

// Reorders the stored rows themselves, not just their display, so the step's "find_array" takes
// the new order too. Case is ignored and the sort is stable: "b", "A", "a" become "A", "a", "b"
// ascending and "b", "A", "a" descending, with the equal pair in its old order both times.
void BulkFindReplaceStepEditor::sortByKey(const QString &key, bool descending)
{
    std::stable_sort(
        m_findItems.begin(), m_findItems.end(), [&](const QVariant &a, const QVariant &b) {
            const int order = QString::compare(a.toMap().value(key).toString(),
                b.toMap().value(key).toString(), Qt::CaseInsensitive);
            return descending ? order > 0 : order < 0;
        });
    storeFindArrayInParamters();
    m_model->reload();
}

void BulkFindReplaceStepEditor::storeColumnSizes()
{
    QVariantMap sizes;
    const QStringList keys = validKeysArray();
    // The number column is left out; its width is not kept with the step.
    for (int i = 0; i < keys.size(); ++i)
        sizes.insert(keys.at(i), double(m_table->columnWidth(i + 1)));
    setParameter(QStringLiteral("column_sizes"), sizes);
}

// Moves rows together to stand before the row at the destination, then selects them there. With A
// B C D E, moving rows 0 and 4 to destination 2 gives B A E C D. One moved row stood above the
// destination, so the block starts at 2 - 1 = 1 and rows 1 and 2 are selected.
void BulkFindReplaceStepEditor::moveRows(const QList<int> &rows, int destination)
{
    QList<qsizetype> indexes;
    int fromAbove = 0;
    for (int row : rows) {
        // Rows that do not exist or are listed twice are passed over, so that the count of landed
        // rows is right.
        if (row < 0 || row >= m_findItems.size() || indexes.contains(row))
            continue;
        indexes << row;
        if (row < destination)
            ++fromAbove;
    }
    if (indexes.isEmpty())
        return;
    // A destination equal to the number of rows is valid and means the end.
    destination = std::clamp(destination, 0, int(m_findItems.size()));
    ArrayUtilities::moveObjectsFromIndexes(m_findItems, indexes, destination);
    storeFindArrayInParamters();
    m_model->reload();
    // The moved rows stand together just before the row that stood at the destination.
    const int start = destination - fromAbove;
    VXRowSet landed;
    for (int i = 0; i < indexes.size(); ++i)
        landed.insert(start + i);
    m_table->selectRows(landed);
}

// Writes a row as tab-separated text in key order, the form insertStringArray() reads. A missing
// key still gives an empty field, so later fields keep their columns.
QString BulkFindReplaceStepEditor::stringValueForRow(VXTableView *, int row)
{
    const QVariantMap values = m_findItems.value(row).toMap();
    QStringList fields;
    for (const QString &key : validKeysArray())
        fields << values.value(key).toString();
    return fields.join(QLatin1Char('\t'));
}

bool BulkFindReplaceStepEditor::insertStringArray(
    VXTableView *, const QStringList &lines, int beforeRow)
{
    const QStringList keys = validKeysArray();
    // A negative row means the end, and a row past the end is taken as the end.
    int at = beforeRow < 0 ? int(m_findItems.size()) : qMin(beforeRow, int(m_findItems.size()));
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        QVariantMap row;
        // Fields are matched to keys by position. With "find" and "replace", a line of three
        // fields loses the third, and a line of one field sets "find" alone.
        for (int i = 0; i < fields.size() && i < keys.size(); ++i)
            row.insert(keys.at(i), fields.at(i));
        // Advancing the position keeps the lines in their given order.
        m_findItems.insert(at++, row);
    }
    storeFindArrayInParamters();
    m_model->reload();
    return true;
}

bool BulkFindReplaceStepEditor::deleteRowIndexes(VXTableView *, const VXRowSet &rows)
{
    // Removes from the highest row down, for the same reason as delRow(), but takes the rows from
    // the caller instead of the selection.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it < m_findItems.size())
            m_findItems.removeAt(*it);
    storeFindArrayInParamters();
    m_model->reload();
    return true;
}
