/*
 * Cuts attributed text at separators or line terminators, joins pieces again, and appends or
 * replaces text with inherited styling. Cutting works out bounds on the plain string and then
 * takes attributed substrings there, so styling follows the characters. Splitting into lines and
 * listing line ranges share one scan, so their results match index by index. Replacement gathers
 * its edits on the unchanged text and applies them in one call.
 */
#include "common/foundation/attributedstringutilities.h"

#include "platform/core/error.h"

#include <algorithm>

namespace AttributedStringUtilities
{

namespace
{

    // The length of the line terminator at pos, 0 when there is none.
    qsizetype terminatorLength(const QString &s, qsizetype pos)
    {
        // CRLF counts as one terminator of two units; taken as two, "a\r\nb" would gain an empty
        // line in the middle.
        switch (s.at(pos).unicode()) {
        case u'\r':
            return pos + 1 < s.size() && s.at(pos + 1) == u'\n' ? 2 : 1;
        case u'\n':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return 1;
        default:
            return 0;
        }
    }

} // namespace

QList<vx::AttributedString> componentsSeparatedByString(
    const vx::AttributedString &text, const QString &separator)
{
    QList<vx::AttributedString> pieces;
    // An empty separator is found at every position, so start would never advance and the loop
    // would not end.
    if (separator.isEmpty())
        return { text };
    const QStringView s = text.string();
    qsizetype start = 0;
    for (qsizetype at = s.indexOf(separator); at >= 0; at = s.indexOf(separator, start)) {
        pieces.append(text.attributedSubstring(vx::Range::fromBounds(start, at)));
        start = at + separator.size();
    }
    // For "a,,b" cut at "," the loop gives [0,1) and [2,2), and this adds [3,4).
    pieces.append(text.attributedSubstring(vx::Range::fromBounds(start, s.size())));
    return pieces;
}

std::vector<vx::Range> lineRanges(const QString &s)
{
    std::vector<vx::Range> lines;
    qsizetype start = 0;
    qsizetype pos = 0;
    while (pos < s.size()) {
        const qsizetype terminator = terminatorLength(s, pos);
        if (terminator == 0) {
            ++pos;
            continue;
        }
        lines.push_back(vx::Range::fromBounds(start, pos));
        pos += terminator;
        start = pos;
    }
    // False after a closing terminator: "a\n\n" gives [0,1) and [2,2) but no third line.
    if (start < s.size())
        lines.push_back(vx::Range::fromBounds(start, s.size()));
    return lines;
}

QList<vx::AttributedString> mutableLineArray(const vx::AttributedString &text)
{
    QList<vx::AttributedString> lines;
    for (const vx::Range &line : lineRanges(text.string()))
        lines.append(text.attributedSubstring(line));
    return lines;
}

vx::AttributedString attributedStringByJoiningArray(
    const QList<vx::AttributedString> &array, const QString &separator)
{
    // Only a null separator becomes a newline; an empty one that is not null joins the elements
    // directly.
    const vx::AttributedString plainSeparator(
        separator.isNull() ? QStringLiteral("\n") : separator);
    vx::AttributedString joined;
    for (const vx::AttributedString &element : array) {
        joined.append(element);
        joined.append(plainSeparator);
    }
    return joined;
}

void appendString(vx::AttributedString &text, const QString &string)
{
    if (string.isNull())
        throw vx::Exception(vx::InternalInconsistencyException,
            QStringLiteral("appendString: called with nil argument"));
    const vx::Attributes attributes
        = text.isEmpty() ? vx::Attributes() : text.attributesAt(text.length() - 1);
    text.append(vx::AttributedString(string, attributes));
}

void findReplaceWithOptions(
    vx::AttributedString &text, const QString &target, const QString &replacement, quint64 options)
{
    if (target.isEmpty())
        return;
    const Qt::CaseSensitivity cs = (options & 1) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QStringView s = text.string();
    std::vector<vx::TextReplacement> edits;
    for (qsizetype from = s.size() - target.size(); from >= 0;) {
        const qsizetype at = s.lastIndexOf(target, from, cs);
        if (at < 0)
            break;
        edits.push_back({ { at, target.size() }, replacement });
        // The next match must end where this one starts or earlier. In "aaa" with target "aa",
        // only [1,3) is replaced: from becomes -1, which ends the loop, whereas lastIndexOf would
        // count it from the end.
        from = at - target.size();
    }
    std::reverse(edits.begin(), edits.end());
    text.replaceRanges(edits);
}

vx::AttributedString attributedStringByReplacing(
    const vx::AttributedString &text, const QString &target, const QString &replacement)
{
    vx::AttributedString copy = text;
    findReplaceWith(copy, target, replacement);
    return copy;
}

} // namespace AttributedStringUtilities
