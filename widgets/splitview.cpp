/*
 * Lays out child widgets in a row or column with draggable dividers between them. Lengths live in
 * the children's own geometry and a collapsed child is simply a hidden one, so no separate layout
 * record is kept. A resize lets the delegate do the layout or falls back on adjustSubviews, which
 * scales the visible children. A drag goes from dividerIndexAt to constrainedDividerPosition,
 * which may collapse or restore a neighbour, and then to setPositionOfDividerAtIndex. The delegate
 * is optional, and an empty answer from it means the default.
 */
#include "widgets/splitview.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace
{

// Thin dividers are hard to hit: they answer the mouse a little beyond their drawn width.
constexpr qreal MinimumEffectiveThickness = 5;

} // namespace

SplitView::SplitView(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is down and the cursor could not change
    // on hover.
    setMouseTracking(true);
}

SplitView::~SplitView()
{
    deleteSubviewsNow();
}

void SplitView::deleteSubviewsNow()
{
    // The pointers are copied and the list emptied first, so code that runs while a child is being
    // deleted finds no subviews.
    const QList<QWidget *> views = subviews();
    m_subviews.clear();
    qDeleteAll(views);
}

void SplitView::setVertical(bool vertical)
{
    if (m_vertical == vertical)
        return;
    m_vertical = vertical;
    // Lengths are now read along the other axis. Children that all filled the old cross axis
    // measure the same there, so they get equal parts.
    adjustSubviews();
    update();
}

void SplitView::setDividerStyle(DividerStyle style)
{
    // Only repaints: the children keep their frames until the next adjustSubviews, even though the
    // thickness may differ.
    m_dividerStyle = style;
    update();
}

qreal SplitView::dividerThickness() const
{
    switch (m_dividerStyle) {
    case ThinDivider:
        return 1;
    case PaneSplitter:
        return 10;
    case ThickDivider:
        break;
    }
    return 9;
}

void SplitView::setDelegate(SplitViewDelegate *delegate)
{
    m_delegate = delegate;
}

QList<QWidget *> SplitView::subviews() const
{
    // Children that were deleted or moved to another parent are skipped. Divider indices refer to
    // this filtered list: divider i lies between its entries i and i + 1.
    QList<QWidget *> views;
    for (const QPointer<QWidget> &view : m_subviews)
        if (view && view->parentWidget() == this)
            views.append(view);
    return views;
}

void SplitView::addSubview(QWidget *view)
{
    insertSubview(int(m_subviews.size()), view);
}

void SplitView::insertSubview(int index, QWidget *view)
{
    if (!view)
        return;
    // Removing first lets the same call move a child, with the index counted after the removal: in
    // A, B, C, inserting A at 2 gives B, C, A. No layout is done here.
    m_subviews.removeAll(view);
    if (view->parentWidget() != this)
        view->setParent(this);
    m_subviews.insert(qBound(0, index, int(m_subviews.size())), view);
    // A new parent leaves a widget invisible, so it is shown again unless it was hidden
    // explicitly; such a child stays collapsed.
    if (!view->testAttribute(Qt::WA_WState_ExplicitShowHide) || !view->isHidden())
        view->show();
}

qreal SplitView::originOf(const QWidget *view) const
{
    // Vertical describes the dividers, so the children then lie side by side and positions run
    // along x.
    return m_vertical ? view->geometry().x() : view->geometry().y();
}

qreal SplitView::lengthOf(const QWidget *view) const
{
    return lengthOf(QSizeF(view->size()));
}

QSizeF SplitView::sizeWith(qreal length, qreal crossLength) const
{
    return m_vertical ? QSizeF(length, crossLength) : QSizeF(crossLength, length);
}

bool SplitView::isSubviewCollapsed(QWidget *view) const
{
    // isHidden looks at the child's own flag, so children don't count as collapsed merely because
    // the split view itself is not on screen.
    return view && view->isHidden();
}

void SplitView::setSubviewCollapsed(QWidget *view, bool collapsed)
{
    if (view)
        view->setVisible(!collapsed);
}

bool SplitView::isDividerHidden(int index)
{
    const QList<QWidget *> views = subviews();
    if (index < 0 || index + 1 >= views.size() || !m_delegate)
        return false;
    // The delegate's consent alone is not enough: the divider disappears only while one of its two
    // neighbours is collapsed.
    if (!m_delegate->splitViewShouldHideDividerAtIndex(this, index).value_or(false))
        return false;
    return isSubviewCollapsed(views[index]) || isSubviewCollapsed(views[index + 1]);
}

QRectF SplitView::dividerRect(int index)
{
    const QList<QWidget *> views = subviews();
    // An empty rectangle stands for a bad index or a hidden divider; painting and hit testing both
    // skip it.
    if (index < 0 || index + 1 >= views.size() || isDividerHidden(index))
        return {};
    const qreal start = originOf(views[index]) + lengthOf(views[index]);
    const qreal thickness = dividerThickness();
    return m_vertical ? QRectF(start, 0, thickness, height())
                      : QRectF(0, start, width(), thickness);
}

int SplitView::dividerIndexAt(const QPointF &point)
{
    const int dividers = int(subviews().size()) - 1;
    for (int i = 0; i < dividers; ++i) {
        const QRectF drawn = dividerRect(i);
        if (drawn.isEmpty())
            continue;
        QRectF effective = drawn;
        // A divider of 1 grows by 2 on each side to reach 5, while one of 9 or 10 doesn't grow.
        const qreal grow = qMax<qreal>(0, (MinimumEffectiveThickness - dividerThickness()) / 2);
        effective = m_vertical ? effective.adjusted(-grow, 0, grow, 0)
                               : effective.adjusted(0, -grow, 0, grow);
        // The delegate receives the widened rectangle along with the drawn one and may replace it.
        // Its additional rectangle is tried only if this one misses, and the first divider that
        // matches wins.
        if (m_delegate)
            effective = m_delegate->splitViewEffectiveRectForDrawnRect(this, effective, drawn, i)
                            .value_or(effective);
        if (effective.contains(point))
            return i;
        if (m_delegate)
            if (const auto additional
                = m_delegate->splitViewAdditionalEffectiveRectOfDividerAtIndex(this, i);
                additional && additional->contains(point))
                return i;
    }
    return -1;
}

void SplitView::setSubviewFrame(QWidget *view, qreal origin, qreal length)
{
    // Every child spans the whole cross axis, and fractional edges are rounded to whole pixels.
    const QRectF frame
        = m_vertical ? QRectF(origin, 0, length, height()) : QRectF(0, origin, width(), length);
    view->setGeometry(frame.toRect());
}

void SplitView::announceWillResize()
{
    if (m_delegate)
        m_delegate->splitViewWillResizeSubviews(this);
}

void SplitView::announceDidResize()
{
    if (m_delegate)
        m_delegate->splitViewDidResizeSubviews(this);
}

void SplitView::adjustSubviews()
{
    const QList<QWidget *> views = subviews();
    if (views.isEmpty())
        return;
    const qreal thickness = dividerThickness();
    qreal available = length();
    // Hidden dividers take no room, so their thickness stays available to the children.
    for (int i = 0; i + 1 < views.size(); ++i)
        if (!isDividerHidden(i))
            available -= thickness;
    qreal total = 0;
    int visible = 0;
    for (QWidget *view : views)
        if (!isSubviewCollapsed(view)) {
            total += lengthOf(view);
            ++visible;
        }
    QList<qreal> lengths;
    qreal assigned = 0;
    int lastVisible = -1;
    for (int i = 0; i < views.size(); ++i) {
        qreal share = 0;
        if (!isSubviewCollapsed(views[i])) {
            // Lengths of 200 and 100 in a view of 609 with a divider of 9 share 600 and become 400
            // and 200. If all visible lengths are 0, each gets an equal part; visible is at least
            // 1 here.
            share = total > 0 ? std::round(lengthOf(views[i]) * available / total)
                              : std::round(available / visible);
            assigned += share;
            lastVisible = i;
        }
        lengths.append(share);
    }
    // Rounding may leave a few pixels over or short. They go to the last visible child, never to a
    // collapsed one, which keeps 0.
    if (lastVisible >= 0)
        lengths[lastVisible] += available - assigned;

    qreal offset = 0;
    for (int i = 0; i < views.size(); ++i) {
        // In a view too small for its dividers the lengths can be negative; they are cut to 0 so
        // that offsets never run backwards.
        setSubviewFrame(views[i], offset, qMax<qreal>(lengths[i], 0));
        offset += qMax<qreal>(lengths[i], 0);
        if (i + 1 < views.size() && !isDividerHidden(i))
            offset += thickness;
    }
    update();
}

void SplitView::setPositionOfDividerAtIndex(qreal position, int index)
{
    const QList<QWidget *> views = subviews();
    if (index < 0 || index + 1 >= views.size())
        return;
    QWidget *before = views[index];
    QWidget *after = views[index + 1];
    // Read before any frame changes, because this edge stays put and only the two neighbours share
    // the move. With the edge at 609, a divider of 9 and position 200, the second child starts at
    // 209 and is 400 long.
    const qreal farEdge = originOf(after) + lengthOf(after);
    const qreal thickness = isDividerHidden(index) ? 0 : dividerThickness();
    announceWillResize();
    setSubviewFrame(before, originOf(before), qMax<qreal>(position - originOf(before), 0));
    setSubviewFrame(after, position + thickness, qMax<qreal>(farEdge - position - thickness, 0));
    update();
    announceDidResize();
}

qreal SplitView::constrainedDividerPosition(int index, qreal proposed)
{
    const QList<QWidget *> views = subviews();
    if (index < 0 || index + 1 >= views.size())
        return proposed;
    QWidget *before = views[index];
    QWidget *after = views[index + 1];
    const qreal proposedMin = originOf(before);
    // The range before any delegate limit: the divider can go from the start of the first
    // neighbour to the point where the second has no length left.
    const qreal proposedMax = originOf(after) + lengthOf(after) - dividerThickness();
    qreal minimum = proposedMin;
    qreal maximum = proposedMax;
    qreal position = proposed;
    if (m_delegate) {
        minimum = m_delegate->splitViewConstrainMinCoordinate(this, proposedMin, index)
                      .value_or(proposedMin);
        maximum = m_delegate->splitViewConstrainMaxCoordinate(this, proposedMax, index)
                      .value_or(proposedMax);
        position
            = m_delegate->splitViewConstrainSplitPosition(this, proposed, index).value_or(proposed);
    }
    auto canCollapse = [&](QWidget *view) {
        return m_delegate && m_delegate->splitViewCanCollapseSubview(this, view).value_or(false);
    };
    // Past half of a neighbour's minimum the neighbour collapses; back out of it, it returns.
    if (canCollapse(before) && position < (proposedMin + minimum) / 2) {
        setSubviewCollapsed(before, true);
        return proposedMin;
    }
    if (canCollapse(after) && position > (maximum + proposedMax) / 2) {
        setSubviewCollapsed(after, true);
        return proposedMax;
    }
    if (isSubviewCollapsed(before))
        setSubviewCollapsed(before, false);
    if (isSubviewCollapsed(after))
        setSubviewCollapsed(after, false);
    // The delegate's own position is held to the limits too. If they cross, the minimum wins.
    return qBound(minimum, position, qMax(minimum, maximum));
}

QColor SplitView::dividerColor() const
{
    return palette().color(QPalette::Mid);
}

void SplitView::drawDividerInRect(QPainter &painter, const QRectF &rect)
{
    // The small margin treats a thickness of 1 as thin without an exact comparison of
    // floating-point values.
    if (dividerThickness() < 1.01) {
        painter.fillRect(rect, dividerColor());
        return;
    }
    painter.fillRect(rect, palette().color(QPalette::Window));
    // One painter serves all dividers, so its pen, brush and render hint are put back for the next
    // one.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dividerColor());
    painter.drawEllipse(rect.center(), 2.5, 2.5);
    painter.restore();
}

void SplitView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int dividers = int(subviews().size()) - 1;
    for (int i = 0; i < dividers; ++i) {
        const QRectF rect = dividerRect(i);
        if (!rect.isEmpty())
            drawDividerInRect(painter, rect);
    }
}

void SplitView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    announceWillResize();
    // True from the delegate means it has placed the children itself, and the default scaling
    // would overwrite its layout.
    if (!m_delegate
        || !m_delegate->splitViewResizeSubviewsWithOldSize(this, QSizeF(event->oldSize())))
        adjustSubviews();
    announceDidResize();
}

void SplitView::mousePressEvent(QMouseEvent *event)
{
    const int index = event->button() == Qt::LeftButton ? dividerIndexAt(event->position()) : -1;
    if (index < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QRectF drawn = dividerRect(index);
    const QPointF point = event->position();
    m_draggedDivider = index;
    // Keeps the divider from jumping to the pointer: with its start at 200 and a press at 203 the
    // offset is 3, and a move to 253 proposes 250. It is negative for a press in the widened zone
    // before the divider.
    m_grabOffset = m_vertical ? point.x() - drawn.x() : point.y() - drawn.y();
    event->accept();
}

void SplitView::startDividerDrag(int index, const QPointF &point)
{
    if (index < 0 || index + 1 >= subviews().size())
        return;
    QWidget *before = subviews()[index];
    const qreal dividerStart = originOf(before) + lengthOf(before);
    m_draggedDivider = index;
    // The point must be in this widget's coordinates, as the later move events are.
    m_grabOffset = (m_vertical ? point.x() : point.y()) - dividerStart;
    // The press that began this drag need not have reached this widget, so moves and the release
    // are claimed explicitly until mouseReleaseEvent.
    grabMouse();
}

void SplitView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_draggedDivider < 0) {
        updateCursor(event->position());
        QWidget::mouseMoveEvent(event);
        return;
    }
    const qreal proposed
        = (m_vertical ? event->position().x() : event->position().y()) - m_grabOffset;
    // The constraint runs first and may hide or show a neighbour, so the placement already sees
    // the right divider thickness.
    setPositionOfDividerAtIndex(
        constrainedDividerPosition(m_draggedDivider, proposed), m_draggedDivider);
    event->accept();
}

void SplitView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_draggedDivider < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_draggedDivider = -1;
    // An ordinary press makes no explicit grab; only a drag begun by startDividerDrag has one to
    // give back.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    event->accept();
}

void SplitView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int index = event->button() == Qt::LeftButton ? dividerIndexAt(event->position()) : -1;
    if (index < 0 || !m_delegate) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QList<QWidget *> views = subviews();
    // The child before the divider is asked first, and at most one collapses: the delegate must
    // both allow collapsing and want it for this double click.
    for (QWidget *view : { views[index], views[index + 1] }) {
        if (m_delegate->splitViewCanCollapseSubview(this, view).value_or(false)
            && m_delegate
                   ->splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex(this, view, index)
                   .value_or(false)) {
            announceWillResize();
            setSubviewCollapsed(view, true);
            // The collapsed child gets length 0 and the visible ones grow in proportion to fill
            // its place.
            adjustSubviews();
            announceDidResize();
            break;
        }
    }
    event->accept();
}

void SplitView::updateCursor(const QPointF &point)
{
    // A vertical divider moves sideways and so gets the horizontal split cursor.
    if (dividerIndexAt(point) >= 0)
        setCursor(m_vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    else
        unsetCursor();
}
