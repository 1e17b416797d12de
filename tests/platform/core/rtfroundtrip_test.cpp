/*
 * Checks that attributed text survives being written as RTF and read back. In most tests a text
 * goes through RtfWriter, then RtfReader, and must come back equal, characters and attributes
 * alike; writing the result again must give the same bytes, so the first RTF is a stable form.
 * Some tests also look for exact pieces of RTF, because a reader and writer that agree with each
 * other could still produce something other programs misread. Parameterised suites run one body
 * over a table of cases. The last suite starts from odd RTF instead and compares only what the
 * writer makes of it.
 */
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "tests/support/attributedruns.h"

#include <QDateTime>
#include <QSizeF>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vx;

namespace
{

using vxtest::describeRuns;
using vxtest::paragraph;

// A 1×1 PNG header and a JPEG start with a 3×2 frame header: enough for the writer to
// recognise the image and read its size.
const QByteArray Png = QByteArray::fromHex("89504e470d0a1a0a0000000d494844520000000100000001080600"
                                           "00001f15c4890000000d4944415478da63f8ffff3f0005fe02fea7"
                                           "d2a3a20000000049454e44ae426082");
const QByteArray Jpeg
    = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffc0000b08000200"
                          "0301011100ffd9");

// Gives only the text; document attributes are dropped, so a test of those has to call RtfReader
// itself. A failed read is recorded here with the reader's message and the RTF, and the empty
// result lets the caller stop with ASSERT_TRUE before dereferencing it.
std::optional<AttributedString> readBack(const QByteArray &rtf)
{
    Error error;
    std::optional<RichTextDocument> document = RtfReader().read(rtf, &error);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that has a result.
    EXPECT_TRUE(document.has_value()) << error.localizedDescription().toStdString() << "\n"
                                      << rtf.toStdString();
    if (!document)
        return std::nullopt;
    return document->text;
}

// One row of the table below. The attributes are put on the styled text as a single run.
struct AttributeCase {
    // Becomes the end of the test's name, as in Kinds/RtfRoundTrip.KeepsTextAndAttribute/Font, so
    // GoogleTest needs it to be unique in the suite and made of letters, digits and underscores.
    const char *name;
    Attributes attributes;
    // Used when a case gives no third value. Attachment cases replace it with U+FFFC, the single
    // character that carries an attachment, and SpecialCharacters with text that is itself hard to
    // write.
    QString styled = QStringLiteral("styled");
};

class RtfRoundTrip : public testing::TestWithParam<AttributeCase>
{
};

// Text before and after the styled part has no attributes, so every change of state has to be
// written and undone.
TEST_P(RtfRoundTrip, KeepsTextAndAttribute)
{
    const AttributeCase &c = GetParam();
    AttributedString text(QStringLiteral("plain \u201Cquote\u201D "));
    text.append(AttributedString(c.styled, c.attributes));
    // The paragraph break lies in the tail and the text ends without one, so a reader that added a
    // final newline, or dropped the one in the middle, would fail the comparison.
    text.append(AttributedString(QStringLiteral(" tail caf\u00E9 \u65E5\U0001F600\nnext")));

    const QByteArray rtf = RtfWriter().write(text);
    const std::optional<AttributedString> first = readBack(rtf);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, text) << "written:\n"
                            << rtf.toStdString() << "\nread:\n"
                            << describeRuns(*first);

    // RTF -> text -> RTF -> text: the second generation is the same, bytes and all.
    const QByteArray again = RtfWriter().write(*first);
    // Equal text does not prove equal bytes: a font or colour table in another order would read
    // the same. This holds the writer to one output for one text.
    EXPECT_EQ(again, rtf);
    const std::optional<AttributedString> second = readBack(again);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
}

// Chosen components test precision: on the 0 to 255 scale of \colortbl, 0.5 is 127.5 and 0.55 is
// 140.25, neither of them whole. In the expanded colour table, where 1 is written as 100000, they
// are the whole numbers 50000 and 55000.
const Color Teal = Color::calibratedRgb(0.2, 0.5, 0.55);

// Each case isolates one attribute or a pair that belongs together, such as an underline and its
// colour; "Everything" then puts ten on one run to show that they do not disturb each other. Sizes
// include a half point because \fs counts half points: 12.5 is 25 there. Underline styles are
// stored as plain integers, some with further bits or-ed into the base style, and all bits have to
// return. SpecialCharacters mixes RTF's own braces and backslash with tabs, line, page and
// paragraph separators. The lambda at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(Kinds, RtfRoundTrip,
    testing::Values(AttributeCase { "Font",
                        { { FontAttributeName,
                            QVariant::fromValue(
                                Font { "Helvetica", "Helvetica", 14.0, false, false, false }) } } },
        AttributeCase { "FontFamilyAndPostScriptName",
            { { FontAttributeName,
                QVariant::fromValue(
                    Font { "Helvetica", "Helvetica-BoldOblique", 12.5, true, true, false }) } } },
        AttributeCase { "FixedPitchFont",
            { { FontAttributeName,
                QVariant::fromValue(
                    Font { "Menlo", "Menlo-Regular", 11.0, false, false, true }) } } },
        AttributeCase { "ForegroundCalibrated",
            { { ForegroundColorAttributeName, QVariant::fromValue(Teal) } } },
        AttributeCase { "ForegroundDeviceWithAlpha",
            { { ForegroundColorAttributeName,
                QVariant::fromValue(Color::deviceRgb(1.0, 0.25, 0.125, 0.5)) } } },
        AttributeCase { "ForegroundGrey",
            { { ForegroundColorAttributeName,
                QVariant::fromValue(Color::calibratedWhite(0.4)) } } },
        AttributeCase { "Background",
            { { BackgroundColorAttributeName,
                QVariant::fromValue(Color::calibratedRgb(1, 1, 0)) } } },
        AttributeCase {
            "UnderlineSingle", { { UnderlineStyleAttributeName, int(UnderlineStyleSingle) } } },
        AttributeCase {
            "UnderlineDouble", { { UnderlineStyleAttributeName, int(UnderlineStyleDouble) } } },
        AttributeCase { "UnderlineThickDotted",
            { { UnderlineStyleAttributeName, UnderlineStyleThick | 0x100 } } },
        AttributeCase { "UnderlineDashDotDot",
            { { UnderlineStyleAttributeName, UnderlineStyleSingle | 0x400 } } },
        AttributeCase {
            "UnderlineByWord", { { UnderlineStyleAttributeName, UnderlineStyleSingle | 0x8000 } } },
        AttributeCase { "UnderlineWithColor",
            { { UnderlineStyleAttributeName, int(UnderlineStyleSingle) },
                { UnderlineColorAttributeName, QVariant::fromValue(Teal) } } },
        AttributeCase {
            "StrikeSingle", { { StrikethroughStyleAttributeName, int(UnderlineStyleSingle) } } },
        AttributeCase { "StrikeDoubleWithColor",
            { { StrikethroughStyleAttributeName, int(UnderlineStyleDouble) },
                { StrikethroughColorAttributeName,
                    QVariant::fromValue(Color::calibratedRgb(1, 0, 0)) } } },
        AttributeCase { "Superscript", { { SuperscriptAttributeName, 1 } } },
        AttributeCase { "Subscript", { { SuperscriptAttributeName, -1 } } },
        AttributeCase { "BaselineUp", { { RtfBaselineOffsetAttributeName, 3.0 } } },
        AttributeCase { "BaselineDown", { { RtfBaselineOffsetAttributeName, -1.5 } } },
        AttributeCase { "Shadow",
            { { ShadowAttributeName,
                QVariant::fromValue(
                    Shadow { 2.0, -3.0, 4.5, Color::calibratedRgb(0, 0, 0, 0.25) }) } } },
        AttributeCase { "ShadowDefaultColor",
            { { ShadowAttributeName,
                QVariant::fromValue(Shadow { 1.0, 1.0, 0.0, std::nullopt }) } } },
        AttributeCase {
            "Link", { { LinkAttributeName, QUrl("https://example.com/a%20b?q=1&r=\"x\"#frag") } } },
        AttributeCase { "LinkWithFormats",
            { { LinkAttributeName, QUrl("mailto:ann@example.com") },
                { UnderlineStyleAttributeName, int(UnderlineStyleSingle) },
                { ForegroundColorAttributeName,
                    QVariant::fromValue(Color::calibratedRgb(0, 0, 1)) } } },
        AttributeCase { "PngAttachment",
            { { AttachmentAttributeName,
                QVariant::fromValue(TextAttachment { "image.png", Png }) } },
            QStringLiteral("\uFFFC") },
        AttributeCase { "JpegAttachment",
            { { AttachmentAttributeName,
                QVariant::fromValue(TextAttachment { "image.jpg", Jpeg }) } },
            QStringLiteral("\uFFFC") },
        AttributeCase { "Everything",
            { { FontAttributeName,
                  QVariant::fromValue(Font { "Times", "Times-Italic", 18.0, false, true, false }) },
                { ForegroundColorAttributeName, QVariant::fromValue(Teal) },
                { BackgroundColorAttributeName, QVariant::fromValue(Color::calibratedWhite(0.9)) },
                { UnderlineStyleAttributeName, int(UnderlineStyleThick) },
                { UnderlineColorAttributeName, QVariant::fromValue(Color::calibratedRgb(1, 0, 0)) },
                { StrikethroughStyleAttributeName, int(UnderlineStyleSingle) },
                { StrikethroughColorAttributeName, QVariant::fromValue(Teal) },
                { SuperscriptAttributeName, 1 },
                { ShadowAttributeName, QVariant::fromValue(Shadow { 1.0, -1.0, 2.0, Teal }) },
                { LinkAttributeName, QUrl("https://example.com/") } } },
        AttributeCase { "SpecialCharacters",
            { { FontAttributeName,
                QVariant::fromValue(
                    Font { "Helvetica", "Helvetica", 12.0, false, false, false }) } },
            QStringLiteral("{\\}\ttab\u2028line\fpage\r\u00A0\u0081\u2029") }),
    [](const testing::TestParamInfo<AttributeCase> &info) { return std::string(info.param.name); });

// As AttributeCase, but the style is laid on a whole paragraph, since RTF keeps paragraph
// formatting per paragraph and not per run.
struct ParagraphCase {
    const char *name;
    ParagraphStyle style;
};

class RtfParagraphRoundTrip : public testing::TestWithParam<ParagraphCase>
{
};

// The styled paragraph stands between two plain ones. The first shows that the style does not
// reach back, the last that it is reset; the style also covers the paragraph's own newline, and
// has to come back with exactly that extent.
TEST_P(RtfParagraphRoundTrip, KeepsParagraphStyle)
{
    const QVariant style = QVariant::fromValue(GetParam().style);
    AttributedString text(QStringLiteral("first\n"));
    text.append(AttributedString(
        QStringLiteral("styled paragraph\n"), { { ParagraphStyleAttributeName, style } }));
    text.append(AttributedString(QStringLiteral("last")));
    const QByteArray rtf = RtfWriter().write(text);
    const std::optional<AttributedString> back = readBack(rtf);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text) << rtf.toStdString() << "\n" << describeRuns(*back);
    EXPECT_EQ(RtfWriter().write(*back), rtf);
}

// Lengths are in points and RTF's are in twips, twenty to the point, so the fractions used here
// are still whole there: 24.5 points is 490 twips, 2.5 is 50 and 200.5 is 4010. Values that could
// be mistaken for one another, such as a line height multiple and a minimum, appear alone and
// together.
INSTANTIATE_TEST_SUITE_P(Kinds, RtfParagraphRoundTrip,
    testing::Values(ParagraphCase { "Left",
                        paragraph([](ParagraphStyle &s) { s.alignment = TextAlignment::Left; }) },
        ParagraphCase {
            "Right", paragraph([](ParagraphStyle &s) { s.alignment = TextAlignment::Right; }) },
        ParagraphCase {
            "Center", paragraph([](ParagraphStyle &s) { s.alignment = TextAlignment::Center; }) },
        ParagraphCase { "Justified",
            paragraph([](ParagraphStyle &s) { s.alignment = TextAlignment::Justified; }) },
        ParagraphCase { "Indents", paragraph([](ParagraphStyle &s) {
                           // The first line is indented less than the rest, 18 against 36. RTF's
                           // \fi is relative to \li, so this case needs a negative first line
                           // indent, -18 points, to come back as 18.
                           s.headIndent = 36;
                           s.firstLineHeadIndent = 18;
                           s.tailIndent = -24.5;
                       }) },
        ParagraphCase { "Spacing", paragraph([](ParagraphStyle &s) {
                           s.paragraphSpacing = 6;
                           s.paragraphSpacingBefore = 12;
                           s.lineSpacing = 2.5;
                       }) },
        ParagraphCase { "LineHeightMultiple",
            paragraph([](ParagraphStyle &s) { s.lineHeightMultiple = 1.5; }) },
        ParagraphCase {
            "MinimumLineHeight", paragraph([](ParagraphStyle &s) { s.minimumLineHeight = 20; }) },
        ParagraphCase { "MultipleAndMinimum", paragraph([](ParagraphStyle &s) {
                           s.lineHeightMultiple = 2;
                           s.minimumLineHeight = 14;
                       }) },
        ParagraphCase { "Tabs", paragraph([](ParagraphStyle &s) {
                           s.tabStops = { { TextAlignment::Left, 28 },
                               { TextAlignment::Center, 100 }, { TextAlignment::Right, 200.5 } };
                       }) },
        ParagraphCase { "NaturalWithNoTabs", paragraph([](ParagraphStyle &s) {
                           // An explicitly empty list of tab stops must stay empty; the indent
                           // beside it shows that the rest of the style is kept as well.
                           s.tabStops.clear();
                           s.headIndent = 10;
                       }) }),
    [](const testing::TestParamInfo<ParagraphCase> &info) { return std::string(info.param.name); });

// Paragraphs of a text with a paragraph style each.
AttributedString paragraphs(const std::vector<std::pair<QString, ParagraphStyle>> &parts)
{
    AttributedString text;
    // A part may hold several paragraphs, as "Top\nsecond\n" does below; all of them share its
    // style. Parts have to bring their own newlines, because none is added here.
    for (const auto &[string, style] : parts) {
        Attributes attributes;
        // Parts in the default style carry no attribute at all, which is how the tests expect a
        // plain paragraph to come back.
        if (style != ParagraphStyle())
            attributes.insert(ParagraphStyleAttributeName, QVariant::fromValue(style));
        text.append(AttributedString(string, attributes));
    }
    return text;
}

// The list runs from the outermost cell to the innermost, so its length is the nesting depth: {
// holder, inner } is a paragraph in a cell of a table that itself stands in the cell "holder".
ParagraphStyle inCells(const QList<TextTableBlock> &cells)
{
    ParagraphStyle style;
    style.textBlocks = cells;
    return style;
}

// Ordered like the cells, outermost list first: a paragraph in { numbers, roman } is an item of
// the second level.
ParagraphStyle inLists(const QList<TextList> &lists)
{
    ParagraphStyle style;
    style.textLists = lists;
    return style;
}

// A failed ASSERT leaves only this function, so the calling test goes on with its own checks
// afterwards.
void expectRoundTrip(const AttributedString &text)
{
    const QByteArray rtf = RtfWriter().write(text);
    const std::optional<AttributedString> back = readBack(rtf);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text) << rtf.toStdString() << "\n" << describeRuns(*back);
    EXPECT_EQ(RtfWriter().write(*back), rtf);
}

TEST(RtfWriter, TablesRoundTrip)
{
    // Row 0: a cell two rows tall with a border, a cell of two paragraphs; row 1: a cell with
    // a table inside; row 2: one cell over both columns.
    const TextTableBlock tall { 1, 0, 0, 2, 1, 72, 1, 0.5, 1, 0.5 };
    const TextTableBlock top { 1, 0, 1, 1, 1, 144 };
    // Column 1, although it is the first cell given for row 1: column 0 is covered there by the
    // cell reaching down from row 0.
    const TextTableBlock holder { 1, 1, 1, 1, 1, 144 };
    // The width is the sum of the two columns, 72 + 144 = 216, so the right edge lines up with the
    // rows above.
    const TextTableBlock wide { 1, 2, 0, 1, 2, 216 };
    // Paragraphs follow the cells row by row and, within a row, column by column. Both inner
    // paragraphs repeat "holder" before their own cell; without it they would be a separate table
    // and not one inside that cell.
    const AttributedString text = paragraphs({
        { QStringLiteral("Before\n"), {} },
        { QStringLiteral("Tall\n"), inCells({ tall }) },
        { QStringLiteral("Top\nsecond\n"), inCells({ top }) },
        { QStringLiteral("outer\n"), inCells({ holder }) },
        { QStringLiteral("in 1\n"), inCells({ holder, TextTableBlock { 2, 0, 0, 1, 1, 50 } }) },
        { QStringLiteral("in 2\n"), inCells({ holder, TextTableBlock { 2, 0, 1, 1, 1, 60 } }) },
        { QStringLiteral("Wide\n"), inCells({ wide }) },
        { QStringLiteral("After"), {} },
    });
    expectRoundTrip(text);
    const QByteArray rtf = RtfWriter().write(text);
    // RTF has no row count for a cell. A cell two rows tall is defined once in each row: \clvmgf
    // starts the merge and \clvmrg continues it in the row below.
    EXPECT_TRUE(rtf.contains("\\clvmgf\\clbrdrt\\brdrs\\brdrw20\\clbrdrl\\brdrs\\brdrw10"))
        << rtf.toStdString();
    // The covered cell below it, in the same place and with the same edges.
    EXPECT_TRUE(rtf.contains("\\clvmrg\\clbrdrt\\brdrs\\brdrw20\\clbrdrl\\brdrs\\brdrw10\\clbrdrb"
                             "\\brdrs\\brdrw20\\clbrdrr\\brdrs\\brdrw10\\cellx1440"))
        << rtf.toStdString();
    // Nested cells need \itap2 for their depth and \nestcell as their end, since \cell ends a cell
    // of the outermost table.
    EXPECT_TRUE(rtf.contains("\\intbl\\itap2\nin 1\\nestcell")) << rtf.toStdString();
}

// A cell that ends with a table inside it has no paragraph of its own after it; one that
// has an empty paragraph there keeps it.
TEST(RtfWriter, CellsEndingWithATableRoundTrip)
{
    // No paragraph belongs to this cell alone; it exists only as the first entry in the list of
    // the inner table's paragraph. Its neighbour "trailing" has one more paragraph, empty, after
    // its inner table. Reading must neither add such a paragraph to the first cell nor drop it
    // from the second.
    const TextTableBlock bare { 1, 0, 0, 1, 1, 100 };
    const TextTableBlock trailing { 1, 0, 1, 1, 1, 100 };
    const AttributedString text = paragraphs({
        { QStringLiteral("inner\n"), inCells({ bare, TextTableBlock { 2, 0, 0, 1, 1, 50 } }) },
        { QStringLiteral("inner\n"), inCells({ trailing, TextTableBlock { 3, 0, 0, 1, 1, 50 } }) },
        { QStringLiteral("\n"), inCells({ trailing }) },
    });
    expectRoundTrip(text);
}

// What the writer cannot lay out as the cells say (rows out of order, a cell at a taken column,
// a span past the table, a cell too wide for its room, a last cell without its mark) is written as
// a table that reads back the same way every time, with every character kept.
TEST(RtfWriter, UnusualTablesKeepTheirText)
{
    // Table 7 begins with row 1 and goes back to row 0, where "a" claims five rows and three
    // columns and "c" then claims the place "a" already has. In table 8, "x" sits at column 9 with
    // a width of -4, and "last" has no newline to end its cell. In table 9, "q" covers column 1 of
    // rows 0 and 1, so "r", two columns wide from column 0 of row 1, would overlap it.
    const AttributedString text = paragraphs({
        { QStringLiteral("b\n"), inCells({ { 7, 1, 0 } }) },
        { QStringLiteral("a\n"), inCells({ { 7, 0, 0, 5, 3 } }) },
        { QStringLiteral("c\n"), inCells({ { 7, 0, 0 } }) },
        { QStringLiteral("x\n"), inCells({ { 8, 0, 9, 1, 1, -4 } }) },
        // Too wide for the room left of a cell reaching down from above.
        { QStringLiteral("p\n"), inCells({ { 9, 0, 0 } }) },
        { QStringLiteral("q\n"), inCells({ { 9, 0, 1, 2, 1 } }) },
        { QStringLiteral("r\n"), inCells({ { 9, 1, 0, 1, 2 } }) },
        { QStringLiteral("last"), inCells({ { 8, 0, 1 } }) },
    });
    const std::optional<AttributedString> first = readBack(RtfWriter().write(text));
    ASSERT_TRUE(first);
    // Only the characters are compared with the source, since cells may be placed differently
    // after the first pass. From that result on the bytes must no longer change.
    EXPECT_EQ(first->string(), text.string());
    const QByteArray written = RtfWriter().write(*first);
    EXPECT_EQ(RtfWriter().write(*readBack(written)), written);
}

TEST(RtfWriter, ListsRoundTrip)
{
    // The first value identifies the list, and the levels nested in one list share it: 3 for all
    // of these. The marker pattern and the number to start from follow.
    const TextList numbers { 3, QStringLiteral("{decimal}."), 1 };
    const TextList roman { 3, QStringLiteral("({lower-roman})"), 1 };
    // The final true puts the enclosing level's marker in front of its own, giving "(i)1." under
    // "(i)". The outermost "1." is not included, because the level between does not have this set.
    const TextList legal { 3, QStringLiteral("{decimal}."), 1, true };
    // A marker with nothing to count: it has no placeholder in braces and stays the same for each
    // item.
    const TextList star { 3, QStringLiteral("\u2605"), 1 };
    const TextList bullets { 4, QStringLiteral("{square}"), 5 };
    // A level text longer than 127 characters: its length byte is no character.
    const TextList wordy { 5, QString(130, u'\u00E9') + u';', 1 };
    // "two" comes after a plain paragraph but belongs to list 3 again, so its marker must be "2."
    // and not start over at "1.".
    const AttributedString text = paragraphs({
        { QStringLiteral("one\n"), inLists({ numbers }) },
        { QStringLiteral("sub\n"), inLists({ numbers, roman }) },
        { QStringLiteral("legal\n"), inLists({ numbers, roman, legal }) },
        { QStringLiteral("star\n"), inLists({ numbers, roman, legal, star }) },
        { QStringLiteral("plain\n"), {} },
        { QStringLiteral("two\n"), inLists({ numbers }) },
        { QStringLiteral("other list\n"), inLists({ bullets }) },
        { QStringLiteral("wordy\n"), inLists({ wordy }) },
        { QStringLiteral("in a cell\n"),
            [&] {
                // A paragraph can be a list item and stand in a cell at once; the two sets of
                // paragraph properties have to be written together.
                ParagraphStyle style = inLists({ bullets });
                style.textBlocks = { { 1, 0, 0, 1, 1, 100 } };
                return style;
            }() },
    });
    expectRoundTrip(text);
    const QByteArray rtf = RtfWriter().write(text);
    // Markers for readers without lists: numbering goes on past other paragraphs. Lists keep
    // their identifiers as their numbers.
    for (const char *marker : { "{\\listtext\\pard\\plain 1.\\tab}one",
             "{\\listtext\\pard\\plain (i)\\tab}sub", "{\\listtext\\pard\\plain (i)1.\\tab}legal",
             "{\\listtext\\pard\\plain 2.\\tab}two", "\\ls4\\ilvl0\n{\\listtext" })
        EXPECT_TRUE(rtf.contains(marker)) << marker << "\n" << rtf.toStdString();
}

TEST(RtfWriter, FootnotesRoundTrip)
{
    // Runs with the same identifier form one note, even where their formats differ. Two notes that
    // touch, like 1 and 2 below, are told apart by the identifier alone.
    const auto note = [](qint64 identifier, bool endnote = false) {
        return QVariant::fromValue(Footnote { identifier, endnote });
    };
    // Put on the notes as well as on the body around them, because a note's characters stand in
    // the middle of the body paragraph that refers to it.
    const QVariant centered = QVariant::fromValue(
        paragraph([](ParagraphStyle &s) { s.alignment = TextAlignment::Center; }));
    AttributedString text(QStringLiteral("Body"), { { ParagraphStyleAttributeName, centered } });
    // A note of two paragraphs with a line break, the second one bold and linked.
    text.append(AttributedString(QStringLiteral(" note\nsecond\u2028paragraph "),
        { { FootnoteAttributeName, note(1) }, { ParagraphStyleAttributeName, centered } }));
    text.append(AttributedString(QStringLiteral("bold"),
        { { FootnoteAttributeName, note(1) }, { LinkAttributeName, QUrl("https://example.com/") },
            { FontAttributeName,
                QVariant::fromValue(Font { "Helvetica", "Helvetica-Bold", 10, true }) },
            { ParagraphStyleAttributeName, centered } }));
    // A note right after another, and an endnote.
    text.append(AttributedString(QStringLiteral("next"),
        { { FootnoteAttributeName, note(2) }, { ParagraphStyleAttributeName, centered } }));
    // Body text that is superscript itself, between two raised note marks: it must come back with
    // its attribute and not be taken for part of a mark.
    text.append(AttributedString(QStringLiteral(" and "),
        { { SuperscriptAttributeName, 1 }, { ParagraphStyleAttributeName, centered } }));
    // This newline is the endnote's own. The body paragraph goes on after the note and ends with
    // the full stop.
    text.append(AttributedString(QStringLiteral("end\n"),
        { { FootnoteAttributeName, note(3, true) }, { ParagraphStyleAttributeName, centered } }));
    text.append(
        AttributedString(QStringLiteral(".\n"), { { ParagraphStyleAttributeName, centered } }));
    text.append(AttributedString(QStringLiteral("Next paragraph")));
    expectRoundTrip(text);
    const QByteArray rtf = RtfWriter().write(text);
    // Each note inside the raised group of its mark, as LibreOffice needs it to keep the
    // reference raised.
    EXPECT_EQ(rtf.count("{\\super\\chftn{\\*\\footnote"), 3) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("{\\*\\footnote\\ftnalt")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(" note\\par second\\line paragraph ")) << rtf.toStdString();
    // Once for the whole centred paragraph: the paragraphs inside the notes must not repeat it,
    // nor may the body state it again after a note.
    EXPECT_EQ(rtf.count("\\pard\\qc"), 1) << rtf.toStdString();
}

TEST(RtfWriter, WritesWhatOtherReadersNeed)
{
    // A font without names still has a size and a weight to keep. The 14 points become \fs28 in
    // half points, while no \f is written because the font table stays empty.
    AttributedString text(QStringLiteral("sized"),
        { { FontAttributeName, QVariant::fromValue(Font { {}, {}, 14, true, false }) } });
    text.append(AttributedString(QStringLiteral("marked"),
        { { BackgroundColorAttributeName, QVariant::fromValue(Color::calibratedRgb(1, 1, 0)) } }));
    text.append(AttributedString(QStringLiteral("\u0416\U0001F600")));
    const QByteArray rtf = RtfWriter().write(text);
    // No nameless font in the table; bold for every script; both background words; a
    // fallback after every \u.
    EXPECT_TRUE(rtf.contains("{\\fonttbl}")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\fs28\\rtlch\\ab\\ltrch\\b sized")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\cb1\\chcbpat1 marked")) << rtf.toStdString();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\uc1\n")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\u1046?\\u-10179?\\u-8704?")) << rtf.toStdString();
    expectRoundTrip(text);
}

// Fixes the header's exact layout and order, which a round trip alone would not notice changing.
TEST(RtfWriter, UsesThePlatformLayout)
{
    AttributedString text(QStringLiteral("caf\u00E9 \u201Cq\u201D \u0416"),
        { { FontAttributeName,
              QVariant::fromValue(Font { "Helvetica", "Helvetica", 12, false, false, false }) },
            { ForegroundColorAttributeName, QVariant::fromValue(Color::calibratedRgb(1, 0, 0)) } });
    const QByteArray rtf = RtfWriter().write(text);
    // Both colour tables open with an empty entry, index 0, for the default colour. Red is
    // therefore number 1, hence \cf1 in the body, and the two tables must keep the same order for
    // one index to serve both.
    EXPECT_TRUE(rtf.startsWith(
        "{\\rtf1\\ansi\\ansicpg1252\\uc1\n{\\fonttbl\\f0\\fnil\\fcharset0 Helvetica;}\n"
        "{\\colortbl;\\red255\\green0\\blue0;}\n"
        "{\\*\\expandedcolortbl;\\csgenericrgb\\c100000\\c0\\c0;}\n"))
        << rtf.toStdString();
    // cp1252 characters as \'hh (the curly quotes are in 1252 too), others as \uN? (\uc1).
    EXPECT_TRUE(rtf.contains("\\pard\n\\f0\\fs24\\cf1 caf\\'e9 \\'93q\\'94 \\u1046?}"))
        << rtf.toStdString();
}

TEST(RtfWriter, WritesOnePardPerParagraphStyleChange)
{
    const QVariant centered = QVariant::fromValue(
        paragraph([](ParagraphStyle &s) { s.alignment = TextAlignment::Center; }));
    // "a" and "b" share one \pard\qc. "c" needs a bare \pard to undo the centring, and "d" needs
    // nothing, so the count is two for four paragraphs.
    AttributedString text(QStringLiteral("a\nb\n"), { { ParagraphStyleAttributeName, centered } });
    text.append(AttributedString(QStringLiteral("c\nd")));
    const QByteArray rtf = RtfWriter().write(text);
    EXPECT_EQ(rtf.count("\\pard"), 2) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\pard\\qc\na\\par\nb\\par\n\\pard\nc\\par\nd}"))
        << rtf.toStdString();
}

// A long text goes through a handful of formats again and again: more formats than a reader or
// writer could keep at hand, in paragraphs of alternating styles, with unformatted stretches
// and the characters RTF escapes at the edges of plain ones.
TEST(RtfWriter, TextsOfRecurringFormatsRoundTrip)
{
    const QString fonts[] = { "Helvetica", "Courier", "Times", "Menlo", "Avenir" };
    std::vector<Attributes> formats;
    for (int i = 0; i < 12; ++i) {
        // The remainders make twelve different formats, since font and size together repeat only
        // after fifteen. Number 7, for example, is Times at 11 points, bold and italic, without a
        // colour; number 3 is Menlo at 10 points, bold and italic, with a red component of 0.25.
        Attributes attributes { { FontAttributeName,
            QVariant::fromValue(Font {
                fonts[i % 5], fonts[i % 5], 10.0 + i % 3, i % 2 == 1, i % 4 == 3, false }) } };
        if (i % 3 == 0)
            attributes.insert(ForegroundColorAttributeName,
                QVariant::fromValue(Color::calibratedRgb(i / 12.0, 0.5, 0.25)));
        formats.push_back(attributes);
    }
    const QVariant styles[] = {
        QVariant::fromValue(
            paragraph([](ParagraphStyle &s) { s.alignment = TextAlignment::Center; })),
        QVariant::fromValue(paragraph([](ParagraphStyle &s) { s.headIndent = 36; })),
    };
    const QString pieces[] = { "plain words", "{braced}", "back\\slash", "tab\there",
        "caf\u00E9 \u65E5", "ends with a brace}" };

    AttributedString text;
    for (int paragraph = 0; paragraph < 40; ++paragraph) {
        // Taken before the pieces are added, so that the paragraph style can later be laid over
        // all of them and the newline.
        const qsizetype start = text.length();
        for (int piece = 0; piece < 3; ++piece) {
            // The three pieces of a paragraph are 0, 7 and 1 apart modulo 13, so their formats
            // always differ. Paragraph 1 gets 5, 12 and 6: its middle piece is plain between two
            // formatted ones.
            const int format = (paragraph * 5 + piece * 7) % 13; // 12: no format at all
            const QString characters = pieces[(paragraph + piece) % 6] + u' ';
            text.append(format == 12 ? AttributedString(characters)
                                     : AttributedString(characters, formats[size_t(format)]));
        }
        text.append(AttributedString(QStringLiteral("\n")));
        // Every third paragraph stays without a style. The condition also keeps the index inside
        // the array, which has two entries.
        if (paragraph % 3 != 2)
            text.addAttribute(ParagraphStyleAttributeName, styles[paragraph % 3],
                Range::fromBounds(start, text.length()));
    }

    const QByteArray rtf = RtfWriter().write(text);
    const std::optional<AttributedString> back = readBack(rtf);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text) << rtf.toStdString() << "\n" << describeRuns(*back);
    EXPECT_EQ(RtfWriter().write(*back), rtf);
}

TEST(RtfWriter, DocumentAttributesRoundTrip)
{
    namespace D = DocumentAttribute;
    // Values of many kinds, each with something that can go wrong: braces to escape in the title,
    // characters outside ASCII, a keyword containing a space, a margin with a half point, a leap
    // day. The times are whole seconds because RTF's time groups go no finer.
    const QVariantMap attributes {
        { D::DocumentType, QString(RtfDocumentType) },
        { D::CocoaVersion, qint64(2639) },
        { D::PaperSize, QSizeF(595, 842) },
        { D::LeftMargin, 72.0 },
        { D::RightMargin, 72.0 },
        { D::TopMargin, 36.0 },
        { D::BottomMargin, 36.5 },
        { D::ViewSize, QSizeF(576, 420) },
        { D::ViewMode, qint64(1) },
        { D::ViewZoom, 125.0 },
        { D::DefaultTabInterval, 36.0 },
        { D::HyphenationFactor, 0.9 },
        { D::Title, QStringLiteral("T\u00EEtle {1}") },
        { D::Subject, QStringLiteral("Subject") },
        { D::Author, QStringLiteral("Ann \u65E5") },
        { D::Keywords, QStringList { "one", "two words" } },
        { D::Comment, QStringLiteral("A comment") },
        { D::Company, QStringLiteral("Example Inc.") },
        { D::Copyright, QStringLiteral("\u00A9 2024") },
        { D::CreationTime, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)) },
        { D::ModificationTime, QDateTime(QDate(2024, 3, 1), QTime(0, 0, 1)) },
    };
    const QByteArray rtf = RtfWriter().write(AttributedString(QStringLiteral("x")), attributes);
    Error error;
    // Calls the reader directly, because readBack passes on only the text.
    const std::optional<RichTextDocument> document = RtfReader().read(rtf, &error);
    ASSERT_TRUE(document) << error.localizedDescription().toStdString();
    // Comparing whole maps catches an attribute the reader adds as well as one that is lost or
    // changed.
    EXPECT_EQ(document->documentAttributes, attributes) << rtf.toStdString();
}

TEST(RtfWriter, AttachmentsThatAreNoPicturesAreLeftOutOfPlainRtf)
{
    AttributedString text(QStringLiteral("a"));
    // Neither the name nor the data is that of a picture, so plain RTF has no place for it. The
    // U+FFFC that stood for it must go too, leaving "ab" and not a stray placeholder between the
    // letters.
    text.append(AttributedString(QStringLiteral("\uFFFC"),
        { { AttachmentAttributeName,
            QVariant::fromValue(TextAttachment { "notes.txt", "text" }) } }));
    text.append(AttributedString(QStringLiteral("b")));
    const std::optional<AttributedString> back = readBack(RtfWriter().write(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->string(), "ab");
}

} // namespace

namespace
{

// Inputs that once read into text the writer could not write back the same way.
class RtfSecondGeneration : public testing::TestWithParam<const char *>
{
};

TEST_P(RtfSecondGeneration, WritesTheSameBytes)
{
    // The input itself is not what later output is compared with: reading may clamp or drop what
    // makes no sense. It only has to be read successfully.
    const std::optional<AttributedString> first = readBack(GetParam());
    ASSERT_TRUE(first);
    const QByteArray written = RtfWriter().write(*first);
    const std::optional<AttributedString> second = readBack(written);
    ASSERT_TRUE(second);
    // Compares the first and second outputs of the writer. If reading its own RTF changed anything
    // that it writes, the bytes would differ here.
    EXPECT_EQ(RtfWriter().write(*second), written);
}

// The first inputs cover numbers at the limits of 32 bits, negative indents and spacing, empty or
// malformed links, picture data that is no picture, and unusual font names. The tables that follow
// have cells without a row definition, right edges that run backwards or coincide, a merge with
// nothing above it, and rows that end early. The list inputs ask for level 7 of a list with one
// level, or have level texts whose stated length or level references do not fit. Notes appear
// inside notes, in links and around cell marks.
INSTANTIATE_TEST_SUITE_P(Inputs, RtfSecondGeneration,
    testing::Values("{\\rtf1 \\li2147483647\\fi99 x}", "{\\rtf1 \\ri-300 a\\par \\pard b}",
        "{\\rtf1 \\sl-280 \\slminimum-40 x}",
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"\"}{\\fldrslt a}}}",
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://[bad\"}{\\fldrslt a}}}",
        "{\\rtf1 a{\\pict\\pngblip 0102}b{{\\NeXTGraphic x.bin}\\'ac}}",
        "{\\rtf1 {\\fonttbl\\f0  Spaced Name ;\\f1 Other}\\f1 x\\f0 y}",
        "{\\rtf1 {\\fonttbl{\\f0 A\\*\\falt B;}}\\f0 x}", "{\\rtf1 \\up-2147483648 x}",
        // Tables, lists and notes that are not what they should be.
        "{\\rtf1 \\intbl a\\cell b\\row c}",
        "{\\rtf1 \\trowd\\cellx-5\\cellx-9 \\intbl a\\cell b\\cell\\row}",
        "{\\rtf1 \\trowd\\clvmrg\\cellx100 \\intbl\\cell x\\cell\\row}",
        "{\\rtf1 \\trowd\\clvmgf\\cellx100\\cellx100 \\intbl a\\cell b\\cell\\row\\intbl c\\row}",
        "{\\rtf1 \\intbl\\itap3 deep\\nestcell\\cell a\\par\\pard b}",
        "{\\rtf1 \\trowd\\cellx2147483647\\cellx-2147483647 \\intbl a\\cell\\row}",
        "{\\rtf1 "
        "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'09\\'00\\'05;}}\\listid1}}"
        "{\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1\\ilvl7 a\\par}",
        "{\\rtf1 a{\\footnote b{\\footnote c\\cell d}\\row e}\\intbl f\\cell}",
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://a/\"}{\\fldrslt \\ul a{\\footnote b}c}} "
        "d}",
        "{\\rtf1 "
        "{\\*\\listtable{\\list{\\listlevel\\levelnfc2{\\leveltext\\'03\\'01\\'00.;}}\\listid1}}"
        "{\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1\\ilvl0 a\\par}",
        // A cell's last paragraph after a table in it, with only an attachment plain RTF
        // cannot hold.
        "{\\rtf1 \\trowd\\cellx100 \\intbl\\itap2 a\\nestcell{\\*\\nesttableprops\\trowd\\cellx50"
        "\\nestrow}{\\nonesttables\\par}\\pard\\intbl {{\\NeXTGraphic x.bin}\\'ac}\\cell\\row}"));

} // namespace
