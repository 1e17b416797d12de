#pragma once

#include "widgets/splitview.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace vx
{
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace vx

// The thin gradient bar at the bottom of a pane that carries small square buttons. A
// resizable bar draws a grip; in a vertical split view it also joins the split view's
// delegate chain (when first polished, or through attachToSplitView()), so that dragging the
// grip moves the nearest divider. Every other delegate question goes on to the next bar of the
// chain, or gets a neutral answer.
class AnchoredButtonBar : public QWidget, public SplitViewDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool isResizable READ isResizable WRITE setIsResizable)
    Q_PROPERTY(bool isAtBottom READ isAtBottom WRITE setIsAtBottom)
    Q_PROPERTY(bool handleIsRightAligned READ handleIsRightAligned WRITE setHandleIsRightAligned)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex)
public:
    enum Style {
        ResizableBottomBar = 0,
        FixedBottomBar = 1,
        BorderedBar = 2,
    };

    // A resizable bottom bar.
    explicit AnchoredButtonBar(QWidget *parent = nullptr);
    ~AnchoredButtonBar() override;

    bool isResizable() const { return m_isResizable; }
    void setIsResizable(bool resizable);
    // At the window's bottom edge the bar is 23 points high without side and bottom borders;
    // otherwise it is a bordered bar 24 points high.
    bool isAtBottom() const { return m_isAtBottom; }
    void setIsAtBottom(bool atBottom);
    // The bar lies in the last pane: the grip is drawn at its left end and the drag area
    // lies at the pane's left edge.
    bool handleIsRightAligned() const { return m_handleIsRightAligned; }
    void setHandleIsRightAligned(bool rightAligned);
    // Style; other values change nothing but are kept.
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    // The opposite of isAtBottom of the bar whose isAtBottom was set last.
    static bool wasBorderedBar();

    // The stored form under the "BWABB…" keys ("BWABBIsResizable", "BWABBIsAtBottom",
    // "BWABBHandleIsRightAligned", "BWABBSelectedIndex"). Decoding applies them through the
    // setters in that order.
    void encode(vx::KeyedArchiver &archiver) const;
    void decode(vx::KeyedUnarchiver &unarchiver);

    // The next delegate of the chain; not owned.
    SplitViewDelegate *splitViewDelegate() const { return m_splitViewDelegate; }
    void setSplitViewDelegate(SplitViewDelegate *delegate) { m_splitViewDelegate = delegate; }

    // The nearest split view among the ancestors.
    SplitView *splitView() const;
    bool isInLastSubview() const;
    int dividerIndexNearestToHandle() const;
    // Joins the delegate chain of a vertical split view when resizable.
    void attachToSplitView();

    // Where a press drags the divider nearest the grip, in split-view coordinates.
    QRectF gripDragArea() const;

    std::optional<bool> splitViewCanCollapseSubview(SplitView *, QWidget *) override;
    std::optional<bool> splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex(
        SplitView *, QWidget *, int) override;
    std::optional<bool> splitViewShouldHideDividerAtIndex(SplitView *, int) override;
    std::optional<qreal> splitViewConstrainMinCoordinate(SplitView *, qreal, int) override;
    std::optional<qreal> splitViewConstrainMaxCoordinate(SplitView *, qreal, int) override;
    std::optional<qreal> splitViewConstrainSplitPosition(SplitView *, qreal, int) override;
    bool splitViewResizeSubviewsWithOldSize(SplitView *, const QSizeF &) override;
    std::optional<QRectF> splitViewAdditionalEffectiveRectOfDividerAtIndex(
        SplitView *, int) override;
    std::optional<QRectF> splitViewEffectiveRectForDrawnRect(
        SplitView *, const QRectF &, const QRectF &, int) override;
    void splitViewWillResizeSubviews(SplitView *) override;
    void splitViewDidResizeSubviews(SplitView *) override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QRectF fillRect(qreal ratio) const;
    void drawLastButtonInsetInRect(QPainter &painter, const QRectF &rect);
    void leaveDelegateChain();

    bool m_isResizable = false;
    bool m_isAtBottom = false;
    bool m_handleIsRightAligned = false;
    int m_selectedIndex = ResizableBottomBar;
    bool m_attached = false;
    SplitViewDelegate *m_splitViewDelegate = nullptr;
    QPointer<SplitView> m_joinedSplitView;
};

// A small square button of a button bar; a click brings it to the front of its siblings, so
// its borders draw over its neighbours'.
class AnchoredButton : public QPushButton
{
    Q_OBJECT
public:
    explicit AnchoredButton(QWidget *parent = nullptr);

    // (1, 1) when made while the last bar set up was a bottom bar, else (0, 0).
    QPoint topAndLeftInset() const { return m_topAndLeftInset; }
    bool isAtLeftEdgeOfBar() const { return m_isAtLeftEdgeOfBar; }
    void setIsAtLeftEdgeOfBar(bool atEdge) { m_isAtLeftEdgeOfBar = atEdge; }
    bool isAtRightEdgeOfBar() const { return m_isAtRightEdgeOfBar; }
    void setIsAtRightEdgeOfBar(bool atEdge) { m_isAtRightEdgeOfBar = atEdge; }

    // The real frame with the bar's button height of 24 points.
    QRect frame() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPoint m_topAndLeftInset;
    bool m_isAtLeftEdgeOfBar = false;
    bool m_isAtRightEdgeOfBar = false;
};
