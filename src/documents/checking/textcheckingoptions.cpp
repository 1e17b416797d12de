/*
 * Loads and saves the checking options by walking one table that pairs key endings with fields, so
 * both directions use the same keys.
 */
#include "src/documents/checking/textcheckingoptions.h"

#include "platform/core/userdefaults.h"

namespace
{

struct Setting {
    const char *ending;
    bool TextCheckingOptions::*member;
};

// A new option needs a row here; without one it keeps its default on loading and is not stored.
constexpr Setting Settings[] = {
    { "CheckSpellingWhileTyping", &TextCheckingOptions::continuousSpellChecking },
    { "CheckGrammarWithSpelling", &TextCheckingOptions::grammarChecking },
    { "CorrectSpellingAutomatically", &TextCheckingOptions::automaticSpellingCorrection },
    { "DataDetectors", &TextCheckingOptions::dataDetection },
    { "SmartCopyPaste", &TextCheckingOptions::smartCopyPaste },
    { "SmartQuotes", &TextCheckingOptions::smartQuotes },
    { "SmartDashes", &TextCheckingOptions::smartDashes },
    { "SmartLinks", &TextCheckingOptions::smartLinks },
    { "TextReplacement", &TextCheckingOptions::textReplacement },
};

} // namespace

TextCheckingOptions TextCheckingOptions::fromDefaults(
    const vx::UserDefaults &settings, const QString &prefix)
{
    TextCheckingOptions options;
    // The prefix "Clip" and the ending "SmartQuotes" give the key "ClipSmartQuotes", whose value
    // goes into the field the row points to.
    for (const Setting &setting : Settings)
        options.*setting.member = settings.boolForKey(prefix + QLatin1String(setting.ending));
    return options;
}

void TextCheckingOptions::store(vx::UserDefaults &settings, const QString &prefix) const
{
    // Writes all rows, including options that are still at their defaults.
    for (const Setting &setting : Settings)
        settings.setBool(this->*setting.member, prefix + QLatin1String(setting.ending));
}
