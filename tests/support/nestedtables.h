#pragma once
// Tables nested in tables, as hostile files nest them and as every reader must flatten them: a
// chain of one-row tables of two cells, "a<level>" in the first cell, the next table and then
// "b<level>" in the second. Written in RTF, Office XML and HTML, built without recursion, so a
// test may ask for a hundred thousand levels (nestedtablescheck.h checks what a reader made of
// them).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vxtest
{

// The paragraphs every reader gives: a1 ... a<depth>, then b<depth> ... b1.
inline QStringList nestedTablesParagraphs(int depth)
{
    QStringList paragraphs;
    for (int level = 1; level <= depth; ++level)
        paragraphs.append(QStringLiteral("a%1").arg(level));
    for (int level = depth; level >= 1; --level)
        paragraphs.append(QStringLiteral("b%1").arg(level));
    return paragraphs;
}

// As Word writes nested tables: \itapN paragraphs, \nestcell and a \nesttableprops row below
// the outermost table.
inline QByteArray nestedTablesRtf(int depth)
{
    QByteArray before;
    QByteArray after;
    for (int level = 1; level <= depth; ++level) {
        const QByteArray n = QByteArray::number(level);
        const QByteArray cell = level == 1 ? "\\cell " : "\\nestcell ";
        if (level == 1)
            before += "\\trowd\\cellx2000\\cellx4000";
        before += "\\pard\\intbl\\itap" + n + " a" + n + cell;
        QByteArray end = "\\pard\\intbl\\itap" + n + " b" + n + cell;
        end += level == 1 ? QByteArray("\\row ")
                          : "{\\*\\nesttableprops\\trowd\\cellx2000\\cellx4000\\nestrow}"
                            "{\\nonesttables\\par}";
        after.prepend(end);
    }
    return "{\\rtf1\\ansi " + before + after + "\\pard after\\par}";
}

// A word/document.xml whose body is the chain of tables.
inline QByteArray nestedTablesWordXml(int depth)
{
    const auto paragraph = [](const char *letter, int level) {
        return QByteArray("<w:p><w:r><w:t>") + letter + QByteArray::number(level)
            + "</w:t></w:r></w:p>";
    };
    QByteArray body;
    for (int level = 1; level <= depth; ++level)
        body += "<w:tbl><w:tr><w:tc>" + paragraph("a", level) + "</w:tc><w:tc>";
    for (int level = depth; level >= 1; --level)
        body += paragraph("b", level) + "</w:tc></w:tr></w:tbl>";
    return "<?xml version=\"1.0\"?><w:document "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + body + "</w:body></w:document>";
}

inline QString nestedTablesHtml(int depth)
{
    QString html;
    for (int level = 1; level <= depth; ++level)
        html += QStringLiteral("<table><tr><td>a%1</td><td>").arg(level);
    for (int level = depth; level >= 1; --level)
        html += QStringLiteral("<p>b%1</p></td></tr></table>").arg(level);
    return QStringLiteral("<html><body>") + html + QStringLiteral("</body></html>");
}

} // namespace vxtest
