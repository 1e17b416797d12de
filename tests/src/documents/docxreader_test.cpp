#include "documents_test_support.h"
#include "zipdata.h"

#include "src/documents/codecs/docxreader.h"
#include "src/documents/codecs/wordcodec.h"
#include "src/documents/codecs/ziparchive.h"

#include "platform/core/color.h"
#include "platform/core/imagesize.h"
#include "platform/core/readbudget.h"
#include "tests/support/nestedtablescheck.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace docxreader_cases
{

namespace
{

    using namespace documents_test;

    // The word-processing namespace under a prefix other than the usual "w".
    const QByteArray Styles = R"(<?xml version="1.0"?>
<x:styles xmlns:x="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <x:docDefaults><x:rPrDefault><x:rPr><x:rFonts x:ascii="Calibri"/><x:sz x:val="22"/></x:rPr></x:rPrDefault></x:docDefaults>
  <x:style x:type="paragraph" x:default="1" x:styleId="Normal"><x:name x:val="Normal"/></x:style>
  <x:style x:type="paragraph" x:styleId="Heading1"><x:basedOn x:val="Normal"/>
    <x:pPr><x:jc x:val="center"/></x:pPr><x:rPr><x:b/><x:sz x:val="32"/></x:rPr></x:style>
  <x:style x:type="paragraph" x:styleId="Title"><x:basedOn x:val="Heading1"/><x:rPr><x:color x:val="0000FF"/></x:rPr></x:style>
  <x:style x:type="character" x:styleId="Emphasis"><x:rPr><x:i/></x:rPr></x:style>
</x:styles>)";

    const QByteArray Body = R"(<?xml version="1.0"?>
<x:document xmlns:x="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
 <x:body>
  <x:p><x:pPr><x:pStyle x:val="Title"/></x:pPr><x:r><x:t>Title</x:t></x:r></x:p>
  <x:p><x:r><x:t xml:space="preserve">Some </x:t></x:r><x:r><x:rPr><x:rStyle x:val="Emphasis"/></x:rPr><x:t>stressed</x:t></x:r>
   <x:r><x:rPr><x:b x:val="0"/><x:u x:val="double"/></x:rPr><x:t xml:space="preserve"> words</x:t><x:tab/><x:t>tab</x:t><x:br/><x:t>line</x:t></x:r>
   <x:del><x:r><x:delText>gone</x:delText></x:r></x:del>
   <x:hyperlink><x:r><x:t xml:space="preserve"> link</x:t></x:r></x:hyperlink></x:p>
  <x:tbl><x:tr><x:tc><x:p><x:r><x:t>cell</x:t></x:r></x:p></x:tc></x:tr></x:tbl>
 </x:body>
</x:document>)";

    TEST(DocxReader, StylesDirectFormattingAndStructure)
    {
        const std::optional<vx::AttributedString> read
            = DocxReader::read(zipOf({ { QStringLiteral("word/styles.xml"), Styles },
                { QStringLiteral("word/document.xml"), Body } }));
        ASSERT_TRUE(read);
        const vx::AttributedString &text = *read;
        EXPECT_EQ(
            text.string(), QStringLiteral("Title\nSome stressed words\ttab\u2028line link\ncell"));

        // The title takes its style's colour over the heading it is based on.
        const vx::Font title = fontAt(text, 0);
        EXPECT_TRUE(title.bold);
        EXPECT_DOUBLE_EQ(title.pointSize, 16.0);
        EXPECT_EQ(title.family, QStringLiteral("Calibri"));
        EXPECT_NEAR(text.attributeAt(QString::fromLatin1(vx::ForegroundColorAttributeName), 0)
                        .value<vx::Color>()
                        .blue(),
            1.0, 0.01);
        EXPECT_EQ(text.attributeAt(QString::fromLatin1(vx::ParagraphStyleAttributeName), 0)
                      .value<vx::ParagraphStyle>()
                      .alignment,
            vx::TextAlignment::Center);

        const qsizetype body = text.string().indexOf(QStringLiteral("Some"));
        EXPECT_FALSE(fontAt(text, body).bold);
        EXPECT_DOUBLE_EQ(fontAt(text, body).pointSize, 11.0);
        EXPECT_TRUE(fontAt(text, text.string().indexOf(QStringLiteral("stressed"))).italic);
        EXPECT_EQ(text.attributeAt(QString::fromLatin1(vx::UnderlineStyleAttributeName),
                          text.string().indexOf(QStringLiteral("words")))
                      .toInt(),
            int(vx::UnderlineStyleDouble));
        EXPECT_FALSE(
            text.attributeAt(QString::fromLatin1(vx::ParagraphStyleAttributeName), body).isValid());
    }

    // A document saved by LibreOffice with a footnote and a two-by-two table: the note's text
    // stands where its mark is, carrying the note, and the cells are a text table.
    TEST(DocxReader, TablesAndFootnotesOfAWordProcessorsFile)
    {
        QFile file(fixture(QStringLiteral("table-note.docx")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        vx::Error error;
        QStringList leftOut;
        const std::optional<vx::AttributedString> read = DocxReader::read(data, &error, &leftOut);
        ASSERT_TRUE(read) << error.localizedDescription().toStdString();
        const vx::AttributedString &text = *read;
        EXPECT_EQ(text.string(),
            QStringLiteral(
                "Before the table A note about the table..\nName\nAmount\nApples\n12\nAfter "
                "the table."));

        const QString noteKey = QString::fromLatin1(vx::FootnoteAttributeName);
        const qsizetype note = text.string().indexOf(QStringLiteral(" A note"));
        vx::Range noteRange;
        const vx::Footnote footnote
            = text.attributeAt(noteKey, note, &noteRange).value<vx::Footnote>();
        EXPECT_FALSE(footnote.endnote);
        EXPECT_GT(footnote.identifier, 0);
        EXPECT_EQ(noteRange.location, note);
        EXPECT_EQ(noteRange.length, QStringLiteral(" A note about the table.").size());
        EXPECT_FALSE(text.attributeAt(noteKey, 0).isValid());
        EXPECT_DOUBLE_EQ(fontAt(text, note + 1).pointSize, 10.0);

        const auto cellOf = [&](const char *fragment) {
            const QList<vx::TextTableBlock> blocks
                = text.attributeAt(QString::fromLatin1(vx::ParagraphStyleAttributeName),
                          text.string().indexOf(QLatin1String(fragment)))
                      .value<vx::ParagraphStyle>()
                      .textBlocks;
            return blocks.size() == 1 ? blocks[0] : vx::TextTableBlock { -1 };
        };
        const struct {
            const char *text;
            int row, column;
        } cells[] = { { "Name", 0, 0 }, { "Amount", 0, 1 }, { "Apples", 1, 0 }, { "12", 1, 1 } };
        for (const auto &c : cells) {
            SCOPED_TRACE(c.text);
            const vx::TextTableBlock block = cellOf(c.text);
            EXPECT_EQ(block.table, cellOf("Name").table);
            EXPECT_GT(block.table, 0);
            EXPECT_EQ(std::tuple(block.row, block.column, block.rowSpan, block.columnSpan),
                std::tuple(c.row, c.column, 1, 1));
            EXPECT_NEAR(block.width, 144.0, 0.1);
        }
        EXPECT_EQ(cellOf("Before").table, -1);
        EXPECT_EQ(cellOf("After").table, -1);
        // Nothing is said to be left out: the table and the note are kept.
        EXPECT_EQ(leftOut, QStringList());
    }

    // Merged cells and a table inside a cell, as Word writes them: the covered cell adds no text,
    // the nested table's paragraphs know both their cells, the outermost first.
    TEST(DocxReader, MergedAndNestedCells)
    {
        const QByteArray body = R"(<?xml version="1.0"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>
 <w:tbl><w:tblPr><w:tblBorders><w:top w:val="single" w:sz="8"/><w:insideH w:val="nil"/></w:tblBorders></w:tblPr>
  <w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>Tall</w:t></w:r></w:p></w:tc>
   <w:tc><w:p><w:r><w:t>Top</w:t></w:r></w:p></w:tc></w:tr>
  <w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>
   <w:tc><w:tbl><w:tr><w:tc><w:p><w:r><w:t>in</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr>
  <w:tr><w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t>Wide</w:t></w:r></w:p></w:tc></w:tr>
 </w:tbl><w:p><w:r><w:t>After</w:t></w:r></w:p></w:body></w:document>)";
        const std::optional<vx::AttributedString> read
            = DocxReader::read(zipOf({ { QStringLiteral("word/document.xml"), body } }));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->string(), QStringLiteral("Tall\nTop\nin\n\nWide\nAfter"));
        const auto blocks = [&](const char *fragment) {
            return read
                ->attributeAt(QString::fromLatin1(vx::ParagraphStyleAttributeName),
                    read->string().indexOf(QLatin1String(fragment)))
                .value<vx::ParagraphStyle>()
                .textBlocks;
        };
        ASSERT_EQ(blocks("Tall").size(), 1);
        const vx::TextTableBlock tall = blocks("Tall")[0];
        EXPECT_EQ(std::tuple(tall.row, tall.column, tall.rowSpan), std::tuple(0, 0, 2));
        EXPECT_EQ(tall.borderTop, 1.0);
        EXPECT_EQ(tall.borderBottom, 0.0);
        ASSERT_EQ(blocks("in").size(), 2);
        EXPECT_EQ(std::tuple(blocks("in")[0].row, blocks("in")[0].column), std::tuple(1, 1));
        EXPECT_EQ(blocks("in")[0].table, tall.table);
        EXPECT_NE(blocks("in")[1].table, tall.table);
        ASSERT_EQ(blocks("Wide").size(), 1);
        EXPECT_EQ(
            std::tuple(blocks("Wide")[0].row, blocks("Wide")[0].columnSpan), std::tuple(2, 2));
        EXPECT_TRUE(blocks("After").isEmpty());
    }

    // A picture drawn inline or anchored stands in the text at the size its extent gives (EMUs,
    // 12,700 a point); an image Qt reads that rich text does not carry comes in as a PNG. A picture
    // linked from outside the archive is never fetched, and is said to be left out, as is a page
    // other than a saved Word file's and a paragraph's named style.
    TEST(DocxReader, PicturesAtTheirExtentAndWhatIsLeftOut)
    {
        const auto image = [](const char *format) {
            QImage picture(20, 10, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QBuffer bytes;
            bytes.open(QIODevice::WriteOnly);
            picture.save(&bytes, format);
            return bytes.data();
        };
        const auto drawing = [](const char *placement, int cx, int cy, const char *blip) {
            return QByteArray("<w:p><w:r><w:drawing><wp:") + placement + "><wp:extent cx=\""
                + QByteArray::number(cx) + "\" cy=\"" + QByteArray::number(cy)
                + "\"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip " + blip
                + "/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:" + placement
                + "></w:drawing></w:r></w:p>";
        };
        const QByteArray body = R"(<?xml version="1.0"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"
 xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"
 xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"
 xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>)"
            + drawing("inline", 381000, 190500, "r:embed=\"rIdPng\"")
            + drawing("anchor", 254000, 127000, "r:embed=\"rIdBmp\"")
            + drawing("inline", 254000, 127000, "r:link=\"rIdWeb\"")
            + R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Heading</w:t></w:r></w:p>
<w:sectPr><w:pgSz w:w="15840" w:h="12240" w:orient="landscape"/></w:sectPr></w:body></w:document>)";
        const QByteArray relationships = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rIdPng" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/red.png"/>
<Relationship Id="rIdBmp" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="/word/media/red.bmp"/>
<Relationship Id="rIdWeb" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="https://example.com/red.png" TargetMode="External"/>
</Relationships>)";
        const QByteArray png = image("PNG");
        QStringList leftOut;
        const std::optional<vx::AttributedString> read = DocxReader::read(
            zipOf({ { QStringLiteral("word/document.xml"), body },
                { QStringLiteral("word/_rels/document.xml.rels"), relationships },
                { QStringLiteral("word/media/red.png"), png },
                { QStringLiteral("word/media/red.bmp"), image("BMP") } }),
            nullptr, &leftOut);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->string(), QStringLiteral("\uFFFC\n\uFFFC\n\nHeading"));
        const auto picture = [&](qsizetype at) {
            return read->attributeAt(QString::fromLatin1(vx::AttachmentAttributeName), at)
                .value<vx::TextAttachment>();
        };
        EXPECT_EQ(picture(0), (vx::TextAttachment { QStringLiteral("red.png"), png, 30.0, 15.0 }));
        const vx::TextAttachment converted = picture(2);
        EXPECT_EQ(converted.fileName, QStringLiteral("red.png"));
        EXPECT_EQ(vx::imageKind(converted.data), vx::ImageKind::Png);
        // 20 by 10 points is the picture's own size: no size of its own.
        EXPECT_EQ(std::pair(converted.width, converted.height), std::pair(0.0, 0.0));
        EXPECT_EQ(leftOut,
            QStringList({ QStringLiteral("pictures (\u201chttps://example.com/red.png\u201d)"),
                QStringLiteral("page layout"), QStringLiteral("styles") }));
    }

    TEST(DocxReader, DamagedArchivesAreRefused)
    {
        const QByteArray good = zipOf({ { QStringLiteral("word/document.xml"), Body } });
        ASSERT_TRUE(DocxReader::read(good));

        QByteArray wrongChecksum = good;
        wrongChecksum[60] = char(wrongChecksum[60] ^ 0x20); // a byte of the member's contents
        const QList<std::pair<const char *, QByteArray>> cases {
            { "not a zip", QByteArray("PK\x03\x04 but nothing more") },
            { "cut short", good.left(good.size() / 2) },
            { "changed contents", wrongChecksum },
            { "no main document", zipOf({ { QStringLiteral("word/other.xml"), Body } }) },
            { "broken XML",
                zipOf({ { QStringLiteral("word/document.xml"), Body.left(Body.size() - 20) } }) },
        };
        for (const auto &[name, data] : cases) {
            vx::Error error;
            EXPECT_FALSE(DocxReader::read(data, &error)) << name;
            EXPECT_FALSE(error.localizedDescription().isEmpty()) << name;
            EXPECT_EQ(error.domain, QString::fromLatin1(WordCodec::ErrorDomain)) << name;
            EXPECT_EQ(error.code, WordCodec::ReadError) << name;
        }
    }

    // A table in a table in ... a hundred thousand deep took the application down with its
    // reader's stack: tables deeper than a view shows are flattened, their cells' paragraphs
    // joining the deepest cell kept, covered cells there adding no text as anywhere.
    TEST(DocxReader, FlattensTablesNestedTooDeep)
    {
        const auto read = [](const QByteArray &body) {
            vx::Error error;
            std::optional<vx::AttributedString> text = DocxReader::read(
                zipOf({ { QStringLiteral("word/document.xml"), body } }), &error);
            EXPECT_TRUE(text) << error.localizedDescription().toStdString();
            return text.value_or(vx::AttributedString());
        };
        for (const int depth : { vx::MaxTableNesting, vx::MaxTableNesting + 3, 100000 }) {
            SCOPED_TRACE(depth);
            vxtest::expectNestedTablesFlattened(read(vxtest::nestedTablesWordXml(depth)), depth);
        }

        // The deepest table, flattened, gets a second row whose cell the first reaches down over.
        const int depth = vx::MaxTableNesting + 1;
        QByteArray body = vxtest::nestedTablesWordXml(depth);
        const QByteArray first = "<w:tc><w:p><w:r><w:t>a" + QByteArray::number(depth);
        body.replace(first, "<w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" + first.mid(6));
        const qsizetype innermostRowEnd = body.indexOf("</w:tr></w:tbl>");
        body.insert(innermostRowEnd + 7,
            "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p><w:r><w:t>covered</w:t></w:r></w:p></"
            "w:tc>"
            "</w:tr>");
        vxtest::expectNestedTablesFlattened(read(body), depth);
    }

    // A file of a quarter of a megabyte whose four parts are all one member that expands to
    // gigabytes took minutes: the members of a document share one budget, a hundred times the
    // file's size (32 MiB at least), and a main document beyond it is refused with the reason.
    TEST(DocxReader, PartsShareOneExpansionBudget)
    {
        const QByteArray head = "<?xml version=\"1.0\"?><w:document "
                                "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                                "main\"><w:body><w:p><w:r><w:t>kept</w:t></w:r></w:p>";
        const auto document = [&](qsizetype padding) {
            return head + QByteArray(padding, ' ') + "</w:body></w:document>";
        };
        const QStringList otherParts { QStringLiteral("word/styles.xml"),
            QStringLiteral("word/footnotes.xml"), QStringLiteral("word/endnotes.xml") };
        const qint64 MiB = 1024 * 1024;

        const QByteArray bomb = ziptest::zipArchive(
            { { QStringLiteral("word/document.xml"), document(20 * MiB), true } }, otherParts);
        ASSERT_LT(bomb.size(), 256 * 1024);
        std::optional<ZipArchive> archive = ZipArchive::fromData(bomb);
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->expansionBudget(), ZipArchive::MinExpansionBudget);
        EXPECT_TRUE(archive->member(QStringLiteral("word/document.xml")));
        bool tooLarge = false;
        EXPECT_FALSE(archive->member(QStringLiteral("word/styles.xml"), &tooLarge));
        EXPECT_TRUE(tooLarge);
        const std::optional<vx::AttributedString> text = DocxReader::read(bomb);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->string(), QStringLiteral("kept"));

        vx::Error error;
        EXPECT_FALSE(DocxReader::read(ziptest::zipArchive({ { QStringLiteral("word/document.xml"),
                                          document(40 * MiB), true } }),
            &error));
        EXPECT_TRUE(
            error.localizedDescription().contains(QLatin1String("expands to more than 32 MiB")))
            << error.localizedDescription().toStdString();

        // Stored parts expand to no more than the file holds.
        EXPECT_TRUE(DocxReader::read(
            ziptest::zipArchive({ { QStringLiteral("word/document.xml"), document(40 * MiB) } })));
    }

    // A document whose paragraph refers `references` times to one note of `runs` runs of
    // `characters` characters each, made as a word processor would zip it.
    QByteArray noteDocument(int references, int runs, int characters, bool endnote = false)
    {
        const QByteArray ns
            = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
        const QByteArray kind = endnote ? "endnote" : "footnote";
        QByteArray body = "<?xml version=\"1.0\"?><w:document " + ns + "><w:body><w:p>";
        for (int i = 0; i < references; ++i)
            body += "<w:r><w:" + kind + "Reference w:id=\"1\"/></w:r>";
        body += "</w:p></w:body></w:document>";
        QByteArray notes
            = "<?xml version=\"1.0\"?><w:" + kind + "s " + ns + "><w:" + kind + " w:id=\"1\"><w:p>";
        for (int i = 0; i < runs; ++i)
            // Each run its own size, so that no two runs merge.
            notes += "<w:r><w:rPr><w:sz w:val=\"" + QByteArray::number(2 + i) + "\"/></w:rPr><w:t>"
                + QByteArray(characters, 'a') + "</w:t></w:r>";
        notes += "</w:p></w:" + kind + "></w:" + kind + "s>";
        return ziptest::zipArchive({ { QStringLiteral("word/document.xml"), body, true },
            { QStringLiteral("word/") + QString::fromLatin1(kind) + QStringLiteral("s.xml"), notes,
                true } });
    }

    // What a document makes has one budget, whatever makes it: a note of 100,000 characters
    // referred to 100,000 times in a file of a few kilobytes (which took gigabytes and ended
    // the application), a note of many runs referred to often, are refused with the reason;
    // a note referred to a few times, and a picture used more often than the archive's budget
    // lets it be read, open (the picture then left out and named).
    TEST(DocxReader, WhatADocumentMakesStaysWithinOneBudget)
    {
        QByteArray picture
            = QByteArray::fromHex("89504e470d0a1a0a0000000d494844520000000200000003080600000000");
        picture += QByteArray(4 * 1024 * 1024, '\0');
        QByteArray drawings
            = "<?xml version=\"1.0\"?><w:document "
              "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
              "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
              "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<w:body><w:p>";
        for (int i = 0; i < 1000; ++i)
            drawings
                += "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><a:blip r:embed=\"p\"/>"
                   "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
        drawings += "</w:p></w:body></w:document>";
        const QByteArray relationships
            = "<?xml version=\"1.0\"?><Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"p\" Target=\"media/p.png\"/></Relationships>";
        const QByteArray pictureBomb
            = ziptest::zipArchive({ { QStringLiteral("word/document.xml"), drawings, true },
                { QStringLiteral("word/_rels/document.xml.rels"), relationships, true },
                { QStringLiteral("word/media/p.png"), picture, true } });

        const struct {
            const char *name;
            QByteArray file;
            bool opens;
            qsizetype length; // of the text that opens; 0: some, fewer than the file names
        } cases[] = {
            { "a note of 100,000 characters 100,000 times", noteDocument(100000, 1, 100000), false,
                0 },
            { "an endnote of 2,000 runs 20,000 times", noteDocument(20000, 2000, 1, true), false,
                0 },
            { "a note a few times", noteDocument(3, 2, 1000), true, 3 * 2000 },
            { "a picture a thousand times", pictureBomb, true, 0 },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_LT(c.file.size(), 64 * 1024);
            vx::Error error;
            QStringList leftOut;
            const std::optional<vx::AttributedString> text
                = DocxReader::read(c.file, &error, &leftOut);
            EXPECT_EQ(text.has_value(), c.opens) << error.localizedDescription().toStdString();
            if (!c.opens) {
                EXPECT_TRUE(error.localizedDescription().contains(
                    QLatin1String("far more than a file of its size holds")))
                    << error.localizedDescription().toStdString();
                continue;
            }
            ASSERT_TRUE(text);
            if (c.length > 0)
                EXPECT_EQ(text->length(), c.length);
            else
                EXPECT_TRUE(text->length() > 0 && text->length() < 1000) << text->length();
            EXPECT_LE(vx::ReadBudget::costOf(*text), vx::ReadBudget::MinimumBytes);
        }
        // The pictures the archive's budget did not let be read are named.
        QStringList leftOut;
        ASSERT_TRUE(DocxReader::read(pictureBomb, nullptr, &leftOut));
        EXPECT_EQ(
            leftOut, QStringList { QStringLiteral("pictures (\u201cword/media/p.png\u201d)") });
    }

} // namespace

} // namespace docxreader_cases
