/*
 * Computes where an arrowed window goes and what its outline looks like, as plain functions of
 * side, point, view size and metrics. Coordinates grow upwards, so a rectangle's y is its lower
 * edge and QRectF's "top" is the visually lower side. A side is chosen once with bestSide(), then
 * frameOnVisibleArea() turns it into a frame and may flip it; viewFrame() and backgroundPath()
 * must then be given the side that came out. Window position and outline agree because
 * arrowInset() measures the same corner and half arrow that the path draws.
 */
#include "widgets/attachedwindowlayout.h"

#include "widgets/bezierpathutilities.h"

#include <algorithm>

namespace AttachedWindowLayout
{

// The arrow sits on the edge that faces the point, so a window to the left of the point has it on
// the right. The Below sides, and values that name no side, give the top edge.
Edge arrowEdge(int side)
{
    switch (side) {
    case Left:
    case LeftExtendingUp:
    case LeftExtendingDown:
        return Edge::Right;
    case Right:
    case RightExtendingUp:
    case RightExtendingDown:
        return Edge::Left;
    case Above:
    case AboveExtendingLeft:
    case AboveExtendingRight:
        return Edge::Bottom;
    default:
        return Edge::Top;
    }
}

// The distance from the window's corner to the arrow's tip on an extending side. An arrow 20 wide
// beside a round corner of radius 8 gives 10 + 8 = 18, beside a square one 10, at a scale of 1.
qreal arrowInset(const Metrics &metrics)
{
    return (metrics.arrowBaseWidth / 2
               + (metrics.drawsRoundCornerBesideArrow ? metrics.cornerRadius : 0))
        * metrics.scale;
}

// The arrow lengthens the window across its edge. A 200 by 100 view with a margin of 10 and an
// arrow height of 15 needs 220 by 135 below the point, but 235 by 120 to its left.
// Metrics::hasArrow plays no part.
QSizeF windowSize(int side, const QSizeF &viewSize, const Metrics &metrics)
{
    const qreal margin = metrics.viewMargin * metrics.scale;
    const qreal arrow = metrics.arrowHeight * metrics.scale;
    QSizeF size(viewSize.width() + 2 * margin, viewSize.height() + 2 * margin);
    const Edge edge = arrowEdge(side);
    if (edge == Edge::Left || edge == Edge::Right)
        size.rwidth() += arrow;
    else
        size.rheight() += arrow;
    return size;
}

QRectF viewFrame(int side, const QSizeF &viewSize, const Metrics &metrics)
{
    const qreal margin = metrics.viewMargin * metrics.scale;
    const qreal arrow = metrics.arrowHeight * metrics.scale;
    QRectF frame(margin, margin, viewSize.width(), viewSize.height());
    // Only an arrow on the left or bottom edge takes room before the view, as the origin is the
    // lower-left corner; on the other two edges it lies beyond the view.
    const Edge edge = arrowEdge(side);
    if (edge == Edge::Left)
        frame.translate(arrow, 0);
    else if (edge == Edge::Bottom)
        frame.translate(0, arrow);
    return frame;
}

// Returns the window's lower-left corner. "Extending" names the direction in which the window runs
// away from the point: RightExtendingUp at (500, 400) with an inset of 18 and no distance starts
// at (500, 382), so the tip, 18 above the corner, is level with the point.
QPointF windowOrigin(
    int side, const QPointF &point, const QSizeF &size, qreal distance, const Metrics &metrics)
{
    const qreal px = point.x(), py = point.y();
    const qreal w = size.width(), h = size.height();
    const qreal d = distance;
    const qreal i = arrowInset(metrics);
    switch (side) {
    case Left:
        return { px - w - d, py - h / 2 };
    case Right:
        return { px + d, py - h / 2 };
    case Above:
        return { px - w / 2, py + d };
    case LeftExtendingUp:
        return { px - w - d, py - i };
    case LeftExtendingDown:
        return { px - w - d, py - h + i };
    case RightExtendingUp:
        return { px + d, py - i };
    case RightExtendingDown:
        return { px + d, py - h + i };
    case AboveExtendingLeft:
        return { px - w + i, py + d };
    case AboveExtendingRight:
        return { px - i, py + d };
    case BelowExtendingLeft:
        return { px - w + i, py - h - d };
    case BelowExtendingRight:
        return { px - i, py - h - d };
    case Below:
    default:
        return { px - w / 2, py - h - d };
    }
}

QRectF windowFrame(
    int side, const QPointF &point, const QSizeF &viewSize, qreal distance, const Metrics &metrics)
{
    const QSizeF size = windowSize(side, viewSize, metrics);
    return QRectF(windowOrigin(side, point, size, distance, metrics), size);
}

// Mirrors the window across the point but keeps the direction in which it extends, so the arrow
// stays at the same end of its edge.
int oppositeSide(int side)
{
    switch (side) {
    case Left:
        return Right;
    case Right:
        return Left;
    case Above:
        return Below;
    case LeftExtendingUp:
        return RightExtendingUp;
    case LeftExtendingDown:
        return RightExtendingDown;
    case RightExtendingUp:
        return LeftExtendingUp;
    case RightExtendingDown:
        return LeftExtendingDown;
    case AboveExtendingLeft:
        return BelowExtendingLeft;
    case AboveExtendingRight:
        return BelowExtendingRight;
    case BelowExtendingLeft:
        return AboveExtendingLeft;
    case BelowExtendingRight:
        return AboveExtendingRight;
    case Below:
    default:
        return Above;
    }
}

// The side is read and written: after a flip the caller holds the side that belongs to the
// returned frame. An empty visible area leaves the frame as it is.
QRectF frameOnVisibleArea(int &side, const QPointF &point, const QSizeF &viewSize, qreal distance,
    const QRectF &visible, const Metrics &metrics)
{
    const auto shownArea = [&visible](const QRectF &frame) {
        const QRectF shown = frame.intersected(visible);
        return shown.isEmpty() ? 0.0 : shown.width() * shown.height();
    };
    QRectF frame = windowFrame(side, point, viewSize, distance, metrics);
    if (visible.isEmpty() || visible.contains(frame))
        return frame;
    const int opposite = oppositeSide(side);
    const QRectF flipped = windowFrame(opposite, point, viewSize, distance, metrics);
    // Flipping has to pay off: the other side must fit completely or show a larger area. On a tie
    // the side asked for stays.
    if (visible.contains(flipped) || shownArea(flipped) > shownArea(frame)) {
        side = opposite;
        frame = flipped;
    }
    // Shift into the visible area; a window larger than it keeps its top-left corner inside
    // (y grows upwards here).
    const qreal maxX = visible.x() + visible.width() - frame.width();
    // The order of min and max decides which edge wins when the window is too large. With a
    // visible height of 1000 and a window 1200 high, maxY is -200, so the upper edge lands exactly
    // on 1000 and the excess hangs out below.
    const qreal maxY = visible.y() + visible.height() - frame.height();
    frame.moveLeft(std::max(visible.x(), std::min(frame.x(), maxX)));
    frame.moveTop(std::min(maxY, std::max(frame.y(), visible.y())));
    return frame;
}

// Tries below, right, left and above in turn, testing only the direction away from the point, and
// falls back to below. The second step then picks a centred or an extending form.
int bestSide(const QPointF &point, const QSizeF &viewSize, qreal distance, const QRectF &visible,
    const std::optional<QRectF> &parentFrame, const Metrics &metrics)
{
    const qreal margin = metrics.viewMargin * metrics.scale;
    const qreal w = viewSize.width() + 2 * margin;
    const qreal h = viewSize.height() + 2 * margin;
    // The width and height above leave out the arrow, so its height is added here together with
    // the distance.
    const qreal a = metrics.arrowHeight * metrics.scale + distance;
    const qreal i = arrowInset(metrics);
    const qreal px = point.x(), py = point.y();
    const qreal minX = visible.x(), maxX = visible.x() + visible.width();
    const qreal minY = visible.y(), maxY = visible.y() + visible.height();
    const QRectF frame = parentFrame.value_or(visible);
    const qreal frameMinX = frame.x(), frameMaxX = frame.x() + frame.width();
    const qreal frameMinY = frame.y(), frameMaxY = frame.y() + frame.height();

    int side = Below;
    if (minY <= py - h - a)
        side = Below;
    else if (px + w + a < maxX)
        side = Right;
    else if (minX <= px - w - a)
        side = Left;
    else if (py + h + a < maxY)
        side = Above;

    if (side == Below || side == Above) {
        // Extends to the right when a centred window would stick out to the left of the parent's
        // frame, provided the screen has room. With the point at x 50, a width of 220, an inset of
        // 18 and a frame starting at 0, the centred window would start at -60; the extending one
        // covers 32 to 252.
        if (frameMinX > px - w / 2 && px + w - i < maxX)
            side = side == Below ? BelowExtendingRight : AboveExtendingRight;
        else if (px + w / 2 >= frameMaxX && px - w + i >= minX)
            side = side == Below ? BelowExtendingLeft : AboveExtendingLeft;
    } else {
        // The same test along the vertical axis, for a window beside the point.
        if (frameMinY > py - h / 2 && py + h - i < maxY)
            side = side == Right ? RightExtendingUp : LeftExtendingUp;
        else if (py + h / 2 >= frameMaxY && py - h + i >= minY)
            side = side == Right ? RightExtendingDown : LeftExtendingDown;
    }
    return side;
}

namespace
{

    // A place on an edge kept between its two ends (the lower one when the edge is too short).
    qreal along(qreal value, qreal low, qreal high)
    {
        return std::max(low, std::min(value, high));
    }

    // Draws the two slanted sides from the current position, which must be the first end of the
    // arrow's base in the clockwise direction of the outline. It ends at the other end of the
    // base, so the caller can carry on along the edge. On the top edge, base 20 and height 15 lead
    // from (100, 120) over (110, 135) to (120, 120).
    void appendArrow(QPainterPath &path, Edge edge, qreal base, qreal height)
    {
        const QPointF c = path.currentPosition();
        switch (edge) {
        case Edge::Top:
            path.lineTo(c.x() + base / 2, c.y() + height);
            path.lineTo(c.x() + base, c.y());
            break;
        case Edge::Right:
            path.lineTo(c.x() + height, c.y() - base / 2);
            path.lineTo(c.x(), c.y() - base);
            break;
        case Edge::Bottom:
            path.lineTo(c.x() - base / 2, c.y() - height);
            path.lineTo(c.x() - base, c.y());
            break;
        case Edge::Left:
            path.lineTo(c.x() - height, c.y() + base / 2);
            path.lineTo(c.x(), c.y() + base);
            break;
        }
    }

} // namespace

QPainterPath backgroundPath(int side, const QRectF &view, const Metrics &metrics, qreal arrowShift)
{
    const qreal s = metrics.scale;
    const qreal margin = metrics.viewMargin * s;
    // The body without the arrow, which reaches out beyond this rectangle.
    const QRectF outline = view.adjusted(-margin, -margin, margin, margin);
    const qreal minX = outline.x(), maxX = outline.x() + outline.width();
    const qreal minY = outline.y(), maxY = outline.y() + outline.height();
    const qreal midX = (minX + maxX) / 2, midY = (minY + maxY) / 2;
    const qreal r = metrics.cornerRadius * s;
    const qreal b = metrics.arrowBaseWidth * s;
    const qreal h = metrics.arrowHeight * s;

    // Beside an arrow at the end of an edge the corner may stay square.
    const bool squareBeside = !metrics.drawsRoundCornerBesideArrow;
    // Each corner is tied to the two sides whose arrow sits next to it. A radius of 0 makes every
    // corner square and skips the arcs.
    const bool topLeft
        = r > 0 && !(squareBeside && (side == RightExtendingDown || side == BelowExtendingRight));
    const bool topRight
        = r > 0 && !(squareBeside && (side == LeftExtendingDown || side == BelowExtendingLeft));
    const bool bottomRight
        = r > 0 && !(squareBeside && (side == LeftExtendingUp || side == AboveExtendingLeft));
    const bool bottomLeft
        = r > 0 && !(squareBeside && (side == RightExtendingUp || side == AboveExtendingRight));
    const Edge edge = arrowEdge(side);
    const bool arrow = metrics.hasArrow;

    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Starts just past the top-left corner; that corner is drawn last and leads back to this
    // point.
    path.moveTo(minX + (topLeft ? r : 0), maxY);

    // Top edge, left to right.
    if (arrow && edge == Edge::Top) {
        qreal start = midX - b / 2;
        if (side == BelowExtendingRight)
            start = minX + (topLeft ? r : 0);
        else if (side == BelowExtendingLeft)
            start = maxX - (topRight ? r : 0) - b;
        // The shift is already in window units and is not scaled. On an edge from 0 to 220 with
        // radius 8 and an arrow 20 wide, the centred start is 100; a shift of 30 makes it 130,
        // while one of 150 is held at 192 so the arrow stays clear of the corner.
        start = along(start + arrowShift, minX + (topLeft ? r : 0), maxX - (topRight ? r : 0) - b);
        path.lineTo(start, maxY);
        appendArrow(path, edge, b, h);
    }
    if (topRight) {
        path.lineTo(maxX - r, maxY);
        RQBezierPath::appendArcFromPoint(path, QPointF(maxX, maxY), QPointF(maxX, minY), r);
    } else {
        path.lineTo(maxX, maxY);
    }

    // Right edge, downwards.
    if (arrow && edge == Edge::Right) {
        // This edge is walked downwards, so the start is the upper end of the base and the arrow
        // takes the b below it. That is why the lower limit includes b and the upper one does not.
        qreal start = midY + b / 2;
        if (side == LeftExtendingDown)
            start = maxY - (topRight ? r : 0);
        else if (side == LeftExtendingUp)
            start = minY + (bottomRight ? r : 0) + b;
        start = along(
            start + arrowShift, minY + (bottomRight ? r : 0) + b, maxY - (topRight ? r : 0));
        path.lineTo(maxX, start);
        appendArrow(path, edge, b, h);
    }
    if (bottomRight) {
        path.lineTo(maxX, minY + r);
        RQBezierPath::appendArcFromPoint(path, QPointF(maxX, minY), QPointF(minX, minY), r);
    } else {
        path.lineTo(maxX, minY);
    }

    // Bottom edge, right to left.
    if (arrow && edge == Edge::Bottom) {
        // Walked towards the left, so the start is the right end of the base and the left limit
        // leaves room for b.
        qreal start = midX + b / 2;
        if (side == AboveExtendingLeft)
            start = maxX - (bottomRight ? r : 0);
        else if (side == AboveExtendingRight)
            start = minX + (bottomLeft ? r : 0) + b;
        start = along(
            start + arrowShift, minX + (bottomLeft ? r : 0) + b, maxX - (bottomRight ? r : 0));
        path.lineTo(start, minY);
        appendArrow(path, edge, b, h);
    }
    if (bottomLeft) {
        path.lineTo(minX + r, minY);
        RQBezierPath::appendArcFromPoint(path, QPointF(minX, minY), QPointF(minX, maxY), r);
    } else {
        path.lineTo(minX, minY);
    }

    // Left edge, upwards.
    if (arrow && edge == Edge::Left) {
        // Walked upwards, so the start is the lower end of the base and b is taken off the upper
        // limit, as on the top edge.
        qreal start = midY - b / 2;
        if (side == RightExtendingUp)
            start = minY + (bottomLeft ? r : 0);
        else if (side == RightExtendingDown)
            start = maxY - (topLeft ? r : 0) - b;
        start
            = along(start + arrowShift, minY + (bottomLeft ? r : 0), maxY - (topLeft ? r : 0) - b);
        path.lineTo(minX, start);
        appendArrow(path, edge, b, h);
    }
    if (topLeft) {
        path.lineTo(minX, maxY - r);
        RQBezierPath::appendArcFromPoint(path, QPointF(minX, maxY), QPointF(maxX, maxY), r);
    } else {
        path.lineTo(minX, maxY);
    }
    path.closeSubpath();
    return path;
}

} // namespace AttachedWindowLayout
