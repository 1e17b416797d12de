#include "platform/gui/windowframe.h"

#include "platform/core/userdefaults.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vx::WindowFrame
{

namespace
{

    // Before a window is first mapped the window manager's decorations are not known: room is
    // left for a title bar and thin borders.
    const QMargins AssumedDecorations(4, 32, 4, 4);

    std::optional<QRect> keptFrame(const QString &name)
    {
        return fromString(UserDefaults::standard().stringForKey(key(name)));
    }

    QScreen *screenFor(const QRect &geometry)
    {
        if (QScreen *screen = QGuiApplication::screenAt(geometry.center()))
            return screen;
        return QGuiApplication::primaryScreen();
    }

    // What the window manager has told of the decorations around a shown window; none yet.
    QMargins knownDecorations(const QWidget *window)
    {
        if (!window->isVisible() || !window->testAttribute(Qt::WA_WState_Created))
            return {};
        const QRect frame = window->frameGeometry();
        const QRect inner = window->geometry();
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
            frame.right() - inner.right(), frame.bottom() - inner.bottom());
    }

    // Watches one window: saves its frame as it changes and fits it on the screen when shown.
    class FrameKeeper : public QObject
    {
    public:
        FrameKeeper(QWidget *window, const QString &name)
            : QObject(window)
            , m_window(window)
            , m_name(name)
        {
            window->installEventFilter(this);
        }

        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched != m_window)
                return false;
            switch (event->type()) {
            case QEvent::Show:
                // Before the window is mapped: a window that has its place goes to the window
                // manager already on the screen (one that has none is placed first, see
                // WindowPlacement).
                if (m_window->testAttribute(Qt::WA_Moved) && !m_window->isMaximized()
                    && !m_window->isFullScreen())
                    fitOnScreen(m_window);
                // Once mapped, the decorations are known: fit again with them, at once and
                // when the window manager has placed the window.
                for (const int delay : { 0, 250 })
                    QTimer::singleShot(delay, this, [window = m_window] {
                        if (window && window->isVisible() && !window->isMaximized()
                            && !window->isFullScreen())
                            fitOnScreen(window);
                    });
                break;
            case QEvent::Move:
                if (m_window->isVisible())
                    saveNow();
                break;
            case QEvent::Resize:
                if (m_window->isVisible()) {
                    saveNow();
                    // A window that grows (a pane switched in) stays on the screen: it moves
                    // up or left as far as it must, once the growing is done.
                    QTimer::singleShot(0, this, [window = m_window] {
                        if (window && window->isVisible() && !window->isMaximized()
                            && !window->isFullScreen())
                            fitOnScreen(window);
                    });
                }
                break;
            case QEvent::Hide:
            case QEvent::Close:
                saveNow();
                break;
            default:
                break;
            }
            return false;
        }

    private:
        void saveNow()
        {
            if (!m_name.isEmpty() && m_window)
                save(m_window, m_name);
        }

        QPointer<QWidget> m_window;
        QString m_name;
    };

} // namespace

QMargins decorations(const QWidget *window)
{
    if (window && (window->windowFlags() & Qt::FramelessWindowHint))
        return {};
    if (window) {
        const QMargins known = knownDecorations(window);
        if (!known.isNull())
            return known;
    }
    // The window manager frames the program's windows alike.
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        const QMargins known = other != window ? knownDecorations(other) : QMargins();
        if (!known.isNull() && !(other->windowFlags() & Qt::FramelessWindowHint))
            return known;
    }
    return AssumedDecorations;
}

QString key(const QString &name)
{
    return QStringLiteral("NSWindow Frame %1").arg(name);
}

QString toString(const QRect &frame)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

std::optional<QRect> fromString(const QString &text)
{
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

bool restore(QWidget *window, const QString &name)
{
    const std::optional<QRect> frame = keptFrame(name);
    if (!frame)
        return false;
    const QScreen *screen = screenFor(*frame);
    window->setGeometry(
        screen ? fitted(*frame, screen->availableGeometry(), decorations(window)) : *frame);
    return true;
}

void save(const QWidget *window, const QString &name)
{
    const bool normal = !(
        window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const QRect frame = normal ? window->geometry() : window->normalGeometry();
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    UserDefaults::standard().setObject(toString(frame), key(name));
}

QRect fitted(const QRect &geometry, const QRect &available, const QMargins &decorations)
{
    const QRect room = available.marginsRemoved(decorations);
    if (room.width() <= 0 || room.height() <= 0)
        return geometry;
    QRect result = geometry;
    result.setWidth(std::min(geometry.width(), room.width()));
    result.setHeight(std::min(geometry.height(), room.height()));
    result.moveLeft(std::clamp(result.left(), room.left(), room.right() + 1 - result.width()));
    result.moveTop(std::clamp(result.top(), room.top(), room.bottom() + 1 - result.height()));
    return result;
}

void fitOnScreen(QWidget *window)
{
    if (!window)
        return;
    const QRect geometry = window->geometry();
    const QScreen *screen
        = window->isVisible() && window->screen() ? window->screen() : screenFor(geometry);
    if (!screen)
        return;
    const QRect target = fitted(geometry, screen->availableGeometry(), decorations(window));
    if (target == geometry)
        return;
    // A window not yet shown and never placed is placed by the window manager: only its size
    // is made to fit, and it is fitted again once shown.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved)) {
        if (target.size() != geometry.size())
            window->resize(target.size());
        return;
    }
    // A window with a fixed size keeps it; it is only moved.
    if (target.size() == geometry.size() || window->minimumSize() == window->maximumSize())
        window->move(target.topLeft());
    else
        window->setGeometry(target);
}

int cascadeStep(const QMargins &decorations)
{
    constexpr int MenuBarItemMargin = 4;
    // A menu bar's height: a line of its font and the margins of a menu bar's items.
    int menuBar = 24;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        menuBar = std::max(
            QFontMetrics(QApplication::font("QMenuBar")).height() + 2 * MenuBarItemMargin, 20);
    return std::max(decorations.top(), 24) + menuBar;
}

QPoint cascaded(const QRect &geometry, const QList<QRect> &others, const QRect &available,
    const QMargins &decorations)
{
    if (others.isEmpty())
        return geometry.topLeft();
    const int step = cascadeStep(decorations);
    const QRect room = available.marginsRemoved(decorations);
    const auto taken = [&others, step](const QPoint &place) {
        return std::any_of(others.cbegin(), others.cend(), [&place, step](const QRect &other) {
            return std::abs(other.left() - place.x()) < step / 2
                && std::abs(other.top() - place.y()) < step / 2;
        });
    };
    const auto fits = [&room, &geometry](const QPoint &place) {
        return QRect(place, geometry.size()).bottom() <= room.bottom()
            && QRect(place, geometry.size()).right() <= room.right();
    };
    const QRect last = *std::max_element(others.cbegin(), others.cend(),
        [](const QRect &a, const QRect &b) { return a.left() + a.top() < b.left() + b.top(); });
    QPoint place = last.topLeft() + QPoint(step, step);
    // Each start at the top left is one step further right, so that a second round does not
    // cover the first.
    int round = 0;
    for (int tries = 0; tries < 200; ++tries) {
        if (!fits(place)) {
            ++round;
            place = room.topLeft() + QPoint(round * step, 0);
            if (!fits(place))
                return room.topLeft();
        }
        if (!taken(place))
            return place;
        place += QPoint(step, step);
    }
    return place;
}

bool keep(QWidget *window, const QString &name, Kept kept)
{
    if (!window)
        return false;
    bool placed = false;
    if (!name.isEmpty()) {
        if (const std::optional<QRect> frame = keptFrame(name)) {
            if (kept == Kept::Size) {
                window->resize(frame->size());
            } else {
                window->setGeometry(*frame);
                placed = true;
            }
        }
    }
    fitOnScreen(window);
    new FrameKeeper(window, name);
    return placed;
}

void keepOnScreen(QWidget *window)
{
    keep(window, QString());
}

} // namespace vx::WindowFrame
