/*
 * Talks to the X server over one shared xcb connection, opened on first use, to find, describe and
 * activate windows and to ask the window manager about itself and its windows. Most answers come
 * from window properties, read by small helpers that turn a failed request into an empty or zero
 * result, so a window that vanishes midway is passed over. Where the window manager does not
 * announce _NET_ACTIVE_WINDOW, the input focus is used instead. Functions that send requests
 * without waiting for their result, or read many windows, empty the event queue when done.
 */
#include "platform/x11/activewindow.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vx
{

namespace
{

    // xcb allocates replies and errors with malloc(), so they must go back through free(), not
    // delete.
    template <typename T> struct FreeDeleter {
        void operator()(T *p) const { std::free(p); }
    };
    template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

    // A missing property or failed request gives a null array, an existing empty one an array that
    // is empty but not null; describe() depends on the difference. When the property has another
    // type than asked for, the server sends no value, yet `present` is true.
    QByteArray propertyBytes(xcb_connection_t *c, quint32 window, quint32 property, quint32 type,
        bool *present = nullptr)
    {
        // The length counts 32-bit units, so at most 16384 bytes are read and a longer value is
        // cut there.
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
        if (present)
            *present = reply && reply->type != XCB_ATOM_NONE;
        if (!reply || reply->type == XCB_ATOM_NONE)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
            xcb_get_property_value_length(reply.get()));
    }

    // The first 32-bit item, or 0 when there is none; callers take 0 as "no window" or "no value".
    // xcb delivers such items as 4 bytes each, also on 64-bit systems.
    quint32 cardinalProperty(xcb_connection_t *c, quint32 window, quint32 property, quint32 type)
    {
        const QByteArray bytes = propertyBytes(c, window, property, type);
        if (bytes.size() < 4)
            return 0;
        quint32 value = 0;
        std::memcpy(&value, bytes.constData(), 4);
        return value;
    }

    bool hasClass(xcb_connection_t *c, quint32 window)
    {
        bool present = false;
        propertyBytes(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, &present);
        return present;
    }

    // The root window's parent is 0, as is the answer for a window that is gone, so a climb
    // through the parents ends either way. `root` is set only on success.
    quint32 parentOf(xcb_connection_t *c, quint32 window, quint32 *root)
    {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return 0;
        *root = tree->root;
        return tree->parent;
    }

    // Whether the running window manager keeps _NET_ACTIVE_WINDOW.
    bool windowManagerTracksActiveWindow(X11Display &display)
    {
        xcb_connection_t *c = display.connection();
        // The window manager puts this property on the root window to show that it follows the
        // EWMH conventions; without it the list of supported features is not consulted.
        const quint32 check = cardinalProperty(
            c, display.rootWindow(), display.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
        if (!check)
            return false;
        const QByteArray supported
            = propertyBytes(c, display.rootWindow(), display.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
        const quint32 active = display.atom("_NET_ACTIVE_WINDOW");
        for (qsizetype i = 0; i + 4 <= supported.size(); i += 4) {
            quint32 atom = 0;
            std::memcpy(&atom, supported.constData() + i, 4);
            if (atom == active)
                return true;
        }
        return false;
    }

    quint32 focusWindow(xcb_connection_t *c)
    {
        Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        // PointerRoot is a mode in which the focus follows the pointer, not the id of a window.
        if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
            return 0;
        return focus->focus;
    }

    quint32 activeWindowId(X11Display &display)
    {
        xcb_connection_t *c = display.connection();
        // When the window manager tracks the active window, its answer stands even if it is 0; the
        // focus is not asked as well.
        if (windowManagerTracksActiveWindow(display))
            return cardinalProperty(
                c, display.rootWindow(), display.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        return focusWindow(c);
    }

    // A property of 32-bit items (windows, atoms, cardinals).
    QList<quint32> listProperty(xcb_connection_t *c, quint32 window, quint32 property, quint32 type,
        bool *present = nullptr)
    {
        const QByteArray bytes = propertyBytes(c, window, property, type, present);
        // Bytes after the last whole item are dropped: 10 bytes give 2 values.
        QList<quint32> values(bytes.size() / 4);
        std::memcpy(values.data(), bytes.constData(), size_t(values.size()) * 4);
        return values;
    }

    bool isViewable(xcb_connection_t *c, quint32 window)
    {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        // Viewable means that the window and all its ancestors are mapped; it may still be covered
        // by others.
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

} // namespace

X11Display &X11Display::shared()
{
    static X11Display display;
    return display;
}

X11Display::~X11Display()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_connection_t *X11Display::connection()
{
    // Connecting is tried once. After a failure every later call returns null at once, even if a
    // server appears in the meantime.
    if (!m_tried) {
        m_tried = true;
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return nullptr;
        int screenNumber = 0;
        xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
        // xcb_connect() returns an object even when it fails, and that object has to be
        // disconnected as well.
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return nullptr;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Steps to the screen that DISPLAY names, since each screen has its own root window.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem) {
            xcb_disconnect(c);
            return nullptr;
        }
        m_root = screens.data->root;
        m_connection = c;
    }
    // m_connection is kept, so that the destructor still releases it.
    if (m_connection && xcb_connection_has_error(m_connection))
        return nullptr; // the server went away
    return m_connection;
}

quint32 X11Display::rootWindow()
{
    return connection() ? m_root : 0;
}

quint32 X11Display::atom(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    // The 0 asks the server to create the atom if it does not exist. The result is not cached, so
    // each call is a round trip; shownFrames() therefore fetches its atoms before its loop.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

// Errors of requests sent without a check arrive in the event queue too. They would pile up there
// for the life of the connection if it were not emptied.
void X11Display::discardEvents()
{
    if (xcb_connection_t *c = connection())
        while (xcb_generic_event_t *event = xcb_poll_for_event(c))
            std::free(event);
}

X11Window ActiveWindow::current()
{
    X11Display &display = X11Display::shared();
    if (!display.connection())
        return {};
    const quint32 window = activeWindowId(display);
    return window ? describe(window) : X11Window();
}

// Accepts any window id, and the result's `id` may differ from it: it is the client window found.
// An empty result means that none was found.
X11Window ActiveWindow::describe(quint32 window)
{
    X11Display &display = X11Display::shared();
    xcb_connection_t *c = display.connection();
    if (!c || !window)
        return {};
    // A focus on a child window, or a window manager's frame: the client window is the
    // nearest one that carries WM_CLASS, looking upward first, then at the frame's children.
    quint32 client = window;
    // Stops at the first window with a class, at the root, or at 0 when a query fails.
    while (client && client != display.rootWindow() && !hasClass(c, client)) {
        quint32 root = 0;
        client = parentOf(c, client, &root);
    }
    // Nothing above carries a class, so `window` may be a frame around the client. Only its direct
    // children are looked at, and the first match is taken.
    if (!client || client == display.rootWindow()) {
        client = 0;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return {};
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()) && !client; ++i)
            if (hasClass(c, children[i]))
                client = children[i];
        if (!client)
            return {};
    }

    X11Window result;
    result.id = client;
    const QByteArray windowClass = propertyBytes(c, client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // WM_CLASS holds two strings, each ended by a zero byte: "xterm\0XTerm\0" splits into "xterm",
    // "XTerm" and an empty rest. value() gives an empty name when a part is missing.
    const QList<QByteArray> parts = windowClass.split('\0');
    result.instanceName = QString::fromLocal8Bit(parts.value(0));
    result.className = QString::fromLocal8Bit(parts.value(1));
    const quint32 pid = cardinalProperty(c, client, display.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    result.processId = pid ? qint64(pid) : -1;
    QByteArray title
        = propertyBytes(c, client, display.atom("_NET_WM_NAME"), display.atom("UTF8_STRING"));
    // The older WM_NAME, read as Latin-1, is used only when _NET_WM_NAME is absent; one that is
    // set but empty stays empty.
    result.title = title.isNull()
        ? QString::fromLatin1(propertyBytes(c, client, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
        : QString::fromUtf8(title);
    return result;
}

// `window` must be the client window itself, as describe() reports it: for a frame or an inner
// window the comparison below does not become true. Blocks the calling thread until the window is
// active or the time is up.
bool ActiveWindow::activate(quint32 window, int timeoutMs)
{
    X11Display &display = X11Display::shared();
    xcb_connection_t *c = display.connection();
    // The X server refuses the focus to a window that is not viewable.
    if (!c || !window || !isViewable(c, window))
        return false;
    const bool managed = windowManagerTracksActiveWindow(display);
    if (managed) {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = display.atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2; // from a pager: honoured over focus-stealing prevention
        message.data.data32[1] = XCB_CURRENT_TIME;
        // The message goes to the root window with these masks because the window manager listens
        // there for such requests.
        xcb_send_event(c, 0, display.rootWindow(),
            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char *>(&message));
    } else {
        // Nobody handles such a request here, so the window is raised and given the focus
        // directly. If it goes away, the focus falls back to its parent.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    xcb_flush(c);

    // The window manager acts on its own time: look until the window is the active one.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const quint32 active = activeWindowId(display);
        // The focus may be on a window inside the client, so the active window is first resolved
        // to its client. The test comes before the time limit, so a timeout of 0 still looks once.
        const bool done = active && describe(active).id == window;
        if (done || clock.elapsed() >= timeoutMs) {
            display.discardEvents();
            return done;
        }
        QThread::msleep(10);
    }
}

QString WindowManager::name()
{
    X11Display &display = X11Display::shared();
    xcb_connection_t *c = display.connection();
    if (!c)
        return {};
    // The property names a helper window of the window manager, and that window carries the name.
    const quint32 check = cardinalProperty(
        c, display.rootWindow(), display.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (!check)
        return {};
    const QString name = QString::fromUtf8(
        propertyBytes(c, check, display.atom("_NET_WM_NAME"), display.atom("UTF8_STRING")));
    display.discardEvents();
    return name;
}

// Does nothing under another window manager. True means that the server accepted the property, not
// that the window manager has acted on it.
bool WindowManager::offerNeitherMinimizeNorMaximize(quint32 window)
{
    if (!window || name() != QLatin1String("Openbox"))
        return false;
    X11Display &display = X11Display::shared();
    xcb_connection_t *c = display.connection();
    // The types are in order of preference: a window manager takes the first one it knows, so the
    // dialog type is the fallback.
    const quint32 types[] = {
        display.atom("_NET_WM_WINDOW_TYPE_TOOLBAR"),
        display.atom("_NET_WM_WINDOW_TYPE_DIALOG"),
    };
    const xcb_void_cookie_t cookie = xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window,
        display.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 2, types);
    // Waits for the server's verdict, so a window that no longer exists gives false.
    Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
    return !error;
}

bool WindowManager::showOnEveryDesktop(quint32 window)
{
    X11Display &display = X11Display::shared();
    xcb_connection_t *c = display.connection();
    if (!c || !window)
        return false;
    constexpr quint32 EveryDesktop = 0xFFFFFFFF;
    const quint32 desktop = display.atom("_NET_WM_DESKTOP");
    // Covers a window that is not mapped yet: the window manager reads the property when it takes
    // the window over.
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &EveryDesktop);
    // A window already managed changes desktop only when the window manager is asked.
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = desktop;
    message.data.data32[0] = EveryDesktop;
    message.data.data32[1] = 2; // from a pager-like source, which no policy overrides
    xcb_send_event(c, 0, display.rootWindow(),
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char *>(&message));
    xcb_flush(c);
    // Both requests have only been sent; whether they were followed is not checked.
    return true;
}

QList<QRect> WindowManager::shownFrames()
{
    X11Display &display = X11Display::shared();
    xcb_connection_t *c = display.connection();
    if (!c)
        return {};
    const quint32 root = display.rootWindow();
    // The stacking list runs from the bottom window to the top one, and the result keeps that
    // order. The fallback list is ordered by age instead.
    QList<quint32> clients
        = listProperty(c, root, display.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (clients.isEmpty())
        clients = listProperty(c, root, display.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    constexpr quint32 EveryDesktop = 0xFFFFFFFF;
    bool desktops = false;
    const quint32 current
        = listProperty(c, root, display.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, &desktops)
              .value(0);
    const quint32 desktopKey = display.atom("_NET_WM_DESKTOP");
    const quint32 stateKey = display.atom("_NET_WM_STATE");
    const quint32 typeKey = display.atom("_NET_WM_WINDOW_TYPE");
    const quint32 extentsKey = display.atom("_NET_FRAME_EXTENTS");
    const quint32 hidden = display.atom("_NET_WM_STATE_HIDDEN");
    const QList<quint32> notWindows
        = { display.atom("_NET_WM_WINDOW_TYPE_DOCK"), display.atom("_NET_WM_WINDOW_TYPE_DESKTOP") };

    QList<QRect> frames;
    for (const quint32 window : std::as_const(clients)) {
        if (!isViewable(c, window))
            continue;
        bool onSome = false;
        const quint32 desktop
            = listProperty(c, window, desktopKey, XCB_ATOM_CARDINAL, &onSome).value(0);
        // Filters only when both desktops are known. With desktop 0 current, a window on 2 is left
        // out, while one on 0 or on every desktop stays.
        if (desktops && onSome && desktop != current && desktop != EveryDesktop)
            continue;
        // Minimized windows carry this state.
        if (listProperty(c, window, stateKey, XCB_ATOM_ATOM).contains(hidden))
            continue;
        const QList<quint32> types = listProperty(c, window, typeKey, XCB_ATOM_ATOM);
        // Panels and the desktop background are in the list like other windows, so their type has
        // to rule them out.
        if (std::any_of(types.cbegin(), types.cend(),
                [&notWindows](quint32 type) { return notWindows.contains(type); }))
            continue;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        // The geometry's own position is relative to the parent, often the window manager's frame,
        // so the window's corner is translated to root coordinates.
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
        if (!geometry || !origin)
            continue;
        // Left, right, top, bottom.
        const QList<quint32> extents = listProperty(c, window, extentsKey, XCB_ATOM_CARDINAL);
        // value() gives 0 for a missing extent, so a window without decorations keeps its own
        // rectangle.
        const int left = int(extents.value(0));
        const int right = int(extents.value(1));
        const int top = int(extents.value(2));
        const int bottom = int(extents.value(3));
        // A window of 800 by 600 at (104, 132) with extents 4, 4, 32, 4 gives a frame at (100,
        // 100) of 808 by 636.
        frames.append(QRect(origin->dst_x - left, origin->dst_y - top,
            geometry->width + left + right, geometry->height + top + bottom));
    }
    display.discardEvents();
    return frames;
}

} // namespace vx
