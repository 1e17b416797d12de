#include "platform/x11/modifierflags.h"

namespace vx::ModifierFlags
{

namespace
{

    struct Pair {
        quint64 cocoa;
        quint64 carbon;
        Qt::KeyboardModifier qt;
        quint16 x11;
    };

    // X11 core masks: ShiftMask 1, ControlMask 4, Mod1Mask (Alt) 8, Mod4Mask (Super) 64.
    constexpr Pair pairs[] = {
        { Command, CarbonCommand, Qt::ControlModifier, 4 },
        { Option, CarbonOption, Qt::AltModifier, 8 },
        { Control, CarbonControl, Qt::MetaModifier, 64 },
        { Shift, CarbonShift, Qt::ShiftModifier, 1 },
    };

} // namespace

quint64 carbonToCocoa(quint64 carbonFlags)
{
    quint64 result = carbonFlags & Function;
    for (const Pair &p : pairs)
        if (carbonFlags & p.carbon)
            result |= p.cocoa;
    return result;
}

quint64 cocoaToCarbon(quint64 cocoaFlags)
{
    quint64 result = cocoaFlags & Function;
    for (const Pair &p : pairs)
        if (cocoaFlags & p.cocoa)
            result |= p.carbon;
    return result;
}

quint64 fromQtModifiers(Qt::KeyboardModifiers modifiers)
{
    quint64 result = 0;
    for (const Pair &p : pairs)
        if (modifiers & p.qt)
            result |= p.cocoa;
    if (modifiers & Qt::KeypadModifier)
        result |= NumericPad;
    return result;
}

Qt::KeyboardModifiers toQtModifiers(quint64 cocoaFlags)
{
    Qt::KeyboardModifiers result;
    for (const Pair &p : pairs)
        if (cocoaFlags & p.cocoa)
            result |= p.qt;
    if (cocoaFlags & NumericPad)
        result |= Qt::KeypadModifier;
    return result;
}

quint16 toX11Mask(quint64 cocoaFlags)
{
    quint16 result = 0;
    for (const Pair &p : pairs)
        if (cocoaFlags & p.cocoa)
            result |= p.x11;
    return result;
}

} // namespace vx::ModifierFlags
