#pragma once

#include <Qt>
#include <QtGlobal>

namespace vx
{

// Modifier flags as stored in settings and hot-key files, in their two historical forms.
// Keyboard modifiers of this desktop map onto them as Ctrl <-> Command, Alt <-> Option,
// Meta (the Super key) <-> Control and Shift <-> Shift.
namespace ModifierFlags
{

    // Event form.
    inline constexpr quint64 Shift = 0x20000;
    inline constexpr quint64 Control = 0x40000;
    inline constexpr quint64 Option = 0x80000;
    inline constexpr quint64 Command = 0x100000;
    inline constexpr quint64 NumericPad = 0x200000;
    inline constexpr quint64 Function = 0x800000;
    // Command, Option, Control and Shift.
    inline constexpr quint64 DeviceIndependentModifiers = Shift | Control | Option | Command;

    // Hot-key form. Function is carried over unchanged in both forms.
    inline constexpr quint64 CarbonCommand = 0x100;
    inline constexpr quint64 CarbonShift = 0x200;
    inline constexpr quint64 CarbonOption = 0x800;
    inline constexpr quint64 CarbonControl = 0x1000;

    // Each of the four modifiers mapped to the other form, Function kept, every other bit
    // (caps lock, device bits) dropped.
    quint64 carbonToCocoa(quint64 carbonFlags);
    quint64 cocoaToCarbon(quint64 cocoaFlags);

    // Keyboard modifiers of a key event in the event form, and back (Function and the keypad
    // bit have no keyboard modifier of their own: the keypad bit maps to KeypadModifier).
    quint64 fromQtModifiers(Qt::KeyboardModifiers modifiers);
    Qt::KeyboardModifiers toQtModifiers(quint64 cocoaFlags);

    // The X11 modifier mask (ShiftMask, ControlMask, Mod1Mask, Mod4Mask) a key grab needs for
    // the event-form flags.
    quint16 toX11Mask(quint64 cocoaFlags);

} // namespace ModifierFlags

} // namespace vx
