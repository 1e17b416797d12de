/*
 * Shows a content widget in an attached window above an overlay that covers the containing window,
 * and takes both down again. A click on the overlay or Escape in the popover goes through
 * closeIfPossible(), which asks the delegate, while close() does not ask; both end in takeDown(),
 * as does the destructor. Guarded pointers link controller, overlay and window, since each may be
 * destroyed before the others. The content is only lent to the window and must be detached before
 * that window is deleted.
 */
#include "widgets/popover.h"

#include "platform/gui/windowframe.h"

#include "platform/core/log.h"
#include "platform/core/userdefaults.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWindow>

namespace
{

const QString WillCloseNotification = QStringLiteral("NSPopoverWillCloseNotification");
const QString DidCloseNotification = QStringLiteral("NSPopoverDidCloseNotification");
constexpr int FadeMilliseconds = 250;

// The window's content keeps living after the window: it goes back to having no parent.
void releaseContent(QWidget *content, const QWidget *window)
{
    // As a child, the content would be deleted together with the window. The parent check leaves
    // alone content that has moved elsewhere in the meantime, which the delay of the closing fade
    // makes possible.
    if (content && window && content->parentWidget() == window) {
        content->hide();
        content->setParent(nullptr);
    }
}

} // namespace

Popover::Popover(QObject *parent)
    : QObject(parent)
{
}

Popover::~Popover()
{
    // Without a delegate to tell there is no fade either: the content is released at once and the
    // containing window is not activated.
    takeDown(false);
}

QSize Popover::contentSize() const
{
    return m_contentViewController ? m_contentViewController->size() : QSize(0, 0);
}

void Popover::setContentSize(const QSize &)
{
    vx::log("setContentSize is not currently supported");
}

int Popover::sideForPreferredEdge(int edge)
{
    switch (edge) {
    case MinXEdge:
        return AttachedWindowLayout::Left;
    case MinYEdge:
        return AttachedWindowLayout::Above;
    case MaxXEdge:
        return AttachedWindowLayout::Right;
    default:
        return AttachedWindowLayout::Below;
    }
}

QImage Popover::imageOfWindow(QWidget *window)
{
    if (!window)
        return {};
    const QImage image = window->grab().toImage();
    // A picture no wider than one pixel counts as none, and the overlay then paints nothing.
    return image.width() > 1 ? image : QImage();
}

void Popover::showRelativeToRect(const QRectF &, QWidget *view, int preferredEdge)
{
    if (!view || !m_contentViewController)
        return;
    QWidget *containing = view->window();
    m_containingWindow = containing;
    // The anchor: the centre of the view's frame, in its window.
    const QPointF anchor = view == containing
        ? QRectF(view->rect()).center()
        : view->parentWidget()->mapTo(containing, QRectF(view->geometry()).center());

    if (m_popupWindow)
        vx::log("Error -- popupWindow should not be defined");

    const int side = sideForPreferredEdge(preferredEdge);
    // Taken before the overlay exists, so that the overlay is not in its own picture.
    const QImage snapshot = imageOfWindow(containing);

    auto *overlay = new PopoverOverlayView(this, snapshot, containing);
    overlay->setGeometry(containing->rect());
    overlay->show();
    overlay->raise();
    m_overlayWindow = overlay;

    PopoverWindow *window
        = PopoverWindow::popoverWindow(m_contentViewController, anchor, overlay, side, 20.0);
    // Through this link Escape and performClose() in the window reach the controller, which also
    // removes the overlay.
    window->setPopoverController(this);
    const QColor background = containing->palette().color(QPalette::Window);
    window->setBackgroundColor(background);
    window->setBorderColor(background);
    window->setViewMargin(5.0);
    window->setBorderWidth(1.0);
    window->setCornerRadius(6.0);
    window->setHasArrow(1.0);
    window->setDrawsRoundCornerBesideArrow(1.0);
    window->setArrowBaseWidth(15.0);
    window->setArrowHeight(10.0);
    m_popupWindow = window;

    // Set to the content's size, the window snaps back to its place beside the anchor.
    window->setWindowOpacity(0.0);
    window->resize(m_contentViewController->size());
    if (containing->windowHandle()) {
        // Asking for the id forces the native window into being; before that windowHandle() may be
        // null, and the transient parent has to be set before the window is shown.
        window->winId();
        window->windowHandle()->setTransientParent(containing->windowHandle());
    }
    window->show();
    window->raise();
    window->activateWindow();
    if (m_animates) {
        // The animation is a child of the window, so it cannot outlive what it fades.
        auto *fade = new QPropertyAnimation(window, "windowOpacity", window);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(FadeMilliseconds);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        window->setWindowOpacity(1.0);
    }
    m_shown = true;
}

void Popover::performClose()
{
    close();
}

void Popover::close()
{
    takeDown(true);
}

void Popover::closeIfPossible()
{
    // Only an explicit false stops the closing; an empty answer, like having no delegate, lets it
    // go on.
    if (m_delegate)
        if (const auto answer = m_delegate->popoverShouldClose(this); answer && !*answer)
            return;
    close();
}

void Popover::takeDown(bool tellDelegate)
{
    // Makes a repeated call harmless: destroying the popover after close() finds nothing left to
    // take down, and a second close() does not tell the delegate again.
    if (!m_shown && !m_popupWindow && !m_overlayWindow)
        return;
    if (tellDelegate && m_delegate)
        m_delegate->popoverWillClose(vx::Notification { WillCloseNotification, this, {} });

    if (AttachedWindow *window = m_popupWindow) {
        // Cleared before the fade, so the popover no longer counts this window as its own while it
        // is still visible for up to 250 milliseconds.
        m_popupWindow = nullptr;
        QPointer<QWidget> content = m_contentViewController;
        QPointer<AttachedWindow> fading = window;
        // Captures guarded pointers and not the popover itself, because the fade may end after the
        // popover has been destroyed.
        auto finish = [content, fading] {
            if (!fading)
                return;
            releaseContent(content, fading);
            fading->deleteLater();
        };
        if (tellDelegate) {
            // Faded out whatever `animates` says; the content goes back when it is gone.
            auto *fade = new QPropertyAnimation(window, "windowOpacity", window);
            // Starts from the present opacity to avoid a jump: a popover closed at 0.4 fades from
            // 0.4 and not from 1.
            fade->setStartValue(window->windowOpacity());
            fade->setEndValue(0.0);
            fade->setDuration(FadeMilliseconds);
            connect(fade, &QPropertyAnimation::finished, window, finish);
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            finish();
        }
    }
    if (QWidget *overlay = m_overlayWindow) {
        m_overlayWindow = nullptr;
        overlay->hide();
        // Deletion has to wait for the event loop, since a click on the overlay leads here from
        // its own mousePressEvent().
        overlay->deleteLater();
    }
    m_shown = false;

    // Sent once the fade has started, not when it has ended, so the content may still belong to
    // the fading window when the delegate hears this.
    if (tellDelegate && m_delegate)
        m_delegate->popoverDidClose(vx::Notification { DidCloseNotification, this, {} });
    if (tellDelegate && m_containingWindow) {
        m_containingWindow->raise();
        m_containingWindow->activateWindow();
    }
}

PopoverOverlayView::PopoverOverlayView(Popover *popover, const QImage &snapshot, QWidget *parent)
    : QWidget(parent)
    , m_popover(popover)
    , m_snapshot(snapshot)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PopoverOverlayView::paintEvent(QPaintEvent *)
{
    if (m_snapshot.isNull())
        return;
    // The picture is scaled to the overlay's present size.
    QPainter(this).drawImage(QRectF(rect()), m_snapshot);
}

void PopoverOverlayView::mousePressEvent(QMouseEvent *event)
{
    // Accepting the click keeps Qt from passing it on to the parent widget, the window underneath.
    event->accept();
    if (m_popover)
        m_popover->closeIfPossible();
}

PopoverWindow *PopoverWindow::popoverWindow(
    QWidget *view, const QPointF &point, QWidget *parentWindow, int side, qreal distance)
{
    if (!view)
        return nullptr;
    return new PopoverWindow(view, point, parentWindow, side, distance);
}

void PopoverWindow::performClose()
{
    if (m_popover)
        m_popover->performClose();
    else
        AttachedWindow::performClose();
}

bool PopoverWindow::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Escape arrives as character 27. It is consumed here, before the base class sees the key,
        // even when no popover is linked.
        if (!text.isEmpty() && text.at(0) == QChar(27)) {
            if (m_popover)
                m_popover->closeIfPossible();
            event->accept();
            return true;
        }
    }
    return AttachedWindow::event(event);
}

Popover *newPopover(QObject *parent)
{
    // Settings from systems with a second kind of popover may hold "DebugCustomPopover"; here
    // every popover is this one, whatever it says.
    (void)vx::UserDefaults::standard().boolForKey(QStringLiteral("DebugCustomPopover"));
    auto *popover = new Popover(parent);
    popover->setBehavior(Popover::TransientBehavior);
    popover->setAnimates(false);
    return popover;
}

QRect popupFrameBeside(const QRect &anchor, const QSize &size, const QRect &available)
{
    // QRect's right() is the last column inside the rectangle, hence the 1 added here and taken
    // off at the left edge below.
    QRect frame(QPoint(anchor.right() + 1, anchor.center().y() - size.height() / 2), size);
    // With 0 to 999 available, an anchor at 900 of width 20 puts a frame of width 200 at 920 to
    // 1119, which is too far right. Since 900 - 200 is not below 0, it flips to 700 to 899.
    // Without room on either side it stays right and is left to the fitting below.
    if (frame.right() > available.right() && anchor.left() - size.width() >= available.left())
        frame.moveRight(anchor.left() - 1);
    return vx::WindowFrame::fitted(frame, available, {});
}
