/*
 * Converts modifier flags between the event form, the hot-key form, Qt and X11 through one table
 * with a column for each. The public functions pick a source and a target column for translated(),
 * and handle the bits that have no row themselves.
 */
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

    // Adds to `result` the `To` side of every pair whose `From` side is set in `flags`.
    template <auto From, auto To, typename Flags, typename Result>
    Result translated(Flags flags, Result result)
    {
        // Bits without a row are dropped unless the caller put them into `result`. Command and
        // Shift, 0x120000, become 0x300 in the hot-key form and 5 as an X11 mask.
        for (const Pair &p : pairs)
            if (flags & p.*From)
                result |= p.*To;
        return result;
    }

} // namespace

quint64 carbonToCocoa(quint64 carbonFlags)
{
    // Function has no row, so it enters as the start value.
    return translated<&Pair::carbon, &Pair::cocoa>(carbonFlags, carbonFlags & Function);
}

quint64 cocoaToCarbon(quint64 cocoaFlags)
{
    return translated<&Pair::cocoa, &Pair::carbon>(cocoaFlags, cocoaFlags & Function);
}

quint64 fromQtModifiers(Qt::KeyboardModifiers modifiers)
{
    quint64 result = translated<&Pair::qt, &Pair::cocoa>(modifiers, quint64(0));
    if (modifiers & Qt::KeypadModifier)
        result |= NumericPad;
    return result;
}

Qt::KeyboardModifiers toQtModifiers(quint64 cocoaFlags)
{
    Qt::KeyboardModifiers result
        = translated<&Pair::cocoa, &Pair::qt>(cocoaFlags, Qt::KeyboardModifiers());
    if (cocoaFlags & NumericPad)
        result |= Qt::KeypadModifier;
    return result;
}

quint16 toX11Mask(quint64 cocoaFlags)
{
    return translated<&Pair::cocoa, &Pair::x11>(cocoaFlags, quint16(0));
}

} // namespace vx::ModifierFlags
