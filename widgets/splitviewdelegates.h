#pragma once

#include "widgets/splitview.h"

#include <QMap>
#include <QVariantMap>

// Split-view delegates whose limits come from a layout resource: a property list
// "<name>.plist" among the bundle's resources holding an array with one dictionary per
// subview, in subview order: "min" (points), "max" (points), "priority" (integer). A missing,
// unreadable or short resource leaves the subviews it does not cover without limits.

// Hands every change of the split view's size to its subviews in priority order (lower
// numbers first), so that low-priority panes give up or take space first and none shrinks
// below its minimum. Drags stop at the minimums.
class PrioritySplitViewDelegate : public SplitViewDelegate
{
public:
    void setWithNamedResource(const QString &name);
    void setWithDictionary(const QVariantMap &dictionary, int subviewIndex);
    void setMinimumLength(qreal length, int viewIndex);
    // One subview per priority: a later subview with the same priority replaces the earlier.
    void setPriority(int priority, int viewIndex);
    void setMinimumLengthAndPriority(qreal length, int priority, int viewIndex);
    // Accepted and ignored: these panes have no maximum.
    void setMaximumLength(qreal length, int viewIndex);

    QMap<int, qreal> lengthsByViewIndex() const { return m_lengthsByViewIndex; }
    QMap<int, int> viewIndicesByPriority() const { return m_viewIndicesByPriority; }

    std::optional<qreal> splitViewConstrainMinCoordinate(
        SplitView *splitView, qreal proposed, int index) override;
    std::optional<qreal> splitViewConstrainMaxCoordinate(
        SplitView *splitView, qreal proposed, int index) override;
    // Hands out the change, then lays the subviews out one after the other. A resource that
    // does not cover every subview, or a split view smaller than the sum of the minimums, is
    // reported in the log (once until the next resize without that report) and the layout
    // still happens.
    bool splitViewResizeSubviewsWithOldSize(SplitView *splitView, const QSizeF &oldSize) override;

private:
    QMap<int, qreal> m_lengthsByViewIndex;
    QMap<int, int> m_viewIndicesByPriority;
    QString m_lastReport;
};

// Keeps drags of the dividers within each subview's minimum and maximum, the way the
// collapsible split view keeps to its own limits; the layout is left to the split view.
class SubviewLimitsDelegate : public SplitViewDelegate
{
public:
    void setSplitViewOptionsWithNamedResource(const QString &name);
    void setSplitViewOptions(const QVariantMap &options, int subviewIndex);

    // The value under the key for the subview; null when there is none.
    QVariant numberValueForKey(const QString &key, int subviewIndex) const;
    double floatValueForKey(const QString &key, int subviewIndex) const;
    // "min", 0 when missing; "max", SplitLayout::NoMaximum when missing.
    qreal subviewMinimumSize(int index) const;
    qreal subviewMaximumSize(int index) const;

    std::optional<qreal> splitViewConstrainMinCoordinate(
        SplitView *splitView, qreal proposed, int index) override;
    std::optional<qreal> splitViewConstrainMaxCoordinate(
        SplitView *splitView, qreal proposed, int index) override;
    std::optional<bool> splitViewCanCollapseSubview(SplitView *, QWidget *) override
    {
        return false;
    }

private:
    QMap<int, QVariantMap> m_splitViewOptions;
};
