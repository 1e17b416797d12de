#include "widgets/gradientviews.h"

#include "widgets/colorutilities.h"

#include <QPaintEvent>
#include <QPainter>

RQGradientView::RQGradientView(QWidget *parent)
    : QWidget(parent)
{
    m_background.topBorder = false;
}

void RQGradientView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_background.draw(painter, event->rect(), rect());
}

RQGradientAltView::RQGradientAltView(QWidget *parent)
    : RQGradientView(parent)
{
    setStartColor(RQColor::colorWithHexString(QStringLiteral("#DEDEDE")));
    setEndColor(RQColor::colorWithHexString(QStringLiteral("#CECECE")));
}

void RQTestView::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), Qt::red);
}
