/*
 * Keeps a window's level, runs timed opacity fades, and supplies the draggable see-through window,
 * its rounded body and a panel that takes no focus. The fade entry points set a starting opacity
 * and hand a step function to a repeating timer; the progress of each fade lies in one shared
 * table, which the step functions advance and clear when done. A level change is a fade out whose
 * last step starts the fade in. The see-through window and its bodies share one outline for
 * painting and for the window mask, so resizing either one rebuilds the mask.
 */
#include "widgets/windows.h"

#include "widgets/attachedwindow.h"
#include "widgets/bezierpathutilities.h"
#include "widgets/drawingadditions.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <optional>

namespace WindowLevel
{

namespace
{
    const char *LevelProperty = "vxWindowLevel";
}

int windowLevel(const QWidget *window)
{
    // A window that was never given a level has no such property, and the invalid value reads as
    // 0, which is Normal.
    return window ? window->property(LevelProperty).toInt() : Normal;
}

void setWindowLevel(QWidget *window, int level)
{
    if (!window)
        return;
    window->setProperty(LevelProperty, level);
    // Only crossing Normal touches the flags: going from Floating (3) to Status (25) just stores
    // the number, so the window isn't hidden and shown again.
    const bool onTop = level > Normal;
    if (bool(window->windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Changing a window's flags hides it; a visible window comes back at once.
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible)
        window->show();
}

} // namespace WindowLevel

namespace UKFade
{

namespace
{

    // Has to agree with the 0.1 s in stepFor, or fades run longer or shorter than asked.
    constexpr int StepMilliseconds = 100;
    // Sums of steps such as ten times 0.1 miss 1.0 by a rounding error; they count as there.
    constexpr double Tolerance = 1e-9;

    struct FadeState {
        QPointer<QTimer> timer;
        double stepSize = 0;
        // Set only during the fade out of a level change; its presence tells fadeOutOneStep to
        // fade back in instead of hiding the window.
        std::optional<int> newLevel;
        double alpha = 0;
    };

    // Keyed by the window's address, as "%lx". A window's state goes with the window.
    QHash<QString, FadeState> &fadeStates()
    {
        static QHash<QString, FadeState> states;
        return states;
    }

    QString keyFor(const QWidget *window)
    {
        return QString::asprintf(
            "%lx", static_cast<unsigned long>(reinterpret_cast<quintptr>(window)));
    }

    void stopTimer(FadeState &state)
    {
        if (state.timer) {
            state.timer->stop();
            // The step functions get here from this timer's own timeout signal, so it can't be
            // deleted on the spot.
            state.timer->deleteLater();
        }
        state.timer = nullptr;
    }

    QTimer *startTimer(QWidget *window, void (*step)(QWidget *))
    {
        auto *timer = new QTimer(window);
        timer->setInterval(StepMilliseconds);
        QObject::connect(timer, &QTimer::timeout, window, [window, step] { step(window); });
        timer->start();
        return timer;
    }

    void startFade(QWidget *window, double stepSize, void (*step)(QWidget *),
        std::optional<int> newLevel, double alpha)
    {
        const QString key = keyFor(window);
        auto &states = fadeStates();
        // Overwriting the entry would not stop the old timer, which would go on stepping the new
        // fade at double speed.
        if (auto it = states.find(key); it != states.end())
            stopTimer(*it);
        // The property limits this to one connection per window, however many fades it runs. The
        // entry must go with the window because a later window may get the same address.
        if (!window->property("vxFadeWatched").toBool()) {
            window->setProperty("vxFadeWatched", true);
            QObject::connect(window, &QObject::destroyed, [key] { fadeStates().remove(key); });
        }
        FadeState state;
        state.stepSize = stepSize;
        state.newLevel = newLevel;
        state.alpha = alpha;
        state.timer = startTimer(window, step);
        states.insert(key, state);
    }

    double stepFor(double seconds)
    {
        // The share of the full opacity range covered per tick: 0.5 s gives 1 / 5 = 0.2, so five
        // steps. Zero or negative durations give 1.0, which ends the fade at the first tick.
        return seconds > 0 ? 1.0 / (seconds / 0.1) : 1.0;
    }

} // namespace

void fadeInWithDuration(QWidget *window, double seconds)
{
    if (!window)
        return;
    // Made clear before it is shown, so it doesn't flash up opaque.
    window->setWindowOpacity(0.0);
    window->show();
    window->raise();
    startFade(window, stepFor(seconds), fadeInOneStep, std::nullopt, 0.0);
}

void fadeOutWithDuration(QWidget *window, double seconds)
{
    if (!window)
        return;
    window->setWindowOpacity(1.0);
    startFade(window, stepFor(seconds), fadeOutOneStep, std::nullopt, 1.0);
}

void fadeToLevel(QWidget *window, int level, double seconds)
{
    if (!window)
        return;
    window->setWindowOpacity(1.0);
    // Each half gets half the time: for 1 s the step is 0.2 and there are five steps down and five
    // up, since the fade in reuses the same step size.
    startFade(window, stepFor(seconds / 2), fadeOutOneStep, level, 1.0);
}

void fadeInOneStep(QWidget *window)
{
    auto &states = fadeStates();
    const auto it = states.find(keyFor(window));
    if (it == states.end())
        return;
    const double alpha = it->alpha + it->stepSize;
    if (alpha >= 1.0 - Tolerance) {
        stopTimer(*it);
        states.erase(it);
        window->setWindowOpacity(1.0);
        return;
    }
    it->alpha = alpha;
    window->setWindowOpacity(alpha);
}

void fadeOutOneStep(QWidget *window)
{
    auto &states = fadeStates();
    const auto it = states.find(keyFor(window));
    if (it == states.end())
        return;
    const double alpha = it->alpha - it->stepSize;
    // Ten steps of 0.1 down from 1.0 leave about 1e-16 rather than 0; the tolerance ends the fade
    // there instead of one tick later.
    if (alpha > Tolerance) {
        it->alpha = alpha;
        window->setWindowOpacity(alpha);
        return;
    }
    // Copied because erasing the entry invalidates the iterator, while the step size and new level
    // are still needed below.
    FadeState state = *it;
    stopTimer(state);
    states.erase(it);
    if (state.newLevel) {
        // Halfway through a level change: fade back in at the new level.
        state.alpha = 0.0;
        state.timer = startTimer(window, fadeInOneStep);
        states.insert(keyFor(window), state);
        WindowLevel::setWindowLevel(window, *state.newLevel);
        window->setWindowOpacity(0.0);
        return;
    }
    window->hide();
    window->setWindowOpacity(1.0);
}

bool isFading(const QWidget *window)
{
    return fadeStates().contains(keyFor(window));
}

double stepSize(const QWidget *window)
{
    return fadeStates().value(keyFor(window)).stepSize;
}

QTimer *fadeTimer(const QWidget *window)
{
    return fadeStates().value(keyFor(window)).timer;
}

} // namespace UKFade

TransparentWindow::TransparentWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setWindowOpacity(1.0);
    WindowLevel::setWindowLevel(this, WindowLevel::Status);
}

QPoint TransparentWindow::draggedOrigin(
    const QPointF &globalPoint, const QPointF &initialLocation, int topLimit)
{
    // With a press at (100, 30) in the window and the pointer now at (500, 40), the origin is
    // (400, 10); a top limit of 27 makes it (400, 27).
    QPointF origin = globalPoint - initialLocation;
    if (origin.y() < topLimit)
        origin.setY(topLimit);
    return origin.toPoint();
}

void TransparentWindow::mousePressEvent(QMouseEvent *event)
{
    // Measured from the frame's corner, as move() places the frame too; otherwise a drag would
    // start with a jump.
    m_initialLocation = event->globalPosition() - QPointF(frameGeometry().topLeft());
    event->accept();
}

void TransparentWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QScreen *screen = this->screen();
    const int topLimit = screen ? screen->availableGeometry().top() : 0;
    move(draggedOrigin(event->globalPosition(), m_initialLocation, topLimit));
    event->accept();
}

void TransparentWindow::updateShape()
{
    if (AttachedWindow::clearBackgroundShowsThrough())
        return;
    QPainterPath shape;
    for (const RoundedView *body : findChildren<RoundedView *>()) {
        // Asks whether the body would show once the window does, so the answer also holds before
        // the window is on screen.
        if (body->isVisibleTo(this))
            shape.addPath(
                RoundedView::bodyPath(body->rect()).translated(body->mapTo(this, QPoint())));
    }
    if (shape.isEmpty())
        clearMask();
    else
        bwShapeWindowToOutline(this, shape);
}

void TransparentWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void TransparentWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateShape();
}

QPainterPath RoundedView::bodyPath(const QRectF &area)
{
    // The whole body, even when only part of it is repainted.
    const QRectF whole(std::trunc(area.x()), std::trunc(area.y()), std::trunc(area.width()),
        std::trunc(area.height()));
    QPainterPath path;
    RQBezierPath::appendBezierPathWithRoundedRectangle(path, whole, 25);
    return path;
}

void RoundedView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(bodyPath(rect()), QColor::fromRgbF(0.15f, 0.15f, 0.15f, 0.75f));
}

void RoundedView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A body can change size while its window doesn't, so it asks for the new mask itself; in
    // other kinds of window nothing happens.
    if (auto *window = qobject_cast<TransparentWindow *>(this->window()))
        window->updateShape();
}

NonActivatingPanel::NonActivatingPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowDoesNotAcceptFocus)
{
    // The window flag refuses focus later on, while this attribute covers the moment of showing.
    setAttribute(Qt::WA_ShowWithoutActivating);
}
