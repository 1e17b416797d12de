/*
 * Walks the matches of a pattern over one range of a string and hands the pieces between them to a
 * caller's block. The constructor checks the arguments and takes its own clone of the compiled
 * pattern; setText must then bind the text before enumeratePieces searches with that clone. ICU
 * failures travel back as status codes, which the caller can turn into an exception or a warning.
 */
#include "common/findreplace/regexenumeration.h"

#include <QVarLengthArray>

namespace
{

constexpr vx::Range kAbsent { vx::NotFound, 0 };

} // namespace

RKLBlockEnumerationHelper::RKLBlockEnumerationHelper(const RKLMethod &method, const QString &regex,
    RKLRegexOptions options, const QString &string, vx::Range range, vx::Error *error)
    : m_regexString(regex)
    , m_options(options)
    , m_string(string)
    , m_error(error)
{
    if (regex.isNull())
        throw rkl_argumentException(vx::InvalidArgumentException, method,
            QStringLiteral("The regular expression argument is NULL."));
    m_range = rkl_checkedRange(method, m_string, range);
    // Cloned last: if a check above throws, the destructor does not run, and there is no clone yet
    // to leak.
    m_regex = rkl_cloneCachedRegex(method, regex, options, &m_captureCount, error);
}

RKLBlockEnumerationHelper::~RKLBlockEnumerationHelper()
{
    if (m_regex)
        uregex_close(m_regex);
}

UErrorCode RKLBlockEnumerationHelper::setText()
{
    UErrorCode status = U_ZERO_ERROR;
    static const UChar empty[1] = { 0 };
    const UChar *chars = m_string.isEmpty()
        ? empty
        : reinterpret_cast<const UChar *>(m_string.constData()) + m_range.location;
    // ICU keeps the pointer and does not copy the text, so m_string must stay unchanged while the
    // pattern is in use.
    uregex_setText(m_regex, chars, int32_t(m_range.length), &status);
    return status;
}

// The context points at member strings, so it must not outlive this helper.
RKLFailureContext RKLBlockEnumerationHelper::failureContext(
    RKLRegexEnumerationOptions options) const
{
    RKLFailureContext context;
    context.regex = &m_regexString;
    context.options = m_options;
    context.hasOptions = true;
    context.subject = &m_string;
    context.subjectRange = m_range;
    context.hasEnumerationOptions = true;
    context.enumerationOptions = options;
    return context;
}

void RKLBlockEnumerationHelper::raiseIcuFailure(
    UErrorCode status, RKLRegexEnumerationOptions options) const
{
    throw rkl_icuException(status, failureContext(options));
}

bool RKLBlockEnumerationHelper::reportWarning(
    UErrorCode status, bool producedResult, RKLRegexEnumerationOptions options) const
{
    return rkl_reportWarning(status, producedResult, RKLEnumerationUnexpectedErrorDescription,
        failureContext(options), m_error);
}

// Ranges count from the start of m_string, not of m_range. Absent and zero-length groups give
// equal strings; only the range tells them apart.
void RKLBlockEnumerationHelper::fillStrings(
    const vx::Range *ranges, QString *strings, qsizetype count) const
{
    for (qsizetype i = 0; i < count; ++i) {
        const vx::Range r = ranges[i];
        strings[i] = r.isNotFound() || r.length == 0
            ? QStringLiteral("")
            : QString(m_string.constData() + r.location, r.length);
    }
}

void RKLBlockEnumerationHelper::enumeratePieces(
    RKLRegexEnumerationOptions options, const RKLEnumerationBlock &block, UErrorCode *status)
{
    // Pieces are gathered first: empty pieces at the end are dropped, which is only known once
    // the last match has been seen.
    const qsizetype count = m_captureCount + 1;
    QList<vx::Range> entries;
    qsizetype keep = 0;
    qsizetype previousEnd = m_range.location;
    while (uregex_findNext(m_regex, status)) {
        const vx::Range match = groupRange(0, status);
        if (U_FAILURE(*status))
            return;
        // An empty match where the last one ended, or at the range's start, would only add an
        // empty piece.
        if (match.length == 0 && match.location == previousEnd)
            continue;
        const vx::Range piece = vx::Range::fromBounds(previousEnd, match.location);
        entries.append(piece);
        for (qsizetype g = 1; g < count; ++g)
            entries.append(groupRange(int32_t(g), status));
        // With "," on "a,b,," the pieces are "a", "b", "" and "", so keep stays at 2 and the last
        // two are dropped, along with any groups.
        if (piece.length > 0)
            keep = entries.size();
        previousEnd = match.end();
    }
    // The search also ends on failure, so this check keeps the block from seeing partial results.
    if (U_FAILURE(*status))
        return;
    const vx::Range rest = vx::Range::fromBounds(previousEnd, m_range.end());
    entries.append(rest);
    for (qsizetype g = 1; g < count; ++g)
        entries.append(kAbsent);
    if (rest.length > 0)
        keep = entries.size();
    entries.resize(keep);

    const bool wantStrings = !(options & RKLRegexEnumerationCapturedStringsNotRequired);
    QVarLengthArray<QString, 16> strings(count);
    bool stop = false;
    for (qsizetype i = 0; !stop && i + count <= entries.size(); i += count) {
        if (wantStrings)
            fillStrings(entries.constData() + i, strings.data(), count);
        // The strings buffer is refilled for each piece, so a block must copy what it keeps.
        block(count, strings.constData(), entries.constData() + i, &stop);
    }
}
