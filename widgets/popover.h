#pragma once

#include "platform/core/notificationcenter.h"
#include "widgets/attachedwindow.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class Popover;

// What a popover tells its delegate and asks it. The notifications are handed over directly,
// named "NSPopoverWillCloseNotification" and "NSPopoverDidCloseNotification", with the popover
// as their object; they are not posted anywhere.
class PopoverDelegate
{
public:
    virtual ~PopoverDelegate() = default;
    // False keeps the popover open after a click outside it or Escape; empty means no answer.
    virtual std::optional<bool> popoverShouldClose(Popover *) { return {}; }
    virtual void popoverWillClose(const vx::Notification &) { }
    virtual void popoverDidClose(const vx::Notification &) { }
};

// A popover: the content widget shown in an attached window whose arrow points at a view,
// over a clear overlay on the view's window that closes the popover on any click (the window
// gets none of those clicks while the popover is shown). Escape in the popover closes it too.
// Made by newPopover().
class Popover : public QObject
{
    Q_OBJECT
public:
    enum Behavior {
        ApplicationDefinedBehavior = 0,
        TransientBehavior = 1,
        SemitransientBehavior = 2,
    };
    // Which side of the positioning view: the platform's rectangle edges.
    enum Edge {
        MinXEdge = 0,
        MinYEdge = 1,
        MaxXEdge = 2,
        MaxYEdge = 3,
    };

    explicit Popover(QObject *parent = nullptr);
    // Takes down what is shown, without telling the delegate.
    ~Popover() override;

    // Stored; neither changes the drawing or the closing rules.
    int appearance() const { return m_appearance; }
    void setAppearance(int appearance) { m_appearance = appearance; }
    int behavior() const { return m_behavior; }
    void setBehavior(int behavior) { m_behavior = behavior; }
    // Whether showing fades the popover in.
    bool animates() const { return m_animates; }
    void setAnimates(bool animates) { m_animates = animates; }

    // The widget shown in the popover (it is its own view controller); not owned. Closing
    // gives it back without a parent.
    QWidget *contentViewController() const { return m_contentViewController; }
    void setContentViewController(QWidget *content) { m_contentViewController = content; }
    // The content's size; zero without content.
    QSize contentSize() const;
    // Not supported: logs "setContentSize is not currently supported" and changes nothing.
    void setContentSize(const QSize &size);

    bool isShown() const { return m_shown; }
    QRectF positioningRect() const { return m_positioningRect; }
    void setPositioningRect(const QRectF &rect) { m_positioningRect = rect; }

    // Not owned.
    PopoverDelegate *delegate() const { return m_delegate; }
    void setDelegate(PopoverDelegate *delegate) { m_delegate = delegate; }

    // The attached window's side for a preferred edge: MinX left of the anchor, MinY above,
    // MaxX right of it, anything else below.
    static int sideForPreferredEdge(int edge);

    // Shows the popover pointing at the centre of the view; the rectangle is not consulted.
    void showRelativeToRect(const QRectF &rect, QWidget *view, int preferredEdge);
    // Both close at once, without asking the delegate.
    void performClose();
    void close();
    // Closes unless the delegate answers false.
    void closeIfPossible();

    AttachedWindow *popupWindow() const { return m_popupWindow; }
    QWidget *overlayWindow() const { return m_overlayWindow; }
    QWidget *containingWindow() const { return m_containingWindow; }

    // A picture of the window; null when none can be taken.
    static QImage imageOfWindow(QWidget *window);

private:
    void takeDown(bool tellDelegate);

    int m_appearance = 0;
    int m_behavior = ApplicationDefinedBehavior;
    bool m_animates = false;
    QPointer<QWidget> m_contentViewController;
    bool m_shown = false;
    QRectF m_positioningRect;
    QPointer<QWidget> m_overlayWindow;
    QPointer<AttachedWindow> m_popupWindow;
    QPointer<QWidget> m_containingWindow;
    PopoverDelegate *m_delegate = nullptr;
};

// Covers the popover's window with its picture and closes the popover, if it may, on a click.
class PopoverOverlayView : public QWidget
{
    Q_OBJECT
public:
    PopoverOverlayView(Popover *popover, const QImage &snapshot, QWidget *parent);

    Popover *popoverController() const { return m_popover; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<Popover> m_popover;
    QImage m_snapshot;
};

// The popover's attached window: Escape asks the popover to close, and so does closing the
// window.
class PopoverWindow : public AttachedWindow
{
    Q_OBJECT
public:
    static PopoverWindow *popoverWindow(
        QWidget *view, const QPointF &point, QWidget *parentWindow, int side, qreal distance);

    Popover *popoverController() const { return m_popover; }
    void setPopoverController(Popover *popover) { m_popover = popover; }

    void performClose() override;

protected:
    using AttachedWindow::AttachedWindow;
    bool event(QEvent *event) override;

private:
    QPointer<Popover> m_popover;
};

// Where a pop-up window of this size goes beside a control (`anchor`, global coordinates):
// right of it and centred on it, flipped to its left where the right has no room, and shifted
// along the screen's edges so that it lies wholly on `available` (shrunk only when larger).
QRect popupFrameBeside(const QRect &anchor, const QSize &size, const QRect &available);

// A new popover for the caller to own (through the parent or by itself): transient, not
// animated. The default "DebugCustomPopover" is read for old settings' sake; there is no other
// popover to choose on this system.
Popover *newPopover(QObject *parent = nullptr);
