/*
 * Paints lines exactly one device pixel thick, reads the modifier keys, and restacks or shapes
 * widgets. The line drawing works in device pixels throughout and converts back to the painter's
 * logical units only when it fills, with the ratio taken from the device really painted on.
 */
#include "widgets/drawingadditions.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

qreal bwDeviceRatio(QPainter &painter)
{
    const QPaintDevice *device = painter.paintEngine() && painter.paintEngine()->paintDevice()
        ? painter.paintEngine()->paintDevice()
        : painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

void bwDrawPixelThickLineAtPosition(QPainter &painter, const QColor &color, int position, int inset,
    const QRectF &rect, bool horizontal, bool fromFarEdge)
{
    const qreal ratio = bwDeviceRatio(painter);
    // The rectangle in whole device pixels.
    const qreal left = std::floor(rect.left() * ratio + 1e-6);
    // The 1e-6 absorbs rounding noise, so an edge computed as 9.9999999 floors to 10 and not to 9.
    const qreal top = std::floor(rect.top() * ratio + 1e-6);
    const qreal right = std::ceil(rect.right() * ratio - 1e-6);
    const qreal bottom = std::ceil(rect.bottom() * ratio - 1e-6);
    const qreal width = right - left;
    const qreal height = bottom - top;
    // With a height of 20 device pixels, position 0 from the far edge becomes 19, the last row.
    if (fromFarEdge)
        position = int(horizontal ? height : width) - position - 1;

    QRectF pixels;
    if (horizontal)
        pixels = QRectF(left + inset, top + position, width - 2 * inset, 1);
    else
        pixels = QRectF(left + position, top + inset, 1, height - 2 * inset);
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return;

    painter.save();
    // Smoothing would spread the line over neighbouring pixels when its edges are not exact after
    // the division.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(pixels.topLeft() / ratio, pixels.size() / ratio), color);
    painter.restore();
}

bool bwShiftKeyIsDown()
{
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

bool bwCommandKeyIsDown()
{
    return QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
}

bool bwOptionKeyIsDown()
{
    return QGuiApplication::keyboardModifiers() & Qt::AltModifier;
}

bool bwControlKeyIsDown()
{
    return QGuiApplication::keyboardModifiers() & Qt::MetaModifier;
}

bool bwCapsLockKeyIsDown()
{
    return false;
}

void bwBringToFront(QWidget *view)
{
    if (view)
        view->raise();
}

void bwShapeWindowToOutline(QWidget *window, const QPainterPath &outline)
{
    if (!window || window->size().isEmpty())
        return;
    QImage shape(window->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and stray alpha would end up in the mask.
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.fillPath(outline, Qt::black);
        // The pen is centred on the outline, so a width of 2 adds one pixel outside it.
        painter.strokePath(outline, QPen(Qt::black, 2));
    }
    window->setMask(QBitmap::fromImage(shape.createAlphaMask()));
}
