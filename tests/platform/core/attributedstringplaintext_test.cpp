/*
 * Checks how attributed strings are flattened to plain text. Each test builds a string from runs
 * and compares the entire result, so tabs, spaces and line ends count as much as words. Tables,
 * lists and notes exist only as attributes on the runs, and the helpers put one paragraph style
 * over a whole piece, newline included. The last test pins the opposite case, where text without
 * attributes comes through unchanged.
 */
#include "platform/core/attributedstringplaintext.h"

#include <gtest/gtest.h>

using namespace vx;

namespace
{

AttributedString paragraph(const QString &string, const ParagraphStyle &style)
{
    return AttributedString(
        string, { { ParagraphStyleAttributeName, QVariant::fromValue(style) } });
}

// Rows and columns count from zero, and cells with the same table id form one table.
ParagraphStyle cell(int row, int column, int rowSpan = 1, int columnSpan = 1, qint64 table = 1)
{
    ParagraphStyle style;
    style.textBlocks = { { table, row, column, rowSpan, columnSpan } };
    return style;
}

ParagraphStyle item(const QList<TextList> &lists)
{
    ParagraphStyle style;
    style.textLists = lists;
    return style;
}

TEST(PlainTextRendering, TableRowsBecomeTabSeparatedLines)
{
    AttributedString text(QStringLiteral("Above\n"));
    // This cell covers rows 0 and 1, so row 1 keeps an empty first field and starts with a tab.
    text.append(paragraph(QStringLiteral("Tall\n"), cell(0, 0, 2)));
    // A cell of two paragraphs, the second empty (as some writers end cells).
    text.append(paragraph(QStringLiteral("two\nparagraphs\n\n"), cell(0, 1)));
    text.append(paragraph(QStringLiteral("under\n"), cell(1, 1)));
    text.append(paragraph(QStringLiteral("wide\n"), cell(2, 0, 1, 2)));
    ParagraphStyle nested = cell(3, 0);
    // Blocks run from outer to inner: cell (0, 0) of table 2 lies inside cell (3, 0) of table 1.
    // Inner cells are joined by a space, so the outer row still has two fields.
    nested.textBlocks.append({ 2, 0, 0 });
    text.append(paragraph(QStringLiteral("in\n"), nested));
    nested.textBlocks[1].column = 1;
    text.append(paragraph(QStringLiteral("side\n"), nested));
    text.append(paragraph(QStringLiteral("x\n"), cell(3, 1)));
    text.append(AttributedString(QStringLiteral("Below")));
    EXPECT_EQ(
        plainTextRendering(text), "Above\nTall\ttwo paragraphs\n\tunder\nwide\nin side\tx\nBelow");
}

TEST(PlainTextRendering, ListItemsBecomeMarkerLines)
{
    const TextList numbers { 1, QStringLiteral("{decimal}."), 1 };
    const TextList letters { 1, QStringLiteral("{lower-alpha})"), 1 };
    const TextList legal { 1, QStringLiteral("{decimal}."), 1, true };
    const TextList bullets { 2, QStringLiteral("{disc}"), 1 };
    const TextList roman { 3, QStringLiteral("{upper-roman}"), 4 };
    AttributedString text;
    text.append(paragraph(QStringLiteral("one\n"), item({ numbers })));
    text.append(paragraph(QStringLiteral("a\n"), item({ numbers, letters })));
    text.append(paragraph(QStringLiteral("b\n"), item({ numbers, letters })));
    // The fourth field of legal puts the enclosing marker before its own, giving "b)1." under item
    // b.
    text.append(paragraph(QStringLiteral("deep\n"), item({ numbers, letters, legal })));
    text.append(paragraph(QStringLiteral("two\n"), item({ numbers })));
    // Under a new item the level below counts from its start again.
    text.append(paragraph(QStringLiteral("a again\n"), item({ numbers, letters })));
    text.append(AttributedString(QStringLiteral("between\n")));
    text.append(paragraph(QStringLiteral("bullet\n"), item({ bullets })));
    // The same list id resumes the count at 3, despite the plain text and the other list in
    // between.
    text.append(paragraph(QStringLiteral("three\n"), item({ numbers })));
    text.append(paragraph(QStringLiteral("four"), item({ roman })));
    EXPECT_EQ(plainTextRendering(text),
        QStringLiteral("1. one\n\ta) a\n\tb) b\n\t\tb)1. deep\n2. two\n\ta) a again\nbetween\n"
                       "\u2022 bullet\n3. three\nIV four"));
}

TEST(PlainTextRendering, NotesFollowTheText)
{
    AttributedString text(QStringLiteral("Body"));
    text.append(AttributedString(QStringLiteral("\tFirst note\nsecond paragraph"),
        { { FootnoteAttributeName, QVariant::fromValue(Footnote { 1 }) } }));
    text.append(AttributedString(QStringLiteral("Next"),
        { { FootnoteAttributeName, QVariant::fromValue(Footnote { 2 }) } }));
    text.append(AttributedString(QStringLiteral(" text")));
    // The second field marks an end note. These are counted apart from footnotes, hence i and not
    // iii.
    text.append(AttributedString(QStringLiteral("End note"),
        { { FootnoteAttributeName, QVariant::fromValue(Footnote { 3, true }) } }));
    text.append(AttributedString(QStringLiteral(".")));
    EXPECT_EQ(plainTextRendering(text),
        "Body[1][2] text[i].\n[1] First note\nsecond paragraph\n[2] Next\n[i] End note\n");
}

TEST(PlainTextRendering, PlainTextStaysAsItIs)
{
    for (const QString &string : { QString(), QStringLiteral("a\n\nb\n"), QStringLiteral("\n"),
             QStringLiteral("x\u2028y\tz\uFFFC") })
        EXPECT_EQ(plainTextRendering(AttributedString(string)), string);
}

} // namespace
