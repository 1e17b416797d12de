/*
 * Turns key combinations grabbed on the X root window into signals that carry the caller's number.
 * grab() sends one server grab per lock variant and records the combination in m_grabs once the
 * server has accepted them all. Key events arrive on the private connection, whose socket notifier
 * runs readEvents(); that drains the queue and hands key events to dispatch(), which strips the
 * lock bits and looks the combination up in m_grabs. Grabbing, ungrabbing and dispatching all ask
 * the server for its modifier map through lockMasks().
 */
#include "platform/x11/keygrabber.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vx
{

namespace
{

    constexpr xcb_keysym_t NumLockKeysym = 0xff7f;
    constexpr xcb_keysym_t ScrollLockKeysym = 0xff14;
    // All eight core modifier bits, 0xff. An event's state also carries pointer button bits above
    // these, which must not take part in the comparison with a grab.
    constexpr quint16 ModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
        | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5 | XCB_MOD_MASK_LOCK;

    template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

struct X11KeyGrabber::Connection {
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    // The notifier must go first: disconnecting closes the descriptor it watches, and members
    // would be destroyed only after this body.
    ~Connection()
    {
        notifier.reset();
        if (xcb)
            xcb_disconnect(xcb);
    }
};

X11KeyGrabber *X11KeyGrabber::shared()
{
    static X11KeyGrabber *instance = []() -> X11KeyGrabber * {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return nullptr;
        auto connection = std::make_unique<Connection>();
        int screenNumber = 0;
        // xcb_connect returns an object even when it fails, so the error has to be asked for; the
        // early returns below let ~Connection release it.
        connection->xcb = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection->xcb))
            return nullptr;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return nullptr;
        connection->root = screens.data->root;
        // Lives as long as the process: grabs end with its connection.
        return new X11KeyGrabber(std::move(connection));
    }();
    return instance;
}

X11KeyGrabber::X11KeyGrabber(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
    m_connection->notifier = std::make_unique<QSocketNotifier>(
        xcb_get_file_descriptor(m_connection->xcb), QSocketNotifier::Read);
    connect(m_connection->notifier.get(), &QSocketNotifier::activated, this,
        &X11KeyGrabber::readEvents);
}

X11KeyGrabber::~X11KeyGrabber() = default;

quint16 X11KeyGrabber::lockMasks() const
{
    xcb_connection_t *xcb = m_connection->xcb;
    const xcb_setup_t *setup = xcb_get_setup(xcb);
    const int keycodeCount = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(xcb, xcb_get_modifier_mapping(xcb), nullptr), &std::free);
    Reply<xcb_get_keyboard_mapping_reply_t> keyboard(
        xcb_get_keyboard_mapping_reply(
            xcb, xcb_get_keyboard_mapping(xcb, setup->min_keycode, keycodeCount), nullptr),
        &std::free);
    quint16 masks = XCB_MOD_MASK_LOCK;
    if (!modifiers || !keyboard)
        return masks;
    const xcb_keycode_t *modifierKeys = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    const int perKeycode = keyboard->keysyms_per_keycode;
    const int perModifier = modifiers->keycodes_per_modifier;
    // Modifiers 0-2 are Shift, Lock and Control; the lock keys sit on one of Mod1-Mod5.
    for (int modifier = 3; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            // The reply is a table with perModifier slots for each of the eight modifiers. Unused
            // slots hold 0, which is below min_keycode and skipped next. A NumLock key in row 4
            // (Mod2) adds 1 << 4 = 16.
            const xcb_keycode_t keycode = modifierKeys[modifier * perModifier + k];
            if (keycode < setup->min_keycode || keycode > setup->max_keycode)
                continue;
            const xcb_keysym_t *symbols = keysyms + (keycode - setup->min_keycode) * perKeycode;
            for (int s = 0; s < perKeycode; ++s)
                if (symbols[s] == NumLockKeysym || symbols[s] == ScrollLockKeysym)
                    masks |= quint16(1u << modifier);
        }
    }
    return masks;
}

QList<quint16> X11KeyGrabber::lockVariants() const
{
    QList<quint16> bits;
    const quint16 masks = lockMasks();
    for (int bit = 0; bit < 8; ++bit)
        if (masks & (1u << bit))
            bits << quint16(1u << bit);
    QList<quint16> variants;
    // Counts through all subsets of the lock bits, the empty one included. With CapsLock (2) and
    // NumLock on Mod2 (16) the variants are 0, 2, 16 and 18, so a grab costs four requests; three
    // lock bits make eight.
    for (quint32 subset = 0; subset < (1u << bits.size()); ++subset) {
        quint16 variant = 0;
        for (int i = 0; i < bits.size(); ++i)
            if (subset & (1u << i))
                variant |= bits[i];
        variants << variant;
    }
    return variants;
}

bool X11KeyGrabber::grab(quint32 id, quint32 x11Keycode, quint16 modifiers)
{
    // Done before the key code check, so a failed call also leaves the number without its earlier
    // grab.
    ungrab(id);
    // Key code 0 means any key to the server, and xcb_keycode_t has eight bits: 256 would be cut
    // to 0 and grab the whole keyboard.
    if (x11Keycode == 0 || x11Keycode > 255)
        return false;
    xcb_connection_t *xcb = m_connection->xcb;
    const Grab grab { x11Keycode, quint16(modifiers & ModifierBits) };
    bool refused = false;
    QList<xcb_void_cookie_t> cookies;
    for (quint16 variant : lockVariants())
        cookies << xcb_grab_key_checked(xcb, 1, m_connection->root, grab.modifiers | variant,
            xcb_keycode_t(grab.keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // The loop goes on after a refusal, so that the outcome of each request is collected. A null
    // result means the request succeeded.
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(xcb, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // Half a grab would fire with some lock states only: take back the variants we got.
        ungrabKeys(grab);
        return false;
    }
    m_grabs.insert(id, grab);
    // Waiting for the replies may have queued events the socket notifier will not announce.
    QMetaObject::invokeMethod(this, &X11KeyGrabber::readEvents, Qt::QueuedConnection);
    return true;
}

void X11KeyGrabber::ungrabKeys(const Grab &grab)
{
    for (quint16 variant : lockVariants())
        xcb_ungrab_key(m_connection->xcb, xcb_keycode_t(grab.keycode), m_connection->root,
            grab.modifiers | variant);
    xcb_flush(m_connection->xcb);
}

void X11KeyGrabber::ungrab(quint32 id)
{
    const auto found = m_grabs.constFind(id);
    if (found == m_grabs.cend())
        return;
    // Copied because erasing ends the entry; with it gone, the loop below sees only the other
    // numbers.
    const Grab grab = *found;
    m_grabs.erase(found);
    // Another number may hold the same combination (the same key registered twice): its grab
    // is the server's one grab, which must stay.
    for (const Grab &other : std::as_const(m_grabs))
        if (other.keycode == grab.keycode && other.modifiers == grab.modifiers)
            return;
    ungrabKeys(grab);
}

void X11KeyGrabber::readEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection->xcb)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
            if (type == XCB_KEY_PRESS) {
                // The press made the passive grab active: the keyboard is ours until the key
                // comes up. Give it back, so that keys sent to the window in front reach it.
                xcb_ungrab_keyboard(m_connection->xcb, XCB_CURRENT_TIME);
                xcb_flush(m_connection->xcb);
            }
            dispatch(key->detail, key->state, type == XCB_KEY_PRESS);
        }
        std::free(event);
    }
}

void X11KeyGrabber::dispatch(quint32 keycode, quint16 state, bool press)
{
    // Ctrl (4) pressed with NumLock on Mod2 (16) gives state 0x14; without the lock bits 0x12 that
    // leaves 4, the mask given to grab().
    const quint16 modifiers = state & ModifierBits & ~lockMasks();
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it->keycode != keycode || it->modifiers != modifiers)
            continue;
        // Copied before the signal, and the loop is left after it: a receiver may call grab() or
        // ungrab(), which change m_grabs and invalidate the iterator.
        const quint32 id = it.key();
        if (press)
            Q_EMIT pressed(id);
        else
            Q_EMIT released(id);
        return;
    }
}

} // namespace vx
