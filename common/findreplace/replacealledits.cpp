/*
 * Holds the matches of a replace-all in one of two forms until apply() writes them to the text.
 * While recording lasts they are bare ranges sharing one replacement; the first match that does
 * not fit ends recording, and the ranges held are replayed through add() as groups of new text.
 * Each group becomes one edit when closeGroup() runs, so apply() closes the last group before it
 * uses the edits.
 */
#include "common/findreplace/replacealledits.h"

ReplaceAllEdits::ReplaceAllEdits(vx::AttributedString &text)
    : m_text(text)
{
    vx::Range run { 0, 0 };
    if (!text.isEmpty())
        text.attributesAt(0, &run);
    m_recording = run.length == text.length() && !text.isEmpty();
    // Integer division makes this 0 for a very short text, which is then never recorded.
    m_recordLimit = size_t(text.length()) * sizeof(QChar) / 2 / sizeof(vx::Range);
}

bool ReplaceAllEdits::recordFirstOrStop(const vx::Range &match, QStringView replacement)
{
    if (m_ranges.empty() && replacement.size() <= match.length && m_recordLimit > 0) {
        m_recordedText = replacement.toString();
        m_ranges.push_back(match);
        return true;
    }
    // From here on the new text is built: the matches recorded so far go into it first.
    m_recording = false;
    // Recording is already off, so add() cannot come back here. m_recordedText is cleared only
    // after the loop, which still reads it.
    const std::deque<vx::Range> recorded = std::move(m_ranges);
    m_ranges = {};
    for (const vx::Range &range : recorded)
        add(range, m_recordedText);
    m_recordedText = QString();
    return false;
}

void ReplaceAllEdits::startGroup(const vx::Range &match, QStringView replacement)
{
    closeGroup();
    m_groupActive = true;
    m_group = match;
    vx::Range run { 0, 0 };
    // A match that starts inside the known run leaves run at length 0, which also keeps
    // m_wholeText false below.
    if (match.location >= m_runEnd && match.location < m_text.length()) {
        m_text.attributesAt(match.location, &run);
        m_runEnd = run.end();
    }
    m_wholeText = m_edits.empty() && run.location == 0 && run.length == m_text.length()
        && m_text.length() > 0;
    if (m_wholeText) {
        // Room for the text as it is; a replacement that grows it grows the string.
        m_groupText.resize(m_text.length());
        appendToGroup(QStringView(m_text.string()).first(match.location));
        m_group = vx::Range::fromBounds(0, match.end());
    } else {
        m_groupText.resize(std::min<qsizetype>(m_runEnd - match.location, 256));
    }
    appendToGroup(replacement);
}

void ReplaceAllEdits::growGroupText(qsizetype needed)
{
    m_groupText.resize(std::max(2 * needed, qsizetype(256)));
}

void ReplaceAllEdits::closeGroup()
{
    if (!m_groupActive)
        return;
    // With "-" replaced by "--" in "a-b-c", the group holds "a--b--" and covers {0, 4}; adding the
    // tail "c" makes it an edit of {0, 5}.
    if (m_wholeText) {
        appendToGroup(QStringView(m_text.string()).sliced(m_group.end()));
        m_group.length = m_text.length();
    }
    // The string was sized ahead of the writing, so the unwritten units past m_textLength must go.
    m_groupText.truncate(m_textLength);
    m_groupText.squeeze();
    m_edits.push_back({ m_group, std::move(m_groupText) });
    m_groupText = QString();
    m_textLength = 0;
    m_groupActive = false;
}

void ReplaceAllEdits::apply()
{
    if (m_recording) {
        m_recording = false;
        if (!m_ranges.empty())
            m_text.replaceRanges(m_ranges, m_recordedText);
        m_ranges = {};
        m_recordedText = QString();
        return;
    }
    closeGroup();
    if (m_edits.size() == 1 && m_edits.front().range.location == 0
        && m_edits.front().range.length == m_text.length() && !m_text.isEmpty()
        && !m_edits.front().text.isEmpty()) {
        // One run replaced as a whole keeps its attributes over the new text: the string built
        // becomes the text without another copy.
        const vx::Attributes attributes = m_text.attributesAt(0);
        m_text = vx::AttributedString(m_edits.front().text, attributes);
    } else {
        m_text.replaceRanges(m_edits);
    }
    m_edits.clear();
    m_runEnd = 0;
}
