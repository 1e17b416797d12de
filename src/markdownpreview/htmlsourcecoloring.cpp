/*
 * Colours HTML source in two stages: runs() finds the tags and their quoted values and returns
 * them as positions, and paint() lays these over the blocks of a document as layout formats.
 * paint() relies on the order runs() produces, since it walks blocks and runs forward together.
 */
#include "src/markdownpreview/htmlsourcecoloring.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

#include <QRegularExpression>

namespace HtmlSourceColoring
{

QList<Run> runs(const QString &html)
{
    // Quoted parts are alternatives of their own, so a '>' inside a value does not end the tag.
    static const QRegularExpression tag(QStringLiteral("<(\"[^\"]*\"|'[^']*'|[^'\">])*>"));
    static const QRegularExpression quoted(
        QStringLiteral("[\"'](.*?)['\"]"), QRegularExpression::DotMatchesEverythingOption);
    QList<Run> found;
    for (auto tags = tag.globalMatch(html); tags.hasNext();) {
        const QRegularExpressionMatch match = tags.next();
        // The values are looked for inside the tag only; the tag's own colour fills the rest.
        const qsizetype tagStart = match.capturedStart();
        const QString inside = match.captured();
        qsizetype done = 0;
        for (auto values = quoted.globalMatch(inside); values.hasNext();) {
            const QRegularExpressionMatch value = values.next();
            if (value.capturedStart() > done)
                found.append({ tagStart + done, value.capturedStart() - done, Qt::blue });
            // For a tag of 12 characters at 0 whose quoted value covers 8 to 10, the runs are blue
            // 0 to 7, red 8 to 10 and blue 11.
            found.append({ tagStart + value.capturedStart(), value.capturedLength(), Qt::red });
            done = value.capturedEnd();
        }
        if (done < inside.size())
            found.append({ tagStart + done, inside.size() - done, Qt::blue });
    }
    return found;
}

void paint(QTextDocument &document, const QList<Run> &runs)
{
    auto run = runs.cbegin();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const qsizetype start = block.position();
        const qsizetype end = start + block.length();
        // Runs that end before this block are dropped for good. One that reaches into the next
        // block must stay, so the loop below advances a copy.
        while (run != runs.cend() && run->start + run->length <= start)
            ++run;
        QList<QTextLayout::FormatRange> formats;
        for (auto at = run; at != runs.cend() && at->start < end; ++at) {
            const qsizetype from = std::max(at->start, start);
            const qsizetype to = std::min(at->start + at->length, end);
            if (to <= from)
                continue;
            QTextLayout::FormatRange range;
            range.start = int(from - start);
            range.length = int(to - from);
            range.format.setForeground(at->color);
            formats.append(range);
        }
        // Set even when the list is empty, which removes the colours of an earlier paint.
        block.layout()->setFormats(formats);
    }
    document.markContentsDirty(0, document.characterCount());
}

} // namespace HtmlSourceColoring
