#pragma once

#include "common/findreplace/regexcore.h"
#include "platform/core/range.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <optional>

// A pattern that is one character, alone or repeated: "\t", "x+", " {2,}", "\t{3}",
// "\x{2014}{1,2}". Cleaners use such patterns to remove or convert a character or to squeeze
// runs of blanks, dashes or empty lines, often over long texts;
// their matches are found by a scan for the character instead of the regular-expression engine,
// many times faster, with the same matches the engine gives (greedy or possessive repetition,
// leftmost first). Any other pattern, a lazy repetition, one that can match nothing, a
// character outside the Basic Multilingual Plane, the comments flag, or the ignore-case flag
// with a character that has case variants, is not one.
class CharacterRunPattern
{
public:
    static std::optional<CharacterRunPattern> fromRegex(
        const QString &regex, RKLRegexOptions options);

    char16_t character() const { return m_character; }
    qsizetype minimum() const { return m_minimum; }
    // -1 when there is no upper bound.
    qsizetype maximum() const { return m_maximum; }

    // Calls onMatch with the range of each match, in order.
    template <typename OnMatch> void forEachMatch(QStringView text, OnMatch &&onMatch) const
    {
        const char16_t *const characters = text.utf16();
        const qsizetype length = text.size();
        qsizetype pos = 0;
        while (pos < length) {
            const qsizetype start = text.indexOf(QChar(m_character), pos);
            if (start < 0)
                return;
            qsizetype end = start + 1;
            while (end < length && characters[end] == m_character)
                ++end;
            matchesInRun(start, end - start, 1, onMatch);
            pos = end;
        }
    }

    // The same in well-formed UTF-8, with the ranges in bytes: the character's bytes are
    // found only where the character is, as no character's bytes begin inside another's.
    template <typename OnMatch>
    void forEachMatchInUtf8(QByteArrayView text, OnMatch &&onMatch) const
    {
        const QByteArray encoded = QStringView(&m_character, 1).toUtf8();
        const QByteArrayView character(encoded);
        const qsizetype width = character.size();
        const qsizetype length = text.size();
        qsizetype pos = 0;
        while (pos < length) {
            const qsizetype start
                = width == 1 ? text.indexOf(character.front(), pos) : text.indexOf(character, pos);
            if (start < 0)
                return;
            qsizetype end = start + width;
            while (end + width <= length && text.sliced(end, width) == character)
                end += width;
            matchesInRun(start, (end - start) / width, width, onMatch);
            pos = end;
        }
    }

private:
    CharacterRunPattern(char16_t character, qsizetype minimum, qsizetype maximum)
        : m_character(character)
        , m_minimum(minimum)
        , m_maximum(maximum)
    {
    }

    // The matches in a run of `count` of the character from `start`, each `width` units long:
    // a run shorter than the minimum holds none, a longer one as many longest matches as fit,
    // one after the other.
    template <typename OnMatch>
    void matchesInRun(qsizetype start, qsizetype count, qsizetype width, OnMatch &onMatch) const
    {
        for (qsizetype at = 0; count - at >= m_minimum;) {
            const qsizetype taken = m_maximum < 0 ? count - at : std::min(m_maximum, count - at);
            onMatch(vx::Range { start + at * width, taken * width });
            at += taken;
        }
    }

    char16_t m_character;
    qsizetype m_minimum;
    qsizetype m_maximum;
};
