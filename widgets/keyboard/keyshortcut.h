#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// A keyboard shortcut as the Services entries hold it: the character a key types (one UTF-16
// unit; 0 for none), the virtual key code and the modifier flags in the event form. Two
// shortcuts are equal when their character and modifiers are; the key code does not count.
// Archived under the keys "SC_UniChar", "SC_KeyCode" and "SC_Modifiers".
class KeyShortcut
{
public:
    KeyShortcut() = default;
    KeyShortcut(char16_t character, quint16 keyCode, quint64 modifiers);
    // The first character of the text (0 for an empty one); the key code cut to 16 bits.
    KeyShortcut(const QString &characters, qint64 keyCode, quint64 modifiers);

    char16_t character() const { return m_uniChar; }
    quint16 keyCode() const { return m_keyCode; }
    quint64 modifiers() const { return m_modifiers; }
    void addModifier(quint64 flags) { m_modifiers |= flags; }

    // A character is set.
    bool isValid() const { return m_uniChar != 0; }

    // A printable ASCII character other than the space, upper-cased with Shift; null for any
    // other character.
    QString serviceCharacter() const;
    // The shortcut in the desktop's notation ("Ctrl+Shift+K", "F1", "Alt+Return"); keys Qt has
    // no name for keep their own ("[5]" on the keypad).
    QString displayString() const;
    // " character,keyCode,modifiers" in hexadecimal.
    QString description() const;

    // Registers the archived class "KeyShortcut" with the keyed archiver (once is enough).
    static void registerArchivedClass();

    friend bool operator==(const KeyShortcut &a, const KeyShortcut &b)
    {
        return a.m_uniChar == b.m_uniChar && a.m_modifiers == b.m_modifiers;
    }
    friend size_t qHash(const KeyShortcut &shortcut, size_t seed = 0)
    {
        return qHashMulti(seed, shortcut.m_uniChar, shortcut.m_modifiers);
    }

private:
    QString keyName() const;
    // The Qt key the character stands for; 0 when Qt has none for it.
    int qtKey() const;

    char16_t m_uniChar = 0;
    quint16 m_keyCode = 0;
    quint64 m_modifiers = 0;
};
Q_DECLARE_METATYPE(KeyShortcut)
