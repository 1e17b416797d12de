#include "platform/x11/xtestkeyboard.h"

#include "platform/x11/activewindow.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vx
{

namespace
{

    constexpr quint32 ControlL = 0xffe3, ShiftL = 0xffe1;
    // Keysyms of the modifier keys a person may still be holding.
    constexpr quint32 ModifierKeysyms[] = { 0xffe1, 0xffe2, 0xffe3, 0xffe4, 0xffe7, 0xffe8, 0xffe9,
        0xffea, 0xffeb, 0xffec, 0xfe03 };

    struct Free {
        void operator()(void *p) const { std::free(p); }
    };

    // The first key code whose map produces the keysym in any column; 0 when none does.
    xcb_keycode_t keycodeFor(xcb_connection_t *c, quint32 keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, Free> mapping(
            xcb_get_keyboard_mapping_reply(
                c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr));
        if (!mapping)
            return 0;
        const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perCode = mapping->keysyms_per_keycode;
        for (int column = 0; column < perCode; ++column)
            for (int code = 0; code < count; ++code)
                if (symbols[code * perCode + column] == keysym)
                    return xcb_keycode_t(setup->min_keycode + code);
        return 0;
    }

} // namespace

bool XTestKeyboard::isAvailable()
{
    xcb_connection_t *c = X11Display::shared().connection();
    if (!c)
        return false;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_test_id);
    return extension && extension->present;
}

bool XTestKeyboard::sendKey(quint32 keysym, bool control, bool shift)
{
    if (!isAvailable())
        return false;
    xcb_connection_t *c = X11Display::shared().connection();
    std::vector<xcb_keycode_t> held;
    if (control)
        held.push_back(keycodeFor(c, ControlL));
    if (shift)
        held.push_back(keycodeFor(c, ShiftL));
    const xcb_keycode_t key = keycodeFor(c, keysym);
    if (!key)
        return false;
    for (xcb_keycode_t modifier : held)
        if (!modifier)
            return false;

    const auto send = [c](uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    // A modifier the user still holds (Shift, to leave the result on the clipboard) would
    // turn Ctrl+C into another combination: it is let go first.
    std::unique_ptr<xcb_query_keymap_reply_t, Free> keymap(
        xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (keymap) {
        for (quint32 modifier : ModifierKeysyms) {
            const xcb_keycode_t code = keycodeFor(c, modifier);
            const bool pressed = code && (keymap->keys[code / 8] & (1 << (code % 8)));
            if (pressed && std::find(held.begin(), held.end(), code) == held.end())
                send(XCB_KEY_RELEASE, code);
        }
    }
    for (xcb_keycode_t modifier : held)
        send(XCB_KEY_PRESS, modifier);
    send(XCB_KEY_PRESS, key);
    send(XCB_KEY_RELEASE, key);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        send(XCB_KEY_RELEASE, *it);
    // A round trip: the server has taken every event once it answers.
    std::unique_ptr<xcb_get_input_focus_reply_t, Free> sync(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    X11Display::shared().discardEvents();
    return sync != nullptr;
}

} // namespace vx
