/*
 * Finds the next or previous match of a plain or regular-expression pattern in a string, tests and
 * replaces a selected match, and builds the table row and colours that show matches. The search
 * parameters are first packed into one options word, which findString hands to rangeOfRegex for
 * the part of the text on one side of the selection and then, when wrapping, for the other.
 * rangeOfRegex limits the range to the text and picks the plain or the regex search. Nothing is
 * kept between calls, and a failed search is reported as NotFoundRange.
 */
#include "src/documents/find/textsearcher.h"

#include "common/findreplace/regexfindreplacehandler.h"
#include "common/findreplace/regexstringoperations.h"
#include "common/foundation/stringutilities.h"
#include "common/foundation/textfinding.h"
#include "platform/core/log.h"

#include <QStringView>

namespace TextSearcher
{

namespace
{

    constexpr vx::Range NotFoundRange { vx::NotFound, 0 };

    bool isLineTerminator(QChar c)
    {
        return c == u'\n' || c == u'\r' || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
    }

    // Goes through a handler with empty texts just to convert the flags, so that searching and
    // replacementFor, which uses the same class, read them alike.
    RKLRegexOptions icuOptions(quint64 regexFlags, bool ignoreCase)
    {
        return RegexFindReplaceHandler(QString(), QString(), ignoreCase, regexFlags)
            .convertedRegexOptions();
    }

    vx::Range plainRange(
        const QString &pattern, const QString &text, quint32 options, vx::Range range)
    {
        const QString find = StringUtilities::stringByProcessingLiteralCharacters(pattern);
        // An empty find text would match everywhere and nowhere: it finds nothing.
        if (find.isEmpty())
            return NotFoundRange;
        const Qt::CaseSensitivity cs
            = (options & IgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const qint64 granularity = options & GranularityMask;
        const bool backwards = options & Backwards;
        // The window shrinks with each rejected hit, so the loop ends. Searching "concat cat"
        // backwards for "con" as a whole word rejects the hit at 0 and leaves an empty window.
        // Word limits are judged on the whole text, not on the window, so a window edge never
        // passes for a word edge.
        vx::Range window = range;
        while (window.length >= find.size()) {
            const QStringView view = QStringView(text).mid(window.location, window.length);
            const qsizetype at
                = backwards ? view.lastIndexOf(find, -1, cs) : view.indexOf(find, 0, cs);
            if (at < 0)
                return NotFoundRange;
            // The index is relative to the view, so the window's start is added back.
            const vx::Range hit { window.location + at, find.size() };
            if (rangeMatchesGranularity(hit, text, granularity))
                return hit;
            // A rejected hit: go on beyond it, inside the range searched.
            window = backwards ? vx::Range::fromBounds(window.location, hit.location)
                               : vx::Range::fromBounds(hit.end(), window.end());
        }
        return NotFoundRange;
    }

    vx::Range regexRange(
        const QString &pattern, const QString &text, quint32 options, vx::Range range)
    {
        if (pattern.isEmpty() || range.length <= 0)
            return NotFoundRange;
        // Stepping from match to match, ^ and $ anchor at every line; the flags of find all
        // and replace all do not apply.
        const RKLRegexOptions icu = icuOptions(TextFinderRegexMultiline, options & IgnoreCase);
        // There is no backwards enumeration: a backwards search runs through all matches in the
        // range and keeps the last, while a forwards one stops at the first that is not empty.
        const bool backwards = options & Backwards;
        vx::Range found = NotFoundRange;
        // Empty matches are never matches of the pane (find all lists none): the first or last
        // match longer than 0 is the one.
        auto block = [&](qsizetype, const QString *, const vx::Range *ranges, bool *stop) {
            if (ranges[0].length == 0)
                return;
            found = ranges[0];
            if (!backwards)
                *stop = true;
        };
        enumerateStringsMatchedByRegex(text, pattern, icu, range,
            RKLRegexEnumerationCapturedStringsNotRequired, nullptr, block);
        return found;
    }

} // namespace

quint32 optionsWord(const TextFinderParams &params, bool forwards)
{
    // Wrapping is always on. The granularity bits are read by the plain search only; regexRange
    // ignores them.
    quint32 options = forwards ? WrapAround : (WrapAround | Backwards);
    options |= quint32(params.searchGranularity()) & GranularityMask;
    if (params.searchIgnoreCase())
        options |= IgnoreCase;
    if (params.isRegex())
        options |= RegularExpression;
    return options;
}

// Serves plain patterns too, depending on RegularExpression. A null pattern is logged, whereas an
// empty one just finds nothing.
vx::Range rangeOfRegex(
    const QString &pattern, const QString &text, quint32 options, vx::Range range)
{
    if (pattern.isNull()) {
        vx::log("Error: match string = nil");
        return NotFoundRange;
    }
    range.location = std::clamp<qsizetype>(range.location, 0, text.size());
    // Must follow the clamping of the location, which it relies on: in a text of 10, the range {8,
    // 5} becomes {8, 2}.
    range.length = std::clamp<qsizetype>(range.length, 0, text.size() - range.location);
    if (options & RegularExpression)
        return regexRange(pattern, text, options, range);
    return plainRange(pattern, text, options, range);
}

// Searches from the selection outwards; the selected text itself belongs to neither part, so a
// search moves on from the current match. In "a b a" with {4, 1} selected, a forwards search for
// "a" finds nothing in the empty rest and wraps to the match at 0.
vx::Range findString(
    const QString &pattern, const QString &text, quint32 options, vx::Range selection)
{
    const qsizetype length = text.size();
    const qsizetype start = std::clamp<qsizetype>(selection.location, 0, length);
    // Using start as the lower bound keeps the two parts from overlapping, even if the selection's
    // end lies before its start.
    const qsizetype end = std::clamp<qsizetype>(selection.end(), start, length);
    const vx::Range before = vx::Range::fromBounds(0, start);
    const vx::Range after = vx::Range::fromBounds(end, length);
    const bool backwards = options & Backwards;

    vx::Range result
        = TextSearcher::rangeOfRegex(pattern, text, options, backwards ? before : after);
    if (!result.isNotFound() && result.length > 0)
        return result;
    if (!(options & WrapAround))
        return NotFoundRange;
    result = TextSearcher::rangeOfRegex(pattern, text, options, backwards ? after : before);
    return (!result.isNotFound() && result.length > 0) ? result : NotFoundRange;
}

// The word is looked up at the hit's first character. If that word is {0, 6} and the hit {3, 3},
// the ends coincide and only EndsWord accepts it. An unknown granularity rejects the hit.
bool rangeMatchesGranularity(vx::Range hit, const QString &text, qint64 granularity)
{
    if (granularity == TextFinderGranularityAnywhere)
        return true;
    if (hit.length <= 0 || hit.location < 0 || hit.location >= text.size())
        return false;
    const vx::Range word = TextFinding::doubleClickAtIndex(text, hit.location);
    switch (granularity) {
    case TextFinderGranularityStartsWord:
        return word.location == hit.location;
    case TextFinderGranularityWholeWord:
        return word == hit;
    case TextFinderGranularityEndsWord:
        return word.end() == hit.end();
    default:
        return false;
    }
}

// Plain text has to equal the whole selection, with the find value processed first. Unlike
// regexRange, the regex case applies the flags of the parameters.
bool isMatch(const QString &selected, const TextFinderParams &params)
{
    if (selected.isEmpty())
        return false;
    if (params.isRegex()) {
        if (params.findValue().isEmpty())
            return false;
        return isMatchedByRegex(selected, params.findValue(),
            icuOptions(params.searchRegexFlags(), params.searchIgnoreCase()));
    }
    return selected.compare(params.processedFindValue(),
               params.searchIgnoreCase() ? Qt::CaseInsensitive : Qt::CaseSensitive)
        == 0;
}

// The regex handler sees only the selected text, so a pattern that depends on surrounding text
// cannot look at it here.
QString replacementFor(const QString &selected, const TextFinderParams &params)
{
    if (!params.isRegex())
        return params.replaceValue();
    RegexFindReplaceHandler handler(params.findValue(), params.replaceValue(),
        params.searchIgnoreCase(), params.searchRegexFlags());
    QString text = selected;
    handler.replaceAllText(text);
    return text;
}

MatchLine matchLine(const QString &text, vx::Range match)
{
    const qsizetype length = text.size();
    const qsizetype first = std::clamp<qsizetype>(match.location, 0, length);
    // Both ends are widened to line limits, so a match across several lines gives one row with the
    // inner terminators still in it.
    qsizetype lineStart = first;
    while (lineStart > 0 && !isLineTerminator(text[lineStart - 1]))
        --lineStart;
    // The last line is the one that holds the match's last character; a match that ends with
    // a terminator ends the contents of that line.
    qsizetype contentsEnd = std::clamp<qsizetype>(match.end() - 1, first, length);
    while (contentsEnd < length && !isLineTerminator(text[contentsEnd]))
        ++contentsEnd;

    MatchLine line;
    // This range counts in the whole text and stays unshortened; the highlight below counts in
    // rowText.
    line.lineRange = vx::Range::fromBounds(lineStart, contentsEnd);
    line.rowText = text.mid(lineStart, contentsEnd - lineStart);
    const qsizetype rowLength = line.rowText.size();
    qsizetype offset = first - lineStart;
    qsizetype highlightLength = rowLength == 0 ? 0 : match.length;
    // Fits the highlight into the row, which lacks the final terminator. It shrinks to one
    // character first and only then moves left: for the match {3, 1} on the line feed of "abc\n",
    // offset 3 becomes 2 and the "c" is highlighted.
    while (offset + highlightLength > rowLength) {
        if (highlightLength >= 2)
            --highlightLength;
        else if (offset > 0)
            --offset;
        else
            break;
    }
    if (offset > 40) {
        // Ten characters of context before the match are enough to recognise it.
        line.rowText.replace(0, offset - 10, QStringLiteral("..."));
        // Three dots plus the ten characters kept: a match at offset 50 loses 40 characters before
        // it and now starts at 13.
        offset = 13;
    }
    line.highlight = { offset, highlightLength };
    return line;
}

QColor MatchColor::toQColor() const
{
    // QColor takes no component outside 0-1; what the eye gets of a negative one is none.
    auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(
        float(clamp(red)), float(clamp(green)), float(clamp(blue)), float(clamp(alpha)));
}

QList<MatchColor> alternatingMatchColors(qsizetype count)
{
    QList<MatchColor> colors;
    colors.reserve(count);
    double c[3] = { 0.0, 0.4, 1.0 };
    const double alpha = 1.0;
    bool up = true;
    for (qsizetype i = 0; i < count; ++i) {
        // The direction turns before the step, so components may leave 0-1 until toQColor clamps
        // them. The first colour is about (-0.3, 0.1, 0.7); its negative red turns the next step
        // upwards to (0, 0.4, 1), and the two then alternate.
        if (c[0] > 0.8 || c[1] > 0.8 || c[2] > 0.8)
            up = false;
        if (c[0] < 0 || c[1] < 0 || c[2] < 0)
            up = true;
        for (double &v : c)
            v += up ? 0.3 : -0.3;
        colors.append({ c[0], c[1], c[2], alpha });
    }
    return colors;
}

} // namespace TextSearcher
