#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class SplitView;

// The questions a split view asks about its dividers and layout. Every answer is optional:
// an empty answer (the default) means "not answered here", and the split view (or the next
// delegate in a chain) decides.
class SplitViewDelegate
{
public:
    virtual ~SplitViewDelegate() = default;

    virtual std::optional<bool> splitViewCanCollapseSubview(SplitView *, QWidget *) { return {}; }
    virtual std::optional<bool> splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex(
        SplitView *, QWidget *, int)
    {
        return {};
    }
    virtual std::optional<bool> splitViewShouldHideDividerAtIndex(SplitView *, int) { return {}; }
    // Coordinates along the split axis, in the split view; divider i lies between subview i
    // and subview i + 1.
    virtual std::optional<qreal> splitViewConstrainMinCoordinate(SplitView *, qreal, int)
    {
        return {};
    }
    virtual std::optional<qreal> splitViewConstrainMaxCoordinate(SplitView *, qreal, int)
    {
        return {};
    }
    virtual std::optional<qreal> splitViewConstrainSplitPosition(SplitView *, qreal, int)
    {
        return {};
    }
    // Lays the subviews out after the split view changed size; false when not done here.
    virtual bool splitViewResizeSubviewsWithOldSize(SplitView *, const QSizeF &) { return false; }
    virtual std::optional<QRectF> splitViewAdditionalEffectiveRectOfDividerAtIndex(SplitView *, int)
    {
        return {};
    }
    virtual std::optional<QRectF> splitViewEffectiveRectForDrawnRect(
        SplitView *, const QRectF &, const QRectF &, int)
    {
        return {};
    }
    virtual void splitViewWillResizeSubviews(SplitView *) { }
    virtual void splitViewDidResizeSubviews(SplitView *) { }
};

// A view divided into subviews side by side (vertical: the dividers stand upright) or one
// above the other, with draggable dividers. Without a delegate's layout the subviews keep
// their proportions when the view changes size. A collapsed subview is hidden and takes no
// length; a delegate may let the user collapse a subview by dragging its divider past half
// its minimum, or by a double click on the divider.
class SplitView : public QWidget
{
    Q_OBJECT
public:
    enum DividerStyle {
        ThickDivider = 1, // 9 points
        ThinDivider = 2, // 1 point
        PaneSplitter = 3, // 10 points
    };

    explicit SplitView(QWidget *parent = nullptr);
    ~SplitView() override;

    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical);
    DividerStyle dividerStyle() const { return m_dividerStyle; }
    virtual void setDividerStyle(DividerStyle style);
    qreal dividerThickness() const;

    // Not owned.
    SplitViewDelegate *delegate() const { return m_delegate; }
    virtual void setDelegate(SplitViewDelegate *delegate);

    // The subviews in order; they become children of the split view.
    QList<QWidget *> subviews() const;
    void addSubview(QWidget *view);
    void insertSubview(int index, QWidget *view);

    // Along the split axis: x and width for a vertical split view, y and height otherwise.
    qreal length() const { return lengthOf(QSizeF(size())); }
    qreal lengthOf(const QSizeF &size) const { return m_vertical ? size.width() : size.height(); }
    qreal crossLengthOf(const QSizeF &size) const
    {
        return m_vertical ? size.height() : size.width();
    }
    qreal originOf(const QWidget *view) const;
    qreal lengthOf(const QWidget *view) const;
    // A size of the given length along the axis and cross length across it.
    QSizeF sizeWith(qreal length, qreal crossLength) const;

    virtual bool isSubviewCollapsed(QWidget *view) const;
    void setSubviewCollapsed(QWidget *view, bool collapsed);
    // Whether divider i takes no room: the delegate hides it and a neighbour is collapsed.
    bool isDividerHidden(int index);
    // Where divider i is drawn; empty when hidden.
    QRectF dividerRect(int index);
    // The divider under a point, by its effective and additional rectangles; -1 for none.
    int dividerIndexAt(const QPointF &point);

    // Proportional layout: visible subviews keep their shares of the length left by the
    // visible dividers; the last one takes the rounding remainder.
    virtual void adjustSubviews();
    // Moves divider i to the coordinate: subview i ends there, subview i + 1 starts after it.
    void setPositionOfDividerAtIndex(qreal position, int index);
    // Where a drag of divider i to `proposed` ends, after the delegate's limits; collapses or
    // uncovers a neighbour the way the drag asks.
    qreal constrainedDividerPosition(int index, qreal proposed);

    // Starts dragging divider i as if pressed at the point (in the split view): for grips
    // that lie inside a subview. The split view takes the mouse until the button is released.
    void startDividerDrag(int index, const QPointF &point);

    // The platform look of a divider: a line in the divider colour, or a thick bar with a dimple.
    virtual void drawDividerInRect(QPainter &painter, const QRectF &rect);
    QColor dividerColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

    // Gives a subview its place along the axis, keeping its place across it at full cross length.
    void setSubviewFrame(QWidget *view, qreal origin, qreal length);
    // Deletes the subviews while the split view is still whole: subclasses call it first in
    // their destructors, so a subview that talks to its split view while going away (a button
    // bar leaving the delegate chain) meets a complete object.
    void deleteSubviewsNow();
    void announceWillResize();
    void announceDidResize();

private:
    void updateCursor(const QPointF &point);

    bool m_vertical = true;
    DividerStyle m_dividerStyle = ThickDivider;
    SplitViewDelegate *m_delegate = nullptr;
    QList<QPointer<QWidget>> m_subviews;
    int m_draggedDivider = -1;
    qreal m_grabOffset = 0;
};
