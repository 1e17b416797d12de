#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QWidget>

class QTimer;

// Window levels by the platform's numbers; any level above the normal one keeps the window
// above ordinary windows.
namespace WindowLevel
{

enum : int {
    Normal = 0,
    Floating = 3,
    ModalPanel = 8,
    Status = 25,
    PopUpMenu = 101,
};

int windowLevel(const QWidget *window);
void setWindowLevel(QWidget *window, int level);

} // namespace WindowLevel

// Fades windows in and out in steps of 0.1 s. A fade started while another runs on the same
// window replaces it. Qt timers keep running in modal loops and while the mouse is tracked, so
// fades go on there too.
namespace UKFade
{

// Opacity 0, shown on top, then raised step by step to 1.
void fadeInWithDuration(QWidget *window, double seconds);
// Opacity 1, lowered step by step; at 0 the window is hidden and its opacity set back to 1,
// so showing it later shows it opaque.
void fadeOutWithDuration(QWidget *window, double seconds);
// Fades out over half the duration, moves to the level at opacity 0, fades in over the rest.
void fadeToLevel(QWidget *window, int level, double seconds);

// One step of a running fade; what the timer calls.
void fadeInOneStep(QWidget *window);
void fadeOutOneStep(QWidget *window);

// The running fade of a window: whether there is one, its opacity change per step and its
// timer (null when none).
bool isFading(const QWidget *window);
double stepSize(const QWidget *window);
QTimer *fadeTimer(const QWidget *window);

} // namespace UKFade

// A borderless, clear, shadowless window above ordinary windows that the user drags by its
// body. Dragging never lifts its top edge above the top of the screen's available area (below
// a top panel). Where no compositor shows the clear parts through, the window is shaped to the
// rounded bodies inside it, so they are not drawn black.
class TransparentWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TransparentWindow(QWidget *parent = nullptr);

    bool canBecomeKeyWindow() const { return true; }

    // Where the window goes for a drag to the global point, after a press at `initialLocation`
    // (relative to the window's origin), within an available area whose top is `topLimit`.
    static QPoint draggedOrigin(
        const QPointF &globalPoint, const QPointF &initialLocation, int topLimit);

    // Shapes the window to its rounded bodies where the clear parts would be drawn black;
    // called when the window or a body changes size.
    void updateShape();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPointF m_initialLocation;
};

// The dark rounded body (white 0.15 at alpha 0.75, corners of radius 25) of a heads-up window.
class RoundedView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The outline of a body filling the area.
    static QPainterPath bodyPath(const QRectF &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// A tool window that never takes the focus from the window the user works in.
class NonActivatingPanel : public QWidget
{
    Q_OBJECT
public:
    explicit NonActivatingPanel(QWidget *parent = nullptr);

    bool canBecomeKeyWindow() const { return false; }
    bool canBecomeMainWindow() const { return false; }
};
