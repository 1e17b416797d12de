#include "file_cleaning_support.h"

#include "platform/core/contenttypes.h"
#include "platform/core/log.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/files/batchfileprocessor.h"
#include "src/engine/files/filecleaner.h"
#include "src/engine/files/filecollector.h"

#include <QDir>

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
            vx::RtfWriter().write(vx::AttributedString("a letter\n", { { "NSUnderline", 1 } })));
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
        (QStringList { QStringLiteral("-: %1  [public.rtf]").arg(path("in/letter.rtf")),
            QStringLiteral("-: %1  [public.plain-text][r:Unicode (UTF-8)][w:Unicode (UTF-8)]")
                .arg(path("in/notes.txt")),
            // Cleaned as plain text for its extension, under its own type.
            QStringLiteral("-: %1  [com.microsoft.word.doc][r:Unicode (UTF-8)][w:Unicode (UTF-8)]")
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
    EXPECT_TRUE(
        system.contains(QStringLiteral("-: %1  [public.plain-text]").arg(path("in/notes.txt"))));
    EXPECT_TRUE(system.contains("--end---"));
}

// A batch cleaned side by side ends as cleaning its files one after the other ends: a file
// listed twice, or also by a link, is cleaned twice, a result that is another file of the batch
// is written and read in the batch's order, and the log names the files in that order.
TEST(BatchSideBySide, EndsAsASerialRunAndLogsTheFilesInTheirOrder)
{
    struct Case {
        const char *name;
        QVariantMap options;
    };
    const QString rot13 = QStringLiteral("#ENCRYPT_WITH_ROT13");
    // ROT13 undoes itself: a file cleaned once more or once less than serially shows.
    const Case cases[] = {
        { "in place", { { CleanerNameKey, rot13 } } },
        { "beside, by suffix", { { CleanerNameKey, rot13 }, { DestNameSuffixKey, "-x" } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString batch = dir.filePath("batch");
        const QString serial = dir.filePath("serial");
        for (const QString &folder : { batch, serial }) {
            for (int i = 0; i < 60; ++i)
                writeBytes(folder + QStringLiteral("/n%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                    QByteArray("file number ") + QByteArray::number(i) + "\n"
                        + QByteArray("some words to turn\n").repeated(i * 40));
            // "a.txt" with the suffix is "a-x.txt", which the batch also cleans.
            writeBytes(folder + "/a.txt", "the first\n");
            writeBytes(folder + "/a-x.txt", "the second\n");
            writeBytes(folder + "/a-x-x.txt", "the third\n");
            // Another name of a file the batch cleans.
            ASSERT_TRUE(QFile::link("n03.txt", folder + "/l.txt"));
        }
        // The folder, two of its files again, and the link.
        const QStringList paths { batch, batch + "/n07.txt", batch + "/a.txt", batch + "/l.txt" };
        const QStringList order = FileCollector().collectFiles(paths,
            { QString::fromLatin1(vx::ContentTypes::Text),
                QString::fromLatin1(vx::ContentTypes::Rtf),
                QString::fromLatin1(vx::ContentTypes::Rtfd) });
        ASSERT_EQ(order.size(), 67);

        LineLogger logger;
        BatchFileProcessor processor;
        processor.setLogger(&logger);
        processor.cleanFilesWithOptions(paths, c.options);
        EXPECT_TRUE(processor.failures().isEmpty())
            << processor.failures().join(u'\n').toStdString();

        FileCleaner one;
        for (const QString &path : order)
            one.cleanSingleFileWithOptions(serial + path.mid(batch.size()), c.options);

        const QStringList names = QDir(serial).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(QDir(batch).entryList(QDir::Files, QDir::Name), names);
        for (const QString &name : names)
            EXPECT_EQ(readBytes(batch + u'/' + name), readBytes(serial + u'/' + name))
                << name.toStdString();

        QStringList logged;
        for (const QString &line : std::as_const(logger.lines))
            if (line.startsWith("-: "))
                logged.append(line.mid(3, line.indexOf("  [") - 3));
        EXPECT_EQ(logged, order);
    }
}

} // namespace
