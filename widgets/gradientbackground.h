#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The background of section headers and bars: a vertical gradient, light at the top, with
// one-point border strips along the top and bottom edges, or a flat fill without borders.
struct GradientBackground {
    bool useGradient = true;
    bool topBorder = true;
    bool bottomBorder = true;
    QColor startColor; // at the bottom; #bbbbbb
    QColor endColor; // at the top; #f7f7f7
    QColor topBorderColor; // #555555
    QColor bottomBorderColor; // #555555

    GradientBackground();

    // Paints what falls inside `dirty` of a view with the given bounds. The gradient always
    // spans the whole bounds, so a partial repaint matches the rest.
    void draw(QPainter &painter, const QRectF &dirty, const QRectF &bounds) const;
};
