#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace vx
{

// Window frames kept between launches under a name, in the standard settings
// ("NSWindow Frame <name>": "x y width height", the window's geometry without the window
// manager's decorations), and windows that open wholly on the available screen.
namespace WindowFrame
{

    // Gives the window its kept frame, fitted on the screen; false, leaving the window as it
    // is, when none is kept or the kept one is not a frame.
    bool restore(QWidget *window, const QString &name);
    // Keeps the window's current frame (its normal frame when maximized or minimized).
    void save(const QWidget *window, const QString &name);
    QString key(const QString &name);
    // The stored form of a frame, "x y width height", and back (nothing for anything else or
    // an empty size).
    QString toString(const QRect &frame);
    std::optional<QRect> fromString(const QString &text);

    // What keep() brings back: the whole frame, or only the size (windows of which several
    // are open at once, such as documents, each find their own place).
    enum class Kept { Frame, Size };

    // Restores the kept frame (or size), keeps the frame from now on whenever the window is
    // moved, resized, hidden or closed, and whenever the window is shown or grows moves it
    // (shrinking it when needed) so that it lies wholly on the available area of its screen,
    // decorations included: before the window manager maps it, and again once its decorations
    // are known.
    // An empty name only keeps the window on the screen. True when a kept frame gave the
    // window its place. (Windows of the suite go through WindowPlacement, which also places
    // a window that has no place yet.)
    bool keep(QWidget *window, const QString &name, Kept kept = Kept::Frame);
    // Only the on-screen guarantee of keep().
    void keepOnScreen(QWidget *window);

    // The window manager's decorations around the window (left, top, right, bottom): none for
    // a frameless window, as it has told them once the window is shown, else as it draws them
    // around another window of the program, else room for a title bar and thin borders.
    QMargins decorations(const QWidget *window);

    // The geometry moved, and shrunk when it is too big, so that with the decorations around
    // it it lies inside `available`.
    QRect fitted(const QRect &geometry, const QRect &available, const QMargins &decorations);
    // Fits the window on the available area of the screen it is on (mostly) now.
    void fitOnScreen(QWidget *window);

    // How far a new window steps below and right of the one before: a title bar (the
    // decorations' top, at least 24) and a menu bar, so that the window behind keeps both in
    // sight.
    int cascadeStep(const QMargins &decorations);
    // Where a new window of this geometry goes among the open windows of its kind (their
    // geometries): one step below and right of the one furthest down, never on the place of
    // another, starting again at the top left of `available` when it would not fit there. The
    // geometry's own place without others.
    QPoint cascaded(const QRect &geometry, const QList<QRect> &others, const QRect &available,
        const QMargins &decorations);

} // namespace WindowFrame

} // namespace vx
