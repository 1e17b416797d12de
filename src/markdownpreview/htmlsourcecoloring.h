#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QTextDocument;

// The colours of HTML source as the preview shows it: every tag (quoted values included) in
// blue, and inside each tag every quoted value, with its quotes, in red. Text outside tags
// keeps the view's colour.
namespace HtmlSourceColoring
{

struct Run {
    qsizetype start;
    qsizetype length;
    QColor color;

    friend bool operator==(const Run &, const Run &) = default;
};

// The coloured runs in text order, none overlapping: a tag is cut into its blue pieces and the
// red values between them.
QList<Run> runs(const QString &html);

// Draws the runs over the document's text as formats of its layout, one relayout for the whole
// text: the text itself stays uncoloured, and every run is drawn (adjacent extra selections
// that only colour the text are not all drawn). Runs in text order, none overlapping.
void paint(QTextDocument &document, const QList<Run> &runs);

} // namespace HtmlSourceColoring
