#pragma once

#include "platform/core/attributedstring.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

// Collects the edits of a replace-all and applies them with one AttributedString::replaceRanges.
// Neighbouring matches that lie inside one attribute run become a single edit (their
// replacements with the text between them), so a text with millions of matches is rebuilt from
// a few edits per run. The result is the same as one edit per match: a replacement takes the
// attributes of its match's first character, and the text between two matches of one run
// carries those same attributes.
//
// In a text that is one run (all plain text), matches that all get one replacement no longer
// than themselves are only recorded, and the text is then edited in its own buffer: a long text
// is then held once. Any other replace-all on such a text becomes one edit over the whole of
// it, built in the string that becomes the new text: a long text is then copied once, and held
// at most twice.
class ReplaceAllEdits
{
public:
    // The text the matches were found in; it must not change until apply().
    explicit ReplaceAllEdits(vx::AttributedString &text);

    // Adds one match and its replacement. Matches come in ascending order, none empty and none
    // overlapping another. (An empty range is only allowed alone, as the insertion into an
    // empty text.) Called for every match of a replace-all, so it is inline; adding a match
    // right after finding it copies the text before it while that is still in the cache.
    [[gnu::always_inline]] void add(const vx::Range &match, QStringView replacement)
    {
        ++m_added;
        if (m_recording && record(match, replacement))
            return;
        if (m_groupActive && match.end() <= m_runEnd) {
            appendToGroup(
                QStringView(m_text.string()).mid(m_group.end(), match.location - m_group.end()));
            appendToGroup(replacement);
            m_group = vx::Range::fromBounds(m_group.location, match.end());
            return;
        }
        startGroup(match, replacement);
    }

    // Replaces every match added; the collector is empty afterwards.
    void apply();
    // How many matches were added, applied or not.
    qsizetype count() const { return m_added; }

private:
    // Records the match while the text can still be edited in place; false once it cannot.
    [[gnu::always_inline]] bool record(const vx::Range &match, QStringView replacement)
    {
        if (!m_ranges.empty() && replacement.size() == m_recordedText.size()
            && replacement.size() <= match.length && m_ranges.size() < m_recordLimit
            && replacement == m_recordedText) {
            m_ranges.push_back(match);
            return true;
        }
        return recordFirstOrStop(match, replacement);
    }
    bool recordFirstOrStop(const vx::Range &match, QStringView replacement);
    void startGroup(const vx::Range &match, QStringView replacement);
    void closeGroup();
    // The group's new text is written straight into its own string, grown without being
    // filled first.
    void appendToGroup(QStringView text)
    {
        const qsizetype n = text.size();
        if (m_textLength + n > m_groupText.size())
            growGroupText(m_textLength + n);
        copyUnits(reinterpret_cast<char16_t *>(m_groupText.data()) + m_textLength, text.utf16(), n);
        m_textLength += n;
    }
    void growGroupText(qsizetype needed);
    // The pieces are mostly a few units long (the text between two matches, a replacement),
    // where a call to memcpy costs more than the copy itself.
    static void copyUnits(char16_t *out, const char16_t *in, qsizetype n)
    {
        if (n > 16) {
            std::memcpy(out, in, size_t(n) * sizeof(char16_t));
            return;
        }
        for (; n >= 4; n -= 4, in += 4, out += 4) {
            quint64 four;
            std::memcpy(&four, in, sizeof four);
            std::memcpy(out, &four, sizeof four);
        }
        if (n & 2) {
            quint32 two;
            std::memcpy(&two, in, sizeof two);
            std::memcpy(out, &two, sizeof two);
            in += 2;
            out += 2;
        }
        if (n & 1)
            *out = *in;
    }

    vx::AttributedString &m_text;
    // Recording: the matches so far, all to be replaced by m_recordedText. The ranges are kept
    // below half the size of the text, beyond which building the new text costs less memory.
    bool m_recording = false;
    std::deque<vx::Range> m_ranges; // grows without moving what it holds
    QString m_recordedText;
    size_t m_recordLimit = 0;
    std::vector<vx::TextReplacement> m_edits;
    // The group being collected: from the start of its first match to the end of its last.
    // Only a match that ends inside the attribute run of the group's first character, which
    // ends at m_runEnd, may join it.
    bool m_groupActive = false;
    vx::Range m_group;
    qsizetype m_runEnd = 0;
    // The group covers the whole text, which is one run.
    bool m_wholeText = false;
    QString m_groupText; // only its first m_textLength units are written
    qsizetype m_textLength = 0;
    qsizetype m_added = 0;
};
