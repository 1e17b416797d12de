#pragma once

#include <QString>

namespace vx
{
class UserDefaults;
}

// The checking and substitution settings of a text view. Documents keep them under the
// "NewDoc…" keys, the clipboard workspace under the "Clip…" keys, with the same endings.
//
// Grammar checking, data detection and text replacement have no engine on this desktop: their
// values are kept, read and stored, but change nothing.
struct TextCheckingOptions {
    bool continuousSpellChecking = false;
    bool grammarChecking = false;
    bool automaticSpellingCorrection = false;
    bool dataDetection = false;
    bool smartCopyPaste = false;
    bool smartQuotes = false;
    bool smartDashes = false;
    bool smartLinks = false;
    bool textReplacement = false;

    // The values under "<prefix>CheckSpellingWhileTyping", "<prefix>SmartQuotes", ...
    static TextCheckingOptions fromDefaults(
        const vx::UserDefaults &settings, const QString &prefix);
    void store(vx::UserDefaults &settings, const QString &prefix) const;

    bool operator==(const TextCheckingOptions &) const = default;
};
