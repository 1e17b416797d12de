#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QSyntaxHighlighter>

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

// Draws the runs of a document's text in their colours, as formats of the layout: the text
// itself stays uncoloured. The runs are set for the whole text, which may change line by line
// only through setRuns.
class Highlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;
    // Colours the document's text with these runs (in text order, none overlapping).
    void setRuns(QList<Run> runs);

protected:
    void highlightBlock(const QString &text) override;

private:
    QList<Run> m_runs;
};

} // namespace HtmlSourceColoring
