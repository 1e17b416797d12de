/*
 * Translates virtual key codes 0 to 127 to X11 key codes, symbols, symbol names and Qt keys, and
 * back, through one table built on first use. A row fixes a key's symbol and Qt key or leaves them
 * open; what is open is asked of the layout passed in, so those answers change with the user's
 * keyboard. Lookups from a code index the table, while the reverse ones try several kinds of match
 * in turn and, within a scan, the lowest code wins. Unknown codes give 0, false or empty text, and
 * failed reverse lookups give None.
 */
#include "platform/x11/keycodes.h"

#include <QByteArray>
#include <QChar>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>

namespace vx::KeyCodes
{

namespace
{

    struct Key {
        int evdev = 0; // Linux input code of the PC key; 0 = not on a PC keyboard
        quint32 keysym = 0; // fixed symbol; 0 = the layout's
        int qtKey = 0; // fixed Qt key; 0 = from the layout's character
        bool keypad = false;
        // Set on the rows made with fn(): the arrows and navigation keys as well as the F keys.
        bool function = false;
        // Also recognised when they come from an event (a Mac keyboard's own keys, other
        // names Qt gives the same key).
        int otherEvdev = 0;
        // Like otherEvdev, only matched on the way in; x11Keycode() and qtKey() give the main
        // values.
        int otherQtKey = 0;
    };

    // Layout-dependent key: only the position.
    constexpr Key at(int evdev)
    {
        return Key { evdev };
    }
    constexpr Key pad(int evdev, int qtKey, int otherQtKey = 0)
    {
        return Key { evdev, 0, qtKey, true, false, 0, otherQtKey };
    }
    // With both symbol and Qt key fixed the layout is not consulted, and layoutText() answers
    // nothing for such a key, Space included.
    constexpr Key special(
        int evdev, quint32 keysym, int qtKey, int otherEvdev = 0, int otherQtKey = 0)
    {
        return Key { evdev, keysym, qtKey, false, false, otherEvdev, otherQtKey };
    }
    constexpr Key fn(int evdev, quint32 keysym, int qtKey, int otherEvdev = 0, int otherQtKey = 0)
    {
        return Key { evdev, keysym, qtKey, false, true, otherEvdev, otherQtKey };
    }

    // Indexed by virtual key code. The keys where a PC keyboard differs from the one the
    // codes were made for: Help is Insert, keypad Clear is NumLock, F13-F15 are Print Screen,
    // Scroll Lock and Pause (the real F13-F15 are recognised too), Command is Ctrl, Option is
    // Alt and Control is the Super key.
    std::array<Key, 128> buildTable()
    {
        std::array<Key, 128> t {};
        // Letters, digits and punctuation of the main block, by position.
        const int positions[][2] = {
            { 0, 30 }, { 1, 31 }, { 2, 32 }, { 3, 33 }, { 4, 35 }, { 5, 34 }, { 6, 44 }, { 7, 45 },
            { 8, 46 }, { 9, 47 }, { 10, 86 }, { 11, 48 }, { 12, 16 }, { 13, 17 }, { 14, 18 },
            { 15, 19 }, { 16, 21 }, { 17, 20 }, { 18, 2 }, { 19, 3 }, { 20, 4 }, { 21, 5 },
            { 22, 7 }, { 23, 6 }, { 24, 13 }, { 25, 10 }, { 26, 8 }, { 27, 12 }, { 28, 9 },
            { 29, 11 }, { 30, 27 }, { 31, 24 }, { 32, 22 }, { 33, 26 }, { 34, 23 }, { 35, 25 },
            { 37, 38 }, { 38, 36 }, { 39, 40 }, { 40, 37 }, { 41, 39 }, { 42, 43 }, { 43, 51 },
            { 44, 53 }, { 45, 49 }, { 46, 50 }, { 47, 52 }, { 50, 41 }, { 93, 124 }, // Yen
            { 94, 89 }, // Ro (underscore)
        };
        for (const auto &[code, evdev] : positions)
            t[code] = at(evdev);

        t[36] = special(28, XKB_KEY_Return, Qt::Key_Return);
        // Qt reports Shift+Tab as Key_Backtab, hence the second name.
        t[48] = special(15, XKB_KEY_Tab, Qt::Key_Tab, 0, Qt::Key_Backtab);
        t[49] = special(57, XKB_KEY_space, Qt::Key_Space);
        t[51] = special(14, XKB_KEY_BackSpace, Qt::Key_Backspace);
        t[53] = special(1, XKB_KEY_Escape, Qt::Key_Escape);
        t[54] = special(97, XKB_KEY_Control_R, Qt::Key_Control);
        t[55] = special(29, XKB_KEY_Control_L, Qt::Key_Control);
        t[56] = special(42, XKB_KEY_Shift_L, Qt::Key_Shift);
        t[57] = special(58, XKB_KEY_Caps_Lock, Qt::Key_CapsLock);
        t[58] = special(56, XKB_KEY_Alt_L, Qt::Key_Alt);
        t[59] = special(125, XKB_KEY_Super_L, Qt::Key_Super_L, 0, Qt::Key_Meta);
        t[60] = special(54, XKB_KEY_Shift_R, Qt::Key_Shift);
        t[61] = special(100, XKB_KEY_Alt_R, Qt::Key_Alt, 0, Qt::Key_AltGr);
        t[62] = special(126, XKB_KEY_Super_R, Qt::Key_Super_R);
        t[64] = fn(187, XKB_KEY_F17, Qt::Key_F17);
        // Layouts differ in whether the decimal key types a period or a comma, so both names find
        // it.
        t[65] = pad(83, Qt::Key_Period, Qt::Key_Comma);
        t[67] = pad(55, Qt::Key_Asterisk);
        t[69] = pad(78, Qt::Key_Plus);
        t[71] = special(69, XKB_KEY_Num_Lock, Qt::Key_NumLock, 0, Qt::Key_Clear);
        // special() leaves the keypad flag off, so NumLock here and Enter below have it set
        // afterwards.
        t[71].keypad = true;
        t[72] = special(115, XKB_KEY_XF86AudioRaiseVolume, Qt::Key_VolumeUp);
        t[73] = special(114, XKB_KEY_XF86AudioLowerVolume, Qt::Key_VolumeDown);
        t[74] = special(113, XKB_KEY_XF86AudioMute, Qt::Key_VolumeMute);
        t[75] = pad(98, Qt::Key_Slash);
        t[76] = special(96, XKB_KEY_KP_Enter, Qt::Key_Enter);
        t[76].keypad = true;
        t[78] = pad(74, Qt::Key_Minus);
        t[79] = fn(188, XKB_KEY_F18, Qt::Key_F18);
        t[80] = fn(189, XKB_KEY_F19, Qt::Key_F19);
        t[81] = pad(117, Qt::Key_Equal);
        const int digitPad[][2] = { { 82, 82 }, { 83, 79 }, { 84, 80 }, { 85, 81 }, { 86, 75 },
            { 87, 76 }, { 88, 77 }, { 89, 71 }, { 91, 72 }, { 92, 73 } };
        for (const auto &[code, evdev] : digitPad) {
            // Code 90 is F20 and splits the digits: 89 gives 89 - 82 = 7, and 91 gives 91 - 83 =
            // 8.
            const int digit = code <= 89 ? code - 82 : code - 83;
            t[code] = pad(evdev, Qt::Key_0 + digit);
        }
        t[90] = fn(190, XKB_KEY_F20, Qt::Key_F20);
        t[95] = pad(121, Qt::Key_Comma); // keypad comma
        t[102] = special(123, XKB_KEY_Hangul_Hanja, Qt::Key_Hangul_Hanja); // Eisu
        t[104] = special(122, XKB_KEY_Hangul, Qt::Key_Hangul); // Kana
        t[110] = special(127, XKB_KEY_Menu, Qt::Key_Menu);
        // The main Linux code is the one sent out: x11Keycode(105) is 99 + 8 = 107, while a real
        // F13, Linux code 183, also comes back as 105.
        t[105] = fn(99, XKB_KEY_Print, Qt::Key_Print, 183, Qt::Key_F13);
        t[107] = fn(70, XKB_KEY_Scroll_Lock, Qt::Key_ScrollLock, 184, Qt::Key_F14);
        t[113] = fn(119, XKB_KEY_Pause, Qt::Key_Pause, 185, Qt::Key_F15);
        t[106] = fn(186, XKB_KEY_F16, Qt::Key_F16);
        t[114] = fn(110, XKB_KEY_Insert, Qt::Key_Insert, 138, Qt::Key_Help);
        t[115] = fn(102, XKB_KEY_Home, Qt::Key_Home);
        t[116] = fn(104, XKB_KEY_Prior, Qt::Key_PageUp);
        t[117] = fn(111, XKB_KEY_Delete, Qt::Key_Delete);
        t[119] = fn(107, XKB_KEY_End, Qt::Key_End);
        t[121] = fn(109, XKB_KEY_Next, Qt::Key_PageDown);
        t[123] = fn(105, XKB_KEY_Left, Qt::Key_Left);
        t[124] = fn(106, XKB_KEY_Right, Qt::Key_Right);
        t[125] = fn(108, XKB_KEY_Down, Qt::Key_Down);
        t[126] = fn(103, XKB_KEY_Up, Qt::Key_Up);
        // F1-F12: Linux input codes 59-68, 87, 88.
        const int fkeys[][2]
            = { { 122, 59 }, { 120, 60 }, { 99, 61 }, { 118, 62 }, { 96, 63 }, { 97, 64 },
                  { 98, 65 }, { 100, 66 }, { 101, 67 }, { 109, 68 }, { 103, 87 }, { 111, 88 } };
        // Symbols and Qt keys for F1 to F12 are consecutive, the codes are not, hence the list:
        // with i = 2, F3 joins code 99 to Linux code 61.
        for (int i = 0; i < 12; ++i)
            t[fkeys[i][0]] = fn(fkeys[i][1], XKB_KEY_F1 + i, Qt::Key_F1 + i);
        return t;
    }

    const std::array<Key, 128> &table()
    {
        static const std::array<Key, 128> t = buildTable();
        return t;
    }

    // The range is checked before the table is indexed. The pointer stays valid for the rest of
    // the program's run, as the table does not move or change.
    const Key *find(int code)
    {
        if (code < 0 || code >= 128 || table()[code].evdev == 0)
            return nullptr;
        return &table()[code];
    }

    constexpr quint32 X11Offset = 8;

    // Keypad keys are asked with NumLock locked, so that the 7 key gives its digit and not Home.
    KeyboardLayout::Levels padLevels(const Key &key)
    {
        KeyboardLayout::Levels levels;
        levels.numLock = key.keypad;
        return levels;
    }

    // Qt's key for a character: the upper-case letter for letters, the character otherwise.
    int qtKeyForText(const QString &text)
    {
        if (text.isEmpty())
            return 0;
        // Only the first character counts; UCS-4 keeps one beyond the 16-bit range whole instead
        // of halving it into surrogates.
        const char32_t ucs = text.toUcs4().value(0);
        if (ucs < 0x20 || ucs == 0x7F)
            return 0;
        return int(QChar::toUpper(ucs));
    }

} // namespace

bool isKnown(int code)
{
    return find(code) != nullptr;
}

bool isKeypad(int code)
{
    const Key *key = find(code);
    return key && key->keypad;
}

bool carriesFunctionFlag(int code)
{
    const Key *key = find(code);
    return key && key->function;
}

// 0 is free to mean unknown, because a used row has evdev 1 or more and so gives at least 9.
quint32 x11Keycode(int code)
{
    const Key *key = find(code);
    return key ? quint32(key->evdev) + X11Offset : 0;
}

int fromX11Keycode(quint32 x11Keycode)
{
    if (x11Keycode <= X11Offset)
        return None;
    const int evdev = int(x11Keycode - X11Offset);
    // Main codes are tried over the whole table before the alternative ones, so an alternative
    // never hides a key's own code. X11 code 191 is Linux 183, found only in the second pass, as
    // 105.
    for (int pass = 0; pass < 2; ++pass)
        for (int code = 0; code < 128; ++code) {
            const Key &key = table()[code];
            if (key.evdev != 0 && (pass == 0 ? key.evdev : key.otherEvdev) == evdev)
                return code;
        }
    return None;
}

quint32 keysym(int code, const KeyboardLayout &layout)
{
    const Key *key = find(code);
    if (!key)
        return 0;
    if (key->keysym)
        return key->keysym;
    return layout.keysym(key->evdev + X11Offset, padLevels(*key));
}

int fromKeysym(quint32 wanted, const KeyboardLayout &layout)
{
    if (wanted == 0)
        return None;
    // Fixed symbols need no keymap, so Return or the arrows are found even when the layout is not
    // valid.
    for (int code = 0; code < 128; ++code)
        if (table()[code].evdev != 0 && table()[code].keysym == wanted)
            return code;
    if (const quint32 x11 = layout.keycodeForKeysym(wanted))
        return fromX11Keycode(x11);
    // Keypad symbols are reached with NumLock on, which the layout search does not try.
    for (int code = 0; code < 128; ++code)
        if (table()[code].keypad && keysym(code, layout) == wanted)
            return code;
    return None;
}

QString keysymName(int code, const KeyboardLayout &layout)
{
    const quint32 sym = keysym(code, layout);
    if (sym == 0)
        return {};
    char name[64];
    const int length = xkb_keysym_get_name(sym, name, sizeof name);
    // The returned length is that of the whole name even when it was cut, so it is limited to the
    // 63 bytes that precede the terminator.
    return length > 0 ? QString::fromUtf8(name, std::min<int>(length, sizeof name - 1)) : QString();
}

int fromKeysymName(const QString &name, const KeyboardLayout &layout)
{
    const QByteArray utf8 = name.toUtf8();
    if (utf8.isEmpty())
        return None;
    // Exact spelling goes first because some names differ only in case, such as a and A; the
    // second try lets return find Return.
    xkb_keysym_t sym = xkb_keysym_from_name(utf8.constData(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol)
        sym = xkb_keysym_from_name(utf8.constData(), XKB_KEYSYM_CASE_INSENSITIVE);
    return sym == XKB_KEY_NoSymbol ? None : fromKeysym(sym, layout);
}

int qtKey(int code, const KeyboardLayout &layout)
{
    const Key *key = find(code);
    if (!key)
        return 0;
    if (key->qtKey)
        return key->qtKey;
    return qtKeyForText(layout.text(key->evdev + X11Offset, padLevels(*key)));
}

// With a US layout, Key_5 off the keypad matches no fixed row and is found by its character at
// code 23; asked for on the keypad, the fixed row 87 answers at once.
int fromQtKey(int wanted, bool keypad, const KeyboardLayout &layout)
{
    if (wanted == 0)
        return None;
    auto fixedKey = [&](bool onKeypad) {
        for (int code = 0; code < 128; ++code) {
            const Key &key = table()[code];
            if (key.evdev != 0 && key.keypad == onKeypad
                && (key.qtKey == wanted || key.otherQtKey == wanted))
                return code;
        }
        return None;
    };
    // The layout's character keys, without and then with Shift (Qt reports "!" for Shift+1).
    auto characterKey = [&](bool shift) {
        // NumLock can stay off, since the keypad rows have fixed Qt keys and are skipped below.
        KeyboardLayout::Levels levels;
        levels.shift = shift;
        for (int code = 0; code < 128; ++code) {
            const Key &key = table()[code];
            if (key.evdev != 0 && key.qtKey == 0
                && qtKeyForText(layout.text(key.evdev + X11Offset, levels)) == wanted)
                return code;
        }
        return None;
    };
    // The block asked for first; the other one only when nothing else gives the key.
    int found = fixedKey(keypad);
    if (found == None)
        found = characterKey(false);
    if (found == None)
        found = characterKey(true);
    if (found == None)
        found = fixedKey(!keypad);
    return found;
}

QString layoutText(int code, bool shift, bool option, const KeyboardLayout &layout)
{
    const Key *key = find(code);
    // Keypad digits and operators have no fixed symbol, so they pass this test and give their text
    // with NumLock on.
    if (!key || key->keysym)
        return {};
    KeyboardLayout::Levels levels = padLevels(*key);
    levels.shift = shift;
    levels.altGr = option;
    return layout.text(key->evdev + X11Offset, levels);
}

} // namespace vx::KeyCodes
