/*
 * Translates a Qt key event into a virtual key code, event-form flags and two character strings.
 * fromEvent settles the key code first, because the Function and keypad flags and the layout
 * lookup depend on it. The characters then come from the first source that has some: the fixed
 * function-key table, the keyboard layout, the event's text and last the Qt key value itself.
 * Modifier keys leave before that step with both strings empty.
 */
#include "widgets/keyboard/keyevent.h"

#include "platform/x11/keycodes.h"
#include "platform/x11/modifierflags.h"

#include <QGuiApplication>
#include <QKeyEvent>

using namespace vx;

char16_t SRFunctionKeyCharacter(int qtKey)
{
    // F1 to F35 fill U+F704 to U+F726 without gaps, so F5 is 0xF704 + 4 = 0xF708.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return char16_t(0xF704 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Up:
        return 0xF700;
    case Qt::Key_Down:
        return 0xF701;
    case Qt::Key_Left:
        return 0xF702;
    case Qt::Key_Right:
        return 0xF703;
    case Qt::Key_Insert:
        return 0xF727;
    case Qt::Key_Delete:
        return 0xF728;
    case Qt::Key_Home:
        return 0xF729;
    case Qt::Key_End:
        return 0xF72B;
    case Qt::Key_PageUp:
        return 0xF72C;
    case Qt::Key_PageDown:
        return 0xF72D;
    case Qt::Key_Print:
        return 0xF72E;
    case Qt::Key_ScrollLock:
        return 0xF72F;
    case Qt::Key_Pause:
        return 0xF730;
    case Qt::Key_SysReq:
        return 0xF731;
    case Qt::Key_Stop:
        return 0xF734;
    case Qt::Key_Menu:
        return 0xF735;
    case Qt::Key_Clear:
        return 0xF739;
    case Qt::Key_Select:
        return 0xF741;
    case Qt::Key_Execute:
        return 0xF742;
    case Qt::Key_Undo:
        return 0xF743;
    case Qt::Key_Redo:
        return 0xF744;
    case Qt::Key_Find:
        return 0xF745;
    case Qt::Key_Help:
        return 0xF746;
    case Qt::Key_Mode_switch:
        return 0xF747;
    case Qt::Key_Return:
        return 0x0D;
    case Qt::Key_Enter:
        return 0x03;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Backtab:
        return 0x19;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Backspace:
        return 0x7F;
    default:
        return 0;
    }
}

namespace
{

bool isModifierQtKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// One control character anywhere rejects the whole text, and an empty text is rejected as well.
bool isTypedText(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return !text.isEmpty();
}

// Platforms whose native scan codes are X11 key codes.
bool scanCodesAreX11Keycodes()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

} // namespace

KeyEventInfo KeyEventInfo::fromEvent(const QKeyEvent *event)
{
    KeyEventInfo info;
    const int qtKey = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    info.isModifierKey = isModifierQtKey(qtKey);

    // The scan code names the physical key whatever the layout types, so it is tried first. The Qt
    // key covers other platforms, events without a scan code and scan codes that yield no key
    // code.
    if (event->nativeScanCode() != 0 && scanCodesAreX11Keycodes())
        info.keyCode = KeyCodes::fromX11Keycode(event->nativeScanCode());
    if (info.keyCode == KeyCodes::None)
        info.keyCode = KeyCodes::fromQtKey(qtKey, modifiers.testFlag(Qt::KeypadModifier));

    info.modifierFlags = ModifierFlags::fromQtModifiers(modifiers);
    if (KeyCodes::carriesFunctionFlag(int(info.keyCode)))
        info.modifierFlags |= ModifierFlags::Function;
    if (KeyCodes::isKeypad(int(info.keyCode)))
        info.modifierFlags |= ModifierFlags::NumericPad;

    if (info.isModifierKey)
        return info;
    // Comes before the layout, so that Return, the arrows and similar keys get their fixed
    // character whatever text the event carries.
    if (const char16_t special = SRFunctionKeyCharacter(qtKey)) {
        info.charactersIgnoringModifiers = QString(QChar(special));
    } else {
        // Shift stays part of the characters, as the layout types them.
        info.charactersIgnoringModifiers
            = KeyCodes::layoutText(int(info.keyCode), modifiers.testFlag(Qt::ShiftModifier), false);
        if (info.charactersIgnoringModifiers.isEmpty()) {
            if (isTypedText(event->text()))
                info.charactersIgnoringModifiers = event->text();
            else if (qtKey >= 0x20 && qtKey < 0x110000 && QChar::isPrint(char32_t(qtKey))) {
                // Qt reports letters by their capital, so Key_K (0x4B) becomes "k" unless Shift is
                // held. Qt's non-character keys start at 0x01000000 and fail the range test above.
                const char32_t ucs = char32_t(qtKey);
                const QString character = QString::fromUcs4(&ucs, 1);
                info.charactersIgnoringModifiers
                    = modifiers.testFlag(Qt::ShiftModifier) ? character : character.toLower();
            }
        }
    }
    // Control combinations can carry a control code as text: Ctrl+C brings U+0003, which is
    // rejected, so characters falls back to "c".
    info.characters = isTypedText(event->text()) ? event->text() : info.charactersIgnoringModifiers;
    return info;
}
