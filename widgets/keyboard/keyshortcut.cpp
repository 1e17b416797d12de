/*
 * Turns a shortcut's character, key code and modifiers into text, and passes them through the
 * keyed archiver. displayString asks qtKey for a Qt key and lets QKeySequence write the
 * combination; without one it joins the modifier names to keyName. Both helpers work from the
 * character, and the key code serves them only to tell keypad keys from the main block.
 */
#include "widgets/keyboard/keyshortcut.h"

#include "platform/core/keyedarchiver.h"
#include "platform/x11/modifierflags.h"
#include "widgets/keyboard/keycodenames.h"

#include <QKeySequence>

using namespace vx;

namespace
{

// The first key code of the keypad; the same characters from lower codes come from the main
// block.
constexpr quint16 FirstKeypadKeyCode = 61;

// Names of the platform's function-key characters U+F727 onwards.
const char *const functionKeyNames[] = {
    "Ins",
    "Delete",
    nullptr /* home: symbol */,
    "Begin",
    "End",
    "PgUp",
    "PgDn",
    "Print",
    "ScrollLock",
    "Pause",
    "SysReq",
    "Break",
    "Reset",
    "Stop",
    "Menu",
    "User",
    "System",
    "Print",
    "ClearLine",
    "ClearDisplay",
    "InsertLine",
    "DeleteLine",
    "InsertChar",
    nullptr /* delete char */,
    "Prev",
    "Next",
    "Select",
    "Exec",
    "Undo",
    "Redo",
    "Find",
    "Help",
    "ModeSwitch",
};

} // namespace

KeyShortcut::KeyShortcut(char16_t character, quint16 keyCode, quint64 modifiers)
    : m_uniChar(character)
    , m_keyCode(keyCode)
    , m_modifiers(modifiers)
{
}

// An empty text leaves a shortcut that isValid() rejects. A key code of -1 is stored as 65535.
KeyShortcut::KeyShortcut(const QString &characters, qint64 keyCode, quint64 modifiers)
    : m_uniChar(characters.isEmpty() ? 0 : characters.at(0).unicode())
    , m_keyCode(quint16(keyCode))
    , m_modifiers(modifiers)
{
}

QString KeyShortcut::serviceCharacter() const
{
    if (m_uniChar < 33 || m_uniChar > 126)
        return {};
    const QString character { QChar(m_uniChar) };
    // Shift changes letters only: "k" becomes "K", while "1" stays "1".
    return (m_modifiers & ModifierFlags::Shift) ? character.toUpper() : character;
}

QString KeyShortcut::keyName() const
{
    const char16_t c = m_uniChar;
    switch (c) {
    case 0:
        return QString();
    case 3:
        return QString(QChar(0x21B5));
    case 9:
        return QString(QChar(0x21E5));
    case 13:
        return QString(QChar(0x21A9));
    case 27:
        return QStringLiteral("Esc");
    case 32:
        return QStringLiteral("Space");
    case 127:
        return QStringLiteral("Del");
    default:
        break;
    }
    // Both key blocks type these characters, so the key code decides: "5" with code 87 reads
    // "[5]", with code 23 just "5".
    if (QStringLiteral("*+-./0123456789=").contains(QChar(c))) {
        const QString character { QChar(c) };
        return m_keyCode >= FirstKeypadKeyCode ? QStringLiteral("[%1]").arg(character) : character;
    }
    if (c >= 0xF700 && c <= 0xF703) {
        // Same order as U+F700 to U+F703: up, down, left, right.
        const char16_t arrows[] = { 0x2191, 0x2193, 0x2190, 0x2192 };
        return QString(QChar(arrows[c - 0xF700]));
    }
    if (c >= 0xF704 && c <= 0xF726)
        return QStringLiteral("F%1").arg(c - 0xF704 + 1);
    // This character and U+F73E below must return before the table lookup, because their entries
    // in functionKeyNames are null.
    if (c == 0xF729)
        return QString(QChar(0x2196));
    if (c == 0xF73E)
        return QString(QChar(0x2326));
    // The table holds 33 entries, so U+F747 reads the last one at index 32. A wider range needs
    // more entries.
    if (c >= 0xF727 && c <= 0xF747)
        return QString::fromLatin1(functionKeyNames[c - 0xF727]);
    if (c >= u'a' && c <= u'z')
        return QString(QChar(c)).toUpper();
    return QString(QChar(c));
}

int KeyShortcut::qtKey() const
{
    const char16_t c = m_uniChar;
    switch (c) {
    case 0:
        return 0;
    case 3:
        return Qt::Key_Enter;
    case 9:
        return Qt::Key_Tab;
    case 13:
        return Qt::Key_Return;
    case 27:
        return Qt::Key_Escape;
    case 32:
        return Qt::Key_Space;
    case 0xF727:
        return Qt::Key_Insert;
    case 0xF728:
        return Qt::Key_Delete;
    case 0xF729:
        return Qt::Key_Home;
    case 0xF72B:
        return Qt::Key_End;
    case 0xF72C:
        return Qt::Key_PageUp;
    case 0xF72D:
        return Qt::Key_PageDown;
    case 0xF73E:
        return Qt::Key_Delete;
    default:
        break;
    }
    if (c >= 0xF700 && c <= 0xF703) {
        const int arrows[] = { Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right };
        return arrows[c - 0xF700];
    }
    // Relies on Qt numbering its F-keys consecutively: U+F708 gives Key_F1 + 4, which is F5.
    if (c >= 0xF704 && c <= 0xF726)
        return Qt::Key_F1 + (c - 0xF704);
    // Keypad keys keep their own name; other printable characters are their own key.
    if (c > 32 && c < 0xF700 && c != 127 && !(keyName().startsWith(u'[')))
        return QChar(c).toUpper().unicode();
    // Reached by Backspace (127), keypad characters and function-key characters without a case
    // above, such as U+F746. displayString then falls back to keyName.
    return 0;
}

QString KeyShortcut::displayString() const
{
    // The desktop's notation ("Ctrl+Shift+K", "Alt+Return") where Qt names the key.
    if (const int key = qtKey()) {
        // The mask keeps a keypad modifier out, which QKeySequence would write as "Num+".
        const Qt::KeyboardModifiers modifiers = ModifierFlags::toQtModifiers(m_modifiers)
            & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
        return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)))
            .toString(QKeySequence::NativeText);
    }
    return SRStringForCocoaModifierFlags(m_modifiers) + keyName();
}

QString KeyShortcut::description() const
{
    // The character "k" (0x6b) with key code 40 and Command gives " 6b,28,100000".
    return QStringLiteral(" %1,%2,%3")
        .arg(uint(m_uniChar), 0, 16)
        .arg(uint(m_keyCode), 0, 16)
        .arg(m_modifiers, 0, 16);
}

void KeyShortcut::registerArchivedClass()
{
    KeyedArchiver::registerClass<KeyShortcut>(
        QStringLiteral("KeyShortcut"), { QStringLiteral("NSObject") },
        [](const KeyShortcut &shortcut, KeyedArchiver &archiver) {
            // The lambda stands inside a member function, so it may read the private fields.
            archiver.encodeInt64(shortcut.m_uniChar, QStringLiteral("SC_UniChar"));
            archiver.encodeInt64(shortcut.m_keyCode, QStringLiteral("SC_KeyCode"));
            // Stored as a signed number; the cast back to quint64 on decoding restores the same
            // bits.
            archiver.encodeInt64(qint64(shortcut.m_modifiers), QStringLiteral("SC_Modifiers"));
        },
        [](KeyedUnarchiver &unarchiver) -> std::optional<KeyShortcut> {
            // Character and key code are cut to 16 bits. Whatever numbers are read, a shortcut
            // comes back and never nullopt, so callers tell an unset one by isValid().
            return KeyShortcut(char16_t(unarchiver.decodeInt64(QStringLiteral("SC_UniChar"))),
                quint16(unarchiver.decodeInt64(QStringLiteral("SC_KeyCode"))),
                quint64(unarchiver.decodeInt64(QStringLiteral("SC_Modifiers"))));
        });
}
