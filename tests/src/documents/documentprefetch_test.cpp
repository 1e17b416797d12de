#include "documents_test_support.h"

#include "src/documents/document/document.h"
#include "src/documents/document/documentprefetch.h"

#include "common/foundation/lineconverter.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace documentprefetch_cases
{

namespace
{

    using namespace documents_test;

    std::optional<DocumentPrefetch::Read> take(
        const QString &path, const DocumentReadOptions &options = {})
    {
        const QString type = Document::typeForFile(path);
        return DocumentPrefetch::take(
            path, type, options, DocumentPrefetch::fontFor(type, options));
    }

    TEST(DocumentPrefetch, GivesTheFileAsItIsNowOnceAndAsItWasAskedFor)
    {
        QTemporaryDir folder;
        const QString text = folder.filePath(QStringLiteral("notes.txt"));
        writeFile(text, "caf\xC3\xA9 au lait\r\nsecond\r\n");
        DocumentPrefetch::start(text);
        std::optional<DocumentPrefetch::Read> read = take(text);
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->document);
        // A finished document for this thread, its breaks line feeds, nothing to undo.
        EXPECT_EQ(read->document->thread(), QThread::currentThread());
        EXPECT_EQ(read->document->toPlainText(), QStringLiteral("caf\u00E9 au lait\nsecond\n"));
        EXPECT_FALSE(read->document->isUndoAvailable());
        EXPECT_FALSE(read->document->isModified());
        EXPECT_EQ(read->encoding, UTF8StringEncoding);
        EXPECT_EQ(read->lineFormat, LineFormatCRLF);
        // Taken once; a file never started gives nothing.
        EXPECT_FALSE(take(text));

        // Rewritten after the start: the new text or nothing, never the old one.
        DocumentPrefetch::start(text);
        writeFile(text, "another, longer text\n");
        if (const auto again = take(text)) {
            EXPECT_EQ(again->document->toPlainText(), QStringLiteral("another, longer text\n"));
        }

        // Started for one encoding, the reading is not given for another.
        DocumentPrefetch::start(text);
        EXPECT_FALSE(take(text, { WindowsCP1252StringEncoding, false }));
        EXPECT_FALSE(DocumentPrefetch::isPending(text));

        // Rich text is read as rich text, or as its source when its rich text is ignored, and
        // taken only as it was read; a missing file gives nothing.
        const QString rich = folder.filePath(QStringLiteral("notes.rtf"));
        writeFile(rich, "{\\rtf1 {\\b x}}");
        DocumentPrefetch::start(rich);
        EXPECT_FALSE(take(rich, { NoStringEncoding, true }));
        DocumentPrefetch::start(rich);
        const auto formatted = take(rich);
        ASSERT_TRUE(formatted);
        EXPECT_TRUE(formatted->rich);
        ASSERT_TRUE(formatted->document);
        EXPECT_EQ(formatted->document->toPlainText(), QStringLiteral("x"));
        EXPECT_TRUE(formatted->document->begin().begin().fragment().charFormat().font().bold());
        DocumentPrefetch::start(rich, { NoStringEncoding, true });
        const auto source = take(rich, { NoStringEncoding, true });
        ASSERT_TRUE(source);
        EXPECT_FALSE(source->rich);
        EXPECT_EQ(source->document->toPlainText(), QStringLiteral("{\\rtf1 {\\b x}}"));
        // A type documents do not read is read only when asked, and then fails.
        const QString image = folder.filePath(QStringLiteral("photo.png"));
        writeFile(image, "\x89PNG");
        DocumentPrefetch::start(image);
        EXPECT_FALSE(DocumentPrefetch::isPending(image));
        const QString missing = folder.filePath(QStringLiteral("missing.txt"));
        DocumentPrefetch::start(missing);
        EXPECT_FALSE(take(missing));
    }

    // Under ReadAheadOnly (the windows' thread taking what a worker read) nothing is read on the
    // calling thread: a file no worker read as it is now fails at once, naming the file, and
    // is read once the guard is gone.
    TEST(DocumentPrefetch, ReadsNothingOnTheCallingThreadUnderReadAheadOnly)
    {
        QTemporaryDir folder;
        const QString text = folder.filePath(QStringLiteral("notes.txt"));
        writeFile(text, "as the worker read it\n");
        QObject context;
        bool ready = false;
        DocumentPrefetch::start(text, {}, false, &context, [&] { ready = true; });
        ASSERT_TRUE(waitFor([&] { return ready; }));
        writeFile(text, "as it is now, changed since\n");

        Document document;
        vx::Error error;
        {
            const DocumentPrefetch::ReadAheadOnly readAheadOnly;
            EXPECT_FALSE(document.readFromFile(text, Document::typeForFile(text), &error));
            EXPECT_TRUE(DocumentPrefetch::isNotReadAhead(error));
            EXPECT_EQ(error.localizedDescription(),
                QStringLiteral(
                    "The file \u201cnotes.txt\u201d changed while it was being opened."));
            EXPECT_FALSE(document.readFromFile(text, Document::typeForFile(text), &error));
        }
        EXPECT_TRUE(document.readFromFile(text, Document::typeForFile(text), &error));
        EXPECT_EQ(document.text().string(), QStringLiteral("as it is now, changed since\n"));
    }

    TEST(DocumentPrefetch, TellsEveryoneWaitingOnceTheWorkerIsDone)
    {
        QTemporaryDir folder;
        const QString text = folder.filePath(QStringLiteral("notes.txt"));
        writeFile(text, "words\n");
        QObject context;
        int told = 0;
        QEventLoop loop;
        const auto ready = [&] {
            if (++told == 2)
                loop.quit();
        };
        DocumentPrefetch::start(text, {}, false, &context, ready);
        // A second start of the same file waits for the same worker.
        DocumentPrefetch::start(text, {}, false, &context, ready);
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(told, 2);
        // A start once the worker is done is told on the next turn of the event loop.
        DocumentPrefetch::start(text, {}, false, &context, [&] { loop.quit(); });
        loop.exec();
        const auto read = take(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->document->toPlainText(), QStringLiteral("words\n"));
    }

} // namespace

} // namespace documentprefetch_cases
