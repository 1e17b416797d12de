#include "widgets/windowplacement.h"

#include "platform/x11/activewindow.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace WindowPlacement
{

namespace
{

    // The screen a new window opens on: the one the person works on, where the pointer is.
    QScreen *screenForNewWindow(const QWidget *window)
    {
        if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
            return screen;
        if (window->screen())
            return window->screen();
        return QGuiApplication::primaryScreen();
    }

    // Gives a window that has no place yet a free one on its screen, shrunk to fit it.
    void placeAtFreePlace(QWidget *window)
    {
        const QScreen *screen = screenForNewWindow(window);
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        const QMargins decorations = vx::WindowFrame::decorations(window);
        // The layout may not have grown the window to its least size yet: the place is found
        // for the size it will have.
        QSize size = window->size().expandedTo(window->minimumSizeHint());
        // A window of a fixed size keeps it.
        if (window->minimumSize() != window->maximumSize())
            size = size.boundedTo(available.marginsRemoved(decorations).size())
                       .expandedTo(window->minimumSize());
        const QPoint frame = freePlace(size.grownBy(decorations), shownFrames(window), available);
        const QRect geometry(frame + QPoint(decorations.left(), decorations.top()), size);
        window->setGeometry(geometry);
        // The place goes to the window manager with the window even where it is the one the
        // window had already (the top left corner): otherwise the window manager places it.
        if (QWindow *handle = window->windowHandle())
            handle->setGeometry(geometry);
    }

    // Places a window at its first show when nobody gave it a place.
    class FirstPlacement : public QObject
    {
    public:
        explicit FirstPlacement(QWidget *window)
            : QObject(window)
            , m_window(window)
        {
            window->installEventFilter(this);
        }

        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Shown, not yet mapped: the window manager is given the place with the window.
            if (watched == m_window && event->type() == QEvent::Show
                && !m_window->testAttribute(Qt::WA_Moved) && !m_window->isMaximized()
                && !m_window->isFullScreen())
                placeAtFreePlace(m_window);
            return false;
        }

    private:
        QPointer<QWidget> m_window;
    };

} // namespace

void keep(QWidget *window, const QString &name, Kept kept)
{
    if (!window)
        return;
    vx::WindowFrame::keep(window, name, kept);
    // Installed after the frame keeper, so it acts first when the window is shown.
    new FirstPlacement(window);
}

QList<QRect> shownFrames(const QWidget *except)
{
    const QRect own = except && except->isVisible() ? except->frameGeometry() : QRect();
    QList<QRect> frames;
    // Windows that are X windows are known to the window manager with every other program's.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        frames = vx::WindowManager::shownFrames();
    frames.removeAll(own);
    // The program's own, shown in the same turn, may not have reached the window manager yet.
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget == except || !widget->isVisible() || widget->isMinimized() || type == Qt::ToolTip
            || type == Qt::Popup || type == Qt::Desktop)
            continue;
        QRect frame = widget->frameGeometry();
        if (frame == widget->geometry())
            frame = frame.marginsAdded(vx::WindowFrame::decorations(widget));
        if (!frames.contains(frame))
            frames.append(frame);
    }
    return frames;
}

QPoint freePlace(const QSize &frame, const QList<QRect> &others, const QRect &available)
{
    // The places where a frame can touch the area's corner or another frame's edges.
    QList<int> lefts { available.left() };
    QList<int> tops { available.top() };
    for (const QRect &other : others) {
        lefts << other.left() << other.right() + 1;
        tops << other.top() << other.bottom() + 1;
    }
    for (QList<int> *edges : { &lefts, &tops }) {
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    for (const int top : std::as_const(tops))
        for (const int left : std::as_const(lefts)) {
            const QRect place(QPoint(left, top), frame);
            if (available.contains(place)
                && std::none_of(others.cbegin(), others.cend(),
                    [&place](const QRect &other) { return other.intersects(place); }))
                return place.topLeft();
        }
    // No room left: a step below and right of the others, on the area.
    return vx::WindowFrame::cascaded(QRect(available.topLeft(), frame), others, available, {});
}

} // namespace WindowPlacement
