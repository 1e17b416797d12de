/*
 * Converts, splits, quotes and trims strings through free functions that keep no state between
 * calls. The copying replace functions all end in replace(), which holds the rule for empty
 * targets. Escape sequences are expanded by a loop that asks expandEscape() about each backslash,
 * and that in turn reads numbers with scanNumber(). The two path functions share lastComponent()
 * and pathExtension(), so they agree on what counts as an extension. Lengths and positions are
 * counted in UTF-16 units throughout.
 */
#include "common/foundation/stringutilities.h"

#include "platform/core/error.h"

#include <QFile>
#include <QUrl>

#include <climits>
#include <optional>

namespace StringUtilities
{

namespace
{

    QString withBackslashBefore(const QString &string, QStringView special)
    {
        QString out;
        out.reserve(string.size() + 8);
        for (const QChar c : string) {
            if (special.contains(c))
                out += QLatin1Char('\\');
            out += c;
        }
        return out;
    }

    bool isLineTerminator(QChar c)
    {
        const char16_t u = c.unicode();
        return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
    }

    // Letters are valued up to 15 first and then checked against the base, so "a" gives 10 in base
    // 16 and -1 in base 10.
    int digitValue(QChar c, int base)
    {
        const char16_t u = c.unicode();
        int value = -1;
        if (u >= '0' && u <= '9')
            value = u - '0';
        else if (u >= 'a' && u <= 'f')
            value = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            value = u - 'A' + 10;
        return value < base ? value : -1;
    }

    // Reads a number the way a text scanner does: leading white space is skipped, a decimal number
    // may carry a sign, a hexadecimal one a "0x" prefix; the digits run as far as they go and at
    // least one is needed. Out-of-range values saturate (to the 32-bit signed range for decimal,
    // the unsigned range for hexadecimal).
    std::optional<qint64> scanNumber(QStringView text, int base)
    {
        qsizetype i = 0;
        while (i < text.size() && text[i].isSpace())
            ++i;
        bool negative = false;
        if (base == 10 && i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            negative = text[i++] == u'-';
        // The prefix is skipped only when a hexadecimal digit follows it. A bare "0x" is therefore
        // read as the digit 0, with the scan ending at the "x", instead of failing for lack of
        // digits.
        if (base == 16 && i + 1 < text.size() && text[i] == u'0'
            && (text[i + 1] == u'x' || text[i + 1] == u'X') && i + 2 < text.size()
            && digitValue(text[i + 2], 16) >= 0)
            i += 2;
        // The negative range reaches one further than the positive one: -2147483648 against
        // 2147483647.
        const qint64 limit = base == 10 ? qint64(INT_MAX) + (negative ? 1 : 0) : qint64(UINT_MAX);
        qint64 value = 0;
        qsizetype digits = 0;
        for (; i < text.size(); ++i, ++digits) {
            const int d = digitValue(text[i], base);
            if (d < 0)
                break;
            // Clamping at each digit keeps value at or below the limit, so the next multiplication
            // cannot overflow 64 bits however many digits follow. The loop still consumes the
            // remaining digits.
            value = std::min(value * base + d, limit);
        }
        if (digits == 0)
            return std::nullopt;
        return negative ? -value : value;
    }

    // The expansion of the escape sequence at s[i] (a backslash with at least one character after
    // it), with the number of units it replaces; nothing when the sequence stays as it is.
    std::optional<std::pair<QString, qsizetype>> expandEscape(const QString &s, qsizetype i)
    {
        // The caller guarantees that s has a unit at i + 1; nothing here checks it.
        const QChar letter = s.at(i + 1);
        switch (letter.unicode()) {
        case u'\\':
            return std::pair { QStringLiteral("\\"), 2 };
        case u'f':
            return std::pair { QStringLiteral("\f"), 2 };
        case u'n':
            return std::pair { QStringLiteral("\n"), 2 };
        case u'r':
            return std::pair { QStringLiteral("\r"), 2 };
        case u's':
            return std::pair { QStringLiteral(" "), 2 };
        case u't':
            return std::pair { QStringLiteral("\t"), 2 };
        case u'v':
            return std::pair { QStringLiteral("\v"), 2 };
        case u'd':
        case u'x': {
            if (i + 2 >= s.size() || s.at(i + 2) != u'{')
                return std::nullopt;
            const qsizetype close = s.indexOf(u'}', i + 3);
            // Without a closing brace the sequence runs to the end of the string, and everything
            // up to there is replaced.
            const qsizetype digitsEnd = close < 0 ? s.size() : close;
            const QStringView digits = QStringView(s).sliced(i + 3, digitsEnd - (i + 3));
            const std::optional<qint64> value = scanNumber(digits, letter == u'd' ? 10 : 16);
            if (!value)
                return std::nullopt;
            const qsizetype sequenceEnd = close < 0 ? s.size() : close + 1;
            // Only the low 16 bits are kept, so the result is a single UTF-16 unit: \d{70000}
            // gives unit 4464, and \d{-1} gives 0xFFFF. For \x{41} at i = 0 the brace closes at 5,
            // so six units are replaced by "A".
            return std::pair { QString(QChar(char16_t(*value & 0xFFFF))), sequenceEnd - i };
        }
        case u'u': {
            // Needs the backslash, the "u" and four more units; a shorter tail is left as typed.
            if (i + 6 > s.size())
                return std::nullopt;
            const std::optional<qint64> value = scanNumber(QStringView(s).sliced(i + 2, 4), 16);
            if (!value)
                return std::nullopt;
            return std::pair { QString(QChar(char16_t(*value & 0xFFFF))), qsizetype(6) };
        }
        default:
            return std::pair { QString(letter), 2 };
        }
    }

} // namespace

QString stringWithFileSystemRepresentation(const char *path)
{
    return path ? QFile::decodeName(QByteArray(path)) : QString();
}

QString stringWithPString(const unsigned char *pascalString)
{
    if (!pascalString)
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char *>(pascalString + 1), pascalString[0]);
}

QString stringWithUUID(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString stringWithNewUUID()
{
    return stringWithUUID(QUuid::createUuid());
}

QString stringWithUnichar(char16_t unit)
{
    return QString(QChar(unit));
}

QString stringWithHFSUniStr255(const HFSUniStr255 &name)
{
    // The length field can hold up to 65535 while the array has 255 units, so the count is capped
    // before reading.
    QString s(reinterpret_cast<const QChar *>(name.unicode), std::min<qsizetype>(name.length, 255));
    s.replace(QLatin1Char('/'), QLatin1Char(':'));
    return s;
}

QString stringByRepeating(const QString &string, qsizetype count)
{
    return count < 1 ? string : string.repeated(count);
}

void getHFSUniStr255(const QString &string, HFSUniStr255 *name)
{
    // The name must not be null. Units of the array past the new length keep their earlier
    // contents, so readers have to go by the length.
    const qsizetype length = std::min<qsizetype>(string.size(), 255);
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t u = string.at(i).unicode();
        name->unicode[i] = u == u':' ? u'/' : u;
    }
    name->length = quint16(length);
}

QString stringByReplacing(const QString &string, const QString &target, const QString &replacement)
{
    QString out = string;
    replace(out, target, replacement);
    return out;
}

QString stringByReplacingValuesInArray(
    const QString &string, const QStringList &targets, const QStringList &replacements)
{
    // Checked before the first replacement, so a bad call fails whole. Surplus replacements are
    // ignored.
    if (replacements.size() < targets.size())
        throw vx::Exception(vx::InvalidArgumentException,
            QStringLiteral("There are fewer replacement values (%1) than values to replace (%2).")
                .arg(replacements.size())
                .arg(targets.size()));
    QString out = string;
    // Each pass works on the result of the one before: with targets a, b and replacements b, c,
    // the text "a" becomes "b" and then "c". The order of the lists therefore matters.
    for (qsizetype i = 0; i < targets.size(); ++i)
        replace(out, targets[i], replacements[i]);
    return out;
}

QString stringByDeletingSuffix(const QString &string, const QString &suffix)
{
    if (!string.endsWith(suffix))
        return QString();
    return string.first(string.size() - suffix.size());
}

QString stringWithShellCharactersQuoted(const QString &string)
{
    QString inner = string;
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting reopened: it's becomes 'it'\''s'.
    inner.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString stringWithShellCharactersQuotedold(const QString &string)
{
    return QLatin1Char('"') + withBackslashBefore(string, u"\" :'()[]!") + QLatin1Char('"');
}

bool stringContainsAllValuesFromArray(const QString &string, const QStringList &values)
{
    // Empty values are skipped, so an empty list, or one with nothing but empty strings, gives
    // true. stringContainsValueFromArray() gives false for the same lists.
    for (const QString &value : values) {
        if (!value.isEmpty() && !string.contains(value))
            return false;
    }
    return true;
}

bool stringContainsValueFromArray(const QString &string, const QStringList &values)
{
    for (const QString &value : values) {
        if (!value.isEmpty() && string.contains(value))
            return true;
    }
    return false;
}

bool isEqualToStringCaseInsensitive(const QString &string, const QString &other)
{
    return string.compare(other, Qt::CaseInsensitive) == 0;
}

QStringList linesFromString(const QString &string, QString *remainder)
{
    QStringList lines;
    if (remainder)
        *remainder = QString();
    qsizetype start = 0;
    const qsizetype n = string.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && !isLineTerminator(string.at(end)))
            ++end;
        if (end == n) {
            if (remainder)
                *remainder = string.sliced(start);
            break;
        }
        lines.append(string.sliced(start, end - start));
        // CR and LF together end one line; taken singly they would add an empty line between.
        // "a\r\nb" gives the line "a" and the remainder "b", while "a\n\nb" does give "a" and an
        // empty line.
        const bool crlf = string.at(end) == u'\r' && end + 1 < n && string.at(end + 1) == u'\n';
        start = end + (crlf ? 2 : 1);
    }
    return lines;
}

QString getFirstLine(const QString &string)
{
    const QStringList lines = linesFromString(string);
    return lines.isEmpty() ? string : lines.first();
}

QString stringWithRegularExpressionCharactersQuoted(const QString &string)
{
    return withBackslashBefore(string, u"\" :'()[]!?*+&;|");
}

// A percent sign is not among the characters left alone, so text that is already escaped gets
// escaped again: "%20" becomes "%2520".
QString URLEncodedString(const QString &string)
{
    // Letters, digits and "-._~" always stand as they are; these too may appear in a URL.
    return QString::fromLatin1(
        QUrl::toPercentEncoding(string, QByteArrayLiteral("!#$&'()*+,/:;=?@")));
}

QString stringByTruncatingToLength(const QString &string, qsizetype length)
{
    // Below 4 there is no room for the ellipsis: such lengths count as 4.
    length = std::max<qsizetype>(length, 4);
    if (string.size() <= length)
        return string;
    // The result is always shorter than the limit: length 10 keeps 3 units at each end and gives 9
    // in all, and length 4 keeps none and gives just "...".
    const qsizetype keep = length / 2 - 2;
    return string.first(keep) + QLatin1String("...") + string.last(keep);
}

namespace
{

    // The last component of a path (trailing slashes ignored), with where it starts.
    QStringView lastComponent(QStringView path, qsizetype *start)
    {
        qsizetype end = path.size();
        // Stops at one unit so that "/" survives as the root; its last component is then empty.
        while (end > 1 && path[end - 1] == u'/')
            --end;
        const qsizetype slash = path.first(end).lastIndexOf(u'/');
        *start = slash + 1;
        return path.sliced(*start, end - *start);
    }

    QString pathExtension(const QString &path)
    {
        qsizetype start = 0;
        const QStringView component = lastComponent(path, &start);
        const qsizetype dot = component.lastIndexOf(u'.');
        // A dot in first place marks a hidden file and not an extension, so ".profile" has none;
        // neither has "name." with nothing after its dot.
        if (dot <= 0 || dot == component.size() - 1)
            return QString();
        return component.sliced(dot + 1).toString();
    }

} // namespace

QString strictPathExtension(const QString &path)
{
    const QString extension = pathExtension(path);
    return extension.contains(QLatin1Char(' ')) ? QString() : extension;
}

QString strictStringByDeletingPathExtension(const QString &path)
{
    const QString extension = strictPathExtension(path);
    if (extension.isEmpty())
        return path;
    qsizetype start = 0;
    const QStringView component = lastComponent(path, &start);
    // Counts from the start of the last component, so trailing slashes go together with the
    // extension: "/a/b.txt/" has start 3, component size 5 and extension size 3, which keeps 4
    // units, "/a/b".
    return path.first(start + component.size() - extension.size() - 1);
}

QString stringByProcessingLiteralCharacters(const QString &string)
{
    QString out = string;
    qsizetype i = 0;
    // A backslash in the last position has nothing after it and stays. This bound is also what
    // gives expandEscape() its following unit.
    while (i < out.size() - 1) {
        if (out.at(i) != u'\\') {
            ++i;
            continue;
        }
        if (const auto expansion = expandEscape(out, i)) {
            out.replace(i, expansion->second, expansion->first);
            // Steps over the inserted text so that it is not expanded a second time: a typed \\n
            // becomes a backslash and an "n", not a line feed.
            i += expansion->first.size();
        } else {
            // A malformed sequence such as \d without a brace keeps its backslash, and scanning
            // resumes after the letter.
            i += 2;
        }
    }
    return out;
}

QString stringByTrimmingSpaces(const QString &string)
{
    qsizetype start = 0;
    qsizetype end = string.size();
    while (start < end && string.at(start) == u' ')
        ++start;
    while (end > start && string.at(end - 1) == u' ')
        --end;
    return string.sliced(start, end - start);
}

void appendCharacter(QString &string, char16_t unit)
{
    string.append(QChar(unit));
}

void replace(QString &string, const QString &target, const QString &replacement)
{
    // QString would insert the replacement around every character if it were given an empty
    // target.
    if (!target.isEmpty())
        string.replace(target, replacement, Qt::CaseSensitive);
}

} // namespace StringUtilities
