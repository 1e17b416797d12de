/*
 * Paints a bar background, either as a flat fill or as a gradient with optional border strips
 * drawn over it.
 */
#include "widgets/gradientbackground.h"

#include "widgets/colorutilities.h"

#include <QLinearGradient>
#include <QPainter>

GradientBackground::GradientBackground()
    : startColor(RQColor::colorWithHexString(QStringLiteral("#bbbbbb")))
    , endColor(RQColor::colorWithHexString(QStringLiteral("#f7f7f7")))
    , topBorderColor(RQColor::colorWithHexString(QStringLiteral("#555555")))
    , bottomBorderColor(RQColor::colorWithHexString(QStringLiteral("#555555")))
{
}

void GradientBackground::draw(QPainter &painter, const QRectF &dirty, const QRectF &bounds) const
{
    if (!useGradient) {
        painter.fillRect(dirty, startColor);
        return;
    }
    // Runs upwards, so position 0, the start color, is at the bottom.
    QLinearGradient gradient(bounds.bottomLeft(), bounds.topLeft());
    gradient.setColorAt(0, startColor);
    gradient.setColorAt(1, endColor);
    painter.fillRect(dirty, gradient);
    if (topBorder)
        painter.fillRect(QRectF(bounds.left(), bounds.top(), bounds.width(), 1), topBorderColor);
    // QRectF::bottom() is the true edge, unlike QRect's, so bounds 20 high put this strip from 19
    // to 20.
    if (bottomBorder)
        painter.fillRect(
            QRectF(bounds.left(), bounds.bottom() - 1, bounds.width(), 1), bottomBorderColor);
}
