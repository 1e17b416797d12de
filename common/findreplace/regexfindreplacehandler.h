#pragma once

#include "common/findreplace/findreplacehandler.h"
#include "common/findreplace/regexerrors.h"
#include "common/findreplace/replacementstringprocessor.h"

#include <QByteArray>

#include <optional>

// The regular-expression form of the find handler: the same match list and operations, with
// matches found by ICU (empty matches are never listed) and each replacement expanded from a
// template (ReplacementStringProcessor) with the match's groups.
//
// A pattern that does not compile lists nothing and replaces nothing. An ICU failure while
// matching, a time-out included, raises vx::Exception (RKLICURegexException) before the text
// is changed.
class RegexFindReplaceHandler : public FindReplaceHandler, private ReplacementStringDelegate
{
public:
    // options: the suite's flag bits (TextFinderRegexFlag); ignoreCase adds the ignore-case
    // bit. The pattern is the find text as given: its escapes are ICU's own.
    RegexFindReplaceHandler(
        const QString &regex, const QString &replace, bool ignoreCase, quint64 options);

    quint64 regexOptions() const { return m_regexOptions; }
    void setRegexOptions(quint64 options) { m_regexOptions = options; }
    // The pattern searched for.
    virtual QString regexFindString() const { return m_regexFindString; }
    void setRegexFindString(const QString &regex) { m_regexFindString = regex; }
    // The ICU flags for regexOptions (and ignoreCase).
    RKLRegexOptions convertedRegexOptions() const;

    // False when there is no pattern or it does not compile.
    bool valid() const override;
    // Every non-empty match with the ranges of all its groups.
    bool calcAllMatchesInString(const QString &string) override;
    void replaceAll(vx::AttributedString &text) override;
    // replaceAll on plain text in well-formed UTF-8, without decoding it, where that gives the
    // bytes decoding, replacing and encoding would: a pattern of one character
    // (CharacterRunPattern), a template of plain text (no "$" or "\\") and no replace hook. The
    // number of replacements made in the text, or nothing, with the text as it was, for any
    // other pattern or template.
    std::optional<qsizetype> replaceAllUtf8(QByteArray &text);

    // What the template asks of the match being replaced: the highest group number, and the
    // text of a group ("" past the last group or for a group that took no part).
    qsizetype captureMax() const override;
    QString capturedValue(qsizetype n) const override;

protected:
    // The regular-expression replace-all (what replaceAll runs).
    void replaceAllRegex(vx::AttributedString &text);

private:
    // Rebuilds the match list, calling onMatch with the ranges of each match as it is found.
    // Runs onMatch for every match that is not empty; true when there was one. The matches are
    // kept in matches() unless keep is false (a replace-all needs them only as it goes).
    template <typename OnMatch>
    bool findMatches(const QString &string, OnMatch &&onMatch, bool keep = true);

    quint64 m_regexOptions = 0;
    QString m_regexFindString;
    // The match being replaced and the text its ranges refer to.
    const vx::Range *m_captureRanges = nullptr;
    qsizetype m_captureCount = 0;
    QString m_captureSource;
};
