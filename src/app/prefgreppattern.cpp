/*
 * Lets the user edit a list of title and pattern pairs in a table, with the list m_grepItems as
 * the master copy and the cells as its picture. switchInView() loads the list from the defaults
 * and switchOutView() writes it back. In between, the table turns keys and drags into signals
 * carrying row numbers, the controller changes the list, and reloadTable() draws the cells anew.
 * Typed text goes the other way, from cell to list through cellEdited(), and m_reloading keeps the
 * two directions apart.
 */
#include "src/app/prefgreppattern.h"

#include "platform/core/userdefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace
{

const QString RowNumberColumn = QStringLiteral("row#");

QByteArray encodeRows(const QList<int> &rows)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << rows;
    return bytes;
}

QList<int> decodeRows(const QByteArray &bytes)
{
    QList<int> rows;
    QDataStream stream(bytes);
    stream >> rows;
    return rows;
}

} // namespace

// selectedRows() promises no order, so the numbers are sorted: copied lines then come out in table
// order, and the first entry is the topmost row, which pasting relies on.
QList<int> GrepPatternTable::selectedRowNumbers() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void GrepPatternTable::abortEditing()
{
    if (state() != EditingState)
        return;
    // Closing the editor without committing it first drops the typed text, so neither the cell nor
    // m_grepItems changes.
    if (QWidget *editor = indexWidget(currentIndex()))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// While a cell is being edited the keys belong to the text in it. Otherwise row commands go out as
// signals. Keys that match none, or Copy, Cut and Delete with nothing selected, pass on to the
// base class.
void GrepPatternTable::keyPressEvent(QKeyEvent *event)
{
    if (state() != EditingState) {
        const QList<int> rows = selectedRowNumbers();
        if (event->matches(QKeySequence::Copy) && !rows.isEmpty())
            return emit copyRows(rows);
        if (event->matches(QKeySequence::Cut) && !rows.isEmpty())
            return emit cutRows(rows);
        if (event->matches(QKeySequence::Paste))
            return emit pasteRows(rows.isEmpty() ? -1 : rows.first());
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
            && !rows.isEmpty())
            return emit deleteRows(rows);
    }
    QTableWidget::keyPressEvent(event);
}

// Replaces the base version, which removes the dragged rows itself after a move. Here the drop has
// already reordered the list through moveRows() when exec() returns, so a removal afterwards would
// delete patterns.
void GrepPatternTable::startDrag(Qt::DropActions)
{
    const QList<int> rows = selectedRowNumbers();
    if (rows.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setData(VXPrefGrepPatternController::PasteboardType, encodeRows(rows));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

void GrepPatternTable::dragEnterEvent(QDragEnterEvent *event)
{
    // Only rows of this table move here.
    if (event->source() == this
        && event->mimeData()->hasFormat(VXPrefGrepPatternController::PasteboardType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void GrepPatternTable::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() != this)
        return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// The base class is not called: it would shift cells on its own, while the order has to change in
// m_grepItems first.
void GrepPatternTable::dropEvent(QDropEvent *event)
{
    if (event->source() != this)
        return event->ignore();
    // Always a drop above the row under the pointer (or after the last row).
    int row = rowAt(event->position().toPoint().y());
    if (row < 0)
        row = rowCount();
    const QList<int> rows
        = decodeRows(event->mimeData()->data(VXPrefGrepPatternController::PasteboardType));
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit rowsDropped(rows, row);
}

VXPrefGrepPatternController::VXPrefGrepPatternController(
    vx::UserDefaults &defaults, QWidget *parent)
    : VXPrefsViewController(defaults, parent)
{
    setObjectName(QStringLiteral("prefs_grepmenu"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Regular expressions offered in the Find menu:")));
    m_table = new GrepPatternTable(0, 3, this);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setHorizontalHeaderLabels(
        { QStringLiteral("#"), tr("Title"), tr("Regular Expression") });
    const QStringList identifiers { RowNumberColumn, QStringLiteral("title"),
        QStringLiteral("findValue") };
    // The header holds the key of each column, and reloadTable() and cellEdited() take it from
    // there. The labels have to be set before this, since that is what creates the header items.
    for (int column = 0; column < identifiers.size(); ++column)
        m_table->horizontalHeaderItem(column)->setData(Qt::UserRole, identifiers.at(column));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 36);
    m_table->setColumnWidth(1, 160);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->viewport()->setAcceptDrops(true);
    m_table->setDragDropMode(QAbstractItemView::DragDrop);
    m_table->setMinimumSize(460, 240);
    layout->addWidget(m_table);

    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("addButton"));
    add->setToolTip(tr("Add a pattern"));
    m_removeButton = new QPushButton(QStringLiteral("−"));
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_removeButton->setToolTip(tr("Remove the selected patterns"));
    m_removeButton->setEnabled(false);
    buttons->addWidget(add);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &VXPrefGrepPatternController::addRow);
    connect(m_removeButton, &QPushButton::clicked, this, &VXPrefGrepPatternController::delRow);
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
        [this] { m_removeButton->setEnabled(canRemove()); });
    connect(m_table, &QTableWidget::cellChanged, this, &VXPrefGrepPatternController::cellEdited);
    connect(m_table, &GrepPatternTable::copyRows, this,
        [this](const QList<int> &rows) { QApplication::clipboard()->setText(textForRows(rows)); });
    connect(m_table, &GrepPatternTable::cutRows, this, [this](const QList<int> &rows) {
        QApplication::clipboard()->setText(textForRows(rows));
        removeRows(rows);
    });
    connect(m_table, &GrepPatternTable::pasteRows, this,
        [this](int row) { pasteText(QApplication::clipboard()->text(), row); });
    connect(m_table, &GrepPatternTable::deleteRows, this, &VXPrefGrepPatternController::removeRows);
    connect(m_table, &GrepPatternTable::rowsDropped, this, &VXPrefGrepPatternController::moveRows);
}

QStringList VXPrefGrepPatternController::validKeysArray()
{
    return { QStringLiteral("title"), QStringLiteral("findValue") };
}

// Starts from the stored array each time, replacing what the pane held. An entry that is not a map
// becomes an empty one and shows as a blank row.
void VXPrefGrepPatternController::switchInView()
{
    m_grepItems.clear();
    for (const QVariant &item : defaults().arrayForKey(MenuKey))
        m_grepItems.append(item.toMap());
    reloadTable();
}

void VXPrefGrepPatternController::switchOutView()
{
    QVariantList items;
    for (const QVariantMap &item : std::as_const(m_grepItems))
        items.append(item);
    defaults().setObject(items, MenuKey);
}

bool VXPrefGrepPatternController::canRemove() const
{
    return !m_table->selectedRowNumbers().isEmpty();
}

void VXPrefGrepPatternController::addRow()
{
    m_grepItems.append(
        { { QStringLiteral("title"), QString() }, { QStringLiteral("findValue"), QString() } });
    reloadTable();
    m_table->selectRow(int(m_grepItems.size()) - 1);
}

void VXPrefGrepPatternController::delRow()
{
    // An open editor is closed first, since the row under it may go or give way to another.
    m_table->abortEditing();
    removeRows(m_table->selectedRowNumbers());
}

QString VXPrefGrepPatternController::textForRows(const QList<int> &rows) const
{
    QStringList lines;
    for (int row : rows) {
        if (row < 0 || row >= m_grepItems.size())
            continue;
        const QVariantMap &item = m_grepItems.at(row);
        lines.append(item.value(QStringLiteral("title")).toString() + QLatin1Char('\t')
            + item.value(QStringLiteral("findValue")).toString());
    }
    return lines.join(QLatin1Char('\n'));
}

void VXPrefGrepPatternController::pasteText(const QString &text, int row)
{
    const QStringList keys = validKeysArray();
    int at = (row < 0 || row > m_grepItems.size()) ? int(m_grepItems.size()) : row;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        const QStringList pieces = line.split(QLatin1Char('\t'));
        QVariantMap item;
        // A line without a tab sets the title alone; the pattern key is then absent and shows as
        // an empty cell.
        for (int i = 0; i < keys.size() && i < pieces.size(); ++i)
            item.insert(keys.at(i), pieces.at(i));
        // Each insert moves the place on by one, which keeps the lines in order: two lines pasted
        // at row 1 become rows 1 and 2, and the old row 1 becomes row 3.
        m_grepItems.insert(at++, item);
    }
    reloadTable();
}

void VXPrefGrepPatternController::removeRows(const QList<int> &rows)
{
    QList<int> sorted = rows;
    // Going from the highest row down keeps the numbers still to come valid: for rows 1 and 3,
    // taking 1 first would make 3 point at the old row 4. Duplicates are dropped, as a repeated
    // number would take a second pattern.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int row : sorted)
        if (row >= 0 && row < m_grepItems.size())
            m_grepItems.removeAt(row);
    reloadTable();
}

// For A B C D E with rows 0 and 3 dropped at row 2, D and A are taken out, the target falls from 2
// to 1 because A stood above it, and inserting there gives B A D C E.
void VXPrefGrepPatternController::moveRows(const QList<int> &rows, int dropRow)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<QVariantMap> moved;
    int at = dropRow;
    // Backwards, so that taking a row does not renumber those still to be taken; prepending
    // restores their order.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
        if (*it < 0 || *it >= m_grepItems.size())
            continue;
        moved.prepend(m_grepItems.takeAt(*it));
        if (*it < dropRow)
            --at;
    }
    at = std::clamp(at, 0, int(m_grepItems.size()));
    for (int i = 0; i < moved.size(); ++i)
        m_grepItems.insert(at + i, moved.at(i));
    reloadTable();
    m_table->selectRow(at);
}

void VXPrefGrepPatternController::reloadTable()
{
    // setItem() raises cellChanged just as typing does; while this is set, cellEdited() ignores
    // it.
    m_reloading = true;
    m_table->setRowCount(int(m_grepItems.size()));
    for (int row = 0; row < m_grepItems.size(); ++row) {
        auto *number = new QTableWidgetItem(QString::number(row + 1));
        // Without the editable flag the number cannot be typed over.
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        m_table->setItem(row, 0, number);
        for (int column = 1; column < m_table->columnCount(); ++column) {
            const QString key
                = m_table->horizontalHeaderItem(column)->data(Qt::UserRole).toString();
            m_table->setItem(
                row, column, new QTableWidgetItem(m_grepItems.at(row).value(key).toString()));
        }
    }
    m_reloading = false;
    m_removeButton->setEnabled(canRemove());
}

void VXPrefGrepPatternController::cellEdited(int row, int column)
{
    if (m_reloading || column == 0 || row < 0 || row >= m_grepItems.size())
        return;
    const QString key = m_table->horizontalHeaderItem(column)->data(Qt::UserRole).toString();
    QVariantMap item = m_grepItems.at(row);
    item.insert(key, m_table->item(row, column)->text());
    m_grepItems[row] = item;
}
