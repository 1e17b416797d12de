#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The geometry of an attached window, apart from any widget. Coordinates are the platform's:
// y grows upwards and a rectangle's origin is its bottom-left corner (QRectF's y() is the
// bottom edge, y() + height() the top edge).
namespace AttachedWindowLayout
{

// Where the window lies relative to the point, and where its arrow sits.
enum Side : int {
    Left = 0, // arrow centred on the right edge
    Below = 1, // arrow centred on the top edge
    Right = 2, // arrow centred on the left edge
    Above = 3, // arrow centred on the bottom edge
    LeftExtendingUp = 4, // right edge, near its bottom end
    LeftExtendingDown = 5, // right edge, near its top end
    RightExtendingUp = 6, // left edge, near its bottom end
    RightExtendingDown = 7, // left edge, near its top end
    AboveExtendingLeft = 8, // bottom edge, near its right end
    AboveExtendingRight = 9, // bottom edge, near its left end
    BelowExtendingLeft = 10, // top edge, near its right end
    BelowExtendingRight = 11, // top edge, near its left end
    Automatic = 12, // decided once, when the window is made
};

enum class Edge { Top, Right, Bottom, Left };
Edge arrowEdge(int side);

struct Metrics {
    qreal viewMargin = 2.0;
    qreal arrowBaseWidth = 20.0;
    qreal arrowHeight = 16.0;
    qreal cornerRadius = 8.0;
    bool drawsRoundCornerBesideArrow = true;
    bool hasArrow = true;
    // Points per unit of every length but the distance.
    qreal scale = 1.0;
};

// How far from the end of its edge an end-placed arrow's tip lies.
qreal arrowInset(const Metrics &metrics);
// The view's size plus the margins and, on the arrow's side, the arrow's room (kept even
// without an arrow).
QSizeF windowSize(int side, const QSizeF &viewSize, const Metrics &metrics);
// Where the view lies in the window.
QRectF viewFrame(int side, const QSizeF &viewSize, const Metrics &metrics);
// Where the window's origin goes for its arrow to point at the point from `distance` away.
QPointF windowOrigin(int side, const QPointF &point, const QSizeF &windowSize, qreal distance,
    const Metrics &metrics);
QRectF windowFrame(
    int side, const QPointF &point, const QSizeF &viewSize, qreal distance, const Metrics &metrics);

// The first side on which the window fits in the visible area (below, right, left, above;
// below when none), moved towards the end of its edge that keeps it beside the parent
// window's frame (the visible area without a parent).
int bestSide(const QPointF &point, const QSizeF &viewSize, qreal distance,
    const QRectF &visibleFrame, const std::optional<QRectF> &parentFrame, const Metrics &metrics);

// The side across the point from the given one (below and above, left and right; an
// end-placed arrow keeps its end).
int oppositeSide(int side);

// Keeps the window on the visible area: the preferred side when the window fits there, else the
// opposite side when it fits there, else whichever of the two leaves more of the window visible.
// The frame on that side is then shifted, as little as needed, to lie inside the visible area
// (as far as its size allows). Answers the frame; `side` becomes the side used.
QRectF frameOnVisibleArea(int &side, const QPointF &point, const QSizeF &viewSize, qreal distance,
    const QRectF &visibleFrame, const Metrics &metrics);

// The outline in window coordinates: the view's frame grown by the margin, rounded, with the
// arrow on its side; clockwise from the top-left corner. `arrowShift` moves the arrow along its
// edge (x on the top and bottom edges, y on the left and right ones) from where the side puts
// it, as far as the edge's straight part reaches.
QPainterPath backgroundPath(
    int side, const QRectF &viewFrame, const Metrics &metrics, qreal arrowShift = 0);

} // namespace AttachedWindowLayout
