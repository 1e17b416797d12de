/*
 * Finds and replaces by regular expression. calcAllMatchesInString fills the match list;
 * replaceAllRegex runs it on the text's string, expands the replacement template once per match
 * and applies the edits together. During the expansion this handler is the expander's delegate:
 * m_captureSource, m_captureRanges and m_captureCount describe the current match, and captureMax
 * and capturedValue answer from them.
 */
#include "common/findReplace/regexfindreplacehandler.h"

#include "common/findReplace/regexenumeration.h"
#include "common/findReplace/regexstringoperations.h"
#include "common/foundation/textfinderparams.h"

RegexFindReplaceHandler::RegexFindReplaceHandler(
    const QString &regex, const QString &replace, bool ignoreCase, quint64 options)
    : FindReplaceHandler(regex, replace, ignoreCase, TextFinderGranularityAnywhere)
    , m_regexOptions(ignoreCase ? options | TextFinderRegexIgnoreCase : options)
    , m_regexFindString(regex)
{
    setIsRegex(true);
}

// Bits without a branch here are dropped, as is everything above the low 32 bits. Ignoring case
// can come from the handler's own setting or from the option bit; either is enough.
RKLRegexOptions RegexFindReplaceHandler::convertedRegexOptions() const
{
    const quint32 bits = quint32(m_regexOptions);
    RKLRegexOptions flags = 0;
    if (ignoreCase() || (bits & TextFinderRegexIgnoreCase))
        flags |= UREGEX_CASE_INSENSITIVE;
    if (bits & TextFinderRegexComments)
        flags |= UREGEX_COMMENTS;
    if (bits & TextFinderRegexDotAll)
        flags |= UREGEX_DOTALL;
    if (bits & TextFinderRegexMultiline)
        flags |= UREGEX_MULTILINE;
    if (bits & TextFinderRegexUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

bool RegexFindReplaceHandler::valid() const
{
    const QString regex = regexFindString();
    return !regex.isEmpty() && isRegexValid(regex);
}

bool RegexFindReplaceHandler::calcAllMatchesInString(const QString &string)
{
    FindMatchList &list = matches();
    // Emptied before the early returns, so that a failure does not leave the matches of an earlier
    // call.
    list.reset(1);
    const QString regex = regexFindString();
    if (regex.isEmpty())
        return false;
    // The per-match enumeration straight into the flat list: a replace-all over a large text
    // then costs no allocation per match.
    RKLBlockEnumerationHelper helper(
        RKLMethod { '-', "QString", "rangesOfAllComponentsMatchedByRegex:options:range:error:" },
        regex, convertedRegexOptions(), string, RKLWholeRange, nullptr);
    if (!helper.isValid())
        return false;
    list.reset(helper.captureCount() + 1);
    helper.enumerate(RKLCapturesArrayOp, RKLRegexEnumerationCapturedStringsNotRequired,
        [&list](qsizetype, const QString *, const vx::Range *groups, bool *) {
            // Empty matches are left out, so x* over "ab" finds nothing and the result is false.
            if (groups[0].length > 0)
                list.append(groups);
        });
    return !list.isEmpty();
}

void RegexFindReplaceHandler::replaceAll(vx::AttributedString &text)
{
    replaceAllRegex(text);
}

void RegexFindReplaceHandler::replaceAllRegex(vx::AttributedString &text)
{
    const ReplaceHook &hook = replaceHook();
    // Held apart from `text`, which replaceRanges rebuilds; the groups are read from it.
    m_captureSource = text.string();
    if (!calcAllMatchesInString(m_captureSource)) {
        m_captureSource.clear();
        return;
    }
    const FindMatchList &list = matches();
    ReplacementStringProcessor expander(replaceString());
    expander.setDelegate(this);
    m_captureCount = list.rangesPerMatch();
    // Expanded from the last match to the first, so a hook sees them in that order, and
    // spliced into the text in one pass.
    std::vector<vx::TextReplacement> edits(size_t(list.count()));
    // Slot i belongs to match i, so edits ends up in text order although it is filled from the
    // back. m_captureRanges points into the match list, which has to stay as it is until the loop
    // ends.
    for (qsizetype i = list.count() - 1; i >= 0; --i) {
        m_captureRanges = list.match(i);
        QString replacement = expander.replacementWithSubstitutions();
        if (hook)
            replacement = hook(replacement);
        edits[size_t(i)] = { m_captureRanges[0], std::move(replacement) };
    }
    m_captureRanges = nullptr;
    m_captureCount = 0;
    m_captureSource.clear();
    text.replaceRanges(edits);
}

qsizetype RegexFindReplaceHandler::captureMax() const
{
    return m_captureCount - 1;
}

QString RegexFindReplaceHandler::capturedValue(qsizetype n) const
{
    // Outside an expansion, and for a number the pattern lacks, the answer is a null string, like
    // that for a group without text. For (a)|(b) on "b", 1 gives null and 2 gives "b".
    if (!m_captureRanges || n < 0 || n >= m_captureCount)
        return QString();
    const vx::Range range = m_captureRanges[n];
    if (range.isNotFound() || range.length == 0)
        return QString();
    return m_captureSource.mid(range.location, range.length);
}
