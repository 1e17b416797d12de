#pragma once

#include "common/findReplace/regexcore.h"
#include "platform/core/range.h"

#include <QString>
#include <QStringView>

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
            // A run shorter than the minimum holds no match; a longer one holds as many
            // longest matches as fit, one after the other.
            for (qsizetype at = start; end - at >= m_minimum;) {
                const qsizetype taken = m_maximum < 0 ? end - at : std::min(m_maximum, end - at);
                onMatch(vx::Range { at, taken });
                at += taken;
            }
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

    char16_t m_character;
    qsizetype m_minimum;
    qsizetype m_maximum;
};
