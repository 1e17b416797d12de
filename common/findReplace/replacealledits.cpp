/*
 * Collects replacements as groups and applies them to the text in one pass: startGroup closes the
 * open group, closeGroup turns its range and gathered text into an edit, and apply hands over all
 * edits.
 */
#include "common/findReplace/replacealledits.h"

ReplaceAllEdits::ReplaceAllEdits(vx::AttributedString &text)
    : m_text(text)
{
}

void ReplaceAllEdits::startGroup(const vx::Range &match, QStringView replacement)
{
    closeGroup();
    m_groupActive = true;
    m_group = match;
    // The attribute run is looked up again only when a match starts at or past the end of the last
    // one.
    if (match.location >= m_runEnd && match.location < m_text.length()) {
        vx::Range run;
        m_text.attributesAt(match.location, &run);
        m_runEnd = run.end();
    }
    appendToGroup(replacement);
}

void ReplaceAllEdits::closeGroup()
{
    if (!m_groupActive)
        return;
    m_edits.push_back(
        { m_group, QString(reinterpret_cast<const QChar *>(m_groupText.data()), m_textLength) });
    m_textLength = 0;
    m_groupActive = false;
}

void ReplaceAllEdits::apply()
{
    closeGroup();
    m_text.replaceRanges(m_edits);
    m_edits.clear();
    m_runEnd = 0;
}
