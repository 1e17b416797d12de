/*
 * Turns X11 key codes into symbols and characters through one xkbcommon keymap, its active group
 * and a small cache of modifier states. The constructor connects to the X server before loading,
 * since reading the desktop's keymap needs the connection and the device id; without them the
 * default names are compiled. Afterwards a socket notifier reads the keyboard's events and reloads
 * the keymap or switches the group, unless a named layout is in force. New keymaps and groups go
 * through setKeymap() and setGroup(), which empty the cache, so the next query builds its state
 * afresh.
 */
#include "platform/x11/keyboardlayout.h"

#include "platform/core/log.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <array>

#include <xcb/xcb.h>
// The XKB protocol header names a structure field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace vx
{

namespace
{

    template <typename T, void (*Free)(T *)> struct Deleter {
        void operator()(T *p) const
        {
            if (p)
                Free(p);
        }
    };
    using ContextPtr = std::unique_ptr<xkb_context, Deleter<xkb_context, xkb_context_unref>>;
    using KeymapPtr = std::unique_ptr<xkb_keymap, Deleter<xkb_keymap, xkb_keymap_unref>>;
    using StatePtr = std::unique_ptr<xkb_state, Deleter<xkb_state, xkb_state_unref>>;
    using ConnectionPtr
        = std::unique_ptr<xcb_connection_t, Deleter<xcb_connection_t, xcb_disconnect>>;

} // namespace

struct KeyboardLayout::Private {
    ContextPtr context { xkb_context_new(XKB_CONTEXT_NO_FLAGS) };
    KeymapPtr keymap;
    xkb_layout_index_t group = 0;
    bool named = false; // useLayout() chose the keymap

    // The X server, when one can be reached, and its keyboard's events.
    ConnectionPtr connection;
    int32_t deviceId = -1;
    // Declared after the connection and so destroyed before it, while the descriptor it watches is
    // still open.
    std::unique_ptr<QSocketNotifier> notifier;

    // One state per combination of Levels, made on first use for the keymap and group.
    mutable std::array<StatePtr, 8> states;

    // Goes through setGroup() even when the group number stays the same, because the cached states
    // belong to the old keymap.
    void setKeymap(KeymapPtr newKeymap, xkb_layout_index_t newGroup)
    {
        keymap = std::move(newKeymap);
        setGroup(newGroup);
    }

    void setGroup(xkb_layout_index_t newGroup)
    {
        group = newGroup;
        for (StatePtr &state : states)
            state.reset();
    }

    // Compiles first and replaces second, so a failure leaves the present keymap and group alone.
    // The new keymap starts in group 0.
    bool loadNames(const QByteArray &layout, const QByteArray &variant)
    {
        if (!context)
            return false;
        // A layout that does not compile is our caller's to report, not xkbcommon's.
        xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
        xkb_rule_names names {};
        names.layout = layout.isEmpty() ? nullptr : layout.constData();
        names.variant = variant.isEmpty() ? nullptr : variant.constData();
        KeymapPtr loaded { xkb_keymap_new_from_names(
            context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS) };
        if (!loaded)
            return false;
        setKeymap(std::move(loaded), 0);
        return true;
    }

    // Sets the connection and device id only once every step has succeeded; on an early return the
    // local pointer closes the connection.
    bool connectToServer()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        ConnectionPtr conn { xcb_connect(nullptr, nullptr) };
        if (!conn || xcb_connection_has_error(conn.get()))
            return false;
        if (!xkb_x11_setup_xkb_extension(conn.get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr,
                nullptr, nullptr, nullptr))
            return false;
        const int32_t device = xkb_x11_get_core_keyboard_device_id(conn.get());
        if (device < 0)
            return false;
        // Told of a new keyboard, a new keymap and group switches.
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY
            | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
            | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS
            | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
            | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events(
            conn.get(), uint16_t(device), events, 0, events, mapParts, mapParts, nullptr);
        xcb_flush(conn.get());
        connection = std::move(conn);
        deviceId = device;
        return true;
    }

    bool loadFromServer()
    {
        if (!connection || !context)
            return false;
        KeymapPtr loaded { xkb_x11_keymap_new_from_device(
            context.get(), connection.get(), deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS) };
        if (!loaded)
            return false;
        // The keymap does not say which group is active, so a temporary state is read from the
        // device; group 0 stands in when that fails.
        StatePtr state { xkb_x11_state_new_from_device(loaded.get(), connection.get(), deviceId) };
        const xkb_layout_index_t active
            = state ? xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE) : 0;
        setKeymap(std::move(loaded), active);
        return true;
    }

    // Shift, AltGr and NumLock are bits 0, 1 and 2 of the index, so Shift with NumLock gives 1 + 4
    // = 5. Needs a keymap; the cache owns the result, which lasts until the next setGroup().
    xkb_state *stateFor(Levels levels) const
    {
        StatePtr &cached
            = states[(levels.shift ? 1 : 0) | (levels.altGr ? 2 : 0) | (levels.numLock ? 4 : 0)];
        if (!cached)
            cached = makeState(levels);
        return cached.get();
    }

    StatePtr makeState(Levels levels) const
    {
        StatePtr state { xkb_state_new(keymap.get()) };
        if (!state)
            return state;
        auto mask = [&](const char *name) -> xkb_mod_mask_t {
            const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap.get(), name);
            return index == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t(1) << index;
        };
        xkb_mod_mask_t depressed = 0;
        if (levels.shift)
            depressed |= mask(XKB_MOD_NAME_SHIFT);
        // The third level is on Mod5 in the keymaps xkeyboard-config builds.
        if (levels.altGr)
            depressed |= mask("Mod5");
        const xkb_mod_mask_t locked = levels.numLock ? mask(XKB_MOD_NAME_NUM) : 0;
        // NumLock goes in as locked, Shift and AltGr as held down, and the group as the locked
        // layout, the last argument.
        xkb_state_update_mask(state.get(), depressed, 0, locked, 0, 0, group);
        return state;
    }
};

// Never deleted, so the reference stays good even during static destruction at exit.
KeyboardLayout &KeyboardLayout::current()
{
    static KeyboardLayout *layout = new KeyboardLayout;
    return *layout;
}

KeyboardLayout::KeyboardLayout()
    : d(std::make_unique<Private>())
{
    if (d->connectToServer()) {
        d->notifier = std::make_unique<QSocketNotifier>(
            xcb_get_file_descriptor(d->connection.get()), QSocketNotifier::Read);
        connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
            bool reload = false;
            bool groupChanged = false;
            // Runs until the queue is empty: events xcb has already read from the socket would not
            // make the notifier fire again.
            while (xcb_generic_event_t *event = xcb_poll_for_event(d->connection.get())) {
                // Every XKB event carries its kind in the second byte.
                const uint8_t xkbType = reinterpret_cast<const uint8_t *>(event)[1];
                if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY) {
                    reload = true;
                } else if (xkbType == XCB_XKB_STATE_NOTIFY) {
                    const auto *state
                        = reinterpret_cast<const xcb_xkb_state_notify_event_t *>(event);
                    // State events also report plain modifier changes; only a different group
                    // matters here.
                    if (state->group != d->group && !d->named) {
                        d->setGroup(state->group);
                        groupChanged = true;
                    }
                }
                free(event);
            }
            // A reload reads the active group itself and emits changed() when it succeeds, so a
            // group switch in the same batch needs no signal of its own.
            if (reload && !d->named)
                reloadFromDesktop();
            else if (groupChanged)
                Q_EMIT changed();
        });
    }
    if (!d->loadFromServer() && !d->loadNames({}, {}))
        log("Keyboard layout: no keymap could be compiled; key names are limited to special keys");
}

KeyboardLayout::~KeyboardLayout() = default;

void KeyboardLayout::reloadFromDesktop()
{
    if (d->loadFromServer() || d->loadNames({}, {}))
        Q_EMIT changed();
}

bool KeyboardLayout::isValid() const
{
    return d->keymap != nullptr;
}

bool KeyboardLayout::useLayout(const QString &layout, const QString &variant)
{
    if (layout.isEmpty()) {
        d->named = false;
        reloadFromDesktop();
        return true;
    }
    if (!d->loadNames(layout.toUtf8(), variant.toUtf8()))
        return false;
    // Set only after the layout compiled, so a misspelt name does not stop the keyboard following
    // the desktop.
    d->named = true;
    Q_EMIT changed();
    return true;
}

quint32 KeyboardLayout::keysym(quint32 x11Keycode, Levels levels) const
{
    if (!d->keymap)
        return 0;
    xkb_state *state = d->stateFor(levels);
    // xkbcommon answers 0 here also when the key gives several symbols at once.
    return state ? xkb_state_key_get_one_sym(state, x11Keycode) : 0;
}

QString KeyboardLayout::text(quint32 x11Keycode, Levels levels) const
{
    if (!d->keymap)
        return {};
    xkb_state *state = d->stateFor(levels);
    if (!state)
        return {};
    char buffer[64];
    const int length = xkb_state_key_get_utf8(state, x11Keycode, buffer, sizeof buffer);
    // The length is the one the whole text needs, without the terminator: 63 bytes fit, and 64 or
    // more would be cut off, so they count as no text.
    if (length <= 0 || length >= int(sizeof buffer))
        return {};
    return QString::fromUtf8(buffer, length);
}

// The level is the outer loop, so a key that gives the symbol unshifted wins over one with a lower
// key code that needs Shift.
quint32 KeyboardLayout::keycodeForKeysym(quint32 wanted) const
{
    if (!d->keymap || wanted == 0)
        return 0;
    const xkb_keycode_t first = xkb_keymap_min_keycode(d->keymap.get());
    const xkb_keycode_t last = xkb_keymap_max_keycode(d->keymap.get());
    for (xkb_level_index_t level = 0; level < 2; ++level) {
        for (xkb_keycode_t key = first; key <= last; ++key) {
            const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(d->keymap.get(), key);
            // A key can have fewer groups than the keyboard: with group 1 active, a key with a
            // single group is looked up in group 0.
            const xkb_layout_index_t group = d->group < layouts ? d->group : 0;
            const xkb_keysym_t *syms = nullptr;
            const int count
                = xkb_keymap_key_get_syms_by_level(d->keymap.get(), key, group, level, &syms);
            for (int i = 0; i < count; ++i)
                if (syms[i] == wanted)
                    return key;
        }
    }
    return 0;
}

} // namespace vx
