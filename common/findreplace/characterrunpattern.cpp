#include "common/findreplace/characterrunpattern.h"

#include "platform/core/hexdigits.h"

#include <QChar>

namespace
{

// Reads `count` hex digits (or, with count -1, one to six) at pos; the code point, or -1.
qint64 readHex(QStringView s, qsizetype &pos, int count)
{
    qint64 value = 0;
    int digits = 0;
    const int most = count < 0 ? 6 : count;
    while (digits < most && pos < s.size() && vx::hexDigitValue(s[pos].unicode()) >= 0) {
        value = value * 16 + vx::hexDigitValue(s[pos].unicode());
        ++pos;
        ++digits;
    }
    if (digits == 0 || (count >= 0 && digits != count))
        return -1;
    return value;
}

// The character the pattern starts with, when it is one literal character; pos moves past it.
std::optional<char16_t> readCharacter(QStringView s, qsizetype &pos)
{
    if (pos >= s.size())
        return std::nullopt;
    const QChar c = s[pos++];
    qint64 code = -1;
    if (c != u'\\') {
        static const QStringView meta = u"^$.|?*+()[]{}";
        if (meta.contains(c))
            return std::nullopt;
        code = c.unicode();
    } else if (pos < s.size()) {
        const QChar e = s[pos++];
        switch (e.unicode()) {
        case u't':
            code = 0x09;
            break;
        case u'n':
            code = 0x0A;
            break;
        case u'r':
            code = 0x0D;
            break;
        case u'f':
            code = 0x0C;
            break;
        case u'a':
            code = 0x07;
            break;
        case u'e':
            code = 0x1B;
            break;
        case u'u':
            code = readHex(s, pos, 4);
            break;
        case u'x':
            if (pos < s.size() && s[pos] == u'{') {
                ++pos;
                code = readHex(s, pos, -1);
                if (pos >= s.size() || s[pos] != u'}')
                    return std::nullopt;
                ++pos;
            } else {
                code = readHex(s, pos, 2);
            }
            break;
        default:
            // An escaped mark stands for itself; escaped letters and digits are classes,
            // anchors or references.
            if (e.unicode() < 0x80 && e.isPrint() && !e.isLetterOrNumber() && !e.isSpace())
                code = e.unicode();
            break;
        }
    }
    if (code < 0 || code > 0xFFFF || QChar::isSurrogate(char32_t(code)))
        return std::nullopt;
    return char16_t(code);
}

// A decimal count of at most nine digits at pos; -1 when there is none.
qint64 readCount(QStringView s, qsizetype &pos)
{
    qint64 value = 0;
    int digits = 0;
    while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9' && digits < 9) {
        value = value * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

} // namespace

std::optional<CharacterRunPattern> CharacterRunPattern::fromRegex(
    const QString &regex, RKLRegexOptions options)
{
    if (options & UREGEX_COMMENTS)
        return std::nullopt;
    const QStringView s(regex);
    qsizetype pos = 0;
    const std::optional<char16_t> character = readCharacter(s, pos);
    if (!character)
        return std::nullopt;
    if (options & UREGEX_CASE_INSENSITIVE) {
        // Only characters no other character folds to: the ASCII ones that are not letters.
        const QChar c(*character);
        if (c.unicode() >= 0x80 || c.isLetter())
            return std::nullopt;
    }
    qint64 minimum = -1;
    qint64 maximum = -1;
    if (pos == s.size()) {
        // The character alone: each occurrence is a match of its own.
        minimum = maximum = 1;
    } else if (s[pos] == u'+') {
        minimum = 1;
        ++pos;
    } else if (s[pos] == u'{') {
        ++pos;
        minimum = readCount(s, pos);
        if (minimum < 0 || pos >= s.size())
            return std::nullopt;
        if (s[pos] == u',') {
            ++pos;
            if (pos < s.size() && s[pos] != u'}') {
                maximum = readCount(s, pos);
                if (maximum < minimum)
                    return std::nullopt;
            }
        } else {
            maximum = minimum;
        }
        if (pos >= s.size() || s[pos] != u'}')
            return std::nullopt;
        ++pos;
    } else {
        return std::nullopt;
    }
    // A possessive repetition of one character takes what the greedy one takes.
    if (pos < s.size() && s[pos] == u'+')
        ++pos;
    if (pos != s.size() || minimum < 1)
        return std::nullopt;
    return CharacterRunPattern(*character, qsizetype(minimum), qsizetype(maximum));
}
