#pragma once

#include "widgets/splitlayout.h"
#include "widgets/splitview.h"

#include <QAbstractButton>
#include <QColor>
#include <QMap>
#include <QPointer>

#include <QVariantAnimation>

namespace vx
{
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace vx

// The split view of the suite's windows. Over SplitView it adds one collapsible subview (the
// first or the last), collapsed and expanded by toggleCollapse() with an animation (0.25 s,
// 2 s with Shift held) or at once by a double click on its divider; per-subview minimum and
// maximum lengths in points or percent; proportions of the resizable subviews and lengths of
// the others that hold when the split view changes size; and a gradient divider with a dimple,
// or a flat coloured thin divider.
//
// The split view is its own delegate. The delegate set from outside becomes the secondary
// delegate, which is asked first (button bars only about divider areas and resize news).
class CollapsibleSplitView : public SplitView, public SplitViewDelegate
{
    Q_OBJECT
public:
    enum CollapsibleSelection {
        NoCollapsibleSubview = 0,
        FirstSubviewCollapses = 1,
        LastSubviewCollapses = 2,
    };

    explicit CollapsibleSplitView(QWidget *parent = nullptr);
    ~CollapsibleSplitView() override;

    // Keeps the object as the secondary delegate; the split view stays its own delegate.
    void setDelegate(SplitViewDelegate *delegate) override;
    SplitViewDelegate *secondaryDelegate() const { return m_secondaryDelegate; }

    // The flat divider colour; black until one is set.
    QColor color() const;
    void setColor(const QColor &color);
    bool colorIsEnabled() const { return m_colorIsEnabled; }
    void setColorIsEnabled(bool enabled);

    // Subview index to limit, and index to unit (SplitLayout::Unit; none means points).
    QMap<int, qreal> minValues() const { return m_minValues; }
    void setMinValues(const QMap<int, qreal> &values) { m_minValues = values; }
    QMap<int, qreal> maxValues() const { return m_maxValues; }
    void setMaxValues(const QMap<int, qreal> &values) { m_maxValues = values; }
    QMap<int, int> minUnits() const { return m_minUnits; }
    void setMinUnits(const QMap<int, int> &units) { m_minUnits = units; }
    QMap<int, int> maxUnits() const { return m_maxUnits; }
    void setMaxUnits(const QMap<int, int> &units) { m_maxUnits = units; }
    // The limits in points: no minimum is 0, no maximum SplitLayout::NoMaximum.
    qreal subviewMinimumSize(int index) const;
    qreal subviewMaximumSize(int index) const;

    int collapsiblePopupSelection() const { return m_collapsiblePopupSelection; }
    void setCollapsiblePopupSelection(int selection) { m_collapsiblePopupSelection = selection; }
    bool dividerCanCollapse() const { return m_dividerCanCollapse; }
    void setDividerCanCollapse(bool can) { m_dividerCanCollapse = can; }

    bool hasCollapsibleSubview() const;
    QWidget *collapsibleSubview() const;
    // 0 for the first, count - 1 for the last, -1 without one.
    int collapsibleSubviewIndex() const;
    bool subviewIsCollapsible(QWidget *view) const;
    bool subviewIsCollapsed(QWidget *view) const;
    bool isSubviewCollapsed(QWidget *view) const override;
    bool collapsibleSubviewIsCollapsed() const;
    bool collapsibleSubviewCollapsed() const { return m_collapsibleSubviewCollapsed; }
    // Also turns the toggle button off when collapsed and on when expanded.
    void setCollapsibleSubviewCollapsed(bool collapsed);
    bool hasCollapsibleDivider() const;
    int collapsibleDividerIndex() const;
    float uncollapsedSize() const { return m_uncollapsedSize; }
    void setUncollapsedSize(float size) { m_uncollapsedSize = size; }
    void setMinSizeForCollapsibleSubview(qreal minimum);
    void removeMinSizeForCollapsibleSubview();
    QAbstractButton *toggleCollapseButton() const { return m_toggleCollapseButton; }

    bool subviewIsResizable(QWidget *view) const;
    int resizableSubviews() const;

    // Seconds: 0.25, or 2 while Shift is held.
    double animationDuration() const;
    bool isAnimating() const { return m_isAnimating; }
    // The running collapse or expand animation, null when none.
    QVariantAnimation *collapseAnimation() const { return m_animation; }

    // The layout from the recorded proportions and lengths.
    void resizeAndAdjustSubviews();
    void recalculatePreferredProportionsAndSizes();
    bool validatePreferredProportionsAndSizes() const;
    void correctCollapsiblePreferredProportionOrSize();
    void validateAndCalculatePreferredProportionsAndSizes();
    void clearPreferredProportionsAndSizes();
    const std::optional<SplitLayout::Preferred> &preferredProportionsAndSizes() const
    {
        return m_preferred;
    }

    void setDividerStyle(DividerStyle style) override;
    void adjustSubviews() override;
    void drawDividerInRect(QPainter &painter, const QRectF &rect) override;

    // The stored form under the "BWSV…" keys.
    void encode(vx::KeyedArchiver &archiver) const;
    void decode(vx::KeyedUnarchiver &unarchiver);

    // Its own answers as a split-view delegate.
    std::optional<bool> splitViewCanCollapseSubview(SplitView *, QWidget *view) override;
    std::optional<bool> splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex(
        SplitView *, QWidget *view, int index) override;
    std::optional<bool> splitViewShouldHideDividerAtIndex(SplitView *, int index) override;
    std::optional<qreal> splitViewConstrainMinCoordinate(
        SplitView *, qreal proposed, int index) override;
    std::optional<qreal> splitViewConstrainMaxCoordinate(
        SplitView *, qreal proposed, int index) override;
    std::optional<qreal> splitViewConstrainSplitPosition(
        SplitView *, qreal proposed, int index) override;
    bool splitViewResizeSubviewsWithOldSize(SplitView *splitView, const QSizeF &oldSize) override;
    std::optional<QRectF> splitViewAdditionalEffectiveRectOfDividerAtIndex(
        SplitView *, int index) override;
    std::optional<QRectF> splitViewEffectiveRectForDrawnRect(
        SplitView *, const QRectF &effective, const QRectF &drawn, int index) override;
    void splitViewWillResizeSubviews(SplitView *) override;
    void splitViewDidResizeSubviews(SplitView *) override;

public slots:
    // Collapses the expanded collapsible subview or expands the collapsed one, animated. The
    // button (the sender when none is given) is remembered and shows the state from then on.
    // Nothing happens without a collapsible subview or while an animation runs.
    void toggleCollapse(QAbstractButton *button = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // A divider that would run past the window's bottom edge stops this many points above it.
    virtual qreal dividerClipSpace() const { return 1; }
    QRectF clippedDividerRect(const QRectF &rect) const;
    void drawGradientDivider(QPainter &painter, const QRectF &rect);

private:
    // Forwarded questions: the secondary delegate's answer, unless it is a button bar.
    SplitViewDelegate *forwardingDelegate() const;
    QList<SplitLayout::Subview> layoutSubviews() const;
    void layOutWithSizes(const QList<float> &sizes);
    void animationEnded();

    SplitViewDelegate *m_secondaryDelegate = nullptr;
    mutable std::optional<QColor> m_color;
    bool m_colorIsEnabled = false;
    QMap<int, qreal> m_minValues;
    QMap<int, qreal> m_maxValues;
    QMap<int, int> m_minUnits;
    QMap<int, int> m_maxUnits;
    int m_collapsiblePopupSelection = NoCollapsibleSubview;
    bool m_collapsibleSubviewCollapsed = false;
    bool m_dividerCanCollapse = false;
    float m_uncollapsedSize = 0;
    bool m_isAnimating = false;
    QPointer<QAbstractButton> m_toggleCollapseButton;
    std::optional<SplitLayout::Preferred> m_preferred;
    QPointer<QVariantAnimation> m_animation;
};

// The split view whose dividers reach exactly to the window's bottom edge.
class WindowEdgeSplitView : public CollapsibleSplitView
{
    Q_OBJECT
public:
    using CollapsibleSplitView::CollapsibleSplitView;

protected:
    qreal dividerClipSpace() const override { return 0; }
};
