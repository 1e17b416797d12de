#pragma once

#include <QAbstractItemDelegate>
#include <QLabel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <QMenu>

// A table whose editing stays on its row: ending an edit with Return keeps the same row
// selected and gives the focus back to the table; Tab moves on as usual.
class RowEditingTableView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

protected slots:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
};

// A table that offers its menu only for the selected row.
class RowMenuTableView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu) { m_menu = menu; }

    // The menu when the row at the point (in viewport coordinates) is selected, else none.
    QMenu *menuForEvent(const QPoint &viewportPosition) const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<QMenu> m_menu;
};

// A table whose empty area moves its window when dragged, for borderless windows.
class NonClickTableView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

    bool mouseDownCanMoveWindow() const { return true; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// A label that clicks pass through, to whatever lies behind it.
class NonClickTextField : public QLabel
{
    Q_OBJECT
public:
    explicit NonClickTextField(QWidget *parent = nullptr);
    explicit NonClickTextField(const QString &text, QWidget *parent = nullptr);

    bool mouseDownCanMoveWindow() const { return true; }
};

// A text cell that draws its text in the vertical middle of the cell and 5 points short of
// its right edge; its editor sits on the text.
class RSVerticallyCenteredTextFieldCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The cell's bounds shrunk to the text's height and centred on the bounds when taller
    // than the text, then 5 points narrower.
    static QRectF drawingRectForBounds(const QRectF &bounds, qreal textHeight);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    static QRectF textRect(const QStyleOptionViewItem &option);
};
