#include "documents_test_support.h"

#include "src/documents/mytextdocument.h"
#include "src/documents/plaintextprefetch.h"

#include "common/foundation/lineconverter.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

namespace
{

using namespace documents_test;

std::optional<PlainTextPrefetch::Read> take(const QString &path, StringEncoding chosen = NoStringEncoding)
{
    return PlainTextPrefetch::take(path, chosen, MyTextDocument::plainFont());
}

TEST(PlainTextPrefetch, GivesTheFileAsItIsNowOnceAndOnlyForPlainText)
{
    QTemporaryDir folder;
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    writeFile(text, "caf\xC3\xA9 au lait\r\nsecond\r\n");
    PlainTextPrefetch::start(text);
    std::optional<PlainTextPrefetch::Read> read = take(text);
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
    PlainTextPrefetch::start(text);
    writeFile(text, "another, longer text\n");
    if (const auto again = take(text)) {
        EXPECT_EQ(again->document->toPlainText(), QStringLiteral("another, longer text\n"));
    }

    // Started for one encoding, the reading is not given for another.
    PlainTextPrefetch::start(text);
    EXPECT_FALSE(take(text, WindowsCP1252StringEncoding));
    EXPECT_FALSE(PlainTextPrefetch::isPending(text));

    // Only plain text is read ahead unless asked; a missing file gives nothing.
    const QString rich = folder.filePath(QStringLiteral("notes.rtf"));
    writeFile(rich, "{\\rtf1 x}");
    PlainTextPrefetch::start(rich);
    EXPECT_FALSE(take(rich));
    PlainTextPrefetch::start(rich, NoStringEncoding, true);
    ASSERT_TRUE(PlainTextPrefetch::isPending(rich));
    if (const auto source = take(rich)) {
        EXPECT_EQ(source->document->toPlainText(), QStringLiteral("{\\rtf1 x}"));
    }
    const QString missing = folder.filePath(QStringLiteral("missing.txt"));
    PlainTextPrefetch::start(missing);
    EXPECT_FALSE(take(missing));
}

TEST(PlainTextPrefetch, TellsEveryoneWaitingOnceTheWorkerIsDone)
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
    PlainTextPrefetch::start(text, NoStringEncoding, false, &context, ready);
    // A second start of the same file waits for the same worker.
    PlainTextPrefetch::start(text, NoStringEncoding, false, &context, ready);
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(told, 2);
    // A start once the worker is done is told on the next turn of the event loop.
    PlainTextPrefetch::start(text, NoStringEncoding, false, &context, [&] { loop.quit(); });
    loop.exec();
    const auto read = take(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->document->toPlainText(), QStringLiteral("words\n"));
}

} // namespace
