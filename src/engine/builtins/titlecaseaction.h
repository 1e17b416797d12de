#pragma once

#include "src/engine/steps/stepaction.h"

#include <QStringList>

// Title case, line by line: every word capitalised except the small words ("a", "of",
// "the", ...), which stay lower case unless they open or close the line; words such as "U.S."
// keep their letters; special words ("AT&T") are written exactly as listed. Words are
// capitalised clause by clause: a line is cut after ": ", ". ", "; ", "? ", "! " and before
// an opening double quote.
//
// Parameters: "small_words_list" (replaces the built-in small words, or with
// "small_words_append" adds to them), "special_words_list" (the special words; the built-in
// ones take part only with "special_words_append"), "handle_vscase" (default on: "v", "v.",
// "vs" and "vs." are small words). The small words are pieces of a regular expression;
// special words are matched as they are written.
//
// Only letter case changes: the characters keep their attributes and the line breaks stay as
// they were. A pattern that fails to match (a time-out) is logged and leaves the text as it
// was.
class TitleCaseAction : public StepAction
{
public:
    using StepAction::StepAction;

    static std::shared_ptr<TitleCaseAction> standardAction();

    void performAction(vx::AttributedString &text) override;

    // One line in title case.
    QString titleCase(const QString &line) const;
    // Every line of the text in title case, each step once over the whole text, where that
    // gives what titleCase gives line by line (wholeTextAtOnce).
    QString titleCaseLines(const QString &text) const;
    bool wholeTextAtOnce() const;

    // The steps of titleCase. Every word capitalised through standardWords.
    static QString basicReplace(const QString &text);
    // The small words in lower case.
    QString lowerReplace(const QString &text) const;
    // A small word that opens or closes the line (leading or trailing punctuation aside)
    // capitalised.
    QString beginningEndReplace(const QString &text) const;
    // "V." and "Vs." in lower case, a capital s after an apostrophe lowered again, and the
    // special words in their listed form.
    QString specialCaseReplace(const QString &text) const;
    // A word's capitalised form; words with a letter, a full stop and a letter in a row
    // (abbreviations) are returned as they are.
    static QString standardWords(const QString &word);

    // The small words, lower case, separated by single blanks.
    QString smallWords() const;
    // The special words as listed, separated by single blanks.
    QString specialWords() const;
    bool smallWordsAppend() const { return boolParam(QStringLiteral("small_words_append")); }
    bool specialWordsAppend() const { return boolParam(QStringLiteral("special_words_append")); }
    bool handleVSCase() const { return boolParam(QStringLiteral("handle_vscase"), true); }
    // The small words as a regular-expression alternation.
    QString smallWordsRegex() const;
};
