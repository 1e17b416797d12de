#pragma once

#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <optional>
#include <set>

class QMenu;
class VXTableView;

using VXRowSet = std::set<int>;

// What a VXTableView asks of the object that owns its rows. The optional questions narrow or
// redirect a command; without an answer every selected row may be cut, copied or deleted and a
// paste goes where the table proposes.
class VXTableViewDelegate
{
public:
    virtual ~VXTableViewDelegate() = default;
    virtual QMenu *menuForTableColumn(VXTableView *table, int column, int row) = 0;
    virtual QString stringValueForRow(VXTableView *table, int row) = 0;
    virtual bool insertStringArray(VXTableView *table, const QStringList &lines, int beforeRow) = 0;
    virtual bool deleteRowIndexes(VXTableView *table, const VXRowSet &rows) = 0;
    virtual std::optional<VXRowSet> shouldCutRowIndexes(VXTableView *, const VXRowSet &rows)
    {
        return rows;
    }
    virtual std::optional<VXRowSet> shouldCopyRowIndexes(VXTableView *, const VXRowSet &rows)
    {
        return rows;
    }
    virtual int shouldPasteBeforeRow(VXTableView *, int row) { return row; }
    virtual std::optional<VXRowSet> shouldDeleteRowIndexes(VXTableView *, const VXRowSet &rows)
    {
        return rows;
    }
};

// A table with row-wise cut, copy, paste and delete through the general pasteboard (one line a
// row, fields separated by tabs) and spreadsheet-like movement between cells while editing:
// Return goes down, Tab from the last column to the first data column of the next row, and
// Shift-Tab from the first data column to the last column of the row above (wrapping to the
// last row). A column whose header data is "row#" only numbers the rows.
class VXTableView : public QTableView
{
    Q_OBJECT
public:
    explicit VXTableView(QWidget *parent = nullptr);

    VXTableViewDelegate *vxDelegate() const { return m_vxDelegate; }
    void setVxDelegate(VXTableViewDelegate *delegate) { m_vxDelegate = delegate; }
    // Whether the first column is the row-number column.
    void setHasRowNumberColumn(bool has) { m_rowNumberColumn = has; }

    VXRowSet selectedRows() const;
    void selectRows(const VXRowSet &rows);

    void copy();
    void cut();
    void paste();
    void deleteRows();

    // The rows each command would act on; empty when there is nothing to act on.
    VXRowSet rowsToCut() const;
    VXRowSet rowsToCopy() const;
    VXRowSet rowsToDelete() const;
    // Negative: no paste.
    int rowToPasteBefore() const;

    // Ends the edit of the current cell and moves on as the key dictates.
    void editingEnded(QAbstractItemDelegate::EndEditHint hint);

signals:
    // The table's own action, sent after a delete.
    void rowsDeleted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // The selected rows as the delegate lets a command have them.
    VXRowSet askDelegate(std::optional<VXRowSet> (VXTableViewDelegate::*question)(
        VXTableView *, const VXRowSet &)) const;
    void moveTo(int row, int column);
    VXTableViewDelegate *m_vxDelegate = nullptr;
    bool m_rowNumberColumn = false;
    // A move of the current cell closes an open editor too; that close is no key press.
    bool m_changingCurrent = false;
};
