#pragma once

#include <QString>
#include <QVariant>

// A key combination as the hot-key service takes it: a virtual key code and modifiers in the
// hot-key form (Command 0x100, Shift 0x200, Option 0x800, Control 0x1000). The clear
// combination has -1 in both.
class HotKeyCombo
{
public:
    static constexpr quint64 NoModifiers = ~quint64(0); // -1, as the clear combination stores it

    HotKeyCombo() = default; // the clear combination
    HotKeyCombo(qint64 keyCode, quint64 modifiers);

    static HotKeyCombo clearKeyCombo() { return {}; }
    static HotKeyCombo keyComboWithKeyCode(qint64 keyCode, quint64 modifiers)
    {
        return { keyCode, modifiers };
    }
    // {"keyCode", "modifiers"}; an empty or missing dictionary gives the clear combination.
    static HotKeyCombo fromPlistRepresentation(const QVariant &plist);
    QVariantMap plistRepresentation() const;

    qint64 keyCode() const { return m_keyCode; }
    quint64 modifiers() const { return m_modifiers; }

    // A key and at least one modifier.
    bool isValidHotKeyCombo() const;
    bool isClearCombo() const { return m_keyCode == -1 && m_modifiers == NoModifiers; }
    friend bool operator==(const HotKeyCombo &, const HotKeyCombo &) = default;

    // The key's name; empty for the clear combination.
    QString keyCodeString() const;
    // The modifiers in the event form (Command 0x100000 ...); 0 for the clear combination.
    quint64 modifierMask() const;
    // Modifier symbols (Command, Option, Control, Shift) and the key's name, or "(None)".
    QString description() const;

private:
    qint64 m_keyCode = -1;
    quint64 m_modifiers = NoModifiers;
};
