// Documents written by other word processors (tests/fixtures/rtf/corpus, made once with
// LibreOffice and pandoc from the files in its sources folder) are read, written and read
// again: the second reading must hold what the first did, and the first what the document has.
#include "platform/core/hexcolor.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"

#include <QFile>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace rtfcorpus_cases
{

using namespace vx;

namespace
{

    // The environment variable must name the fixtures folder; when unset it gives an empty string
    // and the path starts at /rtf/corpus/. A file that does not open records a failure but does
    // not stop the test, because the fatal ASSERT macros cannot be used in a function that returns
    // a value.
    QByteArray corpusFile(const QString &name)
    {
        QFile file(
            qEnvironmentVariable("VERMILOX_TEST_FIXTURES") + QStringLiteral("/rtf/corpus/") + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }

    // The colour table holds 8 bits a component: that is the colour other programs see.
    QString rgb(const QVariant &value)
    {
        return hexColor(value.value<Color>());
    }

    // What a reader sees in a text, one line a paragraph and one a run, so that two readings can
    // be compared and a difference shows where it is.
    QString features(const AttributedString &text)
    {
        QString out;
        qsizetype paragraphStart = 0;
        const QString &string = text.string();
        while (paragraphStart < string.size()) {
            qsizetype end = string.indexOf(u'\n', paragraphStart);
            // The newline belongs to the paragraph it ends, and a last paragraph without one runs
            // to the end of the text. For "ab\ncd" the paragraphs are 0 to 3 and 3 to 5.
            end = end < 0 ? string.size() : end + 1;
            // The paragraph's style is taken from its first character alone, as census() does too.
            const ParagraphStyle style
                = text.attributeAt(ParagraphStyleAttributeName, paragraphStart)
                      .value<ParagraphStyle>();
            // This mark opens the paragraph's line, while a run's line opens with two spaces.
            // structure() picks out paragraph lines by it, so the two must change together.
            out += u"\u00B6";
            for (const TextTableBlock &cell : style.textBlocks)
                out += QStringLiteral(" cell(%1 %2,%3 %4x%5)")
                           .arg(cell.table)
                           .arg(cell.row)
                           .arg(cell.column)
                           .arg(cell.rowSpan)
                           .arg(cell.columnSpan);
            // Nested lists stand outermost first, so the depth counts from 0: an item with three
            // lists is at level 2, shown with the identifier of the first list and the marker of
            // the last.
            if (!style.textLists.isEmpty())
                out += QStringLiteral(" level %1 of list %2 %3")
                           .arg(style.textLists.size() - 1)
                           .arg(style.textLists.first().identifier)
                           .arg(style.textLists.last().markerFormat);
            if (style.baseWritingDirection == WritingDirection::RightToLeft)
                out += QStringLiteral(" rtl");
            out += u'\n';
            // Enumerating one paragraph at a time puts a run's line below the paragraph it belongs
            // to. The range counts from the start of the whole text, which is why it indexes
            // string directly.
            text.enumerateAttributes(Range::fromBounds(paragraphStart, end),
                [&](const Attributes &attributes, Range range, bool *) {
                    const Font font = attributes.value(FontAttributeName).value<Font>();
                    out += QStringLiteral("  [%1]").arg(string.mid(range.location, range.length));
                    if (font.bold)
                        out += QStringLiteral(" bold");
                    if (font.italic)
                        out += QStringLiteral(" italic");
                    // A missing attribute converts to 0 and prints nothing; otherwise the sign
                    // tells raised text from lowered.
                    if (const int superscript = attributes.value(SuperscriptAttributeName).toInt())
                        out += superscript > 0 ? QStringLiteral(" superscript")
                                               : QStringLiteral(" subscript");
                    // Presence is tested before the value is read, because a missing colour would
                    // otherwise turn into a default Color and look like one that was set.
                    if (attributes.contains(ForegroundColorAttributeName))
                        out += QStringLiteral(" colour ")
                            + rgb(attributes.value(ForegroundColorAttributeName));
                    if (attributes.contains(BackgroundColorAttributeName))
                        out += QStringLiteral(" background ")
                            + rgb(attributes.value(BackgroundColorAttributeName));
                    if (attributes.contains(LinkAttributeName))
                        out += QStringLiteral(" link ")
                            + attributes.value(LinkAttributeName).toString();
                    if (attributes.contains(FootnoteAttributeName)) {
                        const Footnote note
                            = attributes.value(FootnoteAttributeName).value<Footnote>();
                        out += QStringLiteral(" %1 %2")
                                   .arg(note.endnote ? u"endnote" : u"footnote")
                                   .arg(note.identifier);
                    }
                    // A picture is entered by the length of its data, which keeps the output
                    // readable when a comparison fails.
                    if (attributes.contains(AttachmentAttributeName))
                        out += QStringLiteral(" picture of %1 bytes")
                                   .arg(attributes.value(AttachmentAttributeName)
                                            .value<TextAttachment>()
                                            .data.size());
                    out += u'\n';
                });
            paragraphStart = end;
        }
        return out;
    }

    // Counts of what a text holds.
    struct Census {
        // Tables, cells and notes are kept as sets because the walk meets them repeatedly: a cell
        // with two paragraphs yields the same key twice and must count once.
        QSet<qint64> tables;
        QSet<QString> cells; // "table row column"
        QList<int> listLevels; // of every list item, in order
        QSet<qint64> footnotes;
        // Kept apart from the footnotes, so a footnote and an endnote with the same identifier
        // count as two notes.
        QSet<qint64> endnotes;
        QSet<QString> links;
        int pictures = 0;
        int rightToLeft = 0;
        QString bold; // the bold characters, in order
        QString italic;
        QString coloured;
        QString backgrounds;
    };

    // Walks the text character by character. Facts about a paragraph are taken at its first
    // character, facts about notes, links and pictures at any character, and the four strings
    // gather only characters that are not white space.
    Census census(const AttributedString &text)
    {
        Census c;
        const QString &string = text.string();
        for (qsizetype i = 0; i < string.size(); ++i) {
            const Attributes attributes = text.attributesAt(i);
            const QChar ch = string[i];
            // An empty paragraph is counted as well, since its newline is then its first
            // character. A newline at the very end of the text starts no further paragraph.
            const bool paragraphStart = i == 0 || string[i - 1] == u'\n';
            const ParagraphStyle style
                = attributes.value(ParagraphStyleAttributeName).value<ParagraphStyle>();
            if (paragraphStart) {
                // A paragraph in a nested table carries several blocks, so the outer cell and the
                // inner one are both recorded.
                for (const TextTableBlock &cell : style.textBlocks) {
                    c.tables.insert(cell.table);
                    c.cells.insert(
                        QStringLiteral("%1 %2 %3").arg(cell.table).arg(cell.row).arg(cell.column));
                }
                if (!style.textLists.isEmpty())
                    c.listLevels.append(int(style.textLists.size()) - 1);
                if (style.baseWritingDirection == WritingDirection::RightToLeft)
                    ++c.rightToLeft;
            }
            if (attributes.contains(FootnoteAttributeName)) {
                const Footnote note = attributes.value(FootnoteAttributeName).value<Footnote>();
                (note.endnote ? c.endnotes : c.footnotes).insert(note.identifier);
            }
            if (attributes.contains(LinkAttributeName))
                c.links.insert(attributes.value(LinkAttributeName).toString());
            // Counted by character, so this relies on a picture taking up one character of the
            // text.
            if (attributes.contains(AttachmentAttributeName))
                ++c.pictures;
            // This must stay below the checks above, which also apply to white space. Skipping it
            // here means the expected strings do not depend on whether a space between two words
            // is bold: "Name" and "Value" give "NameValue" either way.
            if (ch.isSpace())
                continue;
            const Font font = attributes.value(FontAttributeName).value<Font>();
            if (font.bold)
                c.bold += ch;
            if (font.italic)
                c.italic += ch;
            // Only the presence of a colour counts here; which colour it is gets compared between
            // the two readings through features().
            if (attributes.contains(ForegroundColorAttributeName))
                c.coloured += ch;
            if (attributes.contains(BackgroundColorAttributeName))
                c.backgrounds += ch;
        }
        return c;
    }

    // What census() must find in one corpus file. The cases at the end fill these fields by
    // position, so a field added or moved here must be added or moved in them too. The numbers are
    // compared with the sizes of the sets, the level list and the strings with the full content in
    // order.
    struct CorpusCase {
        const char *file;
        int tables;
        int cells;
        QList<int> listLevels;
        int footnotes;
        int endnotes;
        QStringList links;
        int pictures;
        int rightToLeft;
        QString bold;
        QString italic;
        QString coloured;
        QString backgrounds;
    };

    class RtfCorpus : public testing::TestWithParam<CorpusCase>
    {
    };

    TEST_P(RtfCorpus, SurvivesReadWriteRead)
    {
        const CorpusCase &expected = GetParam();
        Error error;
        const std::optional<RichTextDocument> first
            = RtfReader().read(corpusFile(QString::fromLatin1(expected.file)), &error);
        // Has to be fatal, because the lines below dereference the optional.
        ASSERT_TRUE(first) << error.localizedDescription().toStdString();

        const Census c = census(first->text);
        EXPECT_EQ(c.tables.size(), expected.tables);
        EXPECT_EQ(c.cells.size(), expected.cells);
        EXPECT_EQ(c.listLevels, expected.listLevels);
        EXPECT_EQ(c.footnotes.size(), expected.footnotes);
        EXPECT_EQ(c.endnotes.size(), expected.endnotes);
        // Compared as sets, so neither the order of the links nor a repeated target matters.
        EXPECT_EQ(c.links, QSet<QString>(expected.links.begin(), expected.links.end()));
        EXPECT_EQ(c.pictures, expected.pictures);
        EXPECT_EQ(c.rightToLeft, expected.rightToLeft);
        EXPECT_EQ(c.bold, expected.bold);
        EXPECT_EQ(c.italic, expected.italic);
        EXPECT_EQ(c.coloured, expected.coloured);
        EXPECT_EQ(c.backgrounds, expected.backgrounds);

        // The document attributes of the first reading are handed on with the text, so the writer
        // gets both parts of what was read.
        const QByteArray written = RtfWriter().write(first->text, first->documentAttributes);
        const std::optional<RichTextDocument> second = RtfReader().read(written, &error);
        ASSERT_TRUE(second) << error.localizedDescription().toStdString();
        EXPECT_EQ(second->text.string(), first->text.string());
        // features() prints the identifiers of tables, lists and notes as they are, so the second
        // reading must also number them as the first did. With plain strings of many lines, a
        // failure shows the lines that differ.
        EXPECT_EQ(features(second->text).toStdString(), features(first->text).toStdString());
    }

    // The structure of each paragraph: its cells and list levels, in order.
    QStringList structure(const AttributedString &text)
    {
        // Dropping the run lines leaves out the text and its character attributes, so two texts
        // with different words can still have equal structure. Writing direction stays in, being
        // part of the paragraph line.
        QStringList out;
        for (const QString &line : features(text).split(u'\n')) {
            if (line.startsWith(u"\u00B6"))
                out.append(line);
        }
        return out;
    }

    // Cleaners that work on the text edit it as these edits do: replacing words, inserting at
    // the start of every line, changing the case run by run, rebuilding it line by line. Cells and
    // list items stay where they were.
    TEST(RtfCorpus, EditingKeepsCellsAndItemsInPlace)
    {
        const std::optional<RichTextDocument> document
            = RtfReader().read(corpusFile(QStringLiteral("libreoffice-notes.rtf")));
        ASSERT_TRUE(document);
        const AttributedString &original = document->text;
        // The edits go to a copy, and the original is kept for the comparison at the end.
        AttributedString text = original;

        // Ranges are collected in rising order. On a line that starts with "in", the empty range
        // for the insertion comes before the two-character range at the same position.
        std::vector<TextReplacement> edits;
        const QString &string = text.string();
        for (qsizetype i = 0; i < string.size(); ++i) {
            if (i == 0 || string[i - 1] == u'\n')
                edits.push_back({ { i, 0 }, QStringLiteral("> ") });
            if (QStringView(string).sliced(i).startsWith(u"in"))
                edits.push_back({ { i, 2 }, QStringLiteral("IN") });
        }
        // The positions refer to the text before any edit, so they are applied as one batch. Done
        // singly from the front, the first "> " would leave the later positions two characters
        // short.
        text.replaceRanges(edits);
        std::vector<TextReplacement> upper;
        text.enumerateAttributes(
            { 0, text.length() }, [&](const Attributes &, Range range, bool *) {
                // One replacement a run, so none spans two sets of attributes. They are gathered
                // first and applied after the enumeration, which leaves the text unchanged while
                // it is being walked. Upper case can be longer than its source, as with the German
                // sharp s, so the lengths need not match.
                upper.push_back(
                    { range, text.string().mid(range.location, range.length).toUpper() });
            });
        text.replaceRanges(upper);
        AttributedString rebuilt;
        for (qsizetype start = 0; start < text.length();) {
            const qsizetype newline = text.string().indexOf(u'\n', start);
            // The newline goes along with its line, so the appended pieces join into the same
            // paragraphs as before. The piece holds at least one character, which keeps the loop
            // moving.
            const qsizetype end = newline < 0 ? text.length() : newline + 1;
            AttributedString line = text.attributedSubstring(Range::fromBounds(start, end));
            // The line now begins with characters that were not in the document, so the
            // paragraph's cell and list level must hold for inserted text as well.
            line.replaceCharacters({ 0, 0 }, QStringLiteral("* "));
            rebuilt.append(line);
            start = end;
        }
        rebuilt.fixAttributes({ 0, rebuilt.length() });

        const std::optional<RichTextDocument> back = RtfReader().read(RtfWriter().write(rebuilt));
        ASSERT_TRUE(back);
        // Shows that the three edits came through the writer and reader: "> " from the insertion,
        // capitals from the case change and "* " from the rebuilding, outermost because it was
        // added last.
        EXPECT_TRUE(back->text.string().contains(u"* > OUTER TEXT\n"));
        // Equal lists mean the same number of paragraphs in the same order, with cells, spans,
        // list levels and identifiers unchanged.
        EXPECT_EQ(structure(back->text), structure(original));
    }

    // The long strings are the matching characters of the whole document run together without
    // spaces, and empty braces mean that nothing of that kind may be found. In the level lists, 0,
    // 1, 2 is an item, one nested in it and one nested deeper. The census has no field for row and
    // column spans; those are compared through features().
    INSTANTIATE_TEST_SUITE_P(Files, RtfCorpus,
        testing::Values(
            CorpusCase { "libreoffice-mixed.rtf", 1, 9, { 0, 0, 1, 1, 2, 0, 0, 0, 1, 1, 0 }, 0, 0,
                { "https://example.com/page?a=1" }, 1, 1,
                QStringLiteral(
                    "Report\u4E2D\u6587\u6807\u9898bold\u05E9\u05DC\u05D5\u05DD\u05E2\u05D5"
                    "\u05DC\u05DD\u7C97\u4F53\u4E2D\u6587NameValueNote1"),
                QStringLiteral("italic\u05D8\u05E7\u05E1\u05D8\u659C\u4F53"), "redlink",
                "yellowbackground" },
            CorpusCase { "libreoffice-notes.rtf", 2, 7, { 0, 1, 2, 1, 0, 0 }, 2, 1,
                { "mailto:ann@example.com" }, 1, 1,
                QStringLiteral("bold\u7C97\u4F53\u4E2D\u6587\u05E9\u05DC\u05D5\u05DDValue"),
                QStringLiteral("\u659C\u4F53\u4E2D\u6587\u05E2\u05D5\u05DC\u05DD"),
                "blueongoldmailAnn", "blueongold" },
            CorpusCase { "libreoffice-spans.rtf", 1, 4, {}, 0, 0, {}, 0, 0, {}, {}, {}, {} },
            CorpusCase { "pandoc.rtf", 1, 9, {}, 1, 0,
                { "https://pandoc.org/", "https://example.org/b" }, 1, 0,
                QStringLiteral(
                    "Pandocdocumentboldboth\u7C97\u4F53\u4E2D\u6587\u05E9\u05DC\u05D5\u05DD"
                    "strong"),
                QStringLiteral("italicbothemphasis\u659C\u4F53"), {}, {} }),
        [](const testing::TestParamInfo<CorpusCase> &info) {
            // Test names may hold only letters, digits and underscores, and must differ within the
            // suite. The part before the first dot is kept and its hyphens dropped:
            // "libreoffice-mixed.rtf" becomes "libreofficemixed".
            QString name = QString::fromLatin1(info.param.file).section(u'.', 0, 0);
            name.remove(u'-');
            return name.toStdString();
        });

} // namespace

} // namespace rtfcorpus_cases
