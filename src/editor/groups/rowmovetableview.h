#pragma once

#include <QString>
#include <QTableView>

#include <functional>
#include <set>

class QMimeData;

// A table whose rows the user reorders by dragging them inside it. A drag carries the dragged
// row as a property list ([row]) under the table's private type; only a drag of exactly one row
// starts, and only a drop that came from this very table is taken. The drop lands above the row
// under the pointer (below the last row past the end), and the table asks its owner to move the
// row there through rowMoveRequested. Subclasses may carry other data and take other drops by
// overriding the three drag operations.
class RowMoveTableView : public QTableView
{
    Q_OBJECT
public:
    RowMoveTableView(const QString &dragType, QWidget *parent = nullptr);

    const QString &dragType() const { return m_dragType; }

    // The drag data for the rows, or null when they may not be dragged (not exactly one row).
    virtual QMimeData *mimeDataForRows(const std::set<int> &rows) const;
    // What a drag of the data from `source` would do over the table: a move of a row of this
    // very table, else nothing.
    virtual Qt::DropAction dropActionFor(const QMimeData *data, const QObject *source) const;
    // The dragged row the data carries; -1 when it carries none.
    int draggedRow(const QMimeData *data) const;
    // Where a drop at a point of the viewport lands: before the row under it (after it when
    // the point is in its lower half), the row count past the last row.
    int proposedRowAt(const QPoint &viewportPosition) const;
    // Handles a drop of the data at the proposed row, as a drop from `source` does.
    // A drop above the first row moves the row to the top.
    virtual bool acceptDrop(const QMimeData *data, int proposedRow, const QObject *source);

signals:
    // The owner moves `row` so that it stands before the row that was at `destination`.
    void rowMoveRequested(int row, int destination);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Accepts the drag event with the action dropActionFor() gives; false when there is none.
    bool acceptDragEvent(QDropEvent *event);
    void setDropRow(int row);

    QString m_dragType;
    // Where the line of a pending drop is drawn; -1 while nothing is dragged over the table.
    int m_dropRow = -1;
};
