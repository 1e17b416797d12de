/*
 * Widgets that paint their exposed area, either by handing it with the full widget rectangle to a
 * stored GradientBackground or by filling it with plain red.
 */
#include "widgets/gradientviews.h"

#include "widgets/colorutilities.h"

#include <QPaintEvent>
#include <QPainter>

GradientView::GradientView(QWidget *parent)
    : QWidget(parent)
{
    m_background.topBorder = false;
}

void GradientView::setBackground(const GradientBackground &background)
{
    m_background = background;
    update();
}

void GradientView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    m_background.draw(painter, event->rect(), rect());
}

AltGradientView::AltGradientView(QWidget *parent)
    : GradientView(parent)
{
    // Starts from the base's background, so the top border switched off there stays off.
    GradientBackground darker = background();
    darker.startColor = RQColor::colorWithHexString(QStringLiteral("#DEDEDE"));
    darker.endColor = RQColor::colorWithHexString(QStringLiteral("#CECECE"));
    setBackground(darker);
}

void FillTestView::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(event->rect(), Qt::red);
}
