#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <memory>

struct xcb_connection_t;

namespace vx
{

// The X display named by $DISPLAY, opened on first use and kept for the process. Every call
// of the X11 layer goes through it, apart from the accessibility bus.
class X11Display
{
public:
    static X11Display &shared();

    // Null when $DISPLAY is empty or the display cannot be opened (a Wayland-only session,
    // a server without one).
    xcb_connection_t *connection();
    quint32 rootWindow();
    // The atom of the name, 0 on failure.
    quint32 atom(const char *name);
    // Drops what the server queued for us: we select no events, so only the errors of
    // requests that failed (a window gone meanwhile) ever arrive, and nobody reads them.
    void discardEvents();

private:
    X11Display() = default;
    ~X11Display();
    bool m_tried = false;
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
};

// A top-level window of the display and what it says about its owner.
struct X11Window {
    quint32 id = 0;
    qint64 processId = -1; // _NET_WM_PID; -1 when the window does not say
    QString instanceName; // WM_CLASS, first part
    QString className; // WM_CLASS, second part
    QString title;

    bool isValid() const { return id != 0; }
};

// The window the user works in, and bringing a window back to the front.
class ActiveWindow
{
public:
    // _NET_ACTIVE_WINDOW where the window manager keeps it, else the window that holds the
    // input focus (no window manager at all). Invalid when there is no display or no window
    // is active.
    static X11Window current();
    // What the window (or, for a frame or a child, the nearest window carrying WM_CLASS)
    // says about itself; invalid when it does not exist.
    static X11Window describe(quint32 window);
    // Asks the window manager to activate the window (as a pager does, so focus-stealing
    // prevention lets it through) or, without one, raises it and gives it the input focus.
    // True once the window is the active one; false when it has gone, is not mapped, or does
    // not become active within the time-out.
    static bool activate(quint32 window, int timeoutMs = 1000);
};

// The running window manager, and what a window asks of it.
class WindowManager
{
public:
    // Its name (_NET_WM_NAME of its check window: "Openbox", "KWin", "Mutter"...); empty
    // when none runs or it does not say.
    static QString name();
    // Asks that the window be offered neither minimise nor maximise; call it before the window
    // is shown (Qt writes the type anew each time it shows a window, and the window manager
    // reads it when the window is mapped). The Motif hints Qt writes for
    // a dialog without those buttons already say so, and most window managers follow them;
    // Openbox ignores them by design and offers both on every dialog, but not on a toolbar
    // window, which it otherwise frames, moves and focuses like a dialog. So under Openbox
    // the window becomes a toolbar window (a dialog for every other window manager reading
    // the list). True when the window's type was changed.
    static bool offerNeitherMinimizeNorMaximize(quint32 window);
    // Asks that the window be shown on every virtual desktop: written on the window for a
    // window manager that has not mapped it yet, asked of the window manager for one that
    // shows it already. False without an X connection or window.
    static bool showOnEveryDesktop(quint32 window);
    // The frames (decorations included, in screen coordinates) of the windows of every program
    // that the window manager shows on the current desktop, bottom to top: neither minimised
    // nor hidden, and no panel or desktop window. Nothing without an X connection or a window
    // manager that lists its windows.
    static QList<QRect> shownFrames();
};

} // namespace vx
