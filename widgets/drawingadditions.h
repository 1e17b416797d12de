#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QPainterPath;
class QWidget;

// Drawing and event helpers shared by the split view, the button bar and the gradient box.

// Fills one row (horizontal) or one column (vertical) of device pixels parallel to a side of
// the rectangle, in the colour. The rectangle is first grown outwards to whole device pixels.
// `position` counts device pixels from the top edge (horizontal) or the left edge (vertical);
// with `fromFarEdge` it counts from the bottom or the right edge instead. `inset` device pixels
// stay free at both ends. At a device pixel ratio of 2, position 1 lies half a point inside.
void bwDrawPixelThickLineAtPosition(QPainter &painter, const QColor &color, int position, int inset,
    const QRectF &rect, bool horizontal, bool fromFarEdge);

// The device pixel ratio of what the painter really paints on: a widget's painter may be
// redirected into an image of another ratio (grab(), render()).
qreal bwDeviceRatio(QPainter &painter);

// The modifier keys of the event being handled (the last input event), by their platform
// names: Command is Ctrl, Option is Alt, Control is Meta.
bool bwShiftKeyIsDown();
bool bwCommandKeyIsDown();
bool bwOptionKeyIsDown();
bool bwControlKeyIsDown();
// Qt reports no Caps Lock state; always false.
bool bwCapsLockKeyIsDown();

// Moves the view to the top of its siblings' stacking order; the others keep their order.
void bwBringToFront(QWidget *view);

// Makes only the pixels the outline covers (a pixel of its edge included) part of the window,
// so that where no compositor shows a clear background through, no black is drawn around it.
void bwShapeWindowToOutline(QWidget *window, const QPainterPath &outline);
