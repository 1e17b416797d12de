/*
 * Draws a button bar inside a pane of a split view, with a grip that drags the neighbouring
 * divider. When first polished, a resizable bar in a vertical split view becomes the view's
 * delegate or joins the end of the chain of bars already there. Delegate questions are passed down
 * that chain, with a default where nobody answers, and the bar leaves the chain when destroyed.
 * Its mouse handlers and the split view use the same grip area. Buttons choose their inset from a
 * flag left by the bar configured last, so a bar's style must be set before its buttons are made.
 */
#include "widgets/anchoredbuttonbar.h"

#include "platform/core/keyedarchiver.h"
#include "widgets/collapsiblesplitview.h"
#include "widgets/drawingadditions.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace
{

// Shared by all bars: setIsAtBottom() writes it and the constructor of AnchoredButton reads it. A
// button therefore follows the bar configured last, whichever bar is its parent.
bool wasBordered = false;

// What the next delegate in the chain answers, when there is one and it answers; `fallback`
// otherwise.
template <typename T, typename Question, typename... Args>
std::optional<T> askNext(SplitViewDelegate *next, T fallback, Question question, Args &&...args)
{
    // An empty optional from the next delegate counts as no answer, so the result here holds a
    // value in each case.
    if (next)
        if (std::optional<T> answer = (next->*question)(std::forward<Args>(args)...))
            return answer;
    return fallback;
}

// The colours every bar shares, made when the first bar is drawn.
struct BarLook {
    QColor bottomBarTopLine = grey(202);
    QColor borderedBarTopLine = grey(190);
    QColor borderedBarLines = grey(170);
    QColor lastButtonHighlight = QColor::fromRgbF(1, 1, 1, 0.5f);
    QColor grip = QColor::fromRgbF(0, 0, 0, 0.598f);
    QColor gripHighlight = QColor::fromRgbF(1, 1, 1, 0.55f);
    // The position 0.45454 appears twice to make a hard step from 242 to 230 instead of a blend.
    // At a ratio of 1 the fill is 22 points high in both styles, which puts the step about 10
    // points down.
    QGradientStops fill { { 0.0, grey(253) }, { 0.45454, grey(242) }, { 0.45454, grey(230) },
        { 1.0, grey(230) } };

    static QColor grey(int level)
    {
        return QColor::fromRgbF(level / 255.0f, level / 255.0f, level / 255.0f);
    }
};

const BarLook &barLook()
{
    static const BarLook look;
    return look;
}

// Null for a null delegate as well as for one that is not a bar, so the loops along the chain end
// at either.
AnchoredButtonBar *asBar(SplitViewDelegate *delegate)
{
    return dynamic_cast<AnchoredButtonBar *>(delegate);
}

// The first delegate of a split view's chain: a collapsible split view's secondary delegate.
SplitViewDelegate *chainStart(SplitView *splitView)
{
    if (auto *bw = qobject_cast<CollapsibleSplitView *>(splitView))
        return bw->secondaryDelegate();
    return splitView->delegate();
}

// The width in points that reacts to the mouse, larger than the 6 points the grip is drawn in.
constexpr int GripDragWidth = 15;

} // namespace

AnchoredButtonBar::AnchoredButtonBar(QWidget *parent)
    : QWidget(parent)
{
    setIsResizable(true);
    // Besides fixing the height this clears wasBordered, so making any new bar also resets the
    // style that later buttons pick up.
    setIsAtBottom(true);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over the grip.
    setMouseTracking(true);
}

AnchoredButtonBar::~AnchoredButtonBar()
{
    // Otherwise the split view or an earlier bar would still name this bar as its delegate once it
    // is gone.
    leaveDelegateChain();
}

void AnchoredButtonBar::leaveDelegateChain()
{
    // Null for a bar that did not join and after it has left, so calling this again does nothing.
    SplitView *splitView = m_joinedSplitView;
    if (!splitView)
        return;
    if (auto *bw = qobject_cast<CollapsibleSplitView *>(splitView)) {
        if (bw->secondaryDelegate() == this)
            bw->setDelegate(nullptr);
    } else if (splitView->delegate() == this) {
        splitView->setDelegate(nullptr);
    }
    // A bar further up the chain that leads here now leads past this one.
    for (AnchoredButtonBar *bar = asBar(chainStart(splitView)); bar;
         bar = asBar(bar->splitViewDelegate()))
        if (bar->splitViewDelegate() == this) {
            // If A leads to this bar and this bar to C, A leads to C afterwards.
            bar->setSplitViewDelegate(m_splitViewDelegate);
            break;
        }
    m_joinedSplitView = nullptr;
}

void AnchoredButtonBar::setIsResizable(bool resizable)
{
    m_isResizable = resizable;
    update();
}

void AnchoredButtonBar::setIsAtBottom(bool atBottom)
{
    m_isAtBottom = atBottom;
    // The bordered bar is a point taller to make room for the line along its bottom.
    setFixedHeight(atBottom ? 23 : 24);
    wasBordered = !atBottom;
    update();
}

void AnchoredButtonBar::setHandleIsRightAligned(bool rightAligned)
{
    m_handleIsRightAligned = rightAligned;
    update();
}

void AnchoredButtonBar::setSelectedIndex(int index)
{
    switch (index) {
    case ResizableBottomBar:
        setIsAtBottom(true);
        setIsResizable(true);
        break;
    case FixedBottomBar:
        setIsAtBottom(true);
        setIsResizable(false);
        break;
    case BorderedBar:
        setIsAtBottom(false);
        setIsResizable(false);
        break;
    // An unknown index leaves the style alone but is still stored below, and so also encoded.
    default:
        break;
    }
    m_selectedIndex = index;
    update();
}

void AnchoredButtonBar::encode(vx::KeyedArchiver &archiver) const
{
    // decode() reads the same keys, so a key changed in one place only would lose its value.
    archiver.encodeBool(m_isResizable, QStringLiteral("BWABBIsResizable"));
    archiver.encodeBool(m_isAtBottom, QStringLiteral("BWABBIsAtBottom"));
    archiver.encodeBool(m_handleIsRightAligned, QStringLiteral("BWABBHandleIsRightAligned"));
    archiver.encodeInt32(qint32(m_selectedIndex), QStringLiteral("BWABBSelectedIndex"));
}

void AnchoredButtonBar::decode(vx::KeyedUnarchiver &unarchiver)
{
    setIsResizable(unarchiver.decodeBool(QStringLiteral("BWABBIsResizable")));
    setIsAtBottom(unarchiver.decodeBool(QStringLiteral("BWABBIsAtBottom")));
    setHandleIsRightAligned(unarchiver.decodeBool(QStringLiteral("BWABBHandleIsRightAligned")));
    // Comes last and so wins over the flags read above: an archive with BWABBIsResizable true and
    // the index of FixedBottomBar gives a bar that is not resizable.
    setSelectedIndex(int(unarchiver.decodeInt32(QStringLiteral("BWABBSelectedIndex"))));
}

bool AnchoredButtonBar::wasBorderedBar()
{
    return wasBordered;
}

SplitView *AnchoredButtonBar::splitView() const
{
    // Looked up on each call, as the bar may be moved to another parent. With nested split views
    // the innermost one is found.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto *splitView = qobject_cast<SplitView *>(ancestor))
            return splitView;
    return nullptr;
}

bool AnchoredButtonBar::isInLastSubview() const
{
    SplitView *splitView = this->splitView();
    if (!splitView)
        return false;
    const QList<QWidget *> views = splitView->subviews();
    // Holds only for a bar placed directly in the pane; one nested deeper has a different parent
    // and gets false.
    return !views.isEmpty() && parentWidget() == views.last();
}

int AnchoredButtonBar::dividerIndexNearestToHandle() const
{
    SplitView *splitView = this->splitView();
    if (!splitView)
        return -1;
    const QList<QWidget *> views = splitView->subviews();
    // Divider i lies after subview i, and the last subview has none after it, so it uses the one
    // before. Of three panes, the first gives 0 and the other two give 1. A single pane gives 1 -
    // 2 = -1, meaning no divider.
    if (isInLastSubview())
        return int(views.size()) - 2;
    return int(views.indexOf(parentWidget()));
}

void AnchoredButtonBar::attachToSplitView()
{
    // Set before the checks, so that Polish does not try again even if the bar cannot join.
    m_attached = true;
    SplitView *splitView = this->splitView();
    // On this path m_joinedSplitView is not set, and the mouse handlers ignore the grip of a bar
    // that has not joined.
    if (!m_isResizable || !splitView || !splitView->isVertical())
        return;
    // The last pane has its divider on the left, so true puts the grip at the left end of the bar.
    m_handleIsRightAligned = isInLastSubview();
    auto *bw = qobject_cast<CollapsibleSplitView *>(splitView);
    SplitViewDelegate *delegate = splitView->delegate();
    if (!delegate || (!asBar(delegate) && (!bw || !asBar(bw->secondaryDelegate())))) {
        // The delegate that was there before is replaced, not asked.
        splitView->setDelegate(this);
    } else {
        // New bars go to the end of the chain, so the bars that joined earlier are asked first.
        AnchoredButtonBar *last = asBar(chainStart(splitView));
        while (last && asBar(last->splitViewDelegate()))
            last = asBar(last->splitViewDelegate());
        // A bar that is already the last must not be linked to itself, or forwarding a question
        // would recurse without end.
        if (last && last != this)
            last->setSplitViewDelegate(this);
    }
    m_joinedSplitView = splitView;
    bwBringToFront(this);
}

// The area is in the split view's coordinates: x comes from the pane's edge, y and height from the
// bar. For a pane at 0 that is 200 wide it spans 185 to 200, right up to the divider. Outside a
// split view the rectangle is empty and contains no point.
QRectF AnchoredButtonBar::gripDragArea() const
{
    SplitView *splitView = this->splitView();
    const QWidget *pane = parentWidget();
    if (!splitView || !pane)
        return {};
    const QPoint paneOrigin = pane->mapTo(splitView, QPoint());
    const qreal x
        = m_handleIsRightAligned ? paneOrigin.x() : paneOrigin.x() + pane->width() - GripDragWidth;
    const qreal y = mapTo(splitView, QPoint()).y();
    return QRectF(x, y, GripDragWidth, height());
}

std::optional<bool> AnchoredButtonBar::splitViewCanCollapseSubview(
    SplitView *splitView, QWidget *view)
{
    return askNext(m_splitViewDelegate, false, &SplitViewDelegate::splitViewCanCollapseSubview,
        splitView, view);
}

std::optional<bool> AnchoredButtonBar::splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex(
    SplitView *splitView, QWidget *view, int index)
{
    return askNext(m_splitViewDelegate, false,
        &SplitViewDelegate::splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex, splitView,
        view, index);
}

std::optional<bool> AnchoredButtonBar::splitViewShouldHideDividerAtIndex(
    SplitView *splitView, int index)
{
    return askNext(m_splitViewDelegate, false,
        &SplitViewDelegate::splitViewShouldHideDividerAtIndex, splitView, index);
}

std::optional<qreal> AnchoredButtonBar::splitViewConstrainMinCoordinate(
    SplitView *splitView, qreal proposed, int index)
{
    // With no answer from further down, the proposed coordinate stands unchanged.
    return askNext(m_splitViewDelegate, proposed,
        &SplitViewDelegate::splitViewConstrainMinCoordinate, splitView, proposed, index);
}

std::optional<qreal> AnchoredButtonBar::splitViewConstrainMaxCoordinate(
    SplitView *splitView, qreal proposed, int index)
{
    return askNext(m_splitViewDelegate, proposed,
        &SplitViewDelegate::splitViewConstrainMaxCoordinate, splitView, proposed, index);
}

std::optional<qreal> AnchoredButtonBar::splitViewConstrainSplitPosition(
    SplitView *splitView, qreal proposed, int index)
{
    return askNext(m_splitViewDelegate, proposed,
        &SplitViewDelegate::splitViewConstrainSplitPosition, splitView, proposed, index);
}

bool AnchoredButtonBar::splitViewResizeSubviewsWithOldSize(
    SplitView *splitView, const QSizeF &oldSize)
{
    // True means the layout is done. The panes are adjusted here only if the next delegate did not
    // do it, so they are not laid out twice.
    if (m_splitViewDelegate
        && m_splitViewDelegate->splitViewResizeSubviewsWithOldSize(splitView, oldSize))
        return true;
    if (splitView)
        splitView->adjustSubviews();
    return true;
}

std::optional<QRectF> AnchoredButtonBar::splitViewAdditionalEffectiveRectOfDividerAtIndex(
    SplitView *splitView, int index)
{
    // For the divider beside its grip the bar answers itself and asks nobody; the other dividers
    // are left to the rest of the chain, where another bar may have its grip.
    if (index == dividerIndexNearestToHandle())
        return gripDragArea();
    return askNext(m_splitViewDelegate, QRectF(),
        &SplitViewDelegate::splitViewAdditionalEffectiveRectOfDividerAtIndex, splitView, index);
}

std::optional<QRectF> AnchoredButtonBar::splitViewEffectiveRectForDrawnRect(
    SplitView *splitView, const QRectF &effective, const QRectF &drawn, int index)
{
    return askNext(m_splitViewDelegate, effective,
        &SplitViewDelegate::splitViewEffectiveRectForDrawnRect, splitView, effective, drawn, index);
}

void AnchoredButtonBar::splitViewWillResizeSubviews(SplitView *splitView)
{
    if (m_splitViewDelegate)
        m_splitViewDelegate->splitViewWillResizeSubviews(splitView);
}

void AnchoredButtonBar::splitViewDidResizeSubviews(SplitView *splitView)
{
    if (m_splitViewDelegate)
        m_splitViewDelegate->splitViewDidResizeSubviews(splitView);
}

bool AnchoredButtonBar::event(QEvent *event)
{
    // The side of the grip depends on the pane, so it is worked out again when the bar gets a new
    // parent.
    if (event->type() == QEvent::ParentChange && splitView())
        m_handleIsRightAligned = isInLastSubview();
    // Polish arrives before the first showing, when the bar is normally in its pane; in the
    // constructor its ancestors may not be in place yet.
    if (event->type() == QEvent::Polish && !m_attached)
        attachToSplitView();
    return QWidget::event(event);
}

QRectF AnchoredButtonBar::fillRect(qreal ratio) const
{
    // Inside the one-pixel lines: at a ratio of 2 a whole point would leave a gap.
    const qreal pixel = 1 / ratio;
    const QRectF bounds = rect();
    // At a ratio of 2, a bottom bar 23 points high is filled from 0.5 to 23. The bordered one, 24
    // high, stops at 23.5 to leave its lower line free.
    return m_isAtBottom ? bounds.adjusted(0, pixel, 0, 0) : bounds.adjusted(0, pixel, 0, -pixel);
}

void AnchoredButtonBar::paintEvent(QPaintEvent *)
{
    const BarLook &look = barLook();
    QPainter painter(this);
    const QRectF bounds = rect();
    const QRectF fill = fillRect(bwDeviceRatio(painter));
    QLinearGradient gradient(fill.topLeft(), fill.bottomLeft());
    gradient.setStops(look.fill);
    painter.fillRect(fill, gradient);

    bwDrawPixelThickLineAtPosition(painter,
        m_isAtBottom ? look.bottomBarTopLine : look.borderedBarTopLine, 0, 0, bounds, true, false);

    if (m_isResizable) {
        // In a bar 200 wide the grip is drawn from 189 to 195, or from 4 to 10 when the flag is
        // set.
        const qreal x = m_handleIsRightAligned ? 4 : bounds.right() - 11;
        const QRectF grip(x, bounds.height() - 6 - 10, 6, 10);
        // Three lines three pixels apart, counted in whole points at any ratio.
        const int step = qMax(1, int(std::lround(bwDeviceRatio(painter))));
        // Positions count device pixels: at a ratio of 2 they are 0, 6 and 12, still 0, 3 and 6
        // points. The lower bound of 1 keeps the lines apart if the ratio rounds to 0.
        for (int position : { 0, 3, 6 }) {
            bwDrawPixelThickLineAtPosition(
                painter, look.grip, position * step, 0, grip, false, false);
            // The light copy, a point to the right and below, makes the dark lines look engraved.
            bwDrawPixelThickLineAtPosition(painter, look.gripHighlight, position * step, 0,
                grip.translated(1, 1), false, false);
        }
    }

    drawLastButtonInsetInRect(painter, fill);

    if (!m_isAtBottom) {
        // Drawn after the fill and the button inset, so that the border lines lie on top of both.
        bwDrawPixelThickLineAtPosition(painter, look.borderedBarLines, 0, 0, bounds, true, true);
        bwDrawPixelThickLineAtPosition(painter, look.borderedBarLines, 0, 1, bounds, false, false);
        bwDrawPixelThickLineAtPosition(painter, look.borderedBarLines, 0, 1, bounds, false, true);
    }
}

void AnchoredButtonBar::drawLastButtonInsetInRect(QPainter &painter, const QRectF &rect)
{
    // Asked of the type, not of its name, so that renaming the class keeps the bar's look.
    auto isBarButton = [](const QWidget *widget) {
        return qobject_cast<const AnchoredButton *>(widget) != nullptr;
    };
    QWidget *rightmost = nullptr;
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // A child that is a window has a position on the screen, not in the bar, and would spoil
        // the comparison.
        if (!widget || widget->isWindow())
            continue;
        if (auto *button = qobject_cast<AnchoredButton *>(widget)) {
            // The edge flags are refreshed as a side effect of painting, so a button that was
            // moved gets them at the bar's next paint.
            button->setIsAtLeftEdgeOfBar(button->x() == 0);
            button->setIsAtRightEdgeOfBar(button->x() + button->width() == width());
        }
        if (!rightmost || widget->x() + widget->width() > rightmost->x() + rightmost->width())
            rightmost = widget;
    }
    // The highlight belongs to a button alone; if some other widget reaches furthest right, none
    // is drawn.
    if (!rightmost || !isBarButton(rightmost))
        return;
    // Converted to device pixels: a right edge at 60 points is pixel 120 at a ratio of 2, the
    // first one past the button.
    const int position = int(qreal(rightmost->x() + rightmost->width()) * bwDeviceRatio(painter));
    bwDrawPixelThickLineAtPosition(
        painter, barLook().lastButtonHighlight, position, 0, rect.translated(0, 1), false, false);
}

void AnchoredButtonBar::mousePressEvent(QMouseEvent *event)
{
    // The joined split view is used, not the nearest ancestor, so the grip works only for a bar
    // that is in the delegate chain.
    SplitView *splitView = m_joinedSplitView;
    if (event->button() == Qt::LeftButton && splitView) {
        // The event's position is relative to the bar, while the grip area and the divider drag
        // use the split view's coordinates.
        const QPointF point = QPointF(mapTo(splitView, QPoint())) + event->position();
        if (gripDragArea().contains(point)) {
            splitView->startDividerDrag(dividerIndexNearestToHandle(), point);
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void AnchoredButtonBar::mouseMoveEvent(QMouseEvent *event)
{
    if (SplitView *splitView = m_joinedSplitView) {
        const QPointF point = QPointF(mapTo(splitView, QPoint())) + event->position();
        // Tested on each move, because the grip covers just one end of the bar and the cursor has
        // to change back beyond it.
        if (gripDragArea().contains(point))
            setCursor(Qt::SplitHCursor);
        else
            unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

// The inset is chosen at construction, (0, 0) after a bordered bar and (1, 1) after a bottom bar.
// Restyling the bar later does not come back to this choice.
AnchoredButton::AnchoredButton(QWidget *parent)
    : QPushButton(parent)
    , m_topAndLeftInset(AnchoredButtonBar::wasBorderedBar() ? QPoint(0, 0) : QPoint(1, 1))
{
}

QRect AnchoredButton::frame() const
{
    QRect frame = geometry();
    // Position and width are the widget's own, but the height is given as 24 even in a bar 23
    // points high.
    frame.setHeight(24);
    return frame;
}

void AnchoredButton::mousePressEvent(QMouseEvent *event)
{
    // Raised before the press is handled, so that an overlapping neighbour does not cover the
    // pressed button's edge.
    bwBringToFront(this);
    QPushButton::mousePressEvent(event);
}
