/*
 * Feeds RTF to RtfReader, from fixture files and from short literals, and checks the text,
 * attributes and document properties that come out. readOk() does the reading for input that must
 * succeed and at() looks up the attributes at a piece of the text; most cases are built from these
 * two. Tables of parameters cover character decoding, malformed input, and bold or italic in runs
 * of different scripts. Lengths in RTF are mostly twips, twenty to a point, while the expected
 * values are in points, so many numbers here are the source's divided by 20. The nested table case
 * also sends its text through RtfWriter and back.
 */
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "tests/support/nestedtablescheck.h"

#include <QDateTime>
#include <QFile>
#include <QSizeF>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vx;

namespace
{

// The fixture folder comes from an environment variable that has to be set before the tests run. A
// file that can't be opened fails the test here and gives empty bytes, which the reader then
// refuses too.
QByteArray fixture(const char *name)
{
    QFile file(qEnvironmentVariable("VERMILOX_TEST_FIXTURES") + QStringLiteral("/rtf/")
        + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A failed read is recorded with its message but does not stop the test. The caller gets an empty
// document, so its own checks fail in turn and nothing dereferences a missing value.
RichTextDocument readOk(const QByteArray &rtf, const RtfReadOptions &options = {})
{
    Error error;
    std::optional<RichTextDocument> document = RtfReader(options).read(rtf, &error);
    EXPECT_TRUE(document.has_value()) << error.localizedDescription().toStdString();
    return document.value_or(RichTextDocument {});
}

// The attributes of the first character of `fragment` in the text.
Attributes at(const AttributedString &text, const QString &fragment)
{
    // The first match counts, so a fragment has to be one that does not occur earlier in the text.
    // Without a match the failure is recorded and no attributes are returned, since -1 is no
    // position to ask about.
    const qsizetype index = text.string().indexOf(fragment);
    EXPECT_GE(index, 0) << fragment.toStdString();
    return index < 0 ? Attributes() : text.attributesAt(index);
}

// A run without a font gives a default Font here, just like one that has the defaults. Where the
// difference matters, ask at() whether it contains the attribute.
Font fontAt(const AttributedString &text, const QString &fragment)
{
    return at(text, fragment).value(FontAttributeName).value<Font>();
}

// Text without a paragraph style gives a default one, so checks for natural alignment or zero
// spacing also pass when the attribute is absent.
ParagraphStyle styleAt(const AttributedString &text, const QString &fragment)
{
    return at(text, fragment).value(ParagraphStyleAttributeName).value<ParagraphStyle>();
}

TEST(RtfReader, ReadsTheTextEditorsLayout)
{
    const RichTextDocument doc = readOk(fixture("textedit.rtf"));
    const AttributedString &text = doc.text;
    EXPECT_EQ(text.string(),
        QStringLiteral("Plain \u201Cquoted\u201D text \u2013 dash\n"
                       "Centered bold red\nlink\ncaf\u00E9"));

    EXPECT_EQ(
        fontAt(text, "Plain"), (Font { "Helvetica", "Helvetica", 12.0, false, false, false }));
    EXPECT_FALSE(at(text, "Plain").contains(ForegroundColorAttributeName)); // \cf0: automatic
    const ParagraphStyle first = styleAt(text, "Plain");
    // An assertion that stops the test, because the next line indexes the list.
    ASSERT_EQ(first.tabStops.size(), 3);
    // 56.65 points is 1133 twips, so positions must not be rounded to whole points.
    EXPECT_DOUBLE_EQ(first.tabStops[1].location, 56.65);
    EXPECT_EQ(first.alignment, TextAlignment::Natural);

    const Attributes bold = at(text, "Centered");
    EXPECT_EQ(bold.value(FontAttributeName).value<Font>(),
        (Font { "Helvetica-Bold", "Helvetica-Bold", 12.0, true, false, false }));
    // This colour is expected in device RGB and the link's below in calibrated RGB, so the colour
    // space is checked as well as the components.
    EXPECT_EQ(bold.value(ForegroundColorAttributeName).value<Color>(),
        Color::deviceRgb(1.0, 0.14913, 0.0));
    EXPECT_EQ(styleAt(text, "Centered").alignment, TextAlignment::Center);

    const Attributes link = at(text, "link");
    EXPECT_EQ(link.value(LinkAttributeName).toUrl(), QUrl("https://example.com/a?b=1"));
    EXPECT_EQ(
        link.value(ForegroundColorAttributeName).value<Color>(), Color::calibratedRgb(0, 0, 1));
    EXPECT_EQ(link.value(UnderlineStyleAttributeName).toInt(), int(UnderlineStyleSingle));
    EXPECT_EQ(link.value(FontAttributeName).value<Font>().pointSize, 11.0);
    // Plain \pard: no paragraph style worth an attribute; the link ends with its field.
    EXPECT_FALSE(link.contains(ParagraphStyleAttributeName));
    EXPECT_FALSE(at(text, "caf").contains(LinkAttributeName));

    const QVariantMap &attributes = doc.documentAttributes;
    EXPECT_EQ(attributes.value(DocumentAttribute::DocumentType).toString(), "NSRTF");
    EXPECT_EQ(attributes.value(DocumentAttribute::CocoaVersion).toLongLong(), 2639);
    // 595 by 842 points is the size of an A4 sheet.
    EXPECT_EQ(attributes.value(DocumentAttribute::PaperSize).toSizeF(), QSizeF(595, 842));
    EXPECT_EQ(attributes.value(DocumentAttribute::LeftMargin).toDouble(), 72.0);
    EXPECT_EQ(attributes.value(DocumentAttribute::ViewSize).toSizeF(), QSizeF(576, 420));
    EXPECT_EQ(attributes.value(DocumentAttribute::ViewMode).toLongLong(), 0);
    EXPECT_EQ(attributes.value(DocumentAttribute::Title).toString(), "Notes");
    EXPECT_EQ(attributes.value(DocumentAttribute::Author).toString(), "Ann Example");
    EXPECT_EQ(attributes.value(DocumentAttribute::Company).toString(), "Example Inc.");
}

TEST(RtfReader, ReadsAWordProcessorsLayout)
{
    const RichTextDocument doc = readOk(fixture("wordprocessor.rtf"));
    const AttributedString &text = doc.text;
    // The stylesheet, generator and the metafile picture are not text; \u8364? skips the '?'.
    EXPECT_EQ(text.string(),
        QStringLiteral("Body in Times \u201Cquoted\u201D\n"
                       "Indented bold and italic Arial.\n"
                       "1.\tCourier red marked \u20AC\n"
                       "The end.\n"));

    // \deff0 gives text before any \f the first font.
    EXPECT_EQ(fontAt(text, "Body"),
        (Font { "Times New Roman", "Times New Roman", 12.0, false, false, false }));
    const ParagraphStyle body = styleAt(text, "Body");
    // In RTF terms these are 200 twips after the paragraph and a line spacing of 276, counted in
    // 240ths of a line: 276 / 240 = 1.15.
    EXPECT_DOUBLE_EQ(body.paragraphSpacing, 10.0);
    EXPECT_DOUBLE_EQ(body.lineHeightMultiple, 1.15);

    const ParagraphStyle indented = styleAt(text, "Indented");
    EXPECT_EQ(indented.alignment, TextAlignment::Justified);
    EXPECT_EQ(indented.headIndent, 36.0);
    // Measured from the margin, not from the indent of the other lines. RTF gives the first line
    // relative to the left indent, so no extra first-line indent comes out as 36, not 0.
    EXPECT_EQ(indented.firstLineHeadIndent, 36.0);
    // Negative because it counts inwards from the right edge, where RTF writes a right indent as a
    // positive number.
    EXPECT_EQ(indented.tailIndent, -36.0);
    EXPECT_EQ(indented.paragraphSpacing, 0.0); // \pard reset it
    EXPECT_TRUE(fontAt(text, "bold").bold);
    // The fragment starts with the blank right after "bold", so the bold format has to end exactly
    // with that word.
    EXPECT_FALSE(fontAt(text, " and").bold);
    EXPECT_TRUE(fontAt(text, "italic").italic);
    EXPECT_EQ(fontAt(text, "Arial").pointSize, 10.0);

    const ParagraphStyle list = styleAt(text, "1.");
    EXPECT_EQ(list.headIndent, 36.0);
    // A hanging first line: 36 points of left indent and a first-line offset of -18 give 18. The
    // tab stop at 36 then lines the text up behind "1.".
    EXPECT_EQ(list.firstLineHeadIndent, 18.0);
    ASSERT_EQ(list.tabStops.size(), 1);
    EXPECT_EQ(list.tabStops[0], (TextTab { TextAlignment::Left, 36.0 }));
    const Font courier = fontAt(text, "Courier");
    EXPECT_EQ(courier.family, "Courier New");
    EXPECT_TRUE(courier.fixedPitch);
    EXPECT_EQ(at(text, "red").value(ForegroundColorAttributeName).value<Color>(),
        Color::calibratedRgb(1, 0, 0));
    EXPECT_EQ(at(text, "marked").value(BackgroundColorAttributeName).value<Color>(),
        Color::calibratedRgb(0, 0, 1));
    // The highlight ends with the marked word; the blank and the euro sign after it have none.
    EXPECT_FALSE(at(text, " \u20AC").contains(BackgroundColorAttributeName));
    EXPECT_EQ(styleAt(text, "The end").alignment, TextAlignment::Center);

    EXPECT_EQ(
        doc.documentAttributes.value(DocumentAttribute::Title).toString(), "Quarterly report");
    // The expected value is in local time, as RTF's creation time names no time zone.
    EXPECT_EQ(doc.documentAttributes.value(DocumentAttribute::CreationTime).toDateTime(),
        QDateTime(QDate(2021, 3, 14), QTime(9, 30)));
}

TEST(RtfReader, ReadsShiftJisText)
{
    const RichTextDocument doc = readOk(fixture("shiftjis.rtf"));
    // Hex bytes, trail bytes that look like ASCII ('e', 'X', '{' as \'7b) and raw 8-bit bytes.
    EXPECT_EQ(doc.text.string(),
        QStringLiteral("\u65E5\u672C\u8A9E\u30C6\u30B9\u30C8 ABC \u3042\n\u30AB\u30CA\n"));
    // The family name itself lies outside ASCII, so names in the font table need decoding just as
    // the body text does.
    EXPECT_EQ(fontAt(doc.text, QStringLiteral("\u65E5")).family,
        QStringLiteral("\uFF2D\uFF33 \u660E\u671D"));
    EXPECT_EQ(fontAt(doc.text, QStringLiteral("ABC")).family, "Arial");
}

// The name becomes part of the test's name, where only letters, digits and underscores are
// allowed, and it has to be unique in the suite. The body is only the inside of a document; the
// test puts the header and braces around it.
struct TextCase {
    const char *name;
    QByteArray body;
    QString expected;
};

class RtfReaderText : public testing::TestWithParam<TextCase>
{
};

TEST_P(RtfReaderText, DecodesCharacters)
{
    // The blank after \ansi ends that control word and is no text. Without it a body that begins
    // with a letter, such as "one", would be read as \ansione.
    const QByteArray rtf = "{\\rtf1\\ansi " + GetParam().body + "}";
    EXPECT_EQ(readOk(rtf).text.string(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Characters, RtfReaderText,
    testing::Values(TextCase { "Escapes", "a\\{b\\}c\\\\d", "a{b}c\\d" },
        TextCase { "BackslashNewline", "one\\\ntwo\\\r\nthree", "one\ntwo\nthree" },
        TextCase { "SourceLineBreaksAreNotText", "one\r\ntwo", "onetwo" },
        TextCase { "SpecialCharacters", "a\\tab b\\line c\\page d\\~e\\-f\\_g",
            QStringLiteral("a\tb\u2028c\fd\u00A0e\u00ADf\u2011g") },
        TextCase {
            "UnicodeSkipsOneByDefault", "\\u8220\\'93x\\u8221?", QStringLiteral("\u201Cx\u201D") },
        TextCase { "UnicodeSkipCount", "\\uc2\\u12354\\'82\\'a0x", QStringLiteral("\u3042x") },
        TextCase { "UnicodeSkipZero", "\\uc0\\u8220 x", QStringLiteral("\u201Cx") },
        TextCase { "UnicodeSkipEndsWithTheGroup", "{\\uc3\\u8220}ab", QStringLiteral("\u201Cab") },
        TextCase { "SurrogatesAsNegativeNumbers", "\\uc0\\u-10179\\u-8704 ",
            QStringLiteral("\U0001F600") },
        TextCase { "MacCodePage", "\\mac \\'8e", QStringLiteral("\u00E9") },
        TextCase { "CodePageByNumber", "\\ansicpg1251 \\'e0", QStringLiteral("\u0430") },
        TextCase { "IgnorableDestination", "a{\\*\\unknown hidden}b", "ab" },
        TextCase { "SkippedDestination", "a{\\header h}{\\*\\ftnsep \\chftnsep}b", "ab" },
        TextCase {
            "NonPictureFallbackIsSkipped", "a{\\nonshppict{\\pict\\wmetafile8 00}}b", "ab" }),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

TEST(RtfReader, ReadsCharacterFormats)
{
    // The empty first entry of the colour table is the automatic colour, so index 1 is red and 2
    // is green. Each format is switched off before the next letter, and one that leaked would show
    // up in the check for the bare "N" at the end.
    const QByteArray rtf
        = "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
          "\\ul\\ulc1 U\\ulnone \\uldb D\\ulnone \\ulthdash T\\ulnone "
          "\\strike\\strikec2 S\\strike0 \\striked1 W\\striked0 "
          "\\super P\\sub B\\nosupersub \\up4 R\\dn3 L\\up0 "
          "\\shad\\shadx40\\shady-40\\shadr60\\shadc2 H\\shad0 "
          "\\b\\i\\cf1 \\plain N}";
    const AttributedString text = readOk(rtf).text;
    const Color red = Color::calibratedRgb(1, 0, 0);
    const Color green = Color::calibratedRgb(0, 128 / 255.0, 0);
    // Compares the whole set, so "U" may carry nothing but its underline and the colour: no font
    // is made up for text without bold or italic.
    EXPECT_EQ(at(text, "U"),
        (Attributes { { UnderlineStyleAttributeName, int(UnderlineStyleSingle) },
            { UnderlineColorAttributeName, QVariant::fromValue(red) } }));
    EXPECT_EQ(at(text, "D").value(UnderlineStyleAttributeName).toInt(), int(UnderlineStyleDouble));
    EXPECT_EQ(
        at(text, "T").value(UnderlineStyleAttributeName).toInt(), UnderlineStyleThick | 0x200);
    EXPECT_EQ(
        at(text, "S").value(StrikethroughStyleAttributeName).toInt(), int(UnderlineStyleSingle));
    EXPECT_EQ(at(text, "S").value(StrikethroughColorAttributeName).value<Color>(), green);
    EXPECT_EQ(
        at(text, "W").value(StrikethroughStyleAttributeName).toInt(), int(UnderlineStyleDouble));
    EXPECT_EQ(at(text, "P").value(SuperscriptAttributeName).toInt(), 1);
    EXPECT_EQ(at(text, "B").value(SuperscriptAttributeName).toInt(), -1);
    EXPECT_EQ(at(text, "R").value(RtfBaselineOffsetAttributeName).toDouble(), 2.0);
    EXPECT_EQ(at(text, "L").value(RtfBaselineOffsetAttributeName).toDouble(), -1.5);
    // The offsets and the blur are in twips: 40, -40 and 60 become 2, -2 and 3 points. Colour 2 is
    // green.
    const Shadow shadow = at(text, "H").value(ShadowAttributeName).value<Shadow>();
    EXPECT_EQ(shadow, (Shadow { 2.0, -2.0, 3.0, green }));
    // \plain ends every character format.
    EXPECT_EQ(at(text, "N"), Attributes());
}

TEST(RtfReader, ReadsPicturesAndFileReferences)
{
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    // Holds both ways to embed a picture. The hexadecimal one has line breaks around its digits,
    // which are not data; \bin4 takes exactly the four raw bytes after its blank, and these are
    // not read as RTF.
    const QByteArray rtf = "{\\rtf1\\ansi a{\\*\\shppict{\\pict\\pngblip\\picw1\\pich1\n"
        + png.toHex()
        + "\n}}b{\\pict\\jpegblip\\bin4 \xFF\xD8\xFF\xD9}c"
          "{{\\NeXTGraphic photo one.png \\width20 \\height20\n}\xAC}d"
          "{{\\NeXTGraphic missing.png}\xAC}e}";
    RtfReadOptions options;
    // The reader asks for files by name and gets no value for one that is missing. The first name
    // has a blank inside and another before \width, so the reader has to keep the one and drop the
    // other.
    options.attachmentLoader = [](const QString &name) -> std::optional<QByteArray> {
        if (name == "photo one.png")
            return QByteArray("photo");
        return std::nullopt;
    };
    const RichTextDocument document = readOk(rtf, options);
    const AttributedString &text = document.text;
    // The ¬ after a reference stands in for it in other readers; it is not text. A reference
    // to a file the loader does not give is no picture (it would be saved as an empty file):
    // it is left out, and named.
    EXPECT_EQ(text.string(), QStringLiteral("a\uFFFCb\uFFFCc\uFFFCde"));
    EXPECT_EQ(document.leftOutPictures, QStringList { "missing.png" });
    // Letters and pictures alternate in the expected text, so the pictures stand at 1, 3 and 5.
    auto attachment = [&](qsizetype i) {
        return text.attributesAt(i).value(AttachmentAttributeName).value<TextAttachment>();
    };
    // Embedded data has no file name, so the reader makes one up from the kind of picture: .png
    // here, .jpg for the next.
    EXPECT_EQ(attachment(1), (TextAttachment { "image.png", png }));
    EXPECT_EQ(attachment(3), (TextAttachment { "image.jpg", QByteArray("\xFF\xD8\xFF\xD9") }));
    // \width and \height give the size it is shown at, in twips.
    EXPECT_EQ(attachment(5), (TextAttachment { "photo one.png", "photo", 1.0, 1.0 }));
}

TEST(RtfReader, ReadsHyperlinkFields)
{
    // The doubled backslash is RTF's escape, so the instructions themselves read \l and \o. The
    // first links to a place in the document and becomes "#top", its tip ignored; PAGE is no link,
    // but its result is still text.
    const QByteArray rtf
        = "{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \\\\l \"top\" \\\\o \"tip\"}{\\fldrslt A}}"
          "{\\field{\\*\\fldinst{HYPERLINK \"http://x.org/\" }}{\\fldrslt {B}C}}"
          "{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}}";
    const AttributedString text = readOk(rtf).text;
    EXPECT_EQ(text.string(), "ABC7");
    EXPECT_EQ(at(text, "A").value(LinkAttributeName).toUrl(), QUrl("#top"));
    EXPECT_EQ(at(text, "B").value(LinkAttributeName).toUrl(), QUrl("http://x.org/"));
    // The group around "B" closes inside the field's result. The link has to last until the field
    // ends, not until the next closing brace.
    EXPECT_EQ(at(text, "C").value(LinkAttributeName).toUrl(), QUrl("http://x.org/"));
    EXPECT_FALSE(at(text, "7").contains(LinkAttributeName));
}

struct MalformedCase {
    const char *name;
    QByteArray data;
    const char *message; // a fragment of the error's description
};

class RtfReaderMalformed : public testing::TestWithParam<MalformedCase>
{
};

TEST_P(RtfReaderMalformed, IsRefusedWithAnError)
{
    Error error;
    // Uses the default options, so the limits named in the expected messages are the reader's
    // defaults.
    EXPECT_FALSE(RtfReader().read(GetParam().data, &error).has_value());
    EXPECT_EQ(error.domain, RtfErrorDomain);
    EXPECT_EQ(error.code, RtfReadCorruptError);
    // Error code and domain are the same for all cases, so the message is what shows that the
    // input was refused for the intended reason.
    EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(GetParam().message)))
        << error.localizedDescription().toStdString();
}

// DeepNesting has balanced braces, so depth is the only thing wrong with it. A \bin length is held
// against the limit before the data that is left: two billion reports the limit although only two
// bytes follow, while 10 is within it and reports the shortage. A negative length counts as over
// the limit too.
INSTANTIATE_TEST_SUITE_P(Data, RtfReaderMalformed,
    testing::Values(MalformedCase { "Empty", "", "does not begin" },
        MalformedCase { "NotRtf", "{\\pard hello}", "does not begin" },
        MalformedCase { "Truncated", "{\\rtf1 hello {\\b bold}", "ends before" },
        MalformedCase { "DeepNesting",
            "{\\rtf1 " + QByteArray(100000, '{') + QByteArray(100000, '}') + "}",
            "nested deeper than 512" },
        MalformedCase { "HugeBin", "{\\rtf1 {\\pict\\bin2000000000 xx}}", "exceeds the limit" },
        MalformedCase { "BinPastTheEnd", "{\\rtf1 {\\pict\\bin10 xx}}", "only" },
        MalformedCase { "NegativeBin", "{\\rtf1 \\bin-5 x}", "exceeds the limit" },
        MalformedCase { "BadHexByte", "{\\rtf1 \\'zz}", "hexadecimal" },
        MalformedCase { "EndsInControlWord", "{\\rtf1 \\", "ends inside" },
        MalformedCase {
            "OverlongControlWord", "{\\rtf1 \\" + QByteArray(40, 'a') + "}", "longer than" }),
    [](const testing::TestParamInfo<MalformedCase> &info) { return std::string(info.param.name); });

// For places that a fragment can't name well, such as a line feed, or where a count from the start
// is simpler.
ParagraphStyle paragraphAt(const AttributedString &text, qsizetype index)
{
    return text.attributesAt(index).value(ParagraphStyleAttributeName).value<ParagraphStyle>();
}

// Unlike TextCase, this holds a whole document, because some cases need a font table of their own
// or have to do without one.
struct ProbeCase {
    const char *name;
    QByteArray rtf;
    QString fragment;
    bool bold;
    bool italic;
};

class RtfReaderProbe : public testing::TestWithParam<ProbeCase>
{
};

// Bold and italic survive whatever font the run names, and whichever property set (\b or the
// associated \ab of right-to-left and double-byte runs) carries them.
TEST_P(RtfReaderProbe, KeepsBoldAndItalic)
{
    const ProbeCase &c = GetParam();
    const AttributedString text = readOk(c.rtf).text;
    const Attributes attributes = at(text, c.fragment);
    // Bold and italic live in the font, so the reader has to supply one even if the document names
    // none. Without this check a missing attribute would look like a plain font.
    ASSERT_TRUE(attributes.contains(FontAttributeName)) << c.fragment.toStdString();
    const Font font = attributes.value(FontAttributeName).value<Font>();
    EXPECT_EQ(font.bold, c.bold);
    EXPECT_EQ(font.italic, c.italic);
}

INSTANTIATE_TEST_SUITE_P(Runs, RtfReaderProbe,
    testing::Values(ProbeCase { "BoldWithoutFont", "{\\rtf1\\ansi {\\b bold} {\\i italic}\\par}",
                        "bold", true, false },
        ProbeCase { "ItalicWithoutFont", "{\\rtf1\\ansi {\\b bold} {\\i italic}\\par}", "italic",
            false, true },
        ProbeCase { "FontTableWithoutDefault",
            "{\\rtf1\\ansi{\\fonttbl\\f0 Times;}{\\b bold} {\\i italic}\\par}", "bold", true,
            false },
        ProbeCase { "HebrewAssociatedBold",
            "{\\rtf1\\ansi {\\ltrch \\rtlch\\ab \\u1513?\\u1500?}\\par}", QStringLiteral("\u05E9"),
            true, false },
        ProbeCase { "HebrewAssociatedItalic", "{\\rtf1\\ansi {\\rtlch\\ai \\u1513?}\\par}",
            QStringLiteral("\u05E9"), false, true },
        ProbeCase { "ChineseAssociatedBold",
            "{\\rtf1\\ansi {\\rtlch\\ab \\ltrch\\dbch\\ab\\dbch \\u31895?}\\par}",
            QStringLiteral("\u7C97"), true, false },
        ProbeCase { "ChineseItalic", "{\\rtf1\\ansi {\\dbch\\i\\dbch \\u26012?}\\par}",
            QStringLiteral("\u659C"), false, true },
        ProbeCase {
            "BothSetsWritten", "{\\rtf1\\ansi \\rtlch\\ab\\ltrch\\b x\\par}", "x", true, false },
        // \ab is for right-to-left text only: a left-to-right run shows \b.
        ProbeCase { "LatinIgnoresAssociated",
            "{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0\\rtlch\\ab\\ltrch\\b0 x\\par}", "x", false,
            false }),
    [](const testing::TestParamInfo<ProbeCase> &info) { return std::string(info.param.name); });

TEST(RtfReader, ReadsDirectionAndBothBackgroundWords)
{
    // Two control words can give a background, \chcbpat and \cb; each is used once, with a colour
    // of its own, so mixing them up would show.
    const AttributedString text
        = readOk("{\\rtf1\\ansi{\\colortbl;\\red255\\green255\\blue0;\\red0\\green255\\blue0;}"
                 "\\pard\\rtlpar\\qr {\\chcbpat1 A}{\\cb2 B}\\par\\pard C\\par}")
              .text;
    EXPECT_EQ(text.string(), "AB\nC\n");
    EXPECT_EQ(paragraphAt(text, 0).baseWritingDirection, WritingDirection::RightToLeft);
    // Index 3 is "C", after "A", "B" and the line feed. The \pard before it ends the right-to-left
    // direction.
    EXPECT_EQ(paragraphAt(text, 3).baseWritingDirection, WritingDirection::Natural);
    EXPECT_EQ(at(text, "A").value(BackgroundColorAttributeName).value<Color>(),
        Color::calibratedRgb(1, 1, 0));
    EXPECT_EQ(at(text, "B").value(BackgroundColorAttributeName).value<Color>(),
        Color::calibratedRgb(0, 1, 0));
}

// A note's text stays where its mark is, as text with the footnote attribute; its paragraph
// marks are line feeds that carry the note, and the paragraph around it keeps its style.
TEST(RtfReader, KeepsFootnotesAndEndnotesInPlace)
{
    // \chftn stands for the note's number and adds no text, neither in the body nor in the note.
    // Each note opens a group of its own, so its \pard and \plain end with it.
    const AttributedString text
        = readOk("{\\rtf1\\ansi \\qc Body{\\super\\chftn}{\\*\\footnote\\pard\\plain "
                 "{\\super\\chftn} First \\b note\\par Second para}"
                 " more{\\super\\chftn}{\\*\\footnote\\ftnalt\\chftn End}.\\par Next\\par}")
              .text;
    EXPECT_EQ(text.string(), QStringLiteral("Body First note\nSecond para moreEnd.\nNext\n"));
    const Footnote first = at(text, " First").value(FootnoteAttributeName).value<Footnote>();
    const Footnote second = at(text, "End").value(FootnoteAttributeName).value<Footnote>();
    EXPECT_FALSE(first.endnote);
    EXPECT_TRUE(second.endnote);
    // The identifier is what keeps two notes apart, and it lets the runs of one note, split by
    // formats or paragraphs, be known as one.
    EXPECT_NE(first.identifier, second.identifier);
    // The first line feed of the text is the \par inside the note, not the end of the body's
    // paragraph.
    EXPECT_EQ(text.attributesAt(text.string().indexOf(u'\n'))
                  .value(FootnoteAttributeName)
                  .value<Footnote>(),
        first);
    // Formats inside a note are read as they are in the body.
    EXPECT_TRUE(at(text, "note").value(FontAttributeName).value<Font>().bold);
    EXPECT_FALSE(at(text, "Body").contains(FootnoteAttributeName));
    EXPECT_FALSE(at(text, " more").contains(FootnoteAttributeName));
    // The note's \pard does not end the body's paragraph style.
    EXPECT_EQ(paragraphAt(text, text.string().indexOf(u'.')).alignment, TextAlignment::Center);
}

// A level text begins with its length, and a byte below nine in it stands for the number of that
// level. \'02\'00. is two characters, level 0's number and a dot; \'06\'00.\'01.\'03. is six, the
// numbers of levels 0, 1 and 3, each with its dot. Paragraphs do not name list 42 directly: the
// override table maps \ls1 to it.
const QByteArray ListTable
    = "{\\*\\listtable{\\list\\listtemplateid7"
      "{\\listlevel\\levelnfc0\\levelstartat3{\\leveltext\\'02\\'00.;}}"
      "{\\listlevel\\levelnfc2{\\leveltext\\'03(\\'01);}}"
      "{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}"
      "{\\listlevel\\levelnfc0{\\leveltext\\'06\\'00.\\'01.\\'03.;}}"
      "\\listid42}}"
      "{\\listoverridetable{\\listoverride\\listid42\\listoverridecount0\\ls1}}";

TEST(RtfReader, ReadsListsAndDropsTheirMarkerText)
{
    // Markers for other readers come before (Word) or after (LibreOffice) the list words.
    const AttributedString text = readOk("{\\rtf1\\ansi " + ListTable
        + "{\\listtext 3.\\tab}\\pard\\ls1\\ilvl0 One\\par"
          "\\pard{\\listtext\\pard\\plain (i)\\tab}\\ls1\\ilvl1 Sub\\par"
          "\\pard\\ls1\\ilvl2{\\listtext \\u8226 ?\\tab}Bullet\\par"
          "\\pard\\ls1\\ilvl3 Legal\\par"
          "\\pard{\\listtext 9.\\tab}\\ls5 Unknown list\\par}")
                                      .text;
    // The markers of \ls1 are dropped because the list makes them again. No override defines \ls5,
    // so "9." and its tab stay, as nothing else would show the number.
    EXPECT_EQ(text.string(), QStringLiteral("One\nSub\nBullet\nLegal\n9.\tUnknown list\n"));
    const QList<TextList> one = paragraphAt(text, 0).textLists;
    ASSERT_EQ(one.size(), 1);
    // The number after \ls, not the 42 of the list table.
    EXPECT_EQ(one[0].identifier, 1);
    EXPECT_EQ(one[0].markerFormat, "{decimal}.");
    EXPECT_EQ(one[0].startingItemNumber, 3);
    const QList<TextList> bullet = paragraphAt(text, text.string().indexOf("Bullet")).textLists;
    // A paragraph at level n has n + 1 lists, the outermost first: \ilvl2 gives three, and its own
    // marker is the last.
    ASSERT_EQ(bullet.size(), 3);
    EXPECT_EQ(bullet[1].markerFormat, "({lower-roman})");
    EXPECT_EQ(bullet[2].markerFormat, "{disc}");
    const QList<TextList> legal = paragraphAt(text, text.string().indexOf("Legal")).textLists;
    ASSERT_EQ(legal.size(), 4);
    // The level's text names the numbers of outer levels too. That becomes this flag, and the
    // marker format keeps only the level's own part.
    EXPECT_TRUE(legal[3].prependEnclosingMarker);
    EXPECT_EQ(legal[3].markerFormat, "{decimal}.");
    EXPECT_TRUE(paragraphAt(text, text.string().indexOf("Unknown")).textLists.isEmpty());
}

// The cells of a row, with vertically merged cells, a cell over two columns and a table in a
// cell: every paragraph knows its cell, and covered cells add no text.
TEST(RtfReader, ReadsTables)
{
    const AttributedString text
        = readOk("{\\rtf1\\ansi Before\\par"
                 "\\trowd\\trleft0\\clvmgf\\clbrdrt\\brdrs\\brdrw20\\cellx1440\\cellx4320"
                 "\\pard\\intbl Tall\\cell Top\\par second\\cell\\row"
                 "\\trowd\\trleft0\\clvmrg\\cellx1440\\cellx4320"
                 "\\pard\\intbl\\cell \\pard\\intbl\\itap2 in\\nestcell"
                 "{\\*\\nesttableprops\\trowd\\cellx2000\\nestrow}{\\nonesttables\\par}"
                 "\\pard\\intbl\\cell\\row"
                 "\\trowd\\trleft0\\cellx4320\\pard\\intbl Wide\\cell\\row"
                 "\\pard After\\par}")
              .text;
    // The covered cell of the second row adds no line feed. Neither does the end of the cell that
    // holds the inner table, nor the \nonesttables group meant for readers without nested tables.
    EXPECT_EQ(text.string(), "Before\nTall\nTop\nsecond\nin\nWide\nAfter\n");
    // Level 0 is the outermost table. A level that isn't there gives a block with -1 as its table,
    // so a check fails instead of reading past the end of the list.
    auto cell = [&](const char *fragment, int level = 0) {
        const QList<TextTableBlock> cells
            = paragraphAt(text, text.string().indexOf(QLatin1String(fragment))).textBlocks;
        return level < cells.size() ? cells[level] : TextTableBlock { -1 };
    };
    EXPECT_TRUE(paragraphAt(text, 0).textBlocks.isEmpty());
    EXPECT_TRUE(paragraphAt(text, text.string().indexOf("After")).textBlocks.isEmpty());
    const TextTableBlock tall = cell("Tall");
    // Every row begins with a \trowd of its own, yet rows that follow each other belong to one
    // table.
    EXPECT_EQ(tall.table, cell("Wide").table);
    EXPECT_EQ(
        std::tuple(tall.row, tall.column, tall.rowSpan, tall.columnSpan), std::tuple(0, 0, 2, 1));
    // \cellx gives the right edge of a cell in twips, so from 0 to 1440 is 72 points.
    EXPECT_EQ(tall.width, 72.0);
    // \brdrw20 is one point, and it applies only to the side named before it; the left side has no
    // border.
    EXPECT_EQ(tall.borderTop, 1.0);
    EXPECT_EQ(tall.borderLeft, 0.0);
    // Two paragraphs of one cell carry equal blocks, which is what holds them together.
    EXPECT_EQ(cell("Top"), cell("second"));
    // The width is the distance between two edges: 4320 - 1440 = 2880 twips, or 144 points.
    EXPECT_EQ(std::tuple(cell("Top").row, cell("Top").column, cell("Top").width),
        std::tuple(0, 1, 144.0));
    EXPECT_EQ(std::tuple(cell("in").row, cell("in").column), std::tuple(1, 1));
    const TextTableBlock inner = cell("in", 1);
    EXPECT_NE(inner.table, tall.table);
    // The inner row is described after its cells, in \nesttableprops, so the reader has to apply
    // the 2000 twips, 100 points, to text it has already read.
    EXPECT_EQ(std::tuple(inner.row, inner.column, inner.width), std::tuple(0, 0, 100.0));
    // The row has one cell, ending at 4320. The rows above also have an edge at 1440, so the table
    // has two columns and this cell spans both.
    EXPECT_EQ(std::tuple(cell("Wide").row, cell("Wide").column, cell("Wide").columnSpan),
        std::tuple(2, 0, 2));
}

// Nested tables cost a view twice the layout for each level: tables deeper than the depth kept
// are flattened, their cells' paragraphs joining the deepest cell kept, and what is written of
// the text reads back the same.
TEST(RtfReader, FlattensTablesNestedTooDeep)
{
    // At the first depth nothing has to be flattened; the others go past the limit by one, by a
    // few and by far.
    for (const int depth : { MaxTableNesting, MaxTableNesting + 1, MaxTableNesting + 5, 500 }) {
        SCOPED_TRACE(depth);
        const AttributedString text = readOk(vxtest::nestedTablesRtf(depth)).text;
        vxtest::expectNestedTablesFlattened(text, depth);
        EXPECT_EQ(readOk(RtfWriter().write(text)).text, text);
    }
    // The 82 bytes that froze the window: a paragraph thirty tables deep.
    const AttributedString chain
        = readOk("{\\rtf1\\ansi\\trowd\\cellx1000\\intbl\\itap2 \\intbl\\itap30 "
                 "x\\nestcell\\nestrow\\cell\\row}")
              .text;
    EXPECT_EQ(chain.string(), "x\n");
    // There is one block for each table around the paragraph, so the size of the list is the depth
    // kept. \itap30 names the depth outright, without thirty tables being opened.
    EXPECT_EQ(styleAt(chain, "x").textBlocks.size(), MaxTableNesting);
}

TEST(RtfReader, LimitsCanBeSet)
{
    RtfReadOptions options;
    // The outermost group counts too: {\rtf1 {{x}}} is exactly three deep and still allowed, one
    // more is refused. The binary limit is inclusive as well, so \bin2 passes and \bin3 fails.
    options.maxNestingDepth = 3;
    options.maxBinaryLength = 2;
    EXPECT_TRUE(RtfReader(options).read("{\\rtf1 {{x}}}").has_value());
    EXPECT_FALSE(RtfReader(options).read("{\\rtf1 {{{x}}}}").has_value());
    EXPECT_TRUE(RtfReader(options).read("{\\rtf1 {\\pict\\bin2 ab}}").has_value());
    EXPECT_FALSE(RtfReader(options).read("{\\rtf1 {\\pict\\bin3 abc}}").has_value());
}

} // namespace
