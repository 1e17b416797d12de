#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// Names of keys and modifiers as the shortcut recorder shows them and its messages spell them
// out. Modifier flags come in the event form (Command 0x100000 ...) and the hot-key form
// (Command 0x100 ...), see platform/x11/modifierflags.h; key codes are virtual key codes
// (platform/x11/keycodes.h). Key names follow the current keyboard layout. Main thread only.

// Turns a key code into its name and back. The name-to-code table is rebuilt whenever the
// keyboard layout changes.
class KeyCodeTransformer
{
public:
    static KeyCodeTransformer &shared();

    // A number (read as a 16-bit code) to the key's name: the fixed name of a special key,
    // otherwise the first character the layout types with the key, upper-cased ("Pad %@" for
    // keypad keys). Null for anything else, negative codes and keys that type nothing.
    QString transformedValue(const QVariant &value) const;
    // A key name back to its code; null for anything else.
    QVariant reverseTransformedValue(const QVariant &value) const;

    static void regenerateStringToKeyCodeMapping();

private:
    KeyCodeTransformer();
    QHash<QString, int> m_nameToCode;
};

// The key's name; null when it has none.
QString SRStringForKeyCode(qint64 keyCode);

// Modifiers in the desktop's notation (QKeySequence::NativeText), each followed by "+":
// Command is "Ctrl+", Option "Alt+", Control "Meta+" ("Ctrl+Alt+"); Function has none.
QString SRStringForCarbonModifierFlags(quint64 carbonFlags);
QString SRStringForCocoaModifierFlags(quint64 cocoaFlags);
// The whole combination in the desktop's notation ("Ctrl+Alt+U", "Shift+Return").
QString SRStringForCarbonModifierFlagsAndKeyCode(quint64 carbonFlags, qint64 keyCode);
QString SRStringForCocoaModifierFlagsAndKeyCode(quint64 cocoaFlags, qint64 keyCode);
// Spelt out for messages: "Fn + ", "Ctrl + ", "Alt + ", "Meta + ", "Shift + " for the set
// modifiers, in that order, then the key's name ("Ctrl + Shift + K").
QString SRReadableStringForCarbonModifierFlagsAndKeyCode(quint64 carbonFlags, qint64 keyCode);
QString SRReadableStringForCocoaModifierFlagsAndKeyCode(quint64 cocoaFlags, qint64 keyCode);

quint64 SRCarbonToCocoaFlags(quint64 carbonFlags);
quint64 SRCocoaToCarbonFlags(quint64 cocoaFlags);

// The character the layout types for the key with the Shift and Option of the flags,
// capitalised; the key's name when the layout types none.
QString SRCharacterForKeyCodeAndCarbonFlags(qint64 keyCode, quint64 carbonFlags);
QString SRCharacterForKeyCodeAndCocoaFlags(qint64 keyCode, quint64 cocoaFlags);

// The recorder's easing curve over 0..1.
double SRAnimationEaseInOut(double t);

// Texts of the string table "KeyRecorder".
QString SRLoc(const QString &key);
