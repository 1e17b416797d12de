/*
 * Implements row reordering by drag without letting the view or its model move anything.
 * startDrag() packs the selected row into mime data; the enter and move events check that data and
 * track the drop position, which paintEvent() draws as a line; dropEvent() ends in acceptDrop(),
 * which emits rowMoveRequested. The owner of the model does the actual move.
 */
#include "src/editor/groups/rowmovetableview.h"

#include "platform/core/propertylist.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>

RowMoveTableView::RowMoveTableView(const QString &dragType, QWidget *parent)
    : QTableView(parent)
    , m_dragType(dragType)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    // Qt's own indicator is off because paintEvent() draws the drop line.
    setDropIndicatorShown(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->hide();
}

QMimeData *RowMoveTableView::mimeDataForRows(const std::set<int> &rows) const
{
    if (rows.size() != 1)
        return nullptr;
    auto *data = new QMimeData;
    // The row is written as a 64-bit integer because draggedRow() rejects any other number type.
    data->setData(m_dragType, vx::PropertyList::write(QVariantList { qint64(*rows.begin()) }));
    return data;
}

int RowMoveTableView::draggedRow(const QMimeData *data) const
{
    if (!data || !data->hasFormat(m_dragType))
        return -1;
    const QVariantList rows = vx::PropertyList::read(data->data(m_dragType)).toList();
    if (rows.size() != 1 || rows.first().typeId() != QMetaType::LongLong)
        return -1;
    const qint64 row = rows.first().toLongLong();
    // The row is checked against the model as it is now, so a row past the current end counts as
    // no row.
    return row >= 0 && model() && row < model()->rowCount() ? int(row) : -1;
}

int RowMoveTableView::proposedRowAt(const QPoint &viewportPosition) const
{
    const QModelIndex index = indexAt(viewportPosition);
    if (!index.isValid())
        return model() ? model()->rowCount() : 0;
    const QRect rect = visualRect(index);
    // For a cell covering y 40 to 59 in row 2 the centre is 49: a point at 49 gives 2, before the
    // row, and one at 50 gives 3, after it.
    return viewportPosition.y() > rect.center().y() ? index.row() + 1 : index.row();
}

bool RowMoveTableView::acceptDrop(const QMimeData *data, int proposedRow, const QObject *source)
{
    const int row = draggedRow(data);
    if (source != this || row < 0 || !model())
        return false;
    // The destination refers to the rows before the move. Dropping row 2 at 2 or 3 still emits, so
    // the receiver must cope with moves that leave the row in place.
    emit rowMoveRequested(row, std::clamp(proposedRow, 0, model()->rowCount()));
    return true;
}

void RowMoveTableView::startDrag(Qt::DropActions)
{
    std::set<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.insert(index.row());
    QMimeData *data = mimeDataForRows(rows);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // The result is ignored and the base class is not called: its version removes the dragged rows
    // after a move, while here the owner has already been asked to move the row.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

Qt::DropAction RowMoveTableView::dropActionFor(const QMimeData *data, const QObject *source) const
{
    return source == this && draggedRow(data) >= 0 ? Qt::MoveAction : Qt::IgnoreAction;
}

bool RowMoveTableView::acceptDragEvent(QDropEvent *event)
{
    const Qt::DropAction action = dropActionFor(event->mimeData(), event->source());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return false;
    }
    // The action is set explicitly, since the one proposed by the drag may be a copy.
    event->setDropAction(action);
    event->accept();
    return true;
}

void RowMoveTableView::dragEnterEvent(QDragEnterEvent *event)
{
    acceptDragEvent(event);
}

void RowMoveTableView::dragMoveEvent(QDragMoveEvent *event)
{
    const bool accepted = acceptDragEvent(event);
    setDropRow(accepted ? proposedRowAt(event->position().toPoint()) : -1);
}

void RowMoveTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropRow(-1);
    QTableView::dragLeaveEvent(event);
}

void RowMoveTableView::dropEvent(QDropEvent *event)
{
    setDropRow(-1);
    if (acceptDrop(
            event->mimeData(), proposedRowAt(event->position().toPoint()), event->source())) {
        event->setDropAction(dropActionFor(event->mimeData(), event->source()));
        event->accept();
    } else {
        event->ignore();
    }
}

void RowMoveTableView::setDropRow(int row)
{
    // Move events arrive for every small pointer step; repainting only on a new row avoids
    // needless redraws.
    if (row == m_dropRow)
        return;
    m_dropRow = row;
    viewport()->update();
}

void RowMoveTableView::paintEvent(QPaintEvent *event)
{
    // The rows are painted first so that the line lies on top of them. Past the end it sits at the
    // bottom of the last row: with three unscrolled rows of height 20, y is 40 + 20 = 60. An empty
    // table gets it at 0.
    QTableView::paintEvent(event);
    if (m_dropRow < 0 || !model())
        return;
    int y = 0;
    if (m_dropRow < model()->rowCount())
        y = rowViewportPosition(m_dropRow);
    else if (model()->rowCount() > 0)
        y = rowViewportPosition(model()->rowCount() - 1) + rowHeight(model()->rowCount() - 1);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}
