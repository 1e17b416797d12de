#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;

// Rounded outlines and crisp one-pixel strokes. "Top" and "bottom" are as seen on screen.
// Each corner is a tangent arc of the given radius, drawn from the current point through the
// corner towards the next point of the outline.
namespace RQBezierPath
{

// A rounded rectangle whose radius is at most half the smaller side (a capsule at most).
QPainterPath bezierPathWithRoundRectInRect(const QRectF &rect, qreal radius);
// Fill or stroke that outline with the painter's brush or pen.
void fillRoundRectInRect(QPainter &painter, const QRectF &rect, qreal radius);
void strokeRoundRectInRect(QPainter &painter, const QRectF &rect, qreal radius);

// From the middle of the top edge: every corner rounded, counter-clockwise on screen.
void appendBezierPathWithRoundedRectangle(QPainterPath &path, const QRectF &rect, qreal radius);
// From the middle of the top edge: only the two top corners rounded.
void appendBezierPathWithTopRoundedCorners(QPainterPath &path, const QRectF &rect, qreal radius);
// From the middle of the top edge: only the two left corners rounded.
void appendBezierPathWithLeftRoundedCorners(QPainterPath &path, const QRectF &rect, qreal radius);
// From the top-left corner: only the two bottom corners rounded.
void appendBezierPathWithBottomRoundedCorners(QPainterPath &path, const QRectF &rect, qreal radius);
// From the middle of the top edge: every corner but the top-right one rounded.
void appendBezierPathWithLeftAndBottomRoundedCorners(
    QPainterPath &path, const QRectF &rect, qreal radius);
// Open outlines of half a rounded rectangle: the top edge and the left side (ending at the
// bottom-left arc), and the bottom edge and the right side (ending at the top-right arc).
void appendBezierDemiSupPathWithRoundedRectangle(
    QPainterPath &path, const QRectF &rect, qreal radius);
void appendBezierDemiDownPathWithRoundedRectangle(
    QPainterPath &path, const QRectF &rect, qreal radius);

// A tangent arc from the current point through `corner` towards `toward`; a straight line to
// the corner when the radius is 0 or the three points are in line.
void appendArcFromPoint(
    QPainterPath &path, const QPointF &corner, const QPointF &toward, qreal radius);

// Every point of every move, line and curve rounded to whole points and moved by -0.5, so a
// one-point line falls on whole pixels. Returns the path.
QPainterPath &bobify(QPainterPath &path);
// The whole path moved by (+0.5, +0.5). Returns the path.
QPainterPath &bobify2(QPainterPath &path);
// bobify, then stroke with the painter's pen.
void singlePixelStroke(QPainter &painter, QPainterPath &path);

} // namespace RQBezierPath
