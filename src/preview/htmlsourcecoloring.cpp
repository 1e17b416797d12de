/*
 * Finds the tags and quoted values of HTML source with two patterns and paints them through a
 * syntax highlighter. runs() gives positions in the whole text, and highlightBlock() cuts them to
 * the line being drawn, so the runs must come from the very text the document holds.
 */
#include "src/preview/htmlsourcecoloring.h"

#include <QTextBlock>

#include <algorithm>

#include <QRegularExpression>

namespace HtmlSourceColoring
{

QList<Run> runs(const QString &html)
{
    // Quoted parts are matched as a whole, so a > inside a value does not end the tag.
    static const QRegularExpression tag(QStringLiteral("<(\"[^\"]*\"|'[^']*'|[^'\">])*>"));
    static const QRegularExpression quoted(QStringLiteral("[\"'](.*?)['\"]"),
        QRegularExpression::DotMatchesEverythingOption);
    QList<Run> found;
    for (auto tags = tag.globalMatch(html); tags.hasNext();) {
        const QRegularExpressionMatch match = tags.next();
        // The values are looked for inside the tag only; the tag's own colour fills the rest.
        const qsizetype tagStart = match.capturedStart();
        const QString inside = match.captured();
        qsizetype done = 0;
        // For <a href="x"> at position 0 this gives blue 0 to 8, red 8 to 11 and, after the loop,
        // blue 11 to 12.
        for (auto values = quoted.globalMatch(inside); values.hasNext();) {
            const QRegularExpressionMatch value = values.next();
            if (value.capturedStart() > done)
                found.append({ tagStart + done, value.capturedStart() - done, Qt::blue });
            found.append({ tagStart + value.capturedStart(), value.capturedLength(), Qt::red });
            done = value.capturedEnd();
        }
        if (done < inside.size())
            found.append({ tagStart + done, inside.size() - done, Qt::blue });
    }
    return found;
}

void Highlighter::setRuns(QList<Run> runs)
{
    m_runs = std::move(runs);
    rehighlight();
}

void Highlighter::highlightBlock(const QString &text)
{
    // Runs in order without overlap also have rising ends, which the binary search needs. A run
    // over 0 to 8 is passed over for a block starting at 8.
    const qsizetype start = currentBlock().position();
    const qsizetype end = start + text.size();
    // The first run that ends inside or after the block.
    auto run = std::lower_bound(m_runs.cbegin(), m_runs.cend(), start,
        [](const Run &r, qsizetype at) { return r.start + r.length <= at; });
    for (; run != m_runs.cend() && run->start < end; ++run) {
        // A tag may span lines: a run over 15 to 25 in a block over 20 to 30 colours its first 5
        // characters.
        const qsizetype from = std::max(run->start, start);
        const qsizetype to = std::min(run->start + run->length, end);
        if (to > from)
            setFormat(int(from - start), int(to - from), run->color);
    }
}

} // namespace HtmlSourceColoring
