#pragma once

#include <QRectF>
#include <QSize>

class QWidget;

// How a child view follows its container's size changes when no layout manages it: any of
// its left margin, width and right margin (and top margin, height and bottom margin) may be
// flexible; a change of the container's size is shared among the flexible parts in proportion
// to their current lengths (equally when they are all 0). Nothing flexible keeps the view
// where it is, measured from the top-left corner.
namespace Autoresizing
{

enum Flag : unsigned {
    NotSizable = 0,
    MinXMargin = 1, // the left margin
    WidthSizable = 2,
    MaxXMargin = 4, // the right margin
    MinYMargin = 8, // the top margin
    HeightSizable = 16,
    MaxYMargin = 32, // the bottom margin
};

// A view without a mask of its own follows both sizes of its container.
constexpr unsigned DefaultMask = WidthSizable | HeightSizable;

unsigned autoresizingMask(const QWidget *view);
void setAutoresizingMask(QWidget *view, unsigned mask);

// The frame a view with `mask` gets when its container goes from oldSize to newSize.
QRectF resizedFrame(
    const QRectF &frame, const QSizeF &oldSize, const QSizeF &newSize, unsigned mask);

// Moves and sizes each child (not windows, not those a layout manages) from the container's
// old size to its current size.
void resizeSubviewsWithOldSize(QWidget *container, const QSize &oldSize);
// The same towards a size the container does not have (yet).
void resizeSubviews(QWidget *container, const QSize &oldSize, const QSize &newSize);

// Whether the container's children follow its size changes by their masks from now on.
void setAutoresizesSubviews(QWidget *container, bool on);
bool autoresizesSubviews(const QWidget *container);

} // namespace Autoresizing
