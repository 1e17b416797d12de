/*
 * Adjusts Qt's table views and their cells in small, independent ways: where focus goes after an
 * edit, when a context menu appears, dragging the window by a table's empty area, and vertically
 * centred text. The classes share no state. In the cell delegate, painting and editor placement
 * both go through textRect and drawingRectForBounds, so the editor lines up with the drawn text.
 */
#include "widgets/tableviews.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QWindow>

void RowEditingTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // With the next and previous hints the base class may already have opened another editor, and
    // taking the focus here would pull it away from that one.
    if (hint != QAbstractItemDelegate::EditNextItem
        && hint != QAbstractItemDelegate::EditPreviousItem)
        setFocus(Qt::OtherFocusReason);
}

QMenu *RowMenuTableView::menuForEvent(const QPoint &viewportPosition) const
{
    const int row = rowAt(viewportPosition.y());
    // rowAt gives -1 below the last row. isRowSelected wants the whole row selected, so a single
    // selected cell in a table of several columns brings up no menu.
    if (row < 0 || !selectionModel() || !selectionModel()->isRowSelected(row, rootIndex()))
        return nullptr;
    return m_menu;
}

void RowMenuTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = menuForEvent(viewport()->mapFrom(this, event->pos()))) {
        menu->popup(event->globalPos());
        event->accept();
        return;
    }
    // An ignored event travels on to the parent widget, which may show a menu of its own.
    event->ignore();
}

void NonClickTableView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
        // A successful system move swallows the press, so the selection stays as it was. Without a
        // native window, or where the platform refuses the move, the press is handled as usual.
        if (QWindow *handle = window()->windowHandle(); handle && handle->startSystemMove())
            return;
    }
    QTableView::mousePressEvent(event);
}

NonClickTextField::NonClickTextField(QWidget *parent)
    : NonClickTextField(QString(), parent)
{
}

NonClickTextField::NonClickTextField(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF RSVerticallyCenteredTextFieldCell::drawingRectForBounds(
    const QRectF &bounds, qreal textHeight)
{
    QRectF rect = bounds;
    // Bounds at y 100 and 40 high with text 16 high give a top of 112 and a height of 16. Text as
    // tall as the bounds or taller keeps their full height and top.
    if (rect.height() > textHeight) {
        const qreal difference = rect.height() - textHeight;
        rect.setHeight(textHeight);
        rect.moveTop(rect.top() + difference / 2);
    }
    rect.setWidth(rect.width() - 5);
    return rect;
}

QRectF RSVerticallyCenteredTextFieldCell::textRect(const QStyleOptionViewItem &option)
{
    const QRectF bounds = option.rect;
    // The huge height leaves wrapped text unlimited downwards. Empty text is measured as a space
    // so that the result is still one line high.
    const qreal textHeight = QFontMetricsF(option.font)
                                 .boundingRect(QRectF(0, 0, bounds.width(), 1e6), Qt::TextWordWrap,
                                     option.text.isEmpty() ? QStringLiteral(" ") : option.text)
                                 .height();
    return drawingRectForBounds(bounds, textHeight);
}

void RSVerticallyCenteredTextFieldCell::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Must be computed before the text is cleared, since the height comes from opt.text. With the
    // text gone, the style draws the rest of the item, such as background and selection, and the
    // text is drawn separately afterwards.
    const QRectF target = textRect(opt);
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // Only the horizontal alignment is taken from the item; the target is already centred, so the
    // text starts at its top.
    painter->drawText(target,
        int(opt.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap,
        text);
    painter->restore();
}

void RSVerticallyCenteredTextFieldCell::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The editor is at least one line of its own font high, centred on the text.
    const qreal editorHeight = qMax<qreal>(textRect(opt).height(), editor->sizeHint().height());
    // The cell's height is the upper bound: text 16 high and an editor hint of 22 give 22 in a
    // cell of 40, but 20 in a cell of 20.
    editor->setGeometry(
        drawingRectForBounds(opt.rect, qMin<qreal>(editorHeight, opt.rect.height())).toRect());
}
