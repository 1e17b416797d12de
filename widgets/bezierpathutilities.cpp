/*
 * Builds rounded outlines by walking a rectangle's edges and letting one tangent-arc routine turn
 * the corners. That routine takes the path's current position as the incoming side and leaves the
 * path at the end of its arc, so an outline first sets a start point and then adds its corners in
 * the order met, counter-clockwise on screen. The drawing helpers hand such a path to the painter,
 * and the last functions shift existing points to suit thin lines.
 */
#include "widgets/bezierpathutilities.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace RQBezierPath
{

namespace
{

    qreal length(const QPointF &v)
    {
        return std::hypot(v.x(), v.y());
    }

    // The angle of a point on a circle as QPainterPath::arcTo counts it (counter-clockwise on
    // screen, where y grows downwards).
    qreal screenAngle(const QPointF &centre, const QPointF &point)
    {
        return qRadiansToDegrees(std::atan2(-(point.y() - centre.y()), point.x() - centre.x()));
    }

} // namespace

void appendArcFromPoint(
    QPainterPath &path, const QPointF &corner, const QPointF &toward, qreal radius)
{
    const QPointF from = path.currentPosition();
    const QPointF in = from - corner;
    const QPointF out = toward - corner;
    const qreal inLength = length(in);
    const qreal outLength = length(out);
    // A side of length 0 has no direction and would divide by 0 below.
    if (radius <= 0 || inLength == 0 || outLength == 0) {
        path.lineTo(corner);
        return;
    }
    const QPointF u1 = in / inLength;
    const QPointF u2 = out / outLength;
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN.
    const qreal cosine = std::clamp(u1.x() * u2.x() + u1.y() * u2.y(), -1.0, 1.0);
    const qreal angle = std::acos(cosine);
    // At 0 the tangent length would divide by 0, and at 180 degrees the two unit vectors cancel
    // out and leave no bisector.
    if (angle < 1e-9 || M_PI - angle < 1e-9) {
        path.lineTo(corner);
        return;
    }
    // This length is not checked against the sides, so the caller must pick a radius that fits.
    // For a right angle and radius 8 it is 8 / tan 45° = 8, and the centre lies 8 / sin 45° =
    // 11.31 from the corner.
    const qreal tangent = radius / std::tan(angle / 2);
    const QPointF start = corner + u1 * tangent;
    const QPointF end = corner + u2 * tangent;
    const QPointF bisector = (u1 + u2) / length(u1 + u2);
    const QPointF centre = corner + bisector * (radius / std::sin(angle / 2));
    path.lineTo(start);
    const qreal startAngle = screenAngle(centre, start);
    qreal sweep = screenAngle(centre, end) - startAngle;
    // atan2 jumps between 180 and -180 to the left of the centre, so the raw difference can go the
    // long way round: from 90 to -180 gives -270, which becomes the wanted 90.
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startAngle,
        sweep);
}

QPainterPath bezierPathWithRoundRectInRect(const QRectF &rect, qreal radius)
{
    // In a rectangle of 100 by 20 a radius of 16 becomes 10, so the arcs on a short side meet
    // without overlapping.
    const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    QPainterPath path;
    appendBezierPathWithRoundedRectangle(path, rect, r);
    return path;
}

void fillRoundRectInRect(QPainter &painter, const QRectF &rect, qreal radius)
{
    painter.fillPath(bezierPathWithRoundRectInRect(rect, radius), painter.brush());
}

void strokeRoundRectInRect(QPainter &painter, const QRectF &rect, qreal radius)
{
    painter.strokePath(bezierPathWithRoundRectInRect(rect, radius), painter.pen());
}

// A corner needs just the direction of the next edge, so the middle of that edge serves as its
// target. The radius is used as given; bezierPathWithRoundRectInRect limits it first.
void appendBezierPathWithRoundedRectangle(QPainterPath &path, const QRectF &rect, qreal radius)
{
    const qreal midX = rect.center().x();
    path.moveTo(midX, rect.top());
    appendArcFromPoint(path, rect.topLeft(), QPointF(rect.left(), rect.center().y()), radius);
    appendArcFromPoint(path, rect.bottomLeft(), QPointF(midX, rect.bottom()), radius);
    appendArcFromPoint(path, rect.bottomRight(), QPointF(rect.right(), rect.center().y()), radius);
    appendArcFromPoint(path, rect.topRight(), QPointF(midX, rect.top()), radius);
    path.closeSubpath();
}

void appendBezierPathWithTopRoundedCorners(QPainterPath &path, const QRectF &rect, qreal radius)
{
    const qreal midX = rect.center().x();
    path.moveTo(midX, rect.top());
    appendArcFromPoint(path, rect.topLeft(), QPointF(rect.left(), rect.center().y()), radius);
    path.lineTo(rect.bottomLeft());
    path.lineTo(rect.bottomRight());
    appendArcFromPoint(path, rect.topRight(), rect.topLeft(), radius);
    path.closeSubpath();
}

void appendBezierPathWithLeftRoundedCorners(QPainterPath &path, const QRectF &rect, qreal radius)
{
    const qreal midX = rect.center().x();
    path.moveTo(midX, rect.top());
    appendArcFromPoint(path, rect.topLeft(), QPointF(rect.left(), rect.center().y()), radius);
    appendArcFromPoint(path, rect.bottomLeft(), QPointF(midX, rect.bottom()), radius);
    path.lineTo(rect.bottomRight());
    path.lineTo(rect.topRight());
    path.closeSubpath();
}

void appendBezierPathWithBottomRoundedCorners(QPainterPath &path, const QRectF &rect, qreal radius)
{
    const qreal midX = rect.center().x();
    path.moveTo(rect.topLeft());
    appendArcFromPoint(path, rect.bottomLeft(), QPointF(midX, rect.bottom()), radius);
    appendArcFromPoint(path, rect.bottomRight(), QPointF(rect.right(), rect.center().y()), radius);
    path.lineTo(rect.topRight());
    path.closeSubpath();
}

void appendBezierPathWithLeftAndBottomRoundedCorners(
    QPainterPath &path, const QRectF &rect, qreal radius)
{
    const qreal midX = rect.center().x();
    path.moveTo(midX, rect.top());
    appendArcFromPoint(path, rect.topLeft(), QPointF(rect.left(), rect.center().y()), radius);
    appendArcFromPoint(path, rect.bottomLeft(), QPointF(midX, rect.bottom()), radius);
    appendArcFromPoint(path, rect.bottomRight(), QPointF(rect.right(), rect.center().y()), radius);
    path.lineTo(rect.topRight());
    path.closeSubpath();
}

// Starts where the other half's last arc ends and stops where that half starts, at (left + radius,
// bottom), so the two together go round the whole rectangle. Neither is closed, so a stroke adds
// no line across.
void appendBezierDemiSupPathWithRoundedRectangle(
    QPainterPath &path, const QRectF &rect, qreal radius)
{
    path.moveTo(rect.right() - radius, rect.top());
    appendArcFromPoint(path, rect.topLeft(), QPointF(rect.left(), rect.center().y()), radius);
    appendArcFromPoint(path, rect.bottomLeft(), rect.bottomRight(), radius);
}

void appendBezierDemiDownPathWithRoundedRectangle(
    QPainterPath &path, const QRectF &rect, qreal radius)
{
    path.moveTo(rect.left() + radius, rect.bottom());
    appendArcFromPoint(path, rect.bottomRight(), QPointF(rect.right(), rect.center().y()), radius);
    appendArcFromPoint(path, rect.topRight(), rect.topLeft(), radius);
}

QPainterPath &bobify(QPainterPath &path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        // Curve control points are elements too, so arcs are snapped along with lines: 10.3
        // becomes 9.5 and 10.6 becomes 10.5.
        const QPainterPath::Element element = path.elementAt(i);
        path.setElementPositionAt(i, std::round(element.x) - 0.5, std::round(element.y) - 0.5);
    }
    return path;
}

QPainterPath &bobify2(QPainterPath &path)
{
    path.translate(0.5, 0.5);
    return path;
}

// The caller's own path is changed, as bobify works in place.
void singlePixelStroke(QPainter &painter, QPainterPath &path)
{
    painter.strokePath(bobify(path), painter.pen());
}

} // namespace RQBezierPath
