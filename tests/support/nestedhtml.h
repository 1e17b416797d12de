#pragma once
// HTML with one kind of element (or a mix) nested far deeper than Qt's reader takes in good
// time, for every path that reads HTML: each must keep the text and nest no deeper than
// vx::Html::MaxHtmlNesting.

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>

#include <algorithm>

namespace vxtest
{

struct NestedHtml {
    const char *name;
    QString open; // one level's start tags
    QString close; // one level's end tags, or empty where the page never ends them
    bool nests = true; // false: Qt reads the levels one beside the other
};

inline QList<NestedHtml> nestedHtmlKinds()
{
    return {
        { "ul", QStringLiteral("<ul><li>"), QStringLiteral("</li></ul>") },
        { "ol", QStringLiteral("<ol><li>"), QStringLiteral("</li></ol>") },
        { "li", QStringLiteral("<li><span>"), QStringLiteral("</span></li>") },
        { "li beside li", QStringLiteral("<li>x"), QStringLiteral("</li>"), false },
        { "b", QStringLiteral("<b>"), QStringLiteral("</b>") },
        { "i", QStringLiteral("<i>"), QStringLiteral("</i>") },
        { "span", QStringLiteral("<span style=\"color:red\">"), QStringLiteral("</span>") },
        { "div", QStringLiteral("<div>"), QStringLiteral("</div>") },
        { "blockquote", QStringLiteral("<blockquote>"), QStringLiteral("</blockquote>") },
        { "font", QStringLiteral("<font face=\"Serif\" size=\"+1\">"), QStringLiteral("</font>") },
        { "a", QStringLiteral("<a href=\"https://example.com/\">"), QStringLiteral("</a>") },
        { "table mixed", QStringLiteral("<table><tr><td><div><ul><li><b>"),
            QStringLiteral("</b></li></ul></div></td></tr></table>") },
        { "unknown", QStringLiteral("<section>"), QStringLiteral("</section>") },
        { "lone cells in a table", QStringLiteral("<table><dl><td><dd>"), QString() },
        { "never ended", QStringLiteral("<div><i><dl><dd>"), QString() },
        { "self-closing", QStringLiteral("<em/ ><span / x>"), QString(), false },
    };
}

inline QString nestedHtml(const NestedHtml &kind, int depth)
{
    return QStringLiteral("<html><body><p>Before</p>") + kind.open.repeated(depth)
        + QStringLiteral("deep text") + kind.close.repeated(depth)
        + QStringLiteral("<p>After</p></body></html>");
}

// How deep a document nests what it read: lists in lists, quotes in quotes, indents and frames
// (tables) in frames, the deepest of them.
inline int documentNesting(const QTextDocument &document)
{
    int deepest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        int frames = 0;
        for (QTextFrame *frame = document.frameAt(block.position()); frame;
             frame = frame->parentFrame())
            ++frames;
        const int list = block.textList() ? block.textList()->format().indent() : 0;
        deepest = std::max({ deepest, frames, list, format.indent(),
            format.intProperty(QTextFormat::BlockQuoteLevel), int(format.leftMargin() / 40) });
    }
    return deepest;
}

} // namespace vxtest
