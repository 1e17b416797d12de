/*
 * Hands a left press to the window system as a window move, leaving it to the label when that
 * fails.
 */
#include "widgets/keyboard/nonclickimageview.h"

#include <QMouseEvent>
#include <QWindow>

NonClickImageView::NonClickImageView(QWidget *parent)
    : QLabel(parent)
{
}

void NonClickImageView::mousePressEvent(QMouseEvent *event)
{
    QWindow *handle = window()->windowHandle();
    if (event->button() == Qt::LeftButton && handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}
