/*
 * Runs a block over the matches of a regular expression, or over the pieces between them, by
 * driving ICU on a cloned pattern. rkl_performEnumerationUsingBlock builds a helper, which checks
 * the arguments and clones the pattern, and then calls enumerate; that one gives ICU the text of
 * the range and picks the match loop or the piece loop. Both loops hand their results to the block
 * through CaptureSlots. ICU failures travel in one UErrorCode back to enumerate, which turns them
 * into an exception.
 */
#include "common/findReplace/regexenumeration.h"

#include <QVarLengthArray>

namespace
{

constexpr vx::Range kAbsent { vx::NotFound, 0 };

// ICU counts from the start of the text it was given, which is the searched range, so base moves
// the result back into the whole string: base 10 with ICU bounds 2 and 5 gives {12, 3}. ICU
// reports -1 for a group that took no part, which becomes kAbsent.
vx::Range icuGroupRange(URegularExpression *re, int32_t group, qsizetype base, UErrorCode *status)
{
    const int32_t start = uregex_start(re, group, status);
    const int32_t end = uregex_end(re, group, status);
    if (U_FAILURE(*status) || start < 0)
        return kAbsent;
    return { base + start, qsizetype(end - start) };
}

// The per-call arrays handed to the block, reused from one call to the next.
class CaptureSlots
{
public:
    CaptureSlots(const QString &text, qsizetype count, bool wantStrings)
        : m_text(text)
        , m_wantStrings(wantStrings)
    {
        m_ranges.resize(count);
        m_strings.resize(count);
    }
    vx::Range *ranges() { return m_ranges.data(); }
    void call(const RKLEnumerationBlock &block, bool *stop)
    {
        if (m_wantStrings) {
            for (qsizetype i = 0; i < m_ranges.size(); ++i) {
                const vx::Range r = m_ranges[i];
                // An absent group and an empty one both give an empty, non-null string; only the
                // range tells them apart.
                m_strings[i] = r.isNotFound() || r.length == 0
                    ? QStringLiteral("")
                    : QString(m_text.constData() + r.location, r.length);
            }
        }
        block(m_ranges.size(), m_strings.data(), m_ranges.data(), stop);
    }

private:
    const QString &m_text;
    bool m_wantStrings;
    QVarLengthArray<vx::Range, 16> m_ranges;
    QVarLengthArray<QString, 16> m_strings;
};

} // namespace

RKLBlockEnumerationHelper::RKLBlockEnumerationHelper(const RKLMethod &method, const QString &regex,
    RKLRegexOptions options, const QString &string, vx::Range range, vx::Error *error)
    : m_regexString(regex)
    , m_options(options)
    , m_string(string)
{
    if (regex.isNull())
        throw rkl_argumentException(vx::InvalidArgumentException, method,
            QStringLiteral("The regular expression argument is NULL."));
    m_range = rkl_checkedRange(method, m_string, range);
    // Cloned last: the destructor does not run when a constructor throws, so a fault found above
    // must not leave a clone open.
    m_regex = rkl_cloneCachedRegex(method, regex, options, &m_captureCount, error);
}

RKLBlockEnumerationHelper::~RKLBlockEnumerationHelper()
{
    if (m_regex)
        uregex_close(m_regex);
}

void RKLBlockEnumerationHelper::enumerate(
    int op, RKLRegexEnumerationOptions options, const RKLEnumerationBlock &block)
{
    if (!m_regex)
        return;
    UErrorCode status = U_ZERO_ERROR;
    static const UChar empty[1] = { 0 };
    const UChar *chars = m_string.isEmpty()
        ? empty
        : reinterpret_cast<const UChar *>(m_string.constData()) + m_range.location;
    // ICU keeps the pointer and does not copy the text, so m_string has to stay unchanged while
    // the pattern is in use. ICU sees only the range: ^ can match at its start, and a look-behind
    // finds nothing before it.
    uregex_setText(m_regex, chars, int32_t(m_range.length), &status);
    if (U_SUCCESS(status)) {
        if (op == RKLSplitOp)
            enumeratePieces(options, block, &status);
        else
            enumerateMatches(options, block, &status);
    }
    if (U_FAILURE(status)) {
        RKLFailureContext context;
        context.regex = &m_regexString;
        context.options = m_options;
        context.hasOptions = true;
        context.subject = &m_string;
        context.subjectRange = m_range;
        context.hasEnumerationOptions = true;
        context.enumerationOptions = options;
        throw rkl_icuException(status, context);
    }
}

void RKLBlockEnumerationHelper::enumerateMatches(
    RKLRegexEnumerationOptions options, const RKLEnumerationBlock &block, UErrorCode *status)
{
    const qsizetype count = m_captureCount + 1;
    const qsizetype base = m_range.location;
    CaptureSlots captures(
        m_string, count, !(options & RKLRegexEnumerationCapturedStringsNotRequired));
    vx::Range *ranges = captures.ranges();
    bool stop = false;
    while (!stop && uregex_findNext(m_regex, status)) {
        for (qsizetype g = 0; g < count; ++g)
            ranges[g] = icuGroupRange(m_regex, int32_t(g), base, status);
        // ICU calls do nothing once status holds a failure, so one check after the loop covers
        // every group.
        if (U_FAILURE(*status))
            return;
        captures.call(block, &stop);
    }
}

void RKLBlockEnumerationHelper::enumeratePieces(
    RKLRegexEnumerationOptions options, const RKLEnumerationBlock &block, UErrorCode *status)
{
    // Pieces are gathered first: empty pieces at the end are dropped, which is only known once
    // the last match has been seen.
    const qsizetype count = m_captureCount + 1;
    const qsizetype base = m_range.location;
    QList<vx::Range> entries;
    qsizetype keep = 0;
    qsizetype previousEnd = m_range.location;
    while (uregex_findNext(m_regex, status)) {
        const vx::Range match = icuGroupRange(m_regex, 0, base, status);
        if (U_FAILURE(*status))
            return;
        // An empty match right where the last piece ended would only add an empty piece. With x*
        // over "ab" the match at 0 is skipped, and the one at 1 ends the piece "a".
        if (match.length == 0 && match.location == previousEnd)
            continue;
        const vx::Range piece = vx::Range::fromBounds(previousEnd, match.location);
        entries.append(piece);
        for (qsizetype g = 1; g < count; ++g)
            entries.append(icuGroupRange(m_regex, int32_t(g), base, status));
        // keep marks the end of the last row whose piece has text. Splitting "a,b,," at the comma
        // gathers "a", "b" and two empty pieces, and keep stays 2; an empty piece before a later
        // non-empty one survives.
        if (piece.length > 0)
            keep = entries.size();
        previousEnd = match.end();
    }
    if (U_FAILURE(*status))
        return;
    const vx::Range rest = vx::Range::fromBounds(previousEnd, m_range.end());
    entries.append(rest);
    // The last piece has no match after it, yet needs a full row of count ranges, as the loop
    // below steps by count.
    for (qsizetype g = 1; g < count; ++g)
        entries.append(kAbsent);
    if (rest.length > 0)
        keep = entries.size();
    entries.resize(keep);

    CaptureSlots captures(
        m_string, count, !(options & RKLRegexEnumerationCapturedStringsNotRequired));
    bool stop = false;
    for (qsizetype i = 0; !stop && i + count <= entries.size(); i += count) {
        std::copy_n(entries.constData() + i, count, captures.ranges());
        captures.call(block, &stop);
    }
}

bool rkl_performEnumerationUsingBlock(const RKLMethod &method, int op, const QString &regex,
    RKLRegexOptions options, const QString &string, vx::Range range,
    RKLRegexEnumerationOptions enumerationOptions, vx::Error *error,
    const RKLEnumerationBlock &block)
{
    if (op != RKLSplitOp && op != RKLCapturesArrayOp)
        throw vx::Exception(
            vx::InternalInconsistencyException, QStringLiteral("Unknown regexOp code."));
    RKLBlockEnumerationHelper helper(method, regex, options, string, range, error);
    // False stands for a pattern that does not compile; a pattern without a match still returns
    // true.
    if (!helper.isValid())
        return false;
    helper.enumerate(op, enumerationOptions, block);
    return true;
}
