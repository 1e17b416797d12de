/*
 * Takes documents through whole round trips: files are written to a temporary folder, read into a
 * document, edited or switched between rich and plain text, saved, and compared by bytes or
 * attributes. Plain text is tried in each pairing of encoding and line break, and both plain and
 * rich files are also read through the prefetch worker and into an open window, which must give
 * equal documents. The rich cases share sample text and checking helpers, so what is first read
 * and what is read back are judged alike. The last cases cover what new documents take from the
 * settings.
 */
#include "documents_test_support.h"
#include "documentwindows.h"
#include "tests/support/fulldisk.h"

#include "src/documents/codecs/wordcodec.h"
#include "src/documents/document/document.h"
#include "src/documents/document/documentdefaults.h"
#include "src/documents/document/documentprefetch.h"
#include "src/documents/ruler/textruler.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/vxeditwindow.h"
#include "src/documents/window/vxprefsnewdocscontroller.h"

#include "common/foundation/lineconverter.h"
#include "common/foundation/supportfolder.h"
#include "platform/core/color.h"
#include "platform/core/contenttypes.h"
#include "platform/core/log.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfwriter.h"
#include "platform/gui/alerts.h"
#include "src/engine/core/encodedtext.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace textdocument_cases
{

namespace
{

    using namespace documents_test;

    // The type identifiers as strings, the form in which documents take them for reading and
    // saving and list them as writable.
    const QString PlainTextType = QString::fromLatin1(vx::ContentTypes::PlainText);
    const QString RtfType = QString::fromLatin1(vx::ContentTypes::Rtf);
    const QString RtfdType = QString::fromLatin1(vx::ContentTypes::Rtfd);
    const QString WordType = QString::fromLatin1(vx::ContentTypes::WordDoc);

    // Empty bytes mean that the encoding cannot hold the text. The round trip asserts that its
    // input is not empty, so such a case fails there instead of comparing nothing with nothing.
    QByteArray encoded(const QString &text, StringEncoding encoding)
    {
        const std::optional<QByteArray> bytes = EncodedText::encode(text, encoding);
        return bytes.value_or(QByteArray());
    }

    // Writes the byte order mark and then both bytes of each unit in the wanted order: U+00E9
    // becomes E9 00 in little endian and 00 E9 in big endian. A character beyond U+FFFF is already
    // two units in a QString and comes out as its surrogate pair.
    QByteArray utf16(const QString &text, bool littleEndian)
    {
        QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (QChar c : text) {
            const char16_t unit = c.unicode();
            const char high = char(unit >> 8), low = char(unit & 0xFF);
            bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
        }
        return bytes;
    }

    // The encoding ICU's detection names "Shift_JIS".
    constexpr StringEncoding JapaneseShiftJISEncoding = 0x80000A01;

    struct EncodingCase {
        const char *name;
        QString text;
        // A function and not finished bytes, because the test first joins the text with the line
        // breaks of the other parameter and only then encodes it.
        std::function<QByteArray(const QString &)> bytes;
        // What the reader is told to use; NoStringEncoding leaves the choice to detection.
        StringEncoding chosen;
        // The encoding the document reports; 0 where detection cannot tell it from others (Mac
        // OS Roman from Windows Latin 1) and only the bytes must come back.
        StringEncoding reported;
    };

    struct LineCase {
        const char *name;
        QString lineBreak;
        // The format the document has to report for a file in which each break is of this kind.
        qint64 format;
    };

    // Windows 1252 and Mac OS Roman each appear twice with the same text: with the encoding
    // chosen, where the decoded text must match, and with detection, where only the bytes must.
    // The two UTF-16 orders report the same encoding, so the byte order has to be kept apart from
    // it for the bytes to come back.
    const EncodingCase EncodingCases[] = {
        { "Utf8", QStringLiteral("Gr\u00FC\u00DFe, caf\u00E9 \u2615"),
            [](const QString &t) { return t.toUtf8(); }, NoStringEncoding, UTF8StringEncoding },
        { "Utf16LittleEndianWithMark", QStringLiteral("caf\u00E9 \u65E5\u672C"),
            [](const QString &t) { return utf16(t, true); }, NoStringEncoding,
            UnicodeStringEncoding },
        { "Utf16BigEndianWithMark", QStringLiteral("caf\u00E9 \u65E5\u672C"),
            [](const QString &t) { return utf16(t, false); }, NoStringEncoding,
            UnicodeStringEncoding },
        { "Windows1252Chosen", QStringLiteral("Caf\u00E9 \u20AC \u201Cna\u00EFve\u201D"),
            [](const QString &t) { return encoded(t, WindowsCP1252StringEncoding); },
            WindowsCP1252StringEncoding, WindowsCP1252StringEncoding },
        { "Windows1252Found", QStringLiteral("Caf\u00E9 \u20AC \u201Cna\u00EFve\u201D"),
            [](const QString &t) { return encoded(t, WindowsCP1252StringEncoding); },
            NoStringEncoding, 0 },
        { "ShiftJisFound",
            QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3067\u3059\u3002"
                           "\u3053\u308C\u306F\u8A66\u9A13\u3067\u3059\u3002"),
            [](const QString &t) { return encoded(t, ShiftJISStringEncoding); }, NoStringEncoding,
            JapaneseShiftJISEncoding },
        { "MacRomanChosen", QStringLiteral("Caf\u00E9 \u2022 \u00C5ngstr\u00F6m \u03C0"),
            [](const QString &t) { return encoded(t, MacOSRomanStringEncoding); },
            MacOSRomanStringEncoding, MacOSRomanStringEncoding },
        { "MacRomanFound", QStringLiteral("Caf\u00E9 \u2022 \u00C5ngstr\u00F6m \u03C0"),
            [](const QString &t) { return encoded(t, MacOSRomanStringEncoding); }, NoStringEncoding,
            0 },
    };

    const LineCase LineCases[] = {
        { "LF", QStringLiteral("\n"), LineFormatLF },
        { "CR", QStringLiteral("\r"), LineFormatCR },
        { "CRLF", QStringLiteral("\r\n"), LineFormatCRLF },
    };

    // Eight encodings times three line breaks make 24 runs, each with a folder of its own.
    class PlainTextRoundTrip : public ::testing::TestWithParam<std::tuple<EncodingCase, LineCase>>
    {
    protected:
        QTemporaryDir folder;
    };

    // A plain file opened and saved unchanged gives its bytes back, with line feeds inside.
    TEST_P(PlainTextRoundTrip, GivesTheSameBytesBack)
    {
        const auto &[encoding, lines] = GetParam();
        // The break comes three times, twice in a row, which puts an empty line in the text. The
        // last line has no break, so one added on saving would show in the bytes.
        const QString text = encoding.text + lines.lineBreak + QStringLiteral("second line")
            + lines.lineBreak + lines.lineBreak + QStringLiteral("last");
        const QByteArray bytes = encoding.bytes(text);
        ASSERT_FALSE(bytes.isEmpty());
        const QString path = folder.filePath(QStringLiteral("in.txt"));
        writeFile(path, bytes);

        Document document;
        vx::Error error;
        // The second option asks for the source of a rich file to be shown as plain text; it is
        // off here.
        ASSERT_TRUE(document.readFromFile(path, PlainTextType, &error, { encoding.chosen, false }))
            << error.localizedDescription().toStdString();
        EXPECT_FALSE(document.isRichText());
        EXPECT_EQ(document.plainTextLineEndings(), lines.format);
        if (encoding.reported != 0) {
            EXPECT_EQ(document.encoding(), encoding.reported);
            EXPECT_EQ(document.text().string(),
                QString(text).replace(lines.lineBreak, QStringLiteral("\n")));
        }
        // Turning the file's breaks into line feeds on the way in must not count as an edit.
        EXPECT_FALSE(document.isDocumentEdited());

        const QString saved = folder.filePath(QStringLiteral("out.txt"));
        ASSERT_TRUE(document.writeToFile(saved, PlainTextType, &error))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(readFile(saved), bytes);

        // Read and made a document on a worker, as the windows open files, it is the same
        // document, and saves the same bytes; so does one read again into an open window.
        DocumentPrefetch::start(path, { encoding.chosen, false }, true, nullptr, {}, PlainTextType);
        // Reads the same path with the same type and options as the start above, so it can take
        // over what the worker made.
        Document background;
        ASSERT_TRUE(
            background.readFromFile(path, PlainTextType, &error, { encoding.chosen, false }));
        // Nothing may stay pending after a reading, or a later reading of this path could be
        // handed an old result.
        EXPECT_FALSE(DocumentPrefetch::isPending(path));
        Document shown;
        // Called for its effect: the document gets its window before it reads, so the text goes
        // into a view that already exists.
        windowOf(&shown);
        ASSERT_TRUE(shown.readFromFile(path, PlainTextType, &error, { encoding.chosen, false }));
        for (Document *other : { &background, &shown }) {
            EXPECT_EQ(other->text(), document.text());
            EXPECT_EQ(other->encoding(), document.encoding());
            EXPECT_EQ(other->plainTextLineEndings(), document.plainTextLineEndings());
            EXPECT_FALSE(other->isDocumentEdited());
            // Filling the document must leave no undo step, since undoing it would empty a file
            // that was only just opened.
            EXPECT_FALSE(other->textStorage()->isUndoAvailable());
            ASSERT_TRUE(other->writeToFile(saved, PlainTextType, &error));
            EXPECT_EQ(readFile(saved), bytes);
        }
    }

    INSTANTIATE_TEST_SUITE_P(TextDocument, PlainTextRoundTrip,
        ::testing::Combine(::testing::ValuesIn(EncodingCases), ::testing::ValuesIn(LineCases)),
        [](const auto &info) {
            // Joins both names, as in "Utf8CRLF". Googletest allows only letters, digits and
            // underscores here and needs each name to be unique, so keep to that when adding
            // cases.
            return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
        });

    // Googletest makes a new fixture object for each test, so each gets an empty folder and the
    // short file names can be used again.
    class TextDocumentTest : public ::testing::Test
    {
    protected:
        QString path(const QString &name) const { return folder.filePath(name); }

        QTemporaryDir folder;
    };

    TEST_F(TextDocumentTest, LineFormatChosenForSavingApplies)
    {
        writeFile(path("crlf.txt"), "one\r\ntwo\r\n");
        Document document;
        ASSERT_TRUE(document.readFromFile(path("crlf.txt"), PlainTextType));
        EXPECT_EQ(document.plainTextLineEndings(), LineFormatCRLF);
        // The text holds line feeds whatever the file had, so the chosen format shows only in the
        // saved bytes.
        document.setPlainTextLineEndings(LineFormatLF);
        ASSERT_TRUE(document.writeToFile(path("lf.txt"), PlainTextType));
        EXPECT_EQ(readFile(path("lf.txt")), QByteArray("one\ntwo\n"));

        // Without any break the format is none, and breaks typed later are saved as line feeds.
        writeFile(path("single.txt"), "single line");
        Document single;
        ASSERT_TRUE(single.readFromFile(path("single.txt"), PlainTextType));
        EXPECT_EQ(single.plainTextLineEndings(), LineFormatNone);
        QTextCursor cursor(single.textStorage());
        cursor.movePosition(QTextCursor::End);
        // The line feed becomes a new paragraph in the document. With no format known from the
        // file, it has to be saved as a plain line feed.
        cursor.insertText(QStringLiteral("\nmore"));
        ASSERT_TRUE(single.writeToFile(path("single.txt"), PlainTextType));
        EXPECT_EQ(readFile(path("single.txt")), QByteArray("single line\nmore"));
    }

    // Breaks other than the file's first kind stay as they were, whatever way the text is taken
    // for saving.
    TEST_F(TextDocumentTest, MixedBreaksAndSeparatorsSurviveARoundTrip)
    {
        // Holds a CRLF at both ends and, between them, a lone CR, a paragraph separator, a line
        // separator and a no-break space. QTextDocument's toPlainText gives line feeds for both
        // separators and a blank for the no-break space, so saving by way of it would change these
        // bytes.
        const QByteArray bytes
            = QStringLiteral("one\r\ntwo\rthree\u2029four\u2028five\u00A0six\r\n").toUtf8();
        writeFile(path("mixed.txt"), bytes);
        Document document;
        ASSERT_TRUE(document.readFromFile(path("mixed.txt"), PlainTextType));
        ASSERT_TRUE(document.writeToFile(path("saved.txt"), PlainTextType));
        EXPECT_EQ(readFile(path("saved.txt")), bytes);

        // Typed paragraphs end in line feeds, saved in the file's format.
        writeFile(path("plain.txt"), "alpha\r\nbeta\xC2\xA0");
        Document plain;
        ASSERT_TRUE(plain.readFromFile(path("plain.txt"), PlainTextType));
        QTextCursor cursor(plain.textStorage());
        cursor.movePosition(QTextCursor::End);
        // Starts one paragraph by a line feed in inserted text and the next by inserting a block;
        // both have to be saved as CRLF.
        cursor.insertText(QStringLiteral("\ngamma"));
        cursor.insertBlock();
        ASSERT_TRUE(plain.writeToFile(path("plain.txt"), PlainTextType));
        // The bytes C2 A0 are the no-break space in UTF-8, which has to outlast the editing around
        // it.
        EXPECT_EQ(readFile(path("plain.txt")), QByteArray("alpha\r\nbeta\xC2\xA0\r\ngamma\r\n"));
    }

    TEST_F(TextDocumentTest, FailuresNameTheFileAndTheReason)
    {
        Document document;
        vx::Error error;
        EXPECT_FALSE(document.readFromFile(path("missing.txt"), PlainTextType, &error));
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("missing.txt")));
        // The message names the file for the reader, while the error also carries the full path
        // for code that needs it.
        EXPECT_EQ(error.userInfo.value(QString::fromLatin1(vx::FilePathErrorKey)).toString(),
            path("missing.txt"));

        writeFile(path("picture.png"), "not really");
        // The file exists, so it is the type that is refused here and not the path.
        EXPECT_FALSE(
            document.readFromFile(path("picture.png"), QStringLiteral("public.png"), &error));
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("picture.png")));

        // Text the chosen encoding cannot hold is not saved, and the file stays as it was.
        writeFile(path("japanese.txt"), QStringLiteral("\u65E5\u672C").toUtf8());
        // The same document has failed to read twice by now; a failure must not keep it from
        // reading the next file.
        ASSERT_TRUE(document.readFromFile(path("japanese.txt"), PlainTextType));
        // Windows 1252 has neither of the two characters. The text therefore has to be encoded
        // before the file is touched, or the old contents would be lost with the failure.
        document.setEncoding(WindowsCP1252StringEncoding);
        EXPECT_FALSE(document.writeToFile(path("japanese.txt"), PlainTextType, &error));
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("japanese.txt")));
        EXPECT_EQ(readFile(path("japanese.txt")), QStringLiteral("\u65E5\u672C").toUtf8());
    }

    // Builds "Bold" at 0, " and red " at 4, an attachment at 13 and " image" with a line feed
    // after it. The picture is drawn and packed as PNG in memory, so no fixture file is needed.
    // expectRichSample looks at fixed places in this text, so change the two together.
    vx::AttributedString richSample()
    {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        vx::Attributes bold = fontAttributes(QStringLiteral("Helvetica"), 14, true);
        vx::Attributes red = fontAttributes(QStringLiteral("Helvetica"), 12);
        red.insert(QString::fromLatin1(vx::ForegroundColorAttributeName),
            QVariant::fromValue(vx::Color::calibratedRgb(1, 0, 0)));
        vx::AttributedString text(QStringLiteral("Bold"), bold);
        text.append(vx::AttributedString(QStringLiteral(" and red "), red));
        // An attachment is a single placeholder character; its name and data travel in the
        // attribute on that character.
        text.append(vx::AttributedString(QString(QChar(vx::AttachmentCharacter)),
            { { QString::fromLatin1(vx::AttachmentAttributeName),
                QVariant::fromValue(
                    vx::TextAttachment { QStringLiteral("dot.png"), png.data() }) } }));
        text.append(vx::AttributedString(QStringLiteral(" image\n"), red));
        return text;
    }

    // Looks at offset 0 in the bold part and at 6 in the red one, and searches for the attachment.
    // Its data only has to decode as a picture. A failed ASSERT leaves this helper alone, so the
    // calling test goes on after it.
    void expectRichSample(const vx::AttributedString &text)
    {
        ASSERT_TRUE(text.string().startsWith(QStringLiteral("Bold and red ")));
        EXPECT_TRUE(fontAt(text, 0).bold);
        EXPECT_FALSE(fontAt(text, 6).bold);
        const QVariant color
            = text.attributeAt(QString::fromLatin1(vx::ForegroundColorAttributeName), 6);
        ASSERT_TRUE(color.isValid());
        // RTF stores each colour component as a whole number from 0 to 255, so the values are
        // compared with a small tolerance.
        EXPECT_NEAR(color.value<vx::Color>().red(), 1.0, 0.01);
        EXPECT_NEAR(color.value<vx::Color>().green(), 0.0, 0.01);
        const qsizetype at = text.string().indexOf(QChar(vx::AttachmentCharacter));
        ASSERT_GE(at, 0);
        const vx::TextAttachment attachment
            = text.attributeAt(QString::fromLatin1(vx::AttachmentAttributeName), at)
                  .value<vx::TextAttachment>();
        EXPECT_FALSE(QImage::fromData(attachment.data).isNull());
    }

    // On a full disk (a tmpfs filled to its last block) a save of any format leaves the old
    // bytes and answers the real reason.
    TEST_F(TextDocumentTest, ASaveOntoAFullDiskKeepsTheOldFileAndAnswersWhy)
    {
        vxtest::FullDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << "no right to mount a tmpfs here; atomicfile_test injects the faults";
        const QByteArray plain = QByteArray("the saved text\n").repeated(76);
        const QByteArray rich
            = vx::RtfWriter().write(vx::AttributedString(QString::fromLatin1(plain)));
        // The old files have to be on the disk before it is filled, as there is no room for them
        // afterwards.
        ASSERT_TRUE(disk.put(QStringLiteral("doc.txt"), plain));
        ASSERT_TRUE(disk.put(QStringLiteral("doc.rtf"), rich));
        ASSERT_TRUE(disk.fill());
        for (const auto &[name, type, old] :
            { std::tuple { QStringLiteral("doc.txt"), PlainTextType, plain },
                std::tuple { QStringLiteral("doc.rtf"), RtfType, rich } }) {
            SCOPED_TRACE(name.toStdString());
            Document document;
            ASSERT_TRUE(document.readFromFile(disk.filePath(name), type));
            // One letter at the start makes the document differ from its file, so a save that got
            // through, even in part, would show in the comparison below.
            QTextCursor(document.textStorage()).insertText(QStringLiteral("A"));
            // Each of the six failures must give the same error and the same old bytes. A failed
            // save that left something behind or lost the file would show up in a later round.
            for (int run = 0; run < 6; ++run) {
                vx::Error error;
                EXPECT_FALSE(document.writeToFile(disk.filePath(name), type, &error));
                EXPECT_EQ(error.code, 640);
                EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("No space left")))
                    << error.localizedDescription().toStdString();
                EXPECT_EQ(readFile(disk.filePath(name)), old);
            }
        }
    }

    // A file attached that is no picture holds the text to RTFD and Word as a picture does; once it
    // is taken out of the text, RTF is offered again.
    TEST_F(TextDocumentTest, AnyAttachmentOffersOnlyTheFormatsThatHoldIt)
    {
        vx::AttributedString text(
            QStringLiteral("see "), fontAttributes(QStringLiteral("Helvetica"), 12));
        text.append(vx::AttributedString(QString(QChar(vx::AttachmentCharacter)),
            { { QString::fromLatin1(vx::AttachmentAttributeName),
                QVariant::fromValue(
                    vx::TextAttachment { QStringLiteral("notes.txt"), "some notes" }) } }));
        ASSERT_TRUE(vx::Rtfd::writeFolder(path("in.rtfd"), text));
        Document document;
        ASSERT_TRUE(document.readFromFile(path("in.rtfd"), RtfdType));
        // RTF is missing from the list while the attachment is in the text, and the order of the
        // types is part of the comparison.
        EXPECT_EQ(document.writableTypes(), (QStringList { RtfdType, WordType }));
        QTextCursor attachment(document.textStorage());
        // The attachment is the character right behind "see ", and deleteChar removes what follows
        // the cursor.
        attachment.setPosition(4);
        attachment.deleteChar();
        EXPECT_EQ(document.writableTypes(), (QStringList { RtfType, RtfdType, WordType }));
    }

    TEST_F(TextDocumentTest, RtfAndRtfdKeepBoldColourAndImages)
    {
        const vx::AttributedString sample = richSample();
        writeFile(path("in.rtf"), vx::RtfWriter().write(sample));
        ASSERT_TRUE(vx::Rtfd::writeFolder(path("in.rtfd"), sample));

        for (const auto &[name, type] : { std::pair { QStringLiteral("rtf"), RtfType },
                 std::pair { QStringLiteral("rtfd"), RtfdType } }) {
            SCOPED_TRACE(name.toStdString());
            Document document;
            vx::Error error;
            // The type is asked of the path here, which also tests that both the RTF file and the
            // RTFD folder are recognised. The save below is given its type outright.
            ASSERT_TRUE(document.readFromFile(
                path("in." + name), Document::typeForFile(path("in." + name)), &error))
                << error.localizedDescription().toStdString();
            EXPECT_TRUE(document.isRichText());
            expectRichSample(document.text());
            // With an image only the formats that hold it are offered.
            EXPECT_EQ(document.writableTypes(), (QStringList { RtfdType, WordType }));

            ASSERT_TRUE(document.writeToFile(path("out." + name), type, &error))
                << error.localizedDescription().toStdString();
            Document again;
            ASSERT_TRUE(again.readFromFile(path("out." + name), type, &error));
            // Compares the whole text with all its attributes, where expectRichSample looked only
            // at a few places.
            EXPECT_EQ(again.text(), document.text());
        }
    }

    // Rich files read and made a document on a worker, as the windows open them, give the document
    // that reading them into an open window gives, and save the same bytes.
    TEST_F(TextDocumentTest, RichFilesReadOnAWorkerAreTheSameDocument)
    {
        const vx::AttributedString sample = richSample();
        writeFile(path("in.rtf"), vx::RtfWriter().write(sample));
        ASSERT_TRUE(vx::Rtfd::writeFolder(path("in.rtfd"), sample));
        for (const QString &file : { path("in.rtf"), path("in.rtfd"), fixture("styled.docx") }) {
            SCOPED_TRACE(file.toStdString());
            const QString type = Document::typeForFile(file);
            vx::Error error;
            Document shown;
            windowOf(&shown);
            // Nothing has been prefetched for this path yet, so this document is read here, into
            // its open window, and serves as the measure for the other one.
            ASSERT_TRUE(shown.readFromFile(file, type, &error));
            // Started only now, because a reading of the same path takes the pending result, and
            // the window's document would have used it up.
            DocumentPrefetch::start(file, {}, false);
            ASSERT_TRUE(DocumentPrefetch::isPending(file));
            Document background;
            ASSERT_TRUE(background.readFromFile(file, type, &error));
            EXPECT_FALSE(DocumentPrefetch::isPending(file));
            EXPECT_TRUE(background.isRichText());
            // A QObject belongs to the thread that made it. The worker's document has to be moved
            // to this thread before the view, timers or signals here can use it.
            EXPECT_EQ(background.textStorage()->thread(), QThread::currentThread());
            EXPECT_EQ(background.textStorage()->defaultFont(), Document::richFont());
            EXPECT_EQ(background.text(), shown.text());
            // What the reading of a Word file left out is not part of the text, so it has to be
            // carried over from the worker separately.
            EXPECT_EQ(background.leftOutOfWordFile(), shown.leftOutOfWordFile());
            EXPECT_FALSE(background.isDocumentEdited());
            EXPECT_FALSE(background.textStorage()->isUndoAvailable());
            for (const auto &[saveType, name] : { std::pair { RtfType, QStringLiteral("rtf") },
                     std::pair { RtfdType, QStringLiteral("rtfd") } }) {
                const QString shownOut = path("shown." + name);
                const QString backgroundOut = path("background." + name);
                ASSERT_TRUE(shown.writeToFile(shownOut, saveType, &error));
                ASSERT_TRUE(background.writeToFile(backgroundOut, saveType, &error));
                // An RTFD is a folder, so the RTF file inside it is compared. For plain RTF
                // nothing is appended and the path is the file itself.
                const QString inside
                    = saveType == RtfdType ? QStringLiteral("/TXT.rtf") : QString();
                EXPECT_EQ(readFile(backgroundOut + inside), readFile(shownOut + inside));
                // One call removes a folder and the other a file, so the pair clears either kind.
                // The names are used again for the next source file, which must not find old
                // output there.
                QDir(shownOut).removeRecursively();
                QFile::remove(shownOut);
                QDir(backgroundOut).removeRecursively();
                QFile::remove(backgroundOut);
            }
        }
    }

    TEST_F(TextDocumentTest, IgnoringRichTextShowsTheRtfSource)
    {
        writeFile(path("source.rtf"),
            vx::RtfWriter().write(vx::AttributedString(QStringLiteral("hello"))));
        Document document;
        // The type still says RTF; it is the second option that has the file read as plain text.
        ASSERT_TRUE(document.readFromFile(
            path("source.rtf"), RtfType, nullptr, { NoStringEncoding, true }));
        EXPECT_FALSE(document.isRichText());
        EXPECT_TRUE(document.text().string().startsWith(QStringLiteral("{\\rtf1")));
    }

    // The Word fixtures: "Plain start, bold, italic, underlined, red and big Arial." then a
    // centred blue bold italic paragraph, then "Café naïve € end.".
    void expectStyledWordText(const vx::AttributedString &text)
    {
        const QString string = text.string();
        ASSERT_TRUE(string.startsWith(
            QStringLiteral("Plain start, bold, italic, underlined, red and big Arial.\n")))
            << string.toStdString();
        EXPECT_TRUE(string.contains(QStringLiteral("Centred bold italic blue\n")));
        EXPECT_TRUE(string.contains(QStringLiteral("Caf\u00E9 na\u00EFve \u20AC end.")));
        // Finds the first occurrence, so "bold" and "italic" mean the words of the first
        // paragraph. "red" is also found there, before the same letters come again in "Centred".
        const auto at = [&](const QString &word) { return string.indexOf(word); };
        EXPECT_FALSE(fontAt(text, 0).bold);
        EXPECT_TRUE(fontAt(text, at("bold")).bold);
        EXPECT_TRUE(fontAt(text, at("italic")).italic);
        EXPECT_EQ(
            text.attributeAt(QString::fromLatin1(vx::UnderlineStyleAttributeName), at("underlined"))
                .toInt(),
            int(vx::UnderlineStyleSingle));
        const vx::Color red
            = text.attributeAt(QString::fromLatin1(vx::ForegroundColorAttributeName), at("red"))
                  .value<vx::Color>();
        EXPECT_NEAR(red.red(), 1.0, 0.01);
        EXPECT_NEAR(red.blue(), 0.0, 0.01);
        // The word "big" is 18 points against 12 for the text around it, so a size that spread too
        // far or got lost fails one of the two checks.
        EXPECT_DOUBLE_EQ(fontAt(text, at("big")).pointSize, 18.0);
        EXPECT_EQ(fontAt(text, at("big")).family, QStringLiteral("Arial"));
        EXPECT_DOUBLE_EQ(fontAt(text, 0).pointSize, 12.0);
        const qsizetype centred = at("Centred");
        EXPECT_TRUE(fontAt(text, centred).bold && fontAt(text, centred).italic);
        // Alignment belongs to the paragraph, but it is stored as an attribute on the characters
        // and so can be read at the first one.
        const QVariant style
            = text.attributeAt(QString::fromLatin1(vx::ParagraphStyleAttributeName), centred);
        ASSERT_TRUE(style.isValid());
        EXPECT_EQ(style.value<vx::ParagraphStyle>().alignment, vx::TextAlignment::Center);
    }

    TEST_F(TextDocumentTest, WordDocumentsOpenWithTheirStylesAndSaveAsWord97)
    {
        // Without the importer the Word fixtures cannot be read at all, which says nothing about
        // the document, so the case is skipped.
        if (WordCodec::importerPath().isEmpty())
            GTEST_SKIP() << "vxwordimport is not built";
        for (const QString &name :
            { QStringLiteral("styled.docx"), QStringLiteral("styled.doc") }) {
            SCOPED_TRACE(name.toStdString());
            Document document;
            vx::Error error;
            ASSERT_TRUE(
                document.readFromFile(fixture(name), Document::typeForFile(fixture(name)), &error))
                << error.localizedDescription().toStdString();
            EXPECT_TRUE(document.isRichText());
            expectStyledWordText(document.text());

            ASSERT_TRUE(document.writeToFile(path("saved.doc"), WordType, &error));
            // A Word 97 file is an OLE compound file, which begins with these eight bytes. RTF
            // saved under a .doc name would begin with a brace.
            EXPECT_TRUE(readFile(path("saved.doc")).startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
            Document again;
            // Reads the saved file back and puts it to the same checks as the fixture, so that the
            // styles are shown to survive the writing too.
            ASSERT_TRUE(again.readFromFile(path("saved.doc"), WordType, &error));
            expectStyledWordText(again.text());
        }
    }

    TEST_F(TextDocumentTest, DamagedWordFilesFailWithAReason)
    {
        // Starts with the mark of a zip archive, as a docx does, but nothing that follows is one.
        writeFile(path("broken.docx"), "PK\x03\x04 not a zip at all");
        writeFile(path("junk.doc"), "neither Word nor RTF");
        // These two are tried everywhere. The cut file is added only where the importer exists, as
        // its failure has to come from there.
        QStringList names { QStringLiteral("broken.docx"), QStringLiteral("junk.doc") };
        // A Word 97 file cut short: the Word reader fails its own assertions on the way.
        if (!WordCodec::importerPath().isEmpty()) {
            // The first 2048 bytes keep the beginning of a real Word file, while what comes after
            // them is gone.
            writeFile(
                path("damaged.doc"), readFile(fixture(QStringLiteral("styled.doc"))).left(2048));
            names.append(QStringLiteral("damaged.doc"));
        }
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            // Set up before the reading, and anew for each file, so that it holds only what this
            // file caused.
            vx::LogCapture log;
            Document document;
            vx::Error error;
            EXPECT_FALSE(
                document.readFromFile(path(name), Document::typeForFile(path(name)), &error));
            const QString reason = error.localizedDescription();
            EXPECT_TRUE(reason.contains(name)) << reason.toStdString();
            // One sentence of ours; what the Word reader said goes to the log.
            EXPECT_FALSE(reason.contains(QLatin1String("assertion")) || reason.contains(u'\n'))
                << reason.toStdString();
            if (name == QLatin1String("damaged.doc")) {
                EXPECT_TRUE(
                    reason.endsWith(QLatin1String("It is not a Word document that can be read.")))
                    << reason.toStdString();
                EXPECT_TRUE(log.contains(QStringLiteral("assertion")))
                    << log.lines().join(u'\n').toStdString();
            }
        }
    }

    // Starts each case from a rich document that sits in a window and holds the sample, with its
    // text kept for comparison.
    class SwitchingRichAndPlain : public TextDocumentTest
    {
    protected:
        void SetUp() override
        {
            document.initWithType(RtfType);
            windowOf(&document);
            document.setText(richSample());
            // Taken back from the document and not from richSample, so that a detail changed by
            // putting the text in is not mistaken for a loss in switching.
            before = document.text();
        }

        Document document;
        vx::AttributedString before;
        // Answers the alerts from a queue and records each one, so no case waits for a click and
        // each can count the questions asked.
        vx::ScopedScriptedAlerts alerts;
    };

    TEST_F(SwitchingRichAndPlain, AsksFirstAndCancelKeepsTheDocumentRich)
    {
        // The second button is Cancel, as the list of buttons below confirms. The answer has to be
        // queued before the call, which asks while it runs.
        alerts->enqueue(vx::Alerts::SecondButton);
        EXPECT_FALSE(document.convertToPlainText());
        ASSERT_EQ(alerts->shown().size(), 1);
        EXPECT_EQ(alerts->shown()[0].messageText, QStringLiteral("Convert to Plain Text?"));
        EXPECT_EQ(alerts->shown()[0].buttons,
            (QStringList { QStringLiteral("Make Plain Text"), QStringLiteral("Cancel") }));
        EXPECT_TRUE(document.isRichText());
        EXPECT_EQ(document.text(), before);
    }

    TEST_F(SwitchingRichAndPlain, IsOneUndoStepThatRestoresTheRichText)
    {
        // No answer is queued here and the document still becomes plain, so the scripted alert
        // then counts as "Make Plain Text".
        document.toggleRich();
        ASSERT_EQ(alerts->shown().size(), 1);
        EXPECT_FALSE(document.isRichText());
        EXPECT_FALSE(document.textView()->isRichText());
        const vx::AttributedString plain = document.text();
        // The characters stay as they were, with the attachment's placeholder among them; what the
        // switch removes is the attributes.
        EXPECT_EQ(plain.string(), before.string());
        EXPECT_EQ(fontAt(plain, 0).family, Document::plainFont().family());
        EXPECT_FALSE(fontAt(plain, 0).bold);
        EXPECT_EQ(document.textView()->undoActionName(), QStringLiteral("Make Plain Text"));

        // One undo has to bring back the text with its attributes and also the rich state, in the
        // document and in the view alike.
        document.textView()->undo();
        EXPECT_TRUE(document.isRichText());
        EXPECT_TRUE(document.textView()->isRichText());
        EXPECT_EQ(document.text(), before);
        document.textView()->redo();
        EXPECT_FALSE(document.isRichText());

        // Back to rich text without a question, and the line format starts afresh.
        document.setPlainTextLineEndings(LineFormatCRLF);
        document.toggleRich();
        // The count still includes the question from the first switch, so one means that nothing
        // was asked this time.
        EXPECT_EQ(alerts->shown().size(), 1);
        EXPECT_TRUE(document.isRichText());
        EXPECT_EQ(document.plainTextLineEndings(), LineFormatLF);
        EXPECT_EQ(document.textView()->undoActionName(), QStringLiteral("Make Rich Text"));
    }

    TEST_F(SwitchingRichAndPlain, TheRulerGoesWithPlainTextAndComesBackWithRichText)
    {
        VXTextView *view = document.textView();
        // The menu item belongs to the window, so it is looked up there. Its title tells the
        // ruler's state and its enabled state tells whether there can be one.
        QAction *item = windowOf(&document)->findChild<QAction *>(QStringLiteral("toggleRuler"));
        ASSERT_TRUE(item);
        EXPECT_FALSE(view->ruler()->isHidden());
        EXPECT_EQ(item->text(), QStringLiteral("Hide Ruler"));

        alerts->enqueue(vx::Alerts::FirstButton);
        document.toggleRich();
        EXPECT_FALSE(view->usesRuler());
        EXPECT_TRUE(view->ruler()->isHidden());
        EXPECT_FALSE(item->isEnabled());
        // Undo and redo change the kind of document without going through toggleRich, and the
        // ruler has to follow them as well.
        view->undo();
        EXPECT_TRUE(view->usesRuler());
        EXPECT_FALSE(view->ruler()->isHidden());
        view->redo();
        EXPECT_TRUE(view->ruler()->isHidden());

        // Hidden by the user, it comes back with rich text only when the setting says so.
        document.convertToRichText();
        item->trigger();
        EXPECT_TRUE(view->ruler()->isHidden());
        EXPECT_EQ(item->text(), QStringLiteral("Show Ruler"));
        // False comes first, while the ruler is still hidden by the user: it must stay hidden then
        // and come back in the second round.
        for (const bool showRuler : { false, true }) {
            SCOPED_TRACE(showRuler);
            const ScopedSetting setting(DocumentDefaults::ShowRulerKey, showRuler);
            alerts->enqueue(vx::Alerts::FirstButton);
            // The first switch goes to plain text and uses up the queued answer; the second goes
            // back to rich text, which asks nothing.
            document.toggleRich();
            document.toggleRich();
            EXPECT_EQ(view->ruler()->isHidden(), !showRuler);
        }
    }

    TEST_F(TextDocumentTest, ARichDocumentShowsTheRulerWhenTheSettingSaysSo)
    {
        struct Case {
            const char *name;
            QString type;
            bool showRuler;
            // Whether the ruler is to be visible, which takes both a rich document and the
            // setting.
            bool shown;
        };
        const Case cases[] = {
            { "rich", RtfType, true, true },
            { "rich, setting off", RtfType, false, false },
            { "plain", PlainTextType, true, false },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Set before the document and its window are made, so that the window already starts
            // out with it.
            const ScopedSetting setting(DocumentDefaults::ShowRulerKey, c.showRuler);
            Document document;
            document.initWithType(c.type);
            VXTextView *view = windowOf(&document)->mainTextView();
            // Using the ruler depends on the kind of document alone. In the second row the ruler
            // is used but hidden, and the item stays enabled so that the user can show it.
            EXPECT_EQ(view->usesRuler(), document.isRichText());
            EXPECT_EQ(!view->ruler()->isHidden(), c.shown);
            QAction *item
                = windowOf(&document)->findChild<QAction *>(QStringLiteral("toggleRuler"));
            ASSERT_TRUE(item);
            EXPECT_EQ(item->isEnabled(), document.isRichText());
        }
    }

    TEST_F(SwitchingRichAndPlain, WithoutWarningWhenTheSettingSaysSo)
    {
        const ScopedSetting setting(DocumentDefaults::DontWarnWhenSwitchingToPlainTextKey, true);
        // No answer is queued, and the empty list of alerts shows that the conversion did not ask
        // at all.
        EXPECT_TRUE(document.convertToPlainText());
        EXPECT_TRUE(alerts->shown().isEmpty());
        EXPECT_FALSE(document.isRichText());
    }

} // namespace

namespace
{

    TEST_F(TextDocumentTest, NewPlainTextIsSavedInTheAutomaticEncodingOfTheSettings)
    {
        const QString text = QStringLiteral("na\u00EFve");
        // A setting of 0 names no encoding, and the text is then saved as UTF-8, just as when
        // UTF-8 is set. The third row takes its bytes from the encoder.
        for (const auto &[setting, expected] : { std::pair { qint64(0), text.toUtf8() },
                 std::pair { qint64(UTF8StringEncoding), text.toUtf8() },
                 std::pair {
                     qint64(UnicodeStringEncoding), encoded(text, UnicodeStringEncoding) } }) {
            const ScopedSetting automatic(DocumentDefaults::AutomaticEncodingKey, setting);
            Document document;
            document.initWithType(PlainTextType);
            // The setting is not copied into a new document. Its encoding stays unset, and the
            // setting comes in when the file is written.
            EXPECT_EQ(document.encoding(), NoStringEncoding);
            document.setText(vx::AttributedString(text));
            ASSERT_TRUE(document.writeToFile(path("new.txt"), PlainTextType));
            EXPECT_EQ(readFile(path("new.txt")), expected) << setting;
        }
    }

    TEST_F(TextDocumentTest, NewRichTextStartsFromTheTemplate)
    {
        // The template lies in the support folder, outside the temporary folder of the test, so it
        // has to be removed by hand at the end. Left there, it would fill the new rich documents
        // of other cases.
        const QString templatePath = DirectoryLocations::fileInApplicationSupportDirectory(
            QStringLiteral("vermilox7_template_doc.rtf"));
        writeFile(templatePath,
            "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 {\\b Dear} Sir,\\par}");
        Document rich;
        rich.initWithType(RtfType);
        EXPECT_TRUE(rich.text().string().startsWith(QStringLiteral("Dear Sir,")));
        EXPECT_TRUE(fontAt(rich.text(), 0).bold);
        // Text that comes from the template is the starting state and not an edit, so closing the
        // untouched document has nothing to save.
        EXPECT_FALSE(rich.isDocumentEdited());
        Document plain;
        plain.initWithType(PlainTextType);
        // The template is still in place here, which shows that new plain documents take no notice
        // of it.
        EXPECT_TRUE(plain.text().isEmpty());
        QFile::remove(templatePath);
    }

    // The window's text view checks and substitutes as the "NewDoc" settings say; those without an
    // engine here (grammar) are still carried.
    TEST_F(TextDocumentTest, TheTextViewTakesTheCheckingSettingsOfNewDocuments)
    {
        // The three settings are made before the document and its window, as the view gets its
        // options when it is set up.
        const ScopedSetting quotes(QStringLiteral("NewDocSmartQuotes"), true);
        const ScopedSetting spelling(QStringLiteral("NewDocCheckSpellingWhileTyping"), false);
        const ScopedSetting grammar(QStringLiteral("NewDocCheckGrammarWithSpelling"), true);
        Document document;
        document.initWithType(PlainTextType);
        const TextCheckingOptions options
            = windowOf(&document)->mainTextView()->textCheckingOptions();
        EXPECT_TRUE(options.smartQuotes);
        EXPECT_FALSE(options.continuousSpellChecking);
        EXPECT_TRUE(options.grammarChecking);
        // Reading the options straight from the defaults covers the ones not set here as well, so
        // an option that is not carried over to the view fails too.
        EXPECT_EQ(options,
            TextCheckingOptions::fromDefaults(
                DocumentDefaults::defaults(), DocumentDefaults::TextCheckingPrefix));
    }

    TEST(VXPrefsNewDocsController, ChosenFontsBecomeTheFontsOfNewDocuments)
    {
        // Gives the pane a known font to start from, whatever other cases have left in the
        // settings.
        const ScopedSetting plainName(DocumentDefaults::PlainFontKey, QStringLiteral("Courier"));
        const ScopedSetting plainSize(DocumentDefaults::PlainFontSizeKey, 12.0);
        VXPrefsNewDocsController pane;
        // The size is stored as 12.0 but shown as 12; the half point chosen below does show its
        // decimal.
        EXPECT_EQ(pane.findChild<QLabel *>(QStringLiteral("plainFontField"))->text(),
            QStringLiteral("Courier 12"));
        // Takes the place of the font dialog, so the click below returns at once. It also checks
        // that the pane passes the current font on to the chooser.
        pane.setFontChooser([](const QFont &current, QWidget *) {
            EXPECT_EQ(current.family(), QStringLiteral("Courier"));
            QFont chosen(QStringLiteral("DejaVu Sans Mono"));
            // A half point size would be lost if the size passed through a whole number on its way
            // to the label or the settings.
            chosen.setPointSizeF(15.5);
            return std::optional<QFont>(chosen);
        });
        pane.findChild<QPushButton *>(QStringLiteral("setPlainFont"))->click();
        EXPECT_EQ(pane.findChild<QLabel *>(QStringLiteral("plainFontField"))->text(),
            QStringLiteral("DejaVu Sans Mono 15.5"));
        // Asked of Document and not of the pane, which shows that the choice reached the settings
        // and applies without a restart.
        EXPECT_EQ(Document::plainFont().family(), QStringLiteral("DejaVu Sans Mono"));
        EXPECT_DOUBLE_EQ(Document::plainFont().pointSizeF(), 15.5);
        // The pane and the documents have to agree on the rich font too, which was not chosen
        // here.
        EXPECT_EQ(Document::richFont().family(), pane.richFont().family());

        // Made after the choice, so its default font has to be the new one.
        Document document;
        document.initWithType(PlainTextType);
        EXPECT_EQ(document.defaultFont().family(), QStringLiteral("DejaVu Sans Mono"));
    }

} // namespace

} // namespace textdocument_cases
