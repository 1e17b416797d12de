#pragma once

#include <QString>

class QKeyEvent;

// A key event as the recorder and the shortcut editor read it: the virtual key code, the
// modifiers in the event form (with Function for F-keys, arrows and the navigation block, and
// the keypad bit), the characters typed, and the characters without Command, Option and
// Control. Special keys type the platform's function-key characters (U+F700 up arrow,
// U+F704 F1 ...; Return "\r", Enter 0x03, Escape 0x1B, Backspace 0x7F).
struct KeyEventInfo {
    qint64 keyCode = -1;
    quint64 modifierFlags = 0;
    QString characters;
    QString charactersIgnoringModifiers;
    // Shift, Ctrl, Alt, Meta or a lock key on its own.
    bool isModifierKey = false;

    static KeyEventInfo fromEvent(const QKeyEvent *event);
};

// The function-key character of a Qt key (U+F700-U+F747 and the few control characters);
// 0 when the key types an ordinary character.
char16_t SRFunctionKeyCharacter(int qtKey);
