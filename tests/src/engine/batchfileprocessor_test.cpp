#include "file_cleaning_support.h"

#include "platform/core/contenttypes.h"
#include "platform/core/log.h"
#include "platform/core/mainthread.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/files/batchfileprocessor.h"
#include "src/engine/files/filecleaner.h"
#include "src/engine/files/filecollector.h"

#include <QDir>
#include <QMap>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace batchfileprocessor_cases
{

using namespace FileCleaningOptions;

namespace
{

    const QString upper = QStringLiteral("#CONVERT_TO_UPPERCASE");

    class BatchFileProcessorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir.isValid());
            writeBytes(path("in/notes.txt"), "first notes\n");
            writeBytes(path("in/sub/more.txt"), "more notes\n");
            writeBytes(path("in/letter.rtf"),
                vx::RtfWriter().write(
                    vx::AttributedString("a letter\n", { { "NSUnderline", 1 } })));
            writeBytes(path("in/picture.png"), "\x89PNG\r\n\x1a\n");
            writeBytes(path("in/readme.doc"), "named by extension\n");
            processor.setLogger(&logger);
        }

        QString path(const QString &name) const { return dir.filePath(name); }

        QTemporaryDir dir;
        LineLogger logger;
        BatchFileProcessor processor;
    };

    TEST_F(BatchFileProcessorTest, CleansAFolderIntoDestinationFoldersAndKeepsTheOriginals)
    {
        processor.cleanFilesWithOptions({ path("in"), path("in/readme.doc") },
            { { CleanerNameKey, upper }, { ExtensionsKey, QStringList { "doc" } },
                { UseDestinationFolderKey, true }, { DestFolderKey, "cleaned" },
                { DestNameSuffixKey, "_clean" } });

        EXPECT_EQ(readBytes(path("in/cleaned/notes_clean.txt")), "FIRST NOTES\n");
        EXPECT_EQ(readBytes(path("in/sub/cleaned/more_clean.txt")), "MORE NOTES\n");
        EXPECT_EQ(readBytes(path("in/cleaned/readme_clean.doc")), "NAMED BY EXTENSION\n");
        const std::optional<vx::RichTextDocument> letter
            = vx::RtfReader().read(readBytes(path("in/cleaned/letter_clean.rtf")));
        ASSERT_TRUE(letter);
        EXPECT_EQ(letter->text.string(), "A LETTER\n");
        EXPECT_EQ(letter->text.attributeAt("NSUnderline", 0), 1);
        EXPECT_FALSE(QFileInfo::exists(path("in/cleaned/picture_clean.png")));

        EXPECT_EQ(readBytes(path("in/notes.txt")), "first notes\n");
        EXPECT_EQ(readBytes(path("in/sub/more.txt")), "more notes\n");
        EXPECT_EQ(readBytes(path("in/readme.doc")), "named by extension\n");

        ASSERT_GE(logger.lines.size(), 8);
        EXPECT_EQ(logger.lines.mid(0, 3),
            (QStringList { "---CleanFiles---",
                QStringLiteral("Cleaner: \"%1\"").arg(ActionEngine::shared().nameFromToken(upper)),
                "Files:" }));
        EXPECT_EQ(logger.lines.last(), "--end---");
        QStringList fileLines = logger.lines.mid(3, logger.lines.size() - 4);
        fileLines.sort();
        EXPECT_EQ(fileLines,
            (QStringList {
                // What the folder holds that is not cleaned is counted (readme.doc is cleaned
                // only as the file given by name).
                QStringLiteral("-- %1  [2 of its files skipped: not text, RTF or RTFD]")
                    .arg(path("in")),
                QStringLiteral("-: %1  [public.rtf]").arg(path("in/letter.rtf")),
                QStringLiteral("-: %1  [public.plain-text][r:Unicode (UTF-8)][w:Unicode (UTF-8)]")
                    .arg(path("in/notes.txt")),
                // Cleaned as plain text for its extension, under its own type.
                QStringLiteral(
                    "-: %1  [com.microsoft.word.doc][r:Unicode (UTF-8)][w:Unicode (UTF-8)]")
                    .arg(path("in/readme.doc")),
                QStringLiteral("-: %1  [public.plain-text][r:Unicode (UTF-8)][w:Unicode (UTF-8)]")
                    .arg(path("in/sub/more.txt")) }));
    }

    TEST_F(BatchFileProcessorTest, CleansInPlaceByDisplayName)
    {
        processor.cleanFiles({ path("in/notes.txt") }, ActionEngine::shared().nameFromToken(upper));
        EXPECT_EQ(readBytes(path("in/notes.txt")), "FIRST NOTES\n");
    }

    TEST_F(BatchFileProcessorTest, WithoutACleanerNothingIsTouched)
    {
        processor.cleanFilesWithOptions(
            { path("in") }, { { UseDestinationFolderKey, true }, { DestFolderKey, "cleaned" } });
        EXPECT_EQ(logger.lines, QStringList { "Error: Cleaner Name undefined, action canceled." });
        EXPECT_FALSE(QFileInfo::exists(path("in/cleaned")));
        EXPECT_EQ(readBytes(path("in/notes.txt")), "first notes\n");
    }

    TEST_F(BatchFileProcessorTest, WithoutALoggerLinesGoToTheSystemLog)
    {
        BatchFileProcessor quiet;
        vx::LogCapture system;
        quiet.cleanFiles({ path("in/notes.txt") }, upper);
        EXPECT_TRUE(system.contains("---CleanFiles---"));
        EXPECT_TRUE(system.contains(
            QStringLiteral("-: %1  [public.plain-text]").arg(path("in/notes.txt"))));
        EXPECT_TRUE(system.contains("--end---"));
    }

    QByteArray rot13(QByteArray text)
    {
        for (char &c : text) {
            if (c >= 'a' && c <= 'z')
                c = char('a' + (c - 'a' + 13) % 26);
            else if (c >= 'A' && c <= 'Z')
                c = char('A' + (c - 'A' + 13) % 26);
        }
        return text;
    }

    // The path a line of the log is about: a file cleaned ("-: "), passed over ("-- ") or refused
    // ("[Error] … was not cleaned").
    QString loggedPath(const QString &line)
    {
        if (line.startsWith("-: ") || line.startsWith("-- "))
            return line.mid(3, line.indexOf("  [") - 3);
        if (line.startsWith("[Error] ") && line.contains(" was not cleaned: "))
            return line.mid(8, line.indexOf(" was not cleaned: ") - 8);
        return {};
    }

    // A batch cleaned side by side cleans each of its files once, as if one after the other: a
    // file listed again, or also through a link, is cleaned once; the results of an earlier run
    // found in the folder are left out, and a file whose result exists already is refused with
    // the result named, and keeps its bytes. The log names the files in the batch's order.
    TEST(BatchSideBySide, CleansEachFileOnceAndNeverOverAnotherOfTheBatch)
    {
        const QString rot = QStringLiteral("#ENCRYPT_WITH_ROT13");
        // ROT13 undoes itself: a file cleaned twice shows as not cleaned at all.
        const struct {
            const char *name;
            QVariantMap options;
            QString suffix; // of the results' base names
            // Refused files and what each would have replaced; files left out.
            QList<std::pair<QString, QString>> refused;
            QStringList leftOut;
        } cases[] = {
            { "in place", { { CleanerNameKey, rot } }, "", {}, {} },
            { "beside, by suffix", { { CleanerNameKey, rot }, { DestNameSuffixKey, "-x" } }, "-x",
                { { "a.txt", "a-x.txt exists already" } }, { "a-x.txt", "a-x-x.txt" } },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString batch = dir.filePath("batch");
            QMap<QString, QByteArray> originals;
            for (int i = 0; i < 60; ++i)
                originals.insert(QStringLiteral("n%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                    QByteArray("file number ") + QByteArray::number(i) + "\n"
                        + QByteArray("some words to turn\n").repeated(i * 40));
            // "a.txt" with the suffix is "a-x.txt", which the batch also cleans.
            originals.insert("a.txt", "the first\n");
            originals.insert("a-x.txt", "the second\n");
            originals.insert("a-x-x.txt", "the third\n");
            for (auto it = originals.cbegin(); it != originals.cend(); ++it)
                writeBytes(batch + u'/' + it.key(), it.value());
            // Another name of a file the batch cleans.
            ASSERT_TRUE(QFile::link("n03.txt", batch + "/l.txt"));
            // The folder, two of its files again (one spelt otherwise), and the link.
            const QStringList paths { batch, batch + "/n07.txt", batch + "/./a.txt",
                batch + "/l.txt" };
            const QStringList order = FileCollector().collectFiles(paths,
                { QString::fromLatin1(vx::ContentTypes::Text),
                    QString::fromLatin1(vx::ContentTypes::Rtf),
                    QString::fromLatin1(vx::ContentTypes::Rtfd) });
            ASSERT_EQ(order.size(), 67);

            LineLogger logger;
            BatchFileProcessor processor;
            processor.setLogger(&logger);
            processor.cleanFilesWithOptions(paths, c.options);

            QStringList refused;
            for (const auto &[file, other] : c.refused) {
                refused.append(file);
                EXPECT_TRUE(std::any_of(processor.failures().cbegin(), processor.failures().cend(),
                    [&](const QString &line) {
                        return line.startsWith("[Error] " + batch + u'/' + file)
                            && line.contains(batch + u'/' + other);
                    }))
                    << file.toStdString() << ": " << processor.failures().join(u'\n').toStdString();
            }
            EXPECT_EQ(processor.failures().size(), refused.size())
                << processor.failures().join(u'\n').toStdString();

            for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
                const QString result = c.suffix.isEmpty()
                    ? it.key()
                    : QFileInfo(it.key()).completeBaseName() + c.suffix + ".txt";
                const bool cleaned = !refused.contains(it.key()) && !c.leftOut.contains(it.key());
                if (!c.suffix.isEmpty()) {
                    EXPECT_EQ(readBytes(batch + u'/' + it.key()), it.value())
                        << it.key().toStdString();
                }
                if (cleaned) {
                    EXPECT_EQ(readBytes(batch + u'/' + result), rot13(it.value()))
                        << result.toStdString();
                }
            }

            QStringList logged;
            for (const QString &line : std::as_const(logger.lines))
                if (const QString path = loggedPath(line); !path.isEmpty())
                    logged.append(path);
            EXPECT_EQ(logged, order);
            int outcomes[5] = {};
            for (const BatchFileProcessor::Outcome &outcome : processor.outcomes())
                ++outcomes[outcome.state];
            // The link in the folder, and the three entries given again.
            EXPECT_EQ(outcomes[BatchFileProcessor::Outcome::Repeat], 4);
            EXPECT_EQ(outcomes[BatchFileProcessor::Outcome::NotCleaned], refused.size());
            EXPECT_EQ(outcomes[BatchFileProcessor::Outcome::EarlierResult], c.leftOut.size());
            EXPECT_EQ(outcomes[BatchFileProcessor::Outcome::Written],
                63 - refused.size() - c.leftOut.size());
        }
    }

    // A run stopped as soon as it starts: each file is written whole or left as it was, the
    // outcomes say which, and the files not reached are no failures.
    TEST(BatchSideBySide, AStoppedRunWritesWholeFilesAndSaysWhich)
    {
        QTemporaryDir dir;
        QStringList paths;
        const QByteArray text = QByteArray("some words to clean\n").repeated(2000);
        for (int i = 0; i < 80; ++i) {
            paths.append(dir.filePath(QStringLiteral("f%1.txt").arg(i)));
            writeBytes(paths.last(), text);
        }
        LineLogger logger;
        BatchFileProcessor processor;
        processor.setLogger(&logger);
        ASSERT_TRUE(processor.start(paths, { { CleanerNameKey, QStringLiteral("Title Case") } }));
        processor.stop();
        while (processor.hasNextFile()) {
            vx::MainThread::waitServing(
                [&] { return processor.nextFileReady() || !processor.hasNextFile(); });
            processor.takeNextFile();
        }
        processor.finish();

        EXPECT_TRUE(processor.failures().isEmpty())
            << processor.failures().join(u'\n').toStdString();
        ASSERT_EQ(processor.outcomes().size(), paths.size());
        qsizetype notReached = 0;
        for (const BatchFileProcessor::Outcome &outcome : processor.outcomes()) {
            const QByteArray now = readBytes(outcome.path);
            if (outcome.state == BatchFileProcessor::Outcome::Written) {
                EXPECT_EQ(now, QByteArray("Some Words to Clean\n").repeated(2000));
            } else {
                EXPECT_EQ(outcome.state, BatchFileProcessor::Outcome::NotReached);
                EXPECT_EQ(now, text) << outcome.path.toStdString();
                ++notReached;
            }
        }
        EXPECT_EQ(processor.wasStopped(), notReached > 0);
        if (notReached > 0) {
            EXPECT_TRUE(logger.lines.contains(
                QStringLiteral("Stopped: %1 files were left as they were.").arg(notReached)));
        }
        EXPECT_EQ(logger.lines.last(), "--end---");
    }

    // Two results of one name: the first file writes it, the second is refused naming the first.
    TEST(BatchSideBySide, TwoResultsOfOneNameWriteOnce)
    {
        QTemporaryDir dir;
        writeBytes(dir.filePath("b.txt"), "plain\n");
        writeBytes(dir.filePath("b.text"), "other\n");
        BatchFileProcessor processor;
        processor.cleanFilesWithOptions({ dir.filePath("b.txt"), dir.filePath("b.text") },
            { { CleanerNameKey, QStringLiteral("#CONVERT_TO_UPPERCASE") },
                { UseDestinationFolderKey, true }, { DestFolderKey, "out" },
                { DestNameExtKey, "md" } });
        EXPECT_EQ(readBytes(dir.filePath("out/b.md")), "PLAIN\n");
        EXPECT_EQ(processor.failures(),
            QStringList {
                QStringLiteral("[Error] %1 was not cleaned: its result %2 would replace the "
                               "result of %3 of this batch.")
                    .arg(
                        dir.filePath("b.text"), dir.filePath("out/b.md"), dir.filePath("b.txt")) });
    }

} // namespace

} // namespace batchfileprocessor_cases
