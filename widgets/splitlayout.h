#pragma once

#include <QList>
#include <QMap>

#include <limits>
#include <optional>

// The arithmetic of the collapsible split view, apart from any widget: limits in points or
// percent, divider drag limits, and the layout that keeps the resizable subviews at their
// recorded proportions and the others at their recorded sizes. Lengths are along the split
// axis, in single precision as the stored proportions are.
namespace SplitLayout
{

// "No maximum".
constexpr float NoMaximum = std::numeric_limits<float>::max();

enum Unit {
    Points = 0,
    Percent = 1,
};

// A limit in points. A percentage is of the length the subviews share: the split view's
// length less its dividers, rounded to whole points.
float limitInPoints(
    float value, int unit, float splitLength, float dividerThickness, int subviewCount);

struct Subview {
    float origin = 0;
    float length = 0;
    bool resizable = true;
    float minimum = 0;
    float maximum = NoMaximum;
};

// How far divider i (after `before`, before `after` when there is one) may be dragged.
float constrainMaxCoordinate(
    float proposed, const Subview &before, const Subview *after, float dividerThickness);
float constrainMinCoordinate(
    float proposed, const Subview &before, const Subview *after, float dividerThickness);

// What the layout keeps while the split view changes size: the share of the resizable length
// of each resizable subview, the length of each other subview, and which subviews were
// resizable when these were recorded.
struct Preferred {
    QMap<int, float> proportions;
    QMap<int, float> fixedSizes;
    QList<bool> resizableState;
};

// Records the current lengths.
Preferred recalculate(const QList<Subview> &subviews);
// Whether what was recorded still fits the subviews.
bool isValid(const std::optional<Preferred> &preferred, const QList<Subview> &subviews);
// With a collapsible subview: an expanded one has everything recorded afresh; a collapsed one
// leaves the shares (the other shares grow to fill its place).
void correctForCollapsible(std::optional<Preferred> &preferred, const QList<Subview> &subviews,
    int collapsibleIndex, bool collapsed);

struct Space {
    float length = 0; // of the split view
    float dividerThickness = 0;
    int visibleDividers = 0;
    int collapsedIndex = -1; // the collapsed subview, which gets 0
};

// The length of each subview: the resizable ones share what the others and the dividers
// leave, rounded to whole points with the remainder on the last; a subview outside its limits
// is held at the limit and the rest shared again. When no resizable subview can take the
// change, the others share it, and everything is scaled to fill the split view.
QList<float> sizes(const Preferred &preferred, const QList<Subview> &subviews, const Space &space);

} // namespace SplitLayout
