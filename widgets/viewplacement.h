#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

// Putting one view inside another, as windows swap their panes. A placed view takes the
// container's whole size (at origin 0, 0) unless said otherwise, becomes its child and is
// shown unless it was explicitly hidden. Containers without a layout let their children
// follow their size by the children's autoresizing masks (Autoresizing::DefaultMask: both
// sizes).

// placeView with adjust off. The flag does not change the frame; it is kept for callers
// that pass it.
void placeView(QWidget *container, QWidget *view, bool adjust = false);
// From a zero frame: type 1 or 3 takes the container's width, type 2 or 3 its height.
void placeViewAdjustType(QWidget *container, QWidget *view, int adjustType);

enum class PlacementOrder { Above, Below };
// The container's whole size, stacked just above or below `relativeTo` (another child);
// with no such child, at the top or the bottom of the stack.
void placeViewPositioned(
    QWidget *container, QWidget *view, PlacementOrder order, QWidget *relativeTo);

// The same as placeView(container, view), said from the view's side.
void placeInView(QWidget *view, QWidget *container);

// Lets a view controller handle the key events its view leaves unhandled, before they go on to
// the view's parent (as the next responder behind the view would).
class ControlledView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Not owned.
    QObject *viewController() const { return m_viewController; }
    void setViewController(QObject *controller) { m_viewController = controller; }

protected:
    bool event(QEvent *event) override;

private:
    QPointer<QObject> m_viewController;
};

// A container that fills itself with one embedded view.
class ContainerView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    QWidget *embeddedView() const { return m_embeddedView; }
    // Places the view over the whole container (placeView).
    void setEmbeddedView(QWidget *view);

private:
    QPointer<QWidget> m_embeddedView;
};

// Asked by a text field to give the focus back to its editor.
class EditorFocusDelegate
{
public:
    virtual ~EditorFocusDelegate() = default;
    virtual void setFocusOnEditor(QObject *sender) = 0;
};

// Calls the delegate's setFocusOnEditor(sender) when it is an EditorFocusDelegate.
void jumpBack(QObject *delegate, QObject *sender);

// Diagnostic log lines: "label : (x=…,y=…)(h=…,w=…)" and "label : (h=…,w=…)", height before
// width; without a label only the parenthesised part.
void RQLogRect(const QRectF &rect, const QString &label = QString());
void RQLogSize(const QSizeF &size, const QString &label = QString());
