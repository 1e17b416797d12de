/*
 * Shows a cleaner's steps as a vertical list of boxes and handles their selection, resizing,
 * keyboard commands and drag and drop. The list of boxes is not kept here: it is asked of the
 * delegate each time, and a box's position in it is the index that the selection, the drag state
 * and the insertion point all use. A press records the box that was hit, a later move resizes it
 * or starts a drag, and drag events update the insertion index from which layoutViews() opens a
 * gap. A drop passes the steps to the delegate, which changes the actual list. Whoever changes the
 * boxes, their height or the drag state has to call layoutViews() afterwards, since it sets the
 * frames, the list's height and the drop marker.
 */
#include "src/editor/steps/steplistview.h"

#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "src/editor/steps/stepbox.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

namespace
{

constexpr int Margin = 15;
constexpr int Spacing = 2;
constexpr int DropGap = 80;
constexpr int BottomSpace = 200;

QImage hereImage()
{
    QImage image(120, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3d, 0x7e, 0xdb));
    p.drawRoundedRect(QRectF(0, 3, 120, 6), 3, 3);
    return image;
}

} // namespace

StepListView::StepListView(QWidget *parent)
    : QWidget(parent)
{
    // Without these two settings the widget would get neither drag events nor the key presses that
    // keyPressEvent() handles.
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    m_hereView = new QLabel(this);
    m_hereView->setObjectName(QStringLiteral("hereView"));
    const QImage here = hereImage();
    m_hereView->setPixmap(QPixmap::fromImage(here));
    m_hereView->resize(here.size());
    m_hereView->hide();
}

void StepListView::setDelegate(QObject *delegate)
{
    // The delegate arrives as a QObject and is cross-cast to the interface. A null or
    // non-conforming object is logged and leaves the former delegate in place.
    auto *conforming = dynamic_cast<StepListViewDelegate *>(delegate);
    if (!conforming) {
        vx::log("setDelegate failed - does not match VXCleanerActionListViewDelegate protocol");
        return;
    }
    m_delegateObject = delegate;
    m_delegate = conforming;
}

// Answers null once the object pointer is null, so the interface pointer is not used without its
// object. Callers test the result before they use it.
StepListViewDelegate *StepListView::delegate() const
{
    return m_delegateObject ? m_delegate : nullptr;
}

QList<StepBoxView *> StepListView::actionSubviews() const
{
    return delegate() ? delegate()->actionViewArray() : QList<StepBoxView *>();
}

// Answers -1 for a box the delegate does not list, so callers check for a negative index before
// using it.
int StepListView::indexOfView(const StepBoxView *view) const
{
    return int(actionSubviews().indexOf(const_cast<StepBoxView *>(view)));
}

void StepListView::addLayoutSubview(StepBoxView *view, bool recalcLayout)
{
    // Reparenting hides a widget in Qt, which is why show() follows below.
    view->setParent(this);
    QRect visible = visibleRegion().boundingRect();
    // Inside a scroll area the list's parent is the viewport and its grandparent the area. The
    // scroll bar values are then the top left corner of the visible part in the list's own
    // coordinates.
    if (auto *area
        = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        visible = QRect(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value(),
            area->viewport()->width(), area->viewport()->height());
    view->setGeometry(visible.x() + 10, view->y(), visible.width() - 25, view->height());
    view->show();
    if (recalcLayout)
        layoutViews();
}

void StepListView::removeLayoutSubview(StepBoxView *view)
{
    // A hidden box is skipped by layoutViews(), so the space closes even if the delegate still
    // lists it. The box loses its parent but is not deleted here, so the list no longer destroys
    // it as a child.
    view->hide();
    view->setParent(nullptr);
    layoutViews();
}

// Places the boxes from top to bottom, indenting the steps between a start and an end conditional,
// and sizes the widget to fit. During a drag it also opens the gap at the insertion index and
// moves the marker there.
void StepListView::layoutViews()
{
    const QList<StepBoxView *> boxes = actionSubviews();
    const int w = width();
    const bool animate = m_shouldAnimate || m_inDrag;
    auto *group = animate ? new QParallelAnimationGroup(this) : nullptr;
    const auto place = [&](QWidget *view, const QRect &frame) {
        // A view already in its place gets no animation; without a group the frame is set at once.
        if (!group || view->geometry() == frame) {
            view->setGeometry(frame);
            return;
        }
        auto *animation = new QPropertyAnimation(view, "geometry");
        animation->setDuration(50);
        animation->setEndValue(frame);
        group->addAnimation(animation);
    };

    // The height: every shown box, the drop gap when open, and room below.
    const bool gapOpen = m_inDrag && m_dragIndex >= 0 && m_dragIndex < boxes.size()
        && m_dragIndex != m_dragStart && m_dragIndex != m_dragStart + 1;
    // Two shown boxes 40 high with no gap give 15 + 200 + 2 * 42 = 299. In a viewport 500 high the
    // list becomes 500, so it still fills the area and takes drops below the last box.
    int h = Margin + BottomSpace + (gapOpen ? DropGap : 0);
    for (StepBoxView *box : boxes)
        if (!box->isHidden())
            h += box->height() + Spacing;
    int visibleHeight = 0;
    if (auto *area
        = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        visibleHeight = area->viewport()->height();
    resize(w, qMax(h, visibleHeight));

    const int markerX = w / 2 - m_hereView->width() / 2;
    m_hereView->move(markerX, m_hereView->y());

    int level = 0;
    int y = Margin;
    for (int i = 0; i < boxes.size(); ++i) {
        StepBoxView *box = boxes.at(i);
        StepBox *step = box->controller();
        // Dropping a box just before or just after itself would not move it, so no gap opens
        // there: for a box dragged from index 3 these are the insertion points 3 and 4. With a
        // start of -2 neither comparison can match an index, so the gap may open before any box.
        if (m_inDrag && i == m_dragIndex && i != m_dragStart && i != m_dragStart + 1) {
            m_hereView->move(markerX, y + 20);
            y += DropGap;
            m_lastDragIndex = m_dragIndex;
        }
        const bool enabled = step && step->enabled();
        // An end conditional steps back before it is placed, and a start conditional steps in only
        // after it, so both line up with each other. At the outer level they sit at x = 15 and the
        // steps between them at x = 30. Disabled steps do not change the level, and the level
        // stays at 0 or above when ends outnumber starts.
        if (enabled && step->isEndConditional())
            level = qMax(level - 1, 0);
        if (box->isHidden())
            continue;
        const int x = Margin * level + Margin;
        place(box, QRect(x, y, w - x - Margin, box->height()));
        if (enabled && step->isStartConditional())
            ++level;
        y += box->height() + Spacing;
    }
    // An insertion point after the last box needs no gap, because the room below the boxes already
    // holds the marker.
    if (m_inDrag && m_dragIndex >= boxes.size()) {
        m_hereView->move(markerX, y);
        m_lastDragIndex = m_dragIndex;
    }
    m_hereView->setVisible(m_inDrag);
    if (m_inDrag)
        m_hereView->raise();
    if (group)
        group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Walks up from the last box to the first one whose middle is at or above the point, and answers
// the index just after it, or 0 when there is none. With boxes 40 high at y = 15 and y = 57, the
// middles are 35 and 77: a point at y = 60 gives 1, and one at y = 20 gives 0.
int StepListView::calculateInsertionPoint(const QPoint &point) const
{
    const QList<StepBoxView *> boxes = actionSubviews();
    for (int n = int(boxes.size()); n >= 1; --n) {
        const QRect frame = boxes.at(n - 1)->geometry();
        if (frame.y() + frame.height() / 2.0 <= point.y())
            return n;
    }
    return 0;
}

bool StepListView::isSelected(const StepBoxView *view) const
{
    const int index = indexOfView(view);
    return index >= 0 && m_selection.count(index);
}

// Applies a click to the selection: shift extends from the last box hit, command toggles one box,
// and a plain click selects just the box. A null view stands for a click on empty ground, which
// clears the selection unless a modifier is held. The delegate is told in every case.
void StepListView::select(StepBoxView *view, bool shift, bool command)
{
    if (view) {
        const int i = indexOfView(view);
        if (i >= 0) {
            if (shift) {
                if (m_selectionLastHit != -1) {
                    // The range is added to what is already selected. From a last hit of 2, a hit
                    // on 5 inserts 2 to 5; from a last hit of 5, a hit on 2 inserts 2 to 4.
                    if (i > m_selectionLastHit)
                        for (int k = m_selectionLastHit; k <= i; ++k)
                            m_selection.insert(k);
                    else
                        for (int k = i; k < m_selectionLastHit; ++k)
                            m_selection.insert(k);
                }
            } else if (command) {
                // erase() answers how many entries it removed, so 0 means the box was not selected
                // and is now added.
                if (!m_selection.erase(i))
                    m_selection.insert(i);
            } else if (!m_selection.count(i)) {
                // A plain click on a box that is already selected keeps the whole selection;
                // otherwise pressing on one of several selected boxes would reduce the drag to
                // that one.
                m_selection = { i };
            }
            m_selectionLastHit = i;
        }
    } else if (!shift && !command) {
        m_selection.clear();
    }
    if (delegate())
        delegate()->selectionChangedNotification(m_selection);
    update();
    for (StepBoxView *box : actionSubviews())
        box->update();
}

// Unlike select(), this does not notify the delegate; the same holds for selectAll() and
// setSelectionIndexes().
void StepListView::clearSelection()
{
    m_selection.clear();
    update();
    for (StepBoxView *box : actionSubviews())
        box->update();
}

void StepListView::selectAll()
{
    m_selection.clear();
    for (int i = 0; i < actionSubviews().size(); ++i)
        m_selection.insert(i);
    update();
    for (StepBoxView *box : actionSubviews())
        box->update();
}

void StepListView::setSelectionIndexes(const std::set<int> &indexes)
{
    m_selection = indexes;
    update();
    for (StepBoxView *box : actionSubviews())
        box->update();
}

void StepListView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xe4, 0xe4, 0xe4));
    painter.setPen(QColor(0xda, 0xda, 0xda));
    for (int y = 0; y < height(); y += 4)
        painter.drawLine(0, y, width(), y);
    if (delegate() && actionSubviews().isEmpty())
        drawEmptyListNotice(painter);
}

void StepListView::drawEmptyListNotice(QPainter &painter)
{
    const QString text
        = vx::localized(QStringLiteral("Drag cleaner actions here to build your custom cleaner."));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(16);
    painter.setFont(font);
    // The list can be taller than its viewport, so the notice is centred on the part scrolled into
    // view.
    QRect visible = rect();
    if (auto *area
        = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        visible = QRect(0, area->verticalScrollBar()->value(), width(), area->viewport()->height());
    const QRect measured = painter.fontMetrics().boundingRect(
        QRect(0, 0, visible.width(), visible.height()), Qt::TextWordWrap, text);
    QRectF frame(0, 0, measured.width() + 40, measured.height() + 40);
    frame.moveCenter(QRectF(visible).center());
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::darkGray, 3);
    // Dash lengths count in pen widths: with a pen 3 wide, 5 and 5/3 give dashes of 15 pixels and
    // gaps of 5.
    pen.setDashPattern({ 5, 5.0 / 3.0 });
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 15, 15);
    painter.setPen(Qt::darkGray);
    painter.drawText(frame.adjusted(20, 10, -20, -10),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
}

void StepListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // On macOS Qt reports the Command key as ControlModifier by default.
    const bool command = event->modifiers() & Qt::ControlModifier;
    if (event->button() != Qt::LeftButton) {
        // A right click is for the context menu: it selects the box under it when that box is
        // not selected yet, keeps a selection it falls into, and neither drags nor resizes.
        for (StepBoxView *box : actionSubviews()) {
            if (box->isHidden() || !box->geometry().contains(p))
                continue;
            setFocus(Qt::MouseFocusReason);
            if (!isSelected(box))
                select(box, false, false);
            break;
        }
        QWidget::mousePressEvent(event);
        return;
    }
    bool hit = false;
    for (StepBoxView *box : actionSubviews()) {
        if (box->isHidden() || !box->geometry().contains(p) || m_inDrag)
            continue;
        select(box, shift, command);
        hit = true;
        // The drag and resize frames are compared with the same point as the box's geometry, so
        // both must be in the list's coordinates. A hit on either remembers the box for
        // mouseMoveEvent() and returns without the base class handling.
        if (box->dragFrame().contains(p)) {
            setFocus();
            m_hitView = box;
            m_hitPoint = p;
            m_frameWhenHit = box->geometry();
            return;
        }
        if (box->resizeFrame().contains(p) && box->controller()
            && box->controller()->resizeable()) {
            m_resizing = true;
            m_hitView = box;
            m_hitPoint = p;
            m_resizeStartSize = box->controller()->userSize();
            m_lastResizeDelta = 0;
            return;
        }
        break;
    }
    if (!hit) {
        select(nullptr, shift, command);
        m_hitView = nullptr;
    }
    QWidget::mousePressEvent(event);
}

void StepListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_resizing && m_hitView && m_hitView->controller()) {
        // The distance is measured from the press and added to the size at the press, so rounding
        // or limits in one move do not build up over the next. A press at y = 200 with a starting
        // size of 100 and the pointer now at 230 passes 130.
        const int d = event->position().toPoint().y() - m_hitPoint.y();
        if (d != m_lastResizeDelta) {
            m_lastResizeDelta = d;
            m_hitView->controller()->setUserSize(m_resizeStartSize + d);
            layoutViews();
        }
        return;
    }
    // A drag begins only after the pointer has left the press point by the platform's drag
    // distance, so a slightly shaky click stays a click.
    if (m_hitView && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_hitPoint).manhattanLength()
            >= QApplication::startDragDistance())
        startDrag();
}

void StepListView::mouseReleaseEvent(QMouseEvent *event)
{
    m_hitView = nullptr;
    m_resizing = false;
    m_inDrag = false;
    QWidget::mouseReleaseEvent(event);
}

void StepListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // layoutViews() resizes the widget itself but keeps the width. Reacting to width changes alone
    // stops that resize from starting another layout.
    if (event->oldSize().width() != event->size().width())
        layoutViews();
}

void StepListView::keyPressEvent(QKeyEvent *event)
{
    if (!delegate()) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace)
        delegate()->deleteItem();
    else if (event->matches(QKeySequence::Cut))
        delegate()->cut();
    else if (event->matches(QKeySequence::Copy))
        delegate()->copy();
    else if (event->matches(QKeySequence::Paste))
        delegate()->paste();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->key() == Qt::Key_D && (event->modifiers() & Qt::ControlModifier))
        delegate()->duplicate();
    else
        QWidget::keyPressEvent(event);
}

// Writes the steps as an XML property list under the given type; stepsFromMimeData() reads them
// back. The caller owns the result until it hands it on, as startDrag() does to the QDrag.
QMimeData *StepListView::mimeDataForSteps(const QString &type, const QVariantList &steps)
{
    auto *data = new QMimeData;
    data->setData(type, vx::PropertyList::write(steps, vx::PropertyList::Format::Xml));
    return data;
}

QVariantList StepListView::stepsFromMimeData(const QMimeData *data, QString *type)
{
    // The source type is tried first, so it wins when both are present. With no match or null data
    // the list is empty and the type is left as it was, which is how performDrop() recognises data
    // it cannot use.
    for (const QString &candidate : { SourceType, CopyType }) {
        if (!data || !data->hasFormat(candidate))
            continue;
        if (type)
            *type = candidate;
        return vx::PropertyList::read(data->data(candidate)).toList();
    }
    return {};
}

// Runs a whole drag of the selected steps, from the first layout to the clean-up. The steps come
// from the delegate's clip representation, while the picture comes from the selection.
void StepListView::startDrag()
{
    StepBoxView *hit = m_hitView;
    m_inDrag = hit != nullptr;
    m_dragStart = 0;
    if (m_inDrag) {
        const int index = indexOfView(hit);
        // -2 stands for no starting box: neither it nor the following index, -1, equals a position
        // in the list.
        m_dragStart = index >= 0 ? index : -2;
    }
    m_dragIndex = m_dragStart;
    layoutViews();
    if (!m_inDrag || !delegate())
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeDataForSteps(CopyType, delegate()->clipRepresentation()));
    const QImage image = imageForDragSelection();
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        // The picture hangs from the pointer at the spot where the box was gripped, given relative
        // to the box's corner.
        drag->setHotSpot(m_hitPoint - hit->pos());
    }
    // Cleared before exec(), so that a mouse move after the drag cannot start another one from the
    // same press.
    m_hitView = nullptr;
    // exec() returns only when the drag has ended, and this list's own drag and drop handlers run
    // in the meantime. Its result is not needed, because performDrop() has by then removed the
    // originals of a move. endDrag() also covers a drag that was cancelled.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    endDrag();
}

void StepListView::endDrag()
{
    m_inDrag = false;
    m_dragStart = -2;
    layoutViews();
}

// Steps of the source type are copied wherever they come from. Steps of the copy type are moved
// within this list and copied when they come from another source. Other data is refused.
Qt::DropAction StepListView::dropActionFor(const QMimeData *data, bool fromThisList) const
{
    if (data->hasFormat(SourceType))
        return Qt::CopyAction;
    if (data->hasFormat(CopyType))
        return fromThisList ? Qt::MoveAction : Qt::CopyAction;
    return Qt::IgnoreAction;
}

// Shared by the enter and move handlers. It accepts the event with the action chosen here and
// records the insertion index, but leaves the layout to the caller.
bool StepListView::followDrag(QDragMoveEvent *event)
{
    const Qt::DropAction action = dropActionFor(event->mimeData(), event->source() == this);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return false;
    }
    m_inDrag = true;
    m_dragIndex = calculateInsertionPoint(event->position().toPoint());
    event->setDropAction(action);
    event->accept();
    return true;
}

void StepListView::dragEnterEvent(QDragEnterEvent *event)
{
    followDrag(event);
}

void StepListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!followDrag(event))
        return;
    // A source item has no box in the list, so no position may be treated as its starting place.
    if (event->mimeData()->hasFormat(SourceType))
        m_dragStart = -2;
    layoutViews();
}

void StepListView::dragLeaveEvent(QDragLeaveEvent *)
{
    endDrag();
}

void StepListView::dropEvent(QDropEvent *event)
{
    const bool fromThisList = event->source() == this;
    const Qt::DropAction action = dropActionFor(event->mimeData(), fromThisList);
    m_dragStart = -2;
    m_inDrag = false;
    // Uses the index that the last enter or move event recorded, so the steps land where the
    // marker was shown.
    performDrop(event->mimeData(), fromThisList, m_dragIndex);
    event->setDropAction(action);
    event->accept();
    layoutViews();
}

// Inserts the dropped steps at the index, limited to the range from 0 to the number of boxes: with
// three boxes, an index of 5 becomes 3. Data without a known type changes nothing.
bool StepListView::performDrop(const QMimeData *data, bool fromThisList, int index)
{
    m_inDrag = false;
    QString type;
    const QVariantList steps = stepsFromMimeData(data, &type);
    if (!delegate() || type.isEmpty())
        return true;
    index = qBound(0, index, int(actionSubviews().size()));
    if (type == CopyType && fromThisList) {
        // A move: the steps are inserted as new copies and the originals go.
        delegate()->clearTag();
        // The tags must be set before the insertion, while the selected indexes still point to the
        // originals. Moving box 1 to index 0 first inserts the copy at 0, which pushes the
        // original to 2. The selection is cleared at the end because its indexes no longer fit.
        delegate()->tagForDeletion(m_selection);
        delegate()->addMultipleEntries(steps, index);
        delegate()->deleteTaggedEntries();
        clearSelection();
    } else {
        delegate()->addMultipleEntries(steps, index);
    }
    return true;
}

QImage StepListView::imageForView(StepBoxView *view, double fraction) const
{
    // The image has the screen's real pixels and carries the ratio, so it keeps its logical size:
    // a box of 300 by 40 at ratio 2 gives 600 by 80 pixels.
    QImage rendered(view->size() * view->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    rendered.setDevicePixelRatio(view->devicePixelRatioF());
    rendered.fill(Qt::transparent);
    view->render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage image(rendered.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(rendered.devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(fraction);
    painter.drawImage(QPoint(), rendered);
    return image;
}

QImage StepListView::stackImages(const QList<StepBoxView *> &views, double fraction) const
{
    int height = 0;
    int width = 0;
    for (StepBoxView *view : views) {
        height += view->height() + Spacing;
        width = qMax(width, view->width());
    }
    if (!views.isEmpty())
        width = qMax(width, views.last()->width());
    QImage image(QSize(width, height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(fraction);
    int y = 0;
    for (StepBoxView *view : views) {
        // Boxes are aligned at the right, as in the list, where nesting moves only the left edge.
        // In a list 400 wide an outer box is 370 wide and a nested one 355, so the nested one is
        // drawn at x = 15 and keeps its indent.
        painter.drawImage(QPoint(width - view->width(), y), imageForView(view, fraction));
        y += view->height() + Spacing;
    }
    return image;
}

QList<StepBoxView *> StepListView::selectedViews() const
{
    // A drag image shows at most 25 boxes.
    const QList<StepBoxView *> boxes = actionSubviews();
    QList<StepBoxView *> chosen;
    // The selection is an ordered set, so the boxes come out in list order whatever order they
    // were clicked in. Indexes past the end are passed over.
    for (int index : m_selection)
        if (index < boxes.size() && chosen.size() < 25)
            chosen << boxes.at(index);
    return chosen;
}

// Gives a picture for one to four boxes. For none, or for five or more, the image is null and
// startDrag() sets no pixmap.
QImage StepListView::imageForDragSelection() const
{
    const QList<StepBoxView *> chosen = selectedViews();
    if (chosen.size() == 1)
        return imageForView(chosen.first(), 0.75);
    if (chosen.size() >= 2 && chosen.size() <= 4)
        return stackImages(chosen, 0.75);
    return {};
}

QImage StepListView::imageRepresentationOfSelection()
{
    if (m_selection.empty())
        return {};
    const std::set<int> saved = m_selection;
    // The boxes must be collected before the selection is cleared, since selectedViews() reads it.
    // They are then rendered while unselected, and the saved indexes are put back without
    // notifying the delegate.
    const QList<StepBoxView *> chosen = selectedViews();
    clearSelection();
    const QImage image = stackImages(chosen, 1.0);
    setSelectionIndexes(saved);
    return image;
}
