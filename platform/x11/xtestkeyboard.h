#pragma once

#include <QtGlobal>

namespace vx
{

// Synthetic key presses through the XTEST extension: they reach whichever window has the
// input focus, as if typed.
class XTestKeyboard
{
public:
    // Keysyms of the keys the suite sends.
    static constexpr quint32 KeyA = 0x61, KeyC = 0x63, KeyV = 0x76;

    // A display with the XTEST extension.
    static bool isAvailable();
    // Presses and releases the key of the keysym with Control and/or Shift held; other
    // modifier keys still held on the keyboard are released first. False when
    // there is no display, no XTEST, or no key of the keyboard map produces the keysym.
    static bool sendKey(quint32 keysym, bool control, bool shift);
};

} // namespace vx
