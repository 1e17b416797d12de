#include "platform/core/rtfdocument.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "platform/gui/textdocumentbridge.h"
#include "tests/support/attributedruns.h"
#include "tests/support/nestedtablescheck.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vx;

namespace
{

using vxtest::describeRuns;
using vxtest::paragraph;

const QByteArray Png = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63f8"
    "cfc0f01f00050001ff89993d1d0000000049454e44ae426082");

// Makes the whole round trip in one call. An equality check on its result covers both directions
// at once, so a failure here does not tell which of the two lost something.
AttributedString throughDocument(const AttributedString &text)
{
    // Fresh for each call, so nothing kept from an earlier text can help the way back. It is gone
    // when the function returns; the result is a value of its own.
    QTextDocument document;
    TextDocumentBridge::toDocument(text, &document);
    return TextDocumentBridge::fromDocument(document);
}

// One row of the parameterised test: the attributes to carry and the text that carries them.
struct BridgeCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char *name;
    Attributes attributes;
    // Most cases use this default. Attachments replace it with U+FFFC, the character an attachment
    // sits on, and the paragraph style with a text that ends in a break, so that the style covers
    // a whole paragraph.
    QString styled = QStringLiteral("styled");
};

// Empty because the cases share nothing but their parameter; the test body reads it through
// GetParam.
class TextDocumentRoundTrip : public testing::TestWithParam<BridgeCase>
{
};

// Values Qt holds only roughly (a device colour with alpha, a double underline, a shadow)
// come back exactly.
TEST_P(TextDocumentRoundTrip, KeepsTextAndAttribute)
{
    // The break puts the styled run at the start of a second paragraph, with unstyled text before
    // it and after it, so an attribute that spreads beyond its run shows as a difference.
    AttributedString text(QStringLiteral("plain\n"));
    text.append(AttributedString(GetParam().styled, GetParam().attributes));
    // U+2028 breaks a line inside a paragraph while "\n" ends the paragraph, and the two must not
    // be exchanged on the way. The run has no attributes, so it also shows that the styled run's
    // end is kept.
    text.append(AttributedString(QStringLiteral(" tail\u2028line\nnext")));
    const AttributedString back = throughDocument(text);
    EXPECT_EQ(back, text) << describeRuns(back);
}

// A style with more in it than a QTextBlockFormat can show. Qt has one line height with one type
// for a block, while this has a multiple of 1.5, a minimum of 14 and a spacing of 2 together, and
// all three must return. The first line's indent of 30 differs from the 20 of the other lines, so
// mixing them up would be seen.
const QVariant CenteredIndented = QVariant::fromValue(paragraph([](ParagraphStyle &s) {
    s.alignment = TextAlignment::Center;
    s.headIndent = 20;
    s.firstLineHeadIndent = 30;
    s.tailIndent = -10;
    s.paragraphSpacing = 6;
    s.paragraphSpacingBefore = 3;
    s.lineHeightMultiple = 1.5;
    s.minimumLineHeight = 14;
    s.lineSpacing = 2;
    s.tabStops = { { TextAlignment::Left, 36 }, { TextAlignment::Right, 144.5 } };
}));

// Each case carries one attribute, or a style with its colour, so a failure points at one kind.
// Two cases differ only in the type of the link: a QUrl, and a string that is to stay a string.
// UnknownKey has a key from outside the bridge's own names, holding a list. ImageAttachment has
// two U+FFFC side by side under the same attributes, which must come back as two characters in one
// run. The lambda at the end names the tests after the cases.
INSTANTIATE_TEST_SUITE_P(Kinds, TextDocumentRoundTrip,
    testing::Values(BridgeCase { "Font",
                        { { FontAttributeName,
                            QVariant::fromValue(Font { "Helvetica", "Helvetica-BoldOblique", 13.5,
                                true, true, false }) } } },
        BridgeCase { "FixedPitchFont",
            { { FontAttributeName,
                QVariant::fromValue(
                    Font { "Menlo", "Menlo-Regular", 11, false, false, true }) } } },
        BridgeCase { "DeviceColorWithAlpha",
            { { ForegroundColorAttributeName,
                QVariant::fromValue(Color::deviceRgb(0.1234567, 0.5, 0.25, 0.5)) } } },
        BridgeCase { "GreyBackground",
            { { BackgroundColorAttributeName,
                QVariant::fromValue(Color::calibratedWhite(0.3333)) } } },
        BridgeCase { "DoubleUnderlineWithColor",
            { { UnderlineStyleAttributeName, int(UnderlineStyleDouble) },
                { UnderlineColorAttributeName,
                    QVariant::fromValue(Color::calibratedRgb(1, 0, 0)) } } },
        BridgeCase {
            "DottedUnderline", { { UnderlineStyleAttributeName, UnderlineStyleSingle | 0x100 } } },
        BridgeCase { "StrikeWithColor",
            { { StrikethroughStyleAttributeName, int(UnderlineStyleDouble) },
                { StrikethroughColorAttributeName,
                    QVariant::fromValue(Color::calibratedRgb(0, 1, 0)) } } },
        BridgeCase { "Superscript", { { SuperscriptAttributeName, 1 } } },
        BridgeCase { "Subscript", { { SuperscriptAttributeName, -1 } } },
        BridgeCase { "BaselineOffset", { { RtfBaselineOffsetAttributeName, 2.5 } } },
        BridgeCase { "Shadow",
            { { ShadowAttributeName,
                QVariant::fromValue(Shadow { 1, -2, 3, Color::calibratedRgb(0, 0, 0, 0.3) }) } } },
        BridgeCase { "UrlLink", { { LinkAttributeName, QUrl("https://example.com/a b?c=1") } } },
        BridgeCase { "TextLink", { { LinkAttributeName, QStringLiteral("not a url") } } },
        BridgeCase { "UnknownKey", { { QStringLiteral("VXCustom"), QVariantList { 1, "two" } } } },
        BridgeCase { "ImageAttachment",
            { { AttachmentAttributeName,
                QVariant::fromValue(TextAttachment { "Pasted Graphic & co.png", Png }) } },
            QStringLiteral("\uFFFC\uFFFC") },
        BridgeCase { "FileAttachment",
            { { AttachmentAttributeName,
                QVariant::fromValue(TextAttachment { "notes.txt", "text" }) } },
            QStringLiteral("\uFFFC") },
        BridgeCase { "ParagraphStyle", { { ParagraphStyleAttributeName, CenteredIndented } },
            QStringLiteral("whole\n") }),
    [](const testing::TestParamInfo<BridgeCase> &info) { return std::string(info.param.name); });

// Paragraph breaks are characters in an attributed string but block boundaries in a QTextDocument.
// Both which character a break was and which attributes it had must therefore survive separately
// from the text around it.
TEST(TextDocumentBridge, KeepsParagraphBreaksAndTheirFormats)
{
    const Attributes red { { ForegroundColorAttributeName,
        QVariant::fromValue(Color::calibratedRgb(1, 0, 0)) } };
    const Attributes left { { ParagraphStyleAttributeName,
        QVariant::fromValue(
            paragraph([](ParagraphStyle &s) { s.alignment = TextAlignment::Left; })) } };
    // The edge cases of plain text: nothing at all, a lone break, a final break, and four kinds of
    // break in use at once, where "\r\n" must stay two characters. U+FDD0 and U+FDD1 are the
    // characters QTextDocument itself uses for the start and end of a frame, and U+FFFC stands for
    // an object, so here they must pass as ordinary text without making a table or a picture.
    const QString texts[] = { QString(), QStringLiteral("\n"), QStringLiteral("a\n"),
        QStringLiteral("a\r\nb\u2029c\rd"), QStringLiteral("x\uFDD0y\uFDD1z\uFFFC"),
        QStringLiteral("\n\n") };
    for (const QString &string : texts) {
        const AttributedString plain(string);
        EXPECT_EQ(throughDocument(plain), plain) << describeRuns(throughDocument(plain));
    }
    // Here the break after "first" has a colour its paragraph's text lacks, "second" has a colour
    // but no paragraph style and ends in "\r", and "third" has no attributes. A break that took
    // its format from its neighbours would not compare equal.
    AttributedString text(QStringLiteral("first"), left);
    Attributes leftRed = left;
    // Adds the colour to the copy of the paragraph style, so the break has both attributes.
    leftRed.insert(red);
    text.append(AttributedString(QStringLiteral("\n"), leftRed));
    text.append(AttributedString(QStringLiteral("second\r"), red));
    text.append(AttributedString(QStringLiteral("third")));
    EXPECT_EQ(throughDocument(text), text) << describeRuns(throughDocument(text));
}

// Gives the text a paragraph style and no other attribute, so that the runs built with it differ
// in structure alone.
AttributedString withStyle(const QString &string, const ParagraphStyle &style)
{
    return AttributedString(
        string, { { ParagraphStyleAttributeName, QVariant::fromValue(style) } });
}

// Both lists go from the outermost to the innermost: two cells mean a table within a cell of
// another, two lists an item of a nested list.
ParagraphStyle structure(const QList<TextTableBlock> &cells, const QList<TextList> &lists = {})
{
    ParagraphStyle style;
    style.textBlocks = cells;
    style.textLists = lists;
    return style;
}

// Tables (merged cells, a table in a cell, a table first and last in the text) and lists
// become Qt's and come back exactly, with every break where it was.
TEST(TextDocumentBridge, KeepsTablesListsAndDirection)
{
    // Row 0, column 0 of table 5, two rows tall and one column wide. With the cells at (0, 1) and
    // (1, 1) below it fills a grid of two by two: the merged cell takes both places of the first
    // column. Cells belong to one table because they share its number, 5.
    const TextTableBlock tall { 5, 0, 0, 2, 1, 72, 1, 1, 1, 1 };
    // The cell at row 1, column 1, which holds a paragraph of its own and then the whole of table
    // 6.
    const TextTableBlock holder { 5, 1, 1, 1, 1, 144 };
    const TextList numbers { 9, QStringLiteral("({decimal})"), 1 };
    const TextList bullets { 9, QStringLiteral("{circle}"), 1 };
    // The alignment is set as well as the direction, since the two are separate fields and both
    // must return.
    ParagraphStyle rightToLeft;
    rightToLeft.baseWritingDirection = WritingDirection::RightToLeft;
    rightToLeft.alignment = TextAlignment::Right;

    // The order matters: the text starts with a table and ends with one, and a QTextDocument has a
    // block before and after a table that the text does not have. Those blocks must not come back
    // as extra breaks.
    AttributedString text;
    text.append(withStyle(QStringLiteral("Tall\n"), structure({ tall })));
    // Two paragraphs in one run and one cell; the break between them must not start another cell.
    text.append(withStyle(QStringLiteral("top\nsecond\n"), structure({ { 5, 0, 1 } })));
    text.append(withStyle(QStringLiteral("outer\n"), structure({ holder })));
    // The first cell is the same as that of "outer", so this paragraph continues that cell and
    // opens table 6 inside it.
    text.append(withStyle(QStringLiteral("in\n"), structure({ holder, { 6, 0, 0 } })));
    text.append(withStyle(QStringLiteral("Between\n"), rightToLeft));
    text.append(withStyle(QStringLiteral("one\n"), structure({}, { numbers })));
    text.append(withStyle(QStringLiteral("sub\n"), structure({}, { numbers, bullets })));
    // Goes on with the outer list after the nested item, so "two" must belong to the same list as
    // "one".
    text.append(withStyle(QStringLiteral("two\n"), structure({}, { numbers })));
    text.append(
        withStyle(QStringLiteral("item in a cell\n"), structure({ { 7, 0, 0 } }, { numbers })));
    EXPECT_EQ(throughDocument(text), text) << describeRuns(throughDocument(text));

    // throughDocument throws its document away, so a second one is filled here to see that Qt
    // holds real lists and tables, not only properties that let the text come back.
    QTextDocument document;
    TextDocumentBridge::toDocument(text, &document);
    QTextCursor cursor(&document);
    // toPlainText has one character for each position of the document, with table and cell
    // boundaries as line breaks. An index in it is therefore a cursor position, which an index in
    // the attributed string would not be once there are tables.
    cursor.setPosition(document.toPlainText().indexOf(QLatin1String("sub")));
    // Stops the test here if there is no list, as the next line follows the pointer.
    ASSERT_TRUE(cursor.currentList());
    // The paragraph has two lists, numbers and then bullets; the block is in the innermost, the
    // one with circles.
    EXPECT_EQ(cursor.currentList()->format().style(), QTextListFormat::ListCircle);
    cursor.setPosition(document.toPlainText().indexOf(QLatin1String("Tall")));
    ASSERT_TRUE(cursor.currentTable());
    EXPECT_EQ(cursor.currentTable()->cellAt(cursor).rowSpan(), 2);
    cursor.setPosition(document.toPlainText().indexOf(QLatin1String("Between")));
    EXPECT_EQ(cursor.blockFormat().layoutDirection(), Qt::RightToLeft);
}

// One character format over paragraphs of different styles, in and out of a list and a table,
// comes back with each paragraph's own style.
TEST(TextDocumentBridge, OneFormatInParagraphsOfManyStyles)
{
    // The same font is on all six paragraphs, so the character format gives no hint of where one
    // paragraph style ends and the next begins.
    const Attributes bold { { FontAttributeName,
        QVariant::fromValue(Font { "Helvetica", "Helvetica-Bold", 12, true, false, false }) } };
    const auto styledBold = [&](const QString &string, const ParagraphStyle &style) {
        Attributes attributes = bold;
        // A default style is left out rather than stored, since an attribute holding the default
        // is not the same as no attribute. "plain" thus goes in with a font alone and must come
        // back with a font alone.
        if (style != ParagraphStyle())
            attributes.insert(ParagraphStyleAttributeName, QVariant::fromValue(style));
        return AttributedString(string, attributes);
    };
    const ParagraphStyle centred
        = paragraph([](ParagraphStyle &s) { s.alignment = TextAlignment::Center; });
    // The item and the cell are copies of the centred style with one thing added, so alignment
    // cannot tell them from the paragraphs around them.
    ParagraphStyle centredItem = centred;
    centredItem.textLists = { { 3, QStringLiteral("{decimal}."), 1 } };
    ParagraphStyle centredCell = centred;
    centredCell.textBlocks = { { 4, 0, 0 } };

    // The centred paragraph returns between the item, the cell and the end. A style remembered for
    // the character format alone, not the paragraph, would give "two" the list of "item" or
    // "three" the cell of "cell".
    AttributedString text;
    text.append(styledBold(QStringLiteral("one\n"), centred));
    text.append(styledBold(QStringLiteral("item\n"), centredItem));
    text.append(styledBold(QStringLiteral("two\n"), centred));
    text.append(styledBold(QStringLiteral("cell\n"), centredCell));
    text.append(styledBold(QStringLiteral("three\n"), centred));
    text.append(styledBold(QStringLiteral("plain"), ParagraphStyle()));
    EXPECT_EQ(throughDocument(text), text) << describeRuns(throughDocument(text));
}

TEST(TextDocumentBridge, TakesWhatTheViewChanged)
{
    // Chosen so that QColor cannot hold it: its channels have 16 bits, and 0.1234567 times 65535
    // is about 8090.7, which is rounded. Only an exact value kept beside Qt's colour can compare
    // equal afterwards.
    const Color exactGreen = Color::deviceRgb(0.1234567, 0.8, 0.1);
    const Attributes styled { { ForegroundColorAttributeName, QVariant::fromValue(exactGreen) },
        { StrikethroughStyleAttributeName, int(UnderlineStyleSingle) },
        { StrikethroughColorAttributeName, QVariant::fromValue(Color::calibratedRgb(0, 0, 1)) },
        { FontAttributeName,
            QVariant::fromValue(
                Font { "Helvetica", "Helvetica-Light", 12, false, false, false }) } };
    QTextDocument document;
    TextDocumentBridge::toDocument(
        AttributedString(QStringLiteral("one two three"), styled), &document);

    // The user makes "two" red and bold, and types at the end.
    QTextCursor cursor(&document);
    // Selects positions 4 to 7, the word "two": "one " takes 0 to 3.
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat change;
    change.setForeground(QColor(255, 0, 0));
    change.setFontWeight(QFont::Bold);
    // Merging sets the two properties named in the change and leaves the others in place. That is
    // why the strikethrough colour can still be checked exactly below.
    cursor.mergeCharFormat(change);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("!"));

    const AttributedString back = TextDocumentBridge::fromDocument(document);
    EXPECT_EQ(back.string(), "one two three!");
    EXPECT_EQ(back.attributesAt(0), styled);
    // The original text has 13 characters, at 0 to 12, so the typed "!" is at 13.
    EXPECT_EQ(back.attributesAt(13), styled); // typed text takes the attributes before it
    const Attributes two = back.attributesAt(4);
    // The view's colour wins over the exact green kept for the text. It comes back as a calibrated
    // colour, although the one it replaced was a device colour.
    EXPECT_EQ(
        two.value(ForegroundColorAttributeName).value<Color>(), Color::calibratedRgb(1, 0, 0));
    // The weight and the family are read separately: the change made the font bold but did not
    // name a family, so Helvetica stays.
    const Font font = two.value(FontAttributeName).value<Font>();
    EXPECT_TRUE(font.bold);
    EXPECT_EQ(font.family, "Helvetica");
    // What the change did not touch keeps its exact value.
    EXPECT_EQ(
        two.value(StrikethroughColorAttributeName).value<Color>(), Color::calibratedRgb(0, 0, 1));
}

// A picture is shown at its size in points, 4/3 of a pixel each; it comes back as it went in,
// or at the size the view gave it since. Pictures put in later never take the place of those
// already there, whatever their names.
TEST(TextDocumentBridge, PicturesShowAtTheirSizeAndKeepTheirPlace)
{
    // Both pictures are 20 by 10 pixels and differ in colour only, so their bytes differ while
    // their own size is the same.
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue = red;
    blue.fill(Qt::blue);
    // Encodes in memory. The lambda returns a copy of the bytes, so they outlive the buffer.
    const auto pngOf = [](const QImage &image) {
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        image.save(&bytes, "PNG");
        return bytes.data();
    };
    const auto pictureText = [](const TextAttachment &picture) {
        return AttributedString(QStringLiteral("\uFFFC"),
            { { AttachmentAttributeName, QVariant::fromValue(picture) } });
    };
    // The two have the same name on purpose: a picture looked up by name alone would be shown in
    // place of the other. The first has a size of 30 by 15 points, the second none.
    const TextAttachment sized { "image.png", pngOf(red), 30.0, 15.0 };
    const TextAttachment own { "image.png", pngOf(blue) };

    QTextDocument document;
    TextDocumentBridge::toDocument(pictureText(sized), &document);
    QTextCursor cursor(&document);
    // Puts the second picture behind the first, so that they stand at positions 0 and 1.
    cursor.movePosition(QTextCursor::End);
    TextDocumentBridge::insert(pictureText(own), cursor);
    // A cursor's charFormat is that of the character before it, so the format of the picture at a
    // position is read from one place further on.
    const auto imageFormat = [&](int position) {
        QTextCursor at(&document);
        at.setPosition(position + 1);
        return at.charFormat().toImageFormat();
    };
    // 30 by 15 points times 4/3 gives 40 by 20 pixels.
    EXPECT_EQ(QSizeF(imageFormat(0).width(), imageFormat(0).height()), QSizeF(40, 20));
    // Without a size of its own the picture counts 20 by 10 points, one for each pixel, which are
    // shown as 80/3 by 40/3.
    EXPECT_EQ(QSizeF(imageFormat(1).width(), imageFormat(1).height()), QSizeF(80.0 / 3, 40.0 / 3));
    AttributedString both = pictureText(sized);
    both.append(pictureText(own));
    // The second picture must come back still without a size: the one worked out for showing it is
    // not a change by the view.
    EXPECT_EQ(TextDocumentBridge::fromDocument(document), both);

    // The view shows the first picture twice as wide.
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    // Starts from the present format because setCharFormat replaces all of it; a new format with a
    // width alone would lose what ties the character to its picture.
    QTextImageFormat wider = imageFormat(0);
    wider.setWidth(80);
    cursor.setCharFormat(wider);
    const TextAttachment widened = TextDocumentBridge::fromDocument(document)
                                       .attributesAt(0)
                                       .value(AttachmentAttributeName)
                                       .value<TextAttachment>();
    // The shown 80 by 20 pixels times 3/4 are 60 by 15 points. Name and bytes stay as they were.
    EXPECT_EQ(widened, (TextAttachment { "image.png", sized.data, 60.0, 15.0 }));
}

// Asks for the Qt formats directly, without a document, since a round trip alone would also
// succeed if the values were stored but never shown.
TEST(TextDocumentBridge, ShowsAttributesToQt)
{
    const QTextCharFormat format = TextDocumentBridge::charFormat(
        { { FontAttributeName,
              QVariant::fromValue(Font { "Courier", "Courier", 10, true, true, true }) },
            { ForegroundColorAttributeName, QVariant::fromValue(Color::calibratedRgb(0, 0, 1)) },
            { LinkAttributeName, QUrl("https://example.com/") }, { SuperscriptAttributeName, 1 } });
    EXPECT_EQ(format.fontFamilies().toStringList(), QStringList { "Courier" });
    EXPECT_EQ(format.fontPointSize(), 10.0);
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(format.fontItalic());
    EXPECT_EQ(format.foreground().color(), QColor(0, 0, 255));
    EXPECT_TRUE(format.isAnchor());
    EXPECT_EQ(format.anchorHref(), "https://example.com/");
    EXPECT_EQ(format.verticalAlignment(), QTextCharFormat::AlignSuperScript);

    const QTextBlockFormat block = TextDocumentBridge::blockFormat(paragraph([](ParagraphStyle &s) {
        s.alignment = TextAlignment::Right;
        s.headIndent = 10;
        s.firstLineHeadIndent = 25;
    }));
    // Without AlignAbsolute Qt swaps left and right in right-to-left paragraphs; with it, right
    // means right in both directions.
    EXPECT_EQ(block.alignment(), Qt::AlignRight | Qt::AlignAbsolute);
    EXPECT_EQ(block.leftMargin(), 10.0);
    // Qt counts the first line's indent from the left margin, the paragraph style from the edge of
    // the text: 25 - 10 = 15.
    EXPECT_EQ(block.textIndent(), 15.0);
}

} // namespace

// Rich text with a table and a list put into the middle of a paragraph the user typed: the
// paragraph is split around it, and the user's own empty paragraphs stay paragraphs.
TEST(TextDocumentBridge, InsertsTablesAndListsAtTheCursor)
{
    ParagraphStyle centered;
    centered.alignment = TextAlignment::Center;
    // The pasted text starts with an ordinary paragraph, which can join the text before the
    // cursor, and ends in a table cell, which the text after the cursor must not join.
    AttributedString pasted;
    pasted.append(AttributedString(QStringLiteral("lead\n")));
    pasted.append(withStyle(QStringLiteral("cell\n"), structure({ { 3, 0, 0 } })));
    pasted.append(
        withStyle(QStringLiteral("item\n"), structure({}, { { 4, QStringLiteral("{disc}"), 1 } })));
    pasted.append(withStyle(QStringLiteral("last cell\n"), structure({ { 5, 0, 0 } })));

    QTextDocument document;
    QTextCursor cursor(&document);
    // The user's paragraph gets its format from Qt alone, with nothing stored by the bridge, so
    // its alignment has to be read from the block.
    QTextBlockFormat userFormat;
    userFormat.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(userFormat);
    cursor.insertText(QStringLiteral("before after"));
    // Two new blocks in a row leave an empty paragraph between the first line and "end".
    cursor.insertBlock();
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("end"));
    // Just behind "before ", which has seven characters, so "after" is what the insertion splits
    // off.
    cursor.setPosition(7);
    TextDocumentBridge::insert(pasted, cursor);

    const AttributedString back = TextDocumentBridge::fromDocument(document);
    // "lead" goes on in the paragraph of "before", while "after" gets one of its own behind the
    // last table. The two breaks before "end" are the user's empty paragraph, unchanged.
    EXPECT_EQ(back.string(), "before lead\ncell\nitem\nlast cell\nafter\n\nend");
    const ParagraphStyle rest
        = back.attributeAt(ParagraphStyleAttributeName, back.string().indexOf(u"after"))
              .value<ParagraphStyle>();
    // The split-off rest keeps the user's centring, and the next check shows that it is in no
    // cell, although the paragraph before it is.
    EXPECT_EQ(rest.alignment, TextAlignment::Center);
    EXPECT_TRUE(rest.textBlocks.isEmpty());
    const ParagraphStyle item
        = back.attributeAt(ParagraphStyleAttributeName, back.string().indexOf(u"item"))
              .value<ParagraphStyle>();
    EXPECT_EQ(item.textLists.size(), 1);
    const ParagraphStyle cell
        = back.attributeAt(ParagraphStyleAttributeName, back.string().indexOf(u"last cell"))
              .value<ParagraphStyle>();
    EXPECT_EQ(cell.textBlocks.size(), 1);

    // One step of the undo history.
    document.undo();
    // A single undo must take back the split, both tables and the list together; a step left over
    // would show in the text.
    EXPECT_EQ(document.toPlainText(), "before after\n\nend");
}

// Word-processor documents shown in a text view and taken back: written as RTF, they read as
// they did before, with every run's attributes and paragraph style (cells, list items, notes).
TEST(TextDocumentBridge, KeepsWordProcessorDocuments)
{
    // With the variable unset the path is only "/rtf/corpus".
    const QDir corpus(
        qEnvironmentVariable("VERMILOX_TEST_FIXTURES") + QStringLiteral("/rtf/corpus"));
    const QStringList files = corpus.entryList({ QStringLiteral("*.rtf") });
    // Fails when there are no files, as the loop would otherwise pass without having checked
    // anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const std::optional<RichTextDocument> read = RtfReader().read(file.readAll());
        ASSERT_TRUE(read) << name.toStdString();
        // Writes the text as RTF and reads that. Both texts compared go through this, so whatever
        // RTF itself alters is altered in both, and a difference that remains comes from the
        // document. If the written RTF cannot be read, value() throws and the test fails.
        const auto again = [](const AttributedString &text) {
            return RtfReader().read(RtfWriter().write(text)).value().text;
        };
        const AttributedString direct = again(read->text);
        const AttributedString viewed = again(throughDocument(read->text));
        // Compared before the attributes and ending the test when it fails, since the runs of two
        // different strings tell little.
        ASSERT_EQ(viewed.string(), direct.string()) << name.toStdString();
        EXPECT_EQ(viewed, direct) << name.toStdString();
    }
}

namespace
{

// Plain text of one run goes into a document in one insertion; the document must be the one
// the paragraph-by-paragraph writer (which `insert` always uses) makes of the same text.
// A view lays nested tables out at twice the cost for each level, all of a cell's paragraphs
// each time: a text whose tables nest deeper than MaxTableNesting (a cleaner's, or a reader's
// of before) shows them flattened into the deepest cell kept, less deep where the paragraphs
// of the deeper tables are many, and comes back from the view as flattened as it shows.
TEST(TextDocumentBridge, FlattensTablesNestedTooDeep)
{
    // A chain of tables of two cells, a paragraph in each; two hundred levels of it cost too
    // much at four levels (16 times the 394 paragraphs from the fourth on), not at three.
    for (const auto &[depth, kept] :
        { std::pair(MaxTableNesting + 4, MaxTableNesting), std::pair(200, 3) }) {
        SCOPED_TRACE(depth);
        AttributedString text;
        // The second cells of the tables opened so far, outermost first: the path down to the next
        // table.
        QList<TextTableBlock> holders;
        // On the way down, the paragraph of each level stands in the first cell of its table,
        // inside the second cells of the tables above. Level 2, for example, has the blocks {1, 0,
        // 1} and {2, 0, 0}.
        for (int level = 1; level <= depth; ++level) {
            ParagraphStyle style;
            style.textBlocks = holders;
            style.textBlocks.append(TextTableBlock { level, 0, 0 });
            text.append(withStyle(QStringLiteral("a%1\n").arg(level), style));
            holders.append(TextTableBlock { level, 0, 1 });
        }
        // On the way back up, each table gets the paragraph of its second cell, after the deeper
        // tables that cell holds. The chain has two paragraphs for a level: with 200 levels, those
        // from the fourth on are 197 times 2, or 394.
        for (int level = depth; level >= 1; --level) {
            ParagraphStyle style;
            style.textBlocks = holders.mid(0, level);
            text.append(withStyle(QStringLiteral("b%1\n").arg(level), style));
        }

        QTextDocument document;
        TextDocumentBridge::toDocument(text, &document);
        // The deepest nesting Qt really has, found by walking from each block through its frames
        // outwards. The root frame is not a table and adds nothing, so a block outside tables
        // counts 0.
        int deepest = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            int tables = 0;
            for (QTextFrame *frame = QTextCursor(block).currentFrame(); frame;
                 frame = frame->parentFrame())
                tables += qobject_cast<QTextTable *>(frame) ? 1 : 0;
            deepest = std::max(deepest, tables);
        }
        EXPECT_EQ(deepest, kept);
        // The way back is checked too: the text must have the nesting that was shown, not the one
        // put in.
        vxtest::expectNestedTablesFlattened(
            TextDocumentBridge::fromDocument(document), depth, kept);
    }
}

TEST(TextDocumentBridge, PlainTextOfOneRunMakesTheSameDocumentAsTheWriter)
{
    Font font;
    font.family = QStringLiteral("Courier");
    font.pointSize = 12;
    const Attributes courier { { QString::fromLatin1(FontAttributeName),
        QVariant::fromValue(font) } };
    // Covers the places where a single insertion could go wrong: with and without a final break,
    // empty paragraphs at the start, a break alone, and a tab and a line separator, which do not
    // end a paragraph.
    const QString texts[] = { QStringLiteral("one line"), QStringLiteral("a\nb\n"),
        QStringLiteral("\n\nthird\tline\u2028same paragraph\n"), QStringLiteral("\n"),
        QStringLiteral("no final break\nhere") };
    for (const QString &string : texts) {
        SCOPED_TRACE(string.toStdString());
        for (const Attributes &attributes : { Attributes(), courier }) {
            const AttributedString text(string, attributes);
            QTextDocument fast;
            TextDocumentBridge::toDocument(text, &fast);
            QTextDocument written;
            QTextCursor cursor(&written);
            TextDocumentBridge::insert(text, cursor);

            // Must hold before the loop, which only asks whether the first document has a block
            // left. With equal counts the second cannot run out earlier.
            ASSERT_EQ(fast.blockCount(), written.blockCount());
            for (QTextBlock a = fast.begin(), b = written.begin(); a.isValid();
                 a = a.next(), b = b.next()) {
                EXPECT_EQ(a.text(), b.text());
                EXPECT_EQ(a.blockFormat(), b.blockFormat());
                EXPECT_EQ(a.charFormat(), b.charFormat());
                // Runs on while either block has a fragment left, so one with more fragments is
                // noticed. The assertion inside then stops the test before a fragment is read past
                // the end.
                for (auto i = a.begin(), j = b.begin(); !i.atEnd() || !j.atEnd(); ++i, ++j) {
                    ASSERT_FALSE(i.atEnd() || j.atEnd());
                    EXPECT_EQ(i.fragment().text(), j.fragment().text());
                    EXPECT_EQ(i.fragment().charFormat(), j.fragment().charFormat());
                }
            }
            // Being equal to the other document is not enough; the quickly filled one must also
            // give back the text it was made from.
            EXPECT_EQ(TextDocumentBridge::fromDocument(fast), text);
        }
    }
}

} // namespace
