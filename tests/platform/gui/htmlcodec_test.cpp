#include "platform/gui/htmlcodec.h"
#include "platform/gui/pictureattachment.h"
#include "tests/support/nestedhtml.h"
#include "tests/support/nestedtablescheck.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vx;

namespace
{

Attributes at(const AttributedString &text, const QString &fragment)
{
    const qsizetype index = text.string().indexOf(fragment);
    EXPECT_GE(index, 0) << fragment.toStdString() << " in " << text.string().toStdString();
    return index < 0 ? Attributes() : text.attributesAt(index);
}

Font fontAt(const AttributedString &text, const QString &fragment)
{
    return at(text, fragment).value(FontAttributeName).value<Font>();
}

TextAlignment alignmentAt(const AttributedString &text, const QString &fragment)
{
    return at(text, fragment).value(ParagraphStyleAttributeName).value<ParagraphStyle>().alignment;
}

TEST(Html, ImportsFormatsLinksAndAlignment)
{
    const QByteArray html
        = "<html><head><meta charset=\"iso-8859-1\"></head><body>"
          "<p align=\"center\"><b>bold</b> <i>italic</i> "
          "<span style=\"color:#ff0000; background-color:#00ff00\">red</span> "
          "<a href=\"https://example.com/x?y=1\">link</a> caf\xC3\xA9 \xE6\x97\xA5</p>"
          "<p align=\"right\">right</p></body></html>";
    const AttributedString text = Html::importHtml(html);
    // UTF-8 whatever the page says.
    EXPECT_EQ(text.string(), QStringLiteral("bold italic red link caf\u00E9 \u65E5\nright"));
    EXPECT_TRUE(fontAt(text, "bold").bold);
    EXPECT_FALSE(fontAt(text, "bold").italic);
    EXPECT_TRUE(fontAt(text, "italic").italic);
    EXPECT_EQ(at(text, "red").value(ForegroundColorAttributeName).value<Color>(),
        Color::calibratedRgb(1, 0, 0));
    EXPECT_EQ(at(text, "red").value(BackgroundColorAttributeName).value<Color>(),
        Color::calibratedRgb(0, 1, 0));
    EXPECT_EQ(at(text, "link").value(LinkAttributeName).toUrl(), QUrl("https://example.com/x?y=1"));
    EXPECT_FALSE(at(text, " caf").contains(LinkAttributeName));
    EXPECT_EQ(alignmentAt(text, "bold"), TextAlignment::Center);
    EXPECT_EQ(alignmentAt(text, "right"), TextAlignment::Right);
}

TEST(Html, TextThatIsNoHtmlKeepsItsCharacters)
{
    EXPECT_EQ(Html::importHtml("a < b & c > d").string(), "a < b & c > d");
    EXPECT_EQ(Html::importHtml("").string(), QString());
}

TEST(Html, ExportKeepsBoldItalicColoursLinksAndAlignment)
{
    ParagraphStyle centered;
    centered.alignment = TextAlignment::Center;
    ParagraphStyle justified;
    justified.alignment = TextAlignment::Justified;
    const QVariant centeredValue = QVariant::fromValue(centered);
    AttributedString text(QStringLiteral("Bold"),
        { { FontAttributeName,
              QVariant::fromValue(Font { "Helvetica", "Helvetica-Bold", 14, true, false, false }) },
            { ParagraphStyleAttributeName, centeredValue } });
    text.append(AttributedString(QStringLiteral(" italic"),
        { { FontAttributeName,
              QVariant::fromValue(
                  Font { "Helvetica", "Helvetica-Oblique", 14, false, true, false }) },
            { ParagraphStyleAttributeName, centeredValue } }));
    text.append(AttributedString(QStringLiteral(" blue on yellow"),
        { { ForegroundColorAttributeName, QVariant::fromValue(Color::calibratedRgb(0, 0, 1)) },
            { BackgroundColorAttributeName, QVariant::fromValue(Color::calibratedRgb(1, 1, 0)) },
            { ParagraphStyleAttributeName, centeredValue } }));
    text.append(
        AttributedString(QStringLiteral("\n"), { { ParagraphStyleAttributeName, centeredValue } }));
    text.append(AttributedString(QStringLiteral("a link \u00E9\u65E5"),
        { { LinkAttributeName, QUrl("https://example.com/page") },
            { ParagraphStyleAttributeName, QVariant::fromValue(justified) } }));

    const QByteArray html = Html::exportHtml(text);
    EXPECT_FALSE(html.contains("<font")) << html.toStdString();
    EXPECT_TRUE(html.contains("\xC3\xA9\xE6\x97\xA5")) << "UTF-8 out";

    const AttributedString back = Html::importHtml(html);
    EXPECT_EQ(back.string(), text.string());
    EXPECT_TRUE(fontAt(back, "Bold").bold);
    EXPECT_EQ(fontAt(back, "Bold").pointSize, 14.0);
    EXPECT_EQ(fontAt(back, "Bold").family, "Helvetica");
    EXPECT_TRUE(fontAt(back, "italic").italic);
    EXPECT_EQ(at(back, "blue").value(ForegroundColorAttributeName).value<Color>(),
        Color::calibratedRgb(0, 0, 1));
    EXPECT_EQ(at(back, "blue").value(BackgroundColorAttributeName).value<Color>(),
        Color::calibratedRgb(1, 1, 0));
    EXPECT_EQ(
        at(back, "a link").value(LinkAttributeName).toUrl(), QUrl("https://example.com/page"));
    EXPECT_EQ(alignmentAt(back, "Bold"), TextAlignment::Center);
    EXPECT_EQ(alignmentAt(back, "a link"), TextAlignment::Justified);
}

TEST(Html, ExportLeavesOutExcludedElementsButKeepsTheirText)
{
    const AttributedString text(QStringLiteral("x < y"),
        { { ForegroundColorAttributeName, QVariant::fromValue(Color::calibratedRgb(1, 0, 0)) } });
    const QByteArray html
        = Html::exportHtml(text, { QStringLiteral("SPAN"), QStringLiteral("head") });
    EXPECT_TRUE(html.contains("<body")) << html.toStdString();
    EXPECT_FALSE(html.contains("<span")) << html.toStdString();
    EXPECT_FALSE(html.contains("<head")) << html.toStdString();
    EXPECT_TRUE(html.contains("x &lt; y")) << html.toStdString();
    EXPECT_TRUE(Html::exportHtml(text).contains("<span")); // only "font" is left out by default
}

TEST(Html, TablesAndListsComeInAndGoOut)
{
    const QByteArray html = "<p>Intro</p>"
                            "<table><tr><td rowspan=\"2\">Tall</td><td>B</td></tr>"
                            "<tr><td>D</td></tr><tr><td colspan=\"2\">Wide</td></tr></table>"
                            "<ol><li>First<ul><li>Inner</li></ul></li><li>Second</li></ol>"
                            "<p dir=\"rtl\">\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D</p>";
    const AttributedString text = Html::importHtml(html);
    auto style = [&](const char *fragment) {
        return at(text, QString::fromUtf8(fragment))
            .value(ParagraphStyleAttributeName)
            .value<ParagraphStyle>();
    };
    ASSERT_EQ(style("Tall").textBlocks.size(), 1);
    const TextTableBlock tall = style("Tall").textBlocks[0];
    EXPECT_EQ(std::tuple(tall.row, tall.column, tall.rowSpan), std::tuple(0, 0, 2));
    EXPECT_EQ(style("D").textBlocks.value(0).column, 1);
    EXPECT_EQ(style("Wide").textBlocks.value(0).columnSpan, 2);
    EXPECT_TRUE(style("Intro").textBlocks.isEmpty());
    ASSERT_EQ(style("Inner").textLists.size(), 2);
    EXPECT_EQ(style("Inner").textLists[0].markerFormat, "{decimal}.");
    EXPECT_EQ(style("Inner").textLists[1].markerFormat, "{disc}");
    EXPECT_EQ(style("Second").textLists.size(), 1);
    EXPECT_EQ(style("\xD7\xA9").baseWritingDirection, WritingDirection::RightToLeft);

    // Out as HTML and in again: the same cells and items.
    const QByteArray out = Html::exportHtml(text);
    EXPECT_TRUE(out.contains("<table")) << out.toStdString();
    EXPECT_TRUE(out.contains("<ol")) << out.toStdString();
    const AttributedString back = Html::importHtml(out);
    auto again = [&](const char *fragment) {
        return at(back, QString::fromUtf8(fragment))
            .value(ParagraphStyleAttributeName)
            .value<ParagraphStyle>();
    };
    for (const char *fragment : { "Tall", "B", "D", "Wide" }) {
        const TextTableBlock before = style(fragment).textBlocks.value(0);
        const TextTableBlock after = again(fragment).textBlocks.value(0);
        EXPECT_EQ(std::tuple(after.row, after.column, after.rowSpan, after.columnSpan),
            std::tuple(before.row, before.column, before.rowSpan, before.columnSpan))
            << fragment;
    }
    for (const char *fragment : { "First", "Inner", "Second" })
        EXPECT_EQ(again(fragment).textLists.size(), style(fragment).textLists.size()) << fragment;
}

TEST(Html, ImagesTravelAsDataAndNothingIsFetched)
{
    const QByteArray png = QByteArray::fromHex(
        "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63f8"
        "cfc0f01f00050001ff89993d1d0000000049454e44ae426082");
    AttributedString text(QStringLiteral("a"));
    text.append(AttributedString(QStringLiteral("\uFFFC"),
        { { AttachmentAttributeName, QVariant::fromValue(TextAttachment { "dot.png", png }) } }));
    const QByteArray html = Html::exportHtml(text);
    EXPECT_TRUE(html.contains("src=\"data:image/png;base64,")) << html.toStdString();
    const AttributedString back = Html::importHtml(html);
    ASSERT_EQ(back.string(), QStringLiteral("a\uFFFC"));
    EXPECT_EQ(
        back.attributesAt(1).value(AttachmentAttributeName).value<TextAttachment>().data, png);

    // References to files are not read: the images are left out.
    const AttributedString local
        = Html::importHtml("x<img src=\"file:///etc/passwd\"><img src=\"../secret.png\">y");
    EXPECT_EQ(local.string(), "xy");
}

// Taking local pictures, as a drop from a browser wants: a file that is a picture is read
// once, whatever number of images show it, at the size the HTML gives (CSS pixels, 4/3 of a
// point) or at its pixels; a file that is no picture, one too large, a FIFO (never waited on),
// a relative name or an address on the network gives nothing. The local files left out are
// named, once each, for the paste to say so.
TEST(Html, LocalPicturesAreReadOnceWhenAsked)
{
    QTemporaryDir folder;
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString picture = folder.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(image.save(picture, "PNG"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    const QString notPicture = folder.filePath(QStringLiteral("passwd"));
    const QString tooLarge = folder.filePath(QStringLiteral("huge.png"));
    QFile text(notPicture);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("root:x:0:0") > 0);
    text.close();
    QFile huge(tooLarge);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.write(png) > 0);
    ASSERT_TRUE(huge.resize(LargestPictureFile + 1));
    huge.close();
    const QString fifo = folder.filePath(QStringLiteral("fifo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto url = [](const QString &path) { return QUrl::fromLocalFile(path).toString(); };
    const QByteArray html
        = QStringLiteral("<p>a<img src=\"%1\" width=\"40\" height=\"40\"><img src=\"%1\">"
                         "<img src=\"%2\"><img src=\"%3\"><img src=\"%4\"><img src=\"%4\">"
                         "<img src=\"red.png\"><img src=\"https://example.com/red.png\">b</p>")
              .arg(url(picture), url(notPicture), url(tooLarge), url(fifo))
              .toUtf8();
    const QFont font(QStringLiteral("Helvetica"), 12);
    QStringList leftOut;
    const AttributedString read
        = Html::importHtml(html, font, Html::PictureSources::LocalFiles, &leftOut);
    EXPECT_EQ(read.string(), QStringLiteral("a\uFFFC\uFFFCb"));
    EXPECT_EQ(leftOut, QStringList({ notPicture, tooLarge, fifo }));
    const auto pictureAt = [&](qsizetype at) {
        return read.attributesAt(at).value(AttachmentAttributeName).value<TextAttachment>();
    };
    EXPECT_EQ(pictureAt(1), (TextAttachment { "red.png", png, 30.0, 30.0 }));
    EXPECT_EQ(pictureAt(2), (TextAttachment { "red.png", png, 15.0, 7.5 }));
    EXPECT_EQ(Html::importHtml(html, font).string(), QStringLiteral("ab"));

    // A picture of a megabyte shown a hundred and twenty times makes more than a page of a few
    // kilobytes and the file it shows may make together: the images past the budget are left
    // out, and the file named.
    const QString large = folder.filePath(QStringLiteral("large.png"));
    QFile largeFile(large);
    ASSERT_TRUE(largeFile.open(QIODevice::WriteOnly));
    ASSERT_TRUE(largeFile.write(png + QByteArray(1024 * 1024, '\0')) > 0);
    largeFile.close();
    const QByteArray many
        = QStringLiteral("<img src=\"%1\">").arg(url(large)).repeated(120).toUtf8();
    leftOut.clear();
    const AttributedString bounded
        = Html::importHtml(many, font, Html::PictureSources::LocalFiles, &leftOut);
    EXPECT_GT(bounded.string().count(QChar(AttachmentCharacter)), 0);
    EXPECT_LT(bounded.string().count(QChar(AttachmentCharacter)), 120);
    EXPECT_EQ(leftOut, QStringList { large });
}

} // namespace
// Going out as HTML and in again adds no empty paragraphs around a table, however often.
TEST(Html, TablesGainNoParagraphsGoingOutAndIn)
{
    AttributedString text
        = Html::importHtml("<p>Intro</p><table><tr><td>A</td><td>B</td></tr></table><p>After</p>");
    const QString first = text.string();
    EXPECT_TRUE(first.startsWith(u"Intro\nA\nB\n")) << first.toStdString();
    for (int round = 0; round < 2; ++round) {
        text = Html::importHtml(Html::exportHtml(text));
        EXPECT_EQ(text.string(), first) << round;
    }
}

// Qt's HTML reader takes time that grows with the square of the nesting (ten thousand tables in
// tables: a quarter of a minute), and its layout doubles with each level: tables deeper than a
// view lays out quickly are flattened before Qt reads them, every cell's text kept. HTML without
// such nesting passes as it is.
TEST(Html, TablesNestedTooDeepAreFlattened)
{
    // Each level of the chain starts four paragraphs as Qt reads them (a row, two cells and a
    // paragraph): at nine levels the sixth holds sixteen of them, which lay out quickly
    // enough; at twenty thousand levels only one table is.
    for (const auto &[depth, kept] :
        { std::pair(MaxTableNesting + 3, MaxTableNesting), std::pair(20000, 1) }) {
        SCOPED_TRACE(depth);
        AttributedString text = Html::importHtml(vxtest::nestedTablesHtml(depth).toUtf8());
        // Qt keeps an empty paragraph before each table it reads.
        for (qsizetype empty = 0; (empty = text.string().indexOf(QLatin1String("\n\n"))) >= 0;)
            text.deleteCharacters({ empty, 1 });
        if (text.string().startsWith(u'\n'))
            text.deleteCharacters({ 0, 1 });
        vxtest::expectNestedTablesFlattened(text, depth, kept);
    }
    const QString shallow = vxtest::nestedTablesHtml(MaxTableNesting)
        + QStringLiteral("<TABLE title=\"<table>\"><tr><td>beside</td></tr></TABLE>");
    EXPECT_EQ(Html::withFlattenedDeepTables(shallow), shallow);
}

// Qt's HTML reader takes time that grows with the square of the nesting of any element (fifty
// thousand lists in lists: minutes). Whatever nests too deep is left out with its tags before
// Qt reads it, its text kept on a line of its own.
TEST(Html, EveryElementNestedTooDeepIsFlattenedKeepingItsText)
{
    for (const vxtest::NestedHtml &kind : vxtest::nestedHtmlKinds()) {
        SCOPED_TRACE(kind.name);
        const QString html = vxtest::nestedHtml(kind, 20000);
        const QString bounded = Html::withBoundedNesting(html);
        if (kind.nests) {
            EXPECT_LE(bounded.count(kind.open), Html::MaxHtmlNesting);
        }
        QTextDocument document;
        document.setHtml(bounded);
        EXPECT_LE(vxtest::documentNesting(document), Html::MaxHtmlNesting);
        const QString text = Html::importHtml(html.toUtf8()).string();
        const qsizetype before = text.indexOf(QLatin1String("Before"));
        const qsizetype deep = text.indexOf(QLatin1String("deep text"));
        EXPECT_GE(before, 0);
        EXPECT_GT(deep, before);
        EXPECT_GT(text.indexOf(QLatin1String("After")), deep) << text.size();
    }
}

// Nesting Qt reads quickly passes as it is, whatever the page's own quirks.
TEST(Html, ShallowNestingPassesAsItIs)
{
    for (const vxtest::NestedHtml &kind : vxtest::nestedHtmlKinds()) {
        SCOPED_TRACE(kind.name);
        // What a table cannot hold ends the table, however shallow.
        if (kind.open.startsWith(QLatin1String("<table><dl>")))
            continue;
        const QString html = vxtest::nestedHtml(kind, 3);
        EXPECT_EQ(Html::withBoundedNesting(html), html);
    }
    // Paragraphs and items that are never ended follow one another, as Qt reads them.
    const QString unended = QStringLiteral("<ul>")
        + QStringLiteral("<li>item <b>bold</b> and more").repeated(500) + QStringLiteral("</ul>")
        + QStringLiteral("<p>paragraph <i>italic</i> and more").repeated(500);
    EXPECT_EQ(Html::withBoundedNesting(unended), unended);
}
