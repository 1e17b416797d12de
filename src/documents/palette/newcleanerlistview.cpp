/*
 * Paints a flat background and an edge line; the colour starts as the widget palette's window
 * colour until a caller sets another.
 */
#include "src/documents/palette/newcleanerlistview.h"

#include <QPaintEvent>
#include <QPainter>

NewCleanerListView::NewCleanerListView(QWidget *parent)
    : QWidget(parent)
    , m_backgroundColor(palette().color(QPalette::Window))
{
}

void NewCleanerListView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void NewCleanerListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Only the exposed area is filled, while the line is given in full and clipped by Qt.
    painter.fillRect(event->rect(), m_backgroundColor);
    QPen pen(palette().color(QPalette::Dark));
    pen.setWidthF(0.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, 1, height()));
}
