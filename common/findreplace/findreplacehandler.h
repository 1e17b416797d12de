#pragma once

#include "common/findreplace/findmatchlist.h"
#include "platform/core/attributedstring.h"

#include <QList>
#include <QString>

#include <functional>

// Finds and replaces a literal text with a word granularity (TextFinderGranularity: 0 anywhere,
// 1 starts a word, 2 whole word, 3 ends a word, anything else never) and an ignore-case option.
// It is the base of the regular-expression handlers, so every kind of find is driven the same
// way: build a handler, then either replace all matches in place or list the matches and read
// their ranges.
//
// The two operations compare differently, on purpose. Replace-all treats canonically
// equivalent text as equal (a precomposed "é" is found by "e" and a combining accent), judges
// words by Unicode word boundaries on the text as it stands while it is being edited from its
// end, and takes an empty find text to mean the whole text. The listing compares unit by unit,
// uses the simpler word finder of TextFinding, and finds nothing for an empty find text.
class FindReplaceHandler
{
public:
    // Sent each replacement text; answers the text to insert instead.
    using ReplaceHook = std::function<QString(const QString &)>;

    // A null replacement becomes "".
    FindReplaceHandler(
        const QString &find, const QString &replace, bool ignoreCase, qint64 granularity);
    virtual ~FindReplaceHandler();
    FindReplaceHandler(const FindReplaceHandler &) = delete;
    FindReplaceHandler &operator=(const FindReplaceHandler &) = delete;

    // The hook the regular-expression handlers send each replacement through; an empty
    // function switches it off.
    void setDelegateWithReplaceSelector(ReplaceHook hook) { m_replaceHook = std::move(hook); }
    const ReplaceHook &replaceHook() const { return m_replaceHook; }

    // Replaces every match in place, in one pass over the text. Each replacement takes the
    // attributes of the first character of its match; the result is what replacing the
    // matches one by one from the last to the first gives.
    virtual void replaceAll(vx::AttributedString &text);
    // replaceAll on the plain text.
    void replaceAllText(QString &text);
    // How many matches the last replaceAll replaced.
    qsizetype replacedCount() const { return m_replacedCount; }
    // True when the handler can search (the regular-expression handlers check the pattern).
    virtual bool valid() const { return true; }

    // Rebuilds the match list from the text; true when it holds at least one match.
    virtual bool calcAllMatchesInString(const QString &string);
    qsizetype matchCount() const { return m_matches.count(); }
    // The range of one capture of one match ({vx::NotFound, 0} when either is out of the list).
    vx::Range rangeOfMatchedStringAtIndex(qsizetype index, qsizetype capture = 0) const
    {
        return m_matches.range(index, capture);
    }
    // The ranges of one capture in match order (a plain match has only capture 0).
    QList<vx::Range> matchArrayForCapture(qsizetype capture) const
    {
        return m_matches.rangesForCapture(capture);
    }
    QList<vx::Range> matchArray() const { return matchArrayForCapture(0); }

    const QString &findString() const { return m_findString; }
    void setFindString(const QString &find) { m_findString = find; }
    const QString &replaceString() const { return m_replaceString; }
    void setReplaceString(const QString &replace) { m_replaceString = replace; }
    qint64 granularity() const { return m_granularity; }
    void setGranularity(qint64 granularity) { m_granularity = granularity; }
    bool ignoreCase() const { return m_ignoreCase; }
    void setIgnoreCase(bool ignoreCase) { m_ignoreCase = ignoreCase; }
    bool isRegex() const { return m_isRegex; }
    // Kept for callers that set it; no operation reads it.
    qint64 captureGroup() const { return m_captureGroup; }
    void setCaptureGroup(qint64 captureGroup) { m_captureGroup = captureGroup; }

protected:
    // The literal replace-all (what replaceAll runs here).
    void replaceAllStandard(vx::AttributedString &text);

    FindMatchList &matches() { return m_matches; }
    const FindMatchList &matches() const { return m_matches; }
    void setIsRegex(bool isRegex) { m_isRegex = isRegex; }
    void setReplacedCount(qsizetype count) { m_replacedCount = count; }

private:
    QString m_findString;
    QString m_replaceString;
    qint64 m_granularity = 0;
    bool m_ignoreCase = false;
    bool m_isRegex = false;
    qint64 m_captureGroup = 0;
    ReplaceHook m_replaceHook;
    FindMatchList m_matches;
    qsizetype m_replacedCount = 0;
};
