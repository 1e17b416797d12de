#include "widgets/gradientviews.h"

#include "widgets/colorutilities.h"

#include <QPaintEvent>
#include <QPainter>

RQGradientView::RQGradientView(QWidget *parent)
    : QWidget(parent)
{
    m_background.topBorder = false;
}

void RQGradientView::setBackground(const GradientBackground &background)
{
    m_background = background;
    update();
}

void RQGradientView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_background.draw(painter, event->rect(), rect());
}

RQGradientAltView::RQGradientAltView(QWidget *parent)
    : RQGradientView(parent)
{
    GradientBackground darker = background();
    darker.startColor = RQColor::colorWithHexString(QStringLiteral("#DEDEDE"));
    darker.endColor = RQColor::colorWithHexString(QStringLiteral("#CECECE"));
    setBackground(darker);
}

void RQTestView::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), Qt::red);
}
