/*
 * Selects the word or blank run around a position by classifying the character there and widening
 * in both directions while the class stays the same. It steps by code point, so a surrogate pair
 * is never split.
 */
#include "common/foundation/textfinding.h"

#include "platform/core/error.h"

namespace TextFinding
{

namespace
{

    enum class CharacterClass { Word, Space, Other };

    CharacterClass classify(char32_t c)
    {
        // Tab is a control character by category, so it needs its own test; line breaks fail both
        // tests and end up as Other.
        if (c == '\t' || QChar::category(c) == QChar::Separator_Space)
            return CharacterClass::Space;
        // Marks count as word characters so that a combining accent stays with its letter.
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
            return CharacterClass::Word;
        return CharacterClass::Other;
    }

    // The code point that covers the unit at index i, with the range of its units.
    char32_t codePointAt(const QString &s, qsizetype i, vx::Range *units)
    {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            *units = { i, 2 };
            return QChar::surrogateToUcs4(c, s.at(i + 1));
        }
        // The backward scan lands on the low half of a pair first, so the lookup must work from
        // either half.
        if (c.isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate()) {
            *units = { i - 1, 2 };
            return QChar::surrogateToUcs4(s.at(i - 1), c);
        }
        *units = { i, 1 };
        return c.unicode();
    }

} // namespace

vx::Range doubleClickAtIndex(const QString &string, qsizetype index)
{
    if (index < 0 || index >= string.size())
        throw vx::Exception(
            vx::InternalInconsistencyException, QStringLiteral("location exceeds length"));
    vx::Range word;
    const CharacterClass kind = classify(codePointAt(string, index, &word));
    if (kind == CharacterClass::Other)
        return word;
    qsizetype start = word.location;
    qsizetype end = word.end();
    vx::Range units;
    // For "ab cd" at index 3, the space at 2 stops this loop at once and the next one runs to 5,
    // giving 3..5.
    while (start > 0 && classify(codePointAt(string, start - 1, &units)) == kind)
        start = units.location;
    while (end < string.size() && classify(codePointAt(string, end, &units)) == kind)
        end = units.end();
    return vx::Range::fromBounds(start, end);
}

bool contains(const QString &string, const QString &other)
{
    // QString::contains() finds an empty string everywhere, hence the separate test.
    return !other.isEmpty() && string.contains(other, Qt::CaseInsensitive);
}

} // namespace TextFinding
