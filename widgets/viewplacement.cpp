/*
 * Puts views into containers and passes keys and focus on between views and their controllers. The
 * placement functions all end in the local addSubview, which reparents, sets the frame and shows
 * the view; they differ in the frame they compute and in the stacking done afterwards.
 * ControlledView and jumpBack hand work to another object, and the remaining functions write
 * geometry to the log.
 */
#include "widgets/viewplacement.h"

#include "platform/core/log.h"
#include "widgets/autoresizing.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace
{

void addSubview(QWidget *container, QWidget *view, const QRect &frame)
{
    // Read before setParent, which itself hides the view. The hidden flag alone is not enough,
    // because a widget that was never shown carries it too; only together with the explicit flag
    // does it mean that someone called hide().
    const bool explicitlyHidden = view->testAttribute(Qt::WA_WState_ExplicitShowHide)
        && view->testAttribute(Qt::WA_WState_Hidden);
    if (view->parentWidget() != container)
        view->setParent(container);
    view->setGeometry(frame);
    if (!container->layout())
        Autoresizing::setAutoresizesSubviews(container, true);
    if (!explicitlyHidden)
        view->show();
}

} // namespace

void placeView(QWidget *container, QWidget *view, bool)
{
    if (!container || !view)
        return;
    addSubview(container, view, QRect(QPoint(), container->size()));
}

void placeViewAdjustType(QWidget *container, QWidget *view, int adjustType)
{
    if (!container || !view)
        return;
    // In a container of 300 by 200, type 1 gives 300 by 0, type 2 gives 0 by 200 and type 3 the
    // whole size; other types leave a zero frame.
    QRect frame;
    if (adjustType == 1 || adjustType == 3)
        frame.setWidth(container->width());
    if (adjustType == 2 || adjustType == 3)
        frame.setHeight(container->height());
    addSubview(container, view, frame);
}

void placeViewPositioned(
    QWidget *container, QWidget *view, PlacementOrder order, QWidget *relativeTo)
{
    if (!container || !view)
        return;
    addSubview(container, view, QRect(QPoint(), container->size()));
    // stackUnder works only between children of the same parent, so anything else, including the
    // view itself, counts as no sibling.
    const bool sibling
        = relativeTo && relativeTo != view && relativeTo->parentWidget() == container;
    if (order == PlacementOrder::Below) {
        if (sibling)
            view->stackUnder(relativeTo);
        else
            view->lower();
        return;
    }
    if (!sibling) {
        view->raise();
        return;
    }
    // Just above the sibling: under whatever lies right above it, or on top.
    view->raise();
    // The list of children runs from bottom to top, and raise() has put the view last. With A, R,
    // B, V and R as the sibling, the first widget after R is B, and V goes under it: A, R, V, B.
    // Windows and objects that are no widgets are passed over. If nothing else follows R, the
    // raised view is already in place.
    const QObjectList children = container->children();
    const qsizetype index = children.indexOf(relativeTo);
    for (qsizetype i = index + 1; i < children.size(); ++i) {
        auto *above = qobject_cast<QWidget *>(children[i]);
        if (above && above != view && !above->isWindow()) {
            view->stackUnder(above);
            return;
        }
    }
}

void placeInView(QWidget *view, QWidget *container)
{
    placeView(container, view);
}

bool ControlledView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    // The accepted flag decides here, not the base class's return value, because that can be true
    // for a key the view did not use.
    if (keyEvent && m_viewController && !event->isAccepted()) {
        // A controller that handles the event answers true from its event(); what it leaves
        // goes on to the parent.
        if (QCoreApplication::sendEvent(m_viewController, event)) {
            event->accept();
            return true;
        }
        // The controller may have changed the flag before declining, so it is cleared again; the
        // key reaches the parent only if it is ignored.
        event->ignore();
        return false;
    }
    return handled;
}

void ContainerView::setEmbeddedView(QWidget *view)
{
    // A null view only clears the pointer, since placeView then returns without doing anything.
    m_embeddedView = view;
    placeView(this, view);
}

void jumpBack(QObject *delegate, QObject *sender)
{
    // The cast crosses from QObject to an interface not derived from it, so it needs the
    // delegate's runtime type. A null delegate, or one without the interface, does nothing.
    if (auto *focusDelegate = dynamic_cast<EditorFocusDelegate *>(delegate))
        focusDelegate->setFocusOnEditor(sender);
}

void RQLogRect(const QRectF &rect, const QString &label)
{
    // Tests for null, not for empty: an empty but non-null label still prints the " : " in front.
    if (label.isNull())
        vx::log("(x=%f,y=%f)(h=%f,w=%f)", rect.x(), rect.y(), rect.height(), rect.width());
    else
        vx::log(
            "%@ : (x=%f,y=%f)(h=%f,w=%f)", label, rect.x(), rect.y(), rect.height(), rect.width());
}

void RQLogSize(const QSizeF &size, const QString &label)
{
    if (label.isNull())
        vx::log("(h=%f,w=%f)", size.height(), size.width());
    else
        vx::log("%@ : (h=%f,w=%f)", label, size.height(), size.width());
}
