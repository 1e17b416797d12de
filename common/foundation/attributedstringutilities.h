#pragma once

#include "platform/core/attributedstring.h"

#include <QList>
#include <QString>

#include <vector>

// Cutting attributed text into pieces and putting it back together while every piece keeps its
// styling, as the line and text steps of the cleaners need it. Splitting by a regular
// expression lives with the regular-expression layer (attributedstringregexsplit.h).
namespace AttributedStringUtilities
{

// The pieces between the occurrences of the separator (literal comparison), in order, empty
// pieces included: n occurrences give n + 1 pieces. An empty separator gives the whole text.
QList<vx::AttributedString> componentsSeparatedByString(
    const vx::AttributedString &text, const QString &separator);

// The lines of the text, each without its terminator (LF, CR, CRLF, NEL, U+2028, U+2029),
// empty lines included; a terminator at the very end starts no further line.
QList<vx::AttributedString> mutableLineArray(const vx::AttributedString &text);
// Where those lines lie in the string.
std::vector<vx::Range> lineRanges(const QString &s);

// Each element followed by the separator, the last one included; the separator carries no
// attributes and is "\n" when it is a null string. An empty list gives an empty text.
vx::AttributedString attributedStringByJoiningArray(
    const QList<vx::AttributedString> &array, const QString &separator = QString());
inline vx::AttributedString mutableAttributedStringByJoiningArray(
    const QList<vx::AttributedString> &array, const QString &separator = QString())
{
    return attributedStringByJoiningArray(array, separator);
}

// Appends the string with the attributes of the text's last character (none when the text is
// empty). A null string is a caller error: vx::Exception (InternalInconsistencyException) and
// nothing changes.
void appendString(vx::AttributedString &text, const QString &string);

// Replaces every occurrence of the target (literal comparison; case-insensitive when bit 1 of
// options is set) from the end of the text towards its start: each by the replacement carrying
// the attributes of the occurrence's first character; a replacement that contains the target
// is not searched again. An empty target changes nothing.
void findReplaceWithOptions(
    vx::AttributedString &text, const QString &target, const QString &replacement, quint64 options);
inline void findReplaceWith(
    vx::AttributedString &text, const QString &target, const QString &replacement)
{
    findReplaceWithOptions(text, target, replacement, 0);
}
// A copy of the text with findReplaceWith applied.
vx::AttributedString attributedStringByReplacing(
    const vx::AttributedString &text, const QString &target, const QString &replacement);

} // namespace AttributedStringUtilities
