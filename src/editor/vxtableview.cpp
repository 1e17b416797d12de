/*
 * Turns key presses outside an edit into row commands and steers the cell editor from row to row.
 * Each command asks the delegate which rows or which position it may use, and leaves reading and
 * changing the data to it. Closing an editor takes another path: closeEditor leaves moves within a
 * row to Qt and hands the others to editingEnded, which picks the next cell for moveTo to open.
 */
#include "src/editor/vxtableview.h"

#include "platform/core/pasteboard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

VXTableView::VXTableView(QWidget *parent)
    : QTableView(parent)
{
    // The selection model's selectedRows() reports only rows selected in full, so this is what
    // lets a click on one cell count as its row.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setVisible(false);
}

VXRowSet VXTableView::selectedRows() const
{
    VXRowSet rows;
    if (selectionModel())
        for (const QModelIndex &index : selectionModel()->selectedRows())
            rows.insert(index.row());
    return rows;
}

void VXTableView::selectRows(const VXRowSet &rows)
{
    if (!selectionModel() || !model())
        return;
    // Out-of-range rows are left out, and an empty set clears the selection. NoUpdate below moves
    // the current cell without undoing the selection just made.
    QItemSelection selection;
    for (int row : rows)
        if (row >= 0 && row < model()->rowCount())
            selection.select(
                model()->index(row, 0), model()->index(row, model()->columnCount() - 1));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty())
        selectionModel()->setCurrentIndex(
            model()->index(*rows.begin(), 0), QItemSelectionModel::NoUpdate);
}

VXRowSet VXTableView::askDelegate(
    std::optional<VXRowSet> (VXTableViewDelegate::*question)(VXTableView *, const VXRowSet &)) const
{
    const VXRowSet rows = selectedRows();
    if (rows.empty() || !m_vxDelegate)
        return {};
    // A delegate that returns no value refuses the command: the result is the empty set, as with
    // no selection or no delegate. Callers may therefore use m_vxDelegate unchecked once they hold
    // a non-empty set.
    return (m_vxDelegate->*question)(const_cast<VXTableView *>(this), rows).value_or(VXRowSet());
}

VXRowSet VXTableView::rowsToCut() const
{
    return askDelegate(&VXTableViewDelegate::shouldCutRowIndexes);
}

VXRowSet VXTableView::rowsToCopy() const
{
    return askDelegate(&VXTableViewDelegate::shouldCopyRowIndexes);
}

VXRowSet VXTableView::rowsToDelete() const
{
    return askDelegate(&VXTableViewDelegate::shouldDeleteRowIndexes);
}

int VXTableView::rowToPasteBefore() const
{
    if (!m_vxDelegate)
        return -1;
    const VXRowSet rows = selectedRows();
    const int proposed = rows.empty() ? 0 : *rows.begin();
    return m_vxDelegate->shouldPasteBeforeRow(const_cast<VXTableView *>(this), proposed);
}

void VXTableView::copy()
{
    const VXRowSet rows = rowsToCopy();
    if (rows.empty())
        return;
    QString text;
    for (int row : rows)
        text += m_vxDelegate->stringValueForRow(this, row) + QLatin1Char('\n');
    vx::Pasteboard board = vx::Pasteboard::general();
    board.declareTypes({ QString::fromLatin1(vx::PasteboardTypeString) });
    board.setString(text, QString::fromLatin1(vx::PasteboardTypeString));
}

void VXTableView::cut()
{
    const VXRowSet rows = rowsToCut();
    if (rows.empty())
        return;
    // The text is read by row index, so it must be taken before the delegate removes the rows.
    copy();
    m_vxDelegate->deleteRowIndexes(this, rows);
    reset();
}

void VXTableView::paste()
{
    const int before = rowToPasteBefore();
    if (before < 0)
        return;
    const QString text
        = vx::Pasteboard::general().stringForType(QString::fromLatin1(vx::PasteboardTypeString));
    if (text.isNull())
        return;
    m_vxDelegate->insertStringArray(this, text.split(QLatin1Char('\n')), before);
    reset();
}

void VXTableView::deleteRows()
{
    const VXRowSet rows = rowsToDelete();
    if (rows.empty())
        return;
    m_vxDelegate->deleteRowIndexes(this, rows);
    // The reset drops the selection, whose row numbers may no longer fit, and comes before the
    // signal so that receivers see the refreshed table.
    reset();
    emit rowsDeleted();
}

void VXTableView::keyPressEvent(QKeyEvent *event)
{
    // While a cell is being edited these keys go to the base class. Otherwise they are caught
    // first, because Qt's own Copy takes just the current cell.
    if (state() != QAbstractItemView::EditingState) {
        if (event->matches(QKeySequence::Copy)) {
            copy();
            return;
        }
        if (event->matches(QKeySequence::Cut)) {
            cut();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            paste();
            return;
        }
        if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
            deleteRows();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void VXTableView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (m_vxDelegate && index.isValid()) {
        if (QMenu *menu = m_vxDelegate->menuForTableColumn(this, index.column(), index.row())) {
            // popup returns at once, so the menu must outlive this call; it is not deleted here.
            menu->popup(event->globalPos());
            return;
        }
    }
    QTableView::contextMenuEvent(event);
}

void VXTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool navigates = hint == QAbstractItemDelegate::SubmitModelCache
        || hint == QAbstractItemDelegate::EditNextItem
        || hint == QAbstractItemDelegate::EditPreviousItem;
    if (!navigates || !model() || m_changingCurrent) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    const QModelIndex current = currentIndex();
    const int e = m_rowNumberColumn ? 1 : 0;
    const int lastColumn = model()->columnCount() - 1;
    // With four columns and a row-number column, e is 1 and lastColumn is 3: Tab from column 1 or
    // 2 and Shift-Tab from 2 or 3 stay in the row and go to Qt.
    const bool inherited
        = (hint == QAbstractItemDelegate::EditNextItem && current.column() != lastColumn)
        || (hint == QAbstractItemDelegate::EditPreviousItem && current.column() != e);
    if (inherited) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    // NoHint closes the editor without moving, so editingEnded alone chooses the next cell.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    editingEnded(hint);
}

void VXTableView::editingEnded(QAbstractItemDelegate::EndEditHint hint)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !model())
        return;
    const int e = m_rowNumberColumn ? 1 : 0;
    const int lastRow = model()->rowCount() - 1;
    const int lastColumn = model()->columnCount() - 1;
    const int row = current.row();
    switch (hint) {
    case QAbstractItemDelegate::SubmitModelCache:
        if (row < lastRow)
            moveTo(row + 1, current.column());
        break;
    // Tab in the last cell of the last row only ends the edit; no other cell is opened.
    case QAbstractItemDelegate::EditNextItem:
        if (current.column() == lastColumn && row < lastRow)
            moveTo(row + 1, e);
        break;
    case QAbstractItemDelegate::EditPreviousItem:
        if (current.column() == e)
            moveTo(row > 0 ? row - 1 : lastRow, lastColumn);
        break;
    default:
        break;
    }
}

void VXTableView::moveTo(int row, int column)
{
    const QModelIndex target = model()->index(row, column);
    selectRows({ row });
    // selectRows makes column 0 current, so the target cell has to be set after it.
    setCurrentIndex(target);
    selectionModel()->select(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    edit(target);
    if (auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        line->selectAll();
}

void VXTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base class can close an open editor with SubmitModelCache when the row changes. Without
    // the flag closeEditor would take that for Return and move one row further.
    m_changingCurrent = true;
    QTableView::currentChanged(current, previous);
    m_changingCurrent = false;
}
