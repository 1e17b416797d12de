#pragma once

#include "platform/x11/keyboardlayout.h"

#include <QString>

namespace vx
{

// Virtual key codes: the numbers settings and hot-key files store for keys (0 "A", 49 Space,
// 122 F1 ...), independent of the layout, each naming one physical key position. This table
// ties every such code to the key of a PC keyboard (its Linux input code; the X11 key code is
// that plus 8), to the X11 keysym and to the Qt key. Keys whose symbol depends on the layout
// (letters, digits, punctuation) take both from the layout.
namespace KeyCodes
{

    inline constexpr int None = -1;

    // 0-127; other numbers are no key.
    bool isKnown(int code);
    bool isKeypad(int code);
    // Keys whose events the platform marks with the Function flag: F-keys, arrows and the
    // navigation block.
    bool carriesFunctionFlag(int code);

    // The X11 key code a key grab for the key needs; 0 when the code names no key.
    quint32 x11Keycode(int code);
    // The virtual key code of an X11 key code; None when the key has none.
    int fromX11Keycode(quint32 x11Keycode);

    // The symbol of the key without modifiers: fixed for special keys, from the layout for the
    // others (keypad keys with NumLock on); 0 when none.
    quint32 keysym(int code, const KeyboardLayout &layout = KeyboardLayout::current());
    // The key giving the symbol: special keys first, then the layout (without modifiers, then
    // with Shift); None when no key does.
    int fromKeysym(quint32 keysym, const KeyboardLayout &layout = KeyboardLayout::current());

    // The name X11 gives the key's symbol without modifiers ("u", "F4", "Return"); empty when
    // the key has no symbol.
    QString keysymName(int code, const KeyboardLayout &layout = KeyboardLayout::current());
    // The key giving the symbol named as in X11 ("q", "F4", "Return", "XF86AudioMute"; case
    // is ignored when no symbol has the exact name); None when no symbol or key has it.
    int fromKeysymName(
        const QString &name, const KeyboardLayout &layout = KeyboardLayout::current());

    // The Qt key of the key as Qt reports it in key events (the upper-case character for
    // character keys); 0 when none.
    int qtKey(int code, const KeyboardLayout &layout = KeyboardLayout::current());
    // The key of a Qt key; `keypad` chooses between the main block and the keypad for the keys
    // both have. None when no key gives it.
    int fromQtKey(int qtKey, bool keypad, const KeyboardLayout &layout = KeyboardLayout::current());

    // The characters the key types on the layout with Shift and the third level (AltGr, which
    // Option stands for); keypad keys as with NumLock on. Empty for special keys and when the
    // layout gives none.
    QString layoutText(int code, bool shift, bool option,
        const KeyboardLayout &layout = KeyboardLayout::current());

} // namespace KeyCodes

} // namespace vx
