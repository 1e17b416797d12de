/*
 * Checks previews and thumbnails of cleaner documents on two levels: by calling CleanerPreview
 * directly, and by running the vermilox-preview and vermilox-thumbnailer programs and judging
 * their exit codes, output and image files. The tests write their input into the fixture's
 * temporary directory, as a property list or as raw bytes, and hand on the path. The direct calls
 * also take a content type, which together with the version stored in the document decides what is
 * shown. The program tests need both programs built beforehand in the directory that binDir names.
 */
#include "extras/cleanerpreview/cleanerpreview.h"

#include "platform/core/contenttypes.h"
#include "platform/core/propertylist.h"
#include "tests/support/sharedplist.h"
#include "tests/support/tidycleaner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace
{

using Kind = CleanerPreview::Preview::Kind;
const QString CurrentType = QString::fromLatin1(vx::ContentTypes::Cleaner);
const QString FifthType = QString::fromLatin1(vx::ContentTypes::Recipack);
// The high bytes after the second percent sign are not valid UTF-8, so the stored data has to come
// back byte for byte; a detour through a QString would alter it.
const QByteArray Pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n";

using vxtest::tidyCleaner;
using vxtest::tidyCleanerText;

// The directory of the test program is used only when the variable is unset. A variable that is
// set but empty yields an empty string, and the program paths then start at the root directory.
QString binDir()
{
    return qEnvironmentVariable("VERMILOX_BIN_DIR", QCoreApplication::applicationDirPath());
}

class CleanerPreviewTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QVariant &document)
    {
        return writeBytes(
            name, vx::PropertyList::write(document, vx::PropertyList::Format::Binary));
    }
    // Opening with WriteOnly truncates, so a test can reuse a name in a loop and each round
    // replaces the last document. The file is closed, and its buffer flushed, when it goes out of
    // scope on return. A failed open is recorded with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    QString writeBytes(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // GoogleTest builds a new fixture for each test, so each one starts with an empty directory,
    // which is removed with its files afterwards.
    QTemporaryDir m_dir;
};

TEST_F(CleanerPreviewTest, CurrentDocumentPreviewsAsTheFormattersText)
{
    const CleanerPreview::Preview preview
        = CleanerPreview::previewForFile(write("tidy.vxcleaner", tidyCleaner()), CurrentType);
    EXPECT_EQ(preview.kind, Kind::PlainText);
    EXPECT_EQ(QString::fromUtf8(preview.data), tidyCleanerText());
}

TEST_F(CleanerPreviewTest, OtherVersionsAndTypesPreviewAsPropertyListSource)
{
    // Each row breaks one condition for the formatter's text: an older version number, a version
    // that is a string, and version 4 under the other content type.
    const struct {
        const char *file;
        QVariant version;
        QString type;
    } cases[] = {
        { "old.vxcleaner", 3, CurrentType },
        { "text-version.vxcleaner", "four", CurrentType },
        { "fifth.recipack", 4, FifthType },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QVariantMap document = tidyCleaner(c.version);
        const CleanerPreview::Preview preview
            = CleanerPreview::previewForFile(write(c.file, document), c.type);
        EXPECT_EQ(preview.kind, Kind::PlainText);
        EXPECT_TRUE(preview.data.startsWith("<?xml"));
        // Reading the XML back and comparing values, not text, proves that nothing was lost on the
        // way from the binary file, whatever the layout of the XML.
        EXPECT_EQ(vx::PropertyList::read(preview.data), QVariant(document));
    }
}

TEST_F(CleanerPreviewTest, StoredPdfIsThePreviewOnlyWhenItIsPdf)
{
    QVariantMap withPdf = tidyCleaner(3);
    withPdf["quicklookData"] = Pdf;
    // The version is 3 and both types are tried: without the stored PDF these documents would
    // preview as property list source, so the PDF takes precedence over that choice.
    for (const QString &type : { CurrentType, FifthType }) {
        const CleanerPreview::Preview preview
            = CleanerPreview::previewForFile(write("pdf.vxcleaner", withPdf), type);
        EXPECT_EQ(preview.kind, Kind::Pdf);
        EXPECT_EQ(preview.data, Pdf);
    }

    // Data that is not PDF, or a string spelling one, falls through to the text preview.
    for (const QVariant &notPdf : { QVariant(QByteArray("<html>%PDF")), QVariant("%PDF-1.4") }) {
        QVariantMap document = tidyCleaner();
        document["quicklookData"] = notPdf;
        const CleanerPreview::Preview preview
            = CleanerPreview::previewForFile(write("fake.vxcleaner", document), CurrentType);
        EXPECT_EQ(preview.kind, Kind::PlainText);
        EXPECT_TRUE(preview.data.startsWith("* name: Tidy\n"));
    }
}

TEST_F(CleanerPreviewTest, UnreadableDocumentsSayTheyCannotBeRead)
{
    // The rows fail at different stages: no file, a directory, no bytes, a binary header with
    // nonsense behind it, XML cut after 200 bytes, a valid list whose root is an array instead of
    // a dictionary, and a file one byte over the size limit.
    const QString paths[] = {
        m_dir.filePath("missing.vxcleaner"),
        m_dir.path(),
        writeBytes("empty.vxcleaner", {}),
        writeBytes("garbage.vxcleaner", "bplist00\xff\xff\xff\x01\x02 not a list"),
        writeBytes("truncated.vxcleaner",
            vx::PropertyList::write(tidyCleaner(), vx::PropertyList::Format::Xml).left(200)),
        write("array.vxcleaner", QVariantList { 1, 2 }),
        writeBytes("huge.vxcleaner", QByteArray(CleanerPreview::MaximumDocumentSize + 1, ' ')),
    };
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const CleanerPreview::Preview preview = CleanerPreview::previewForFile(path, CurrentType);
        EXPECT_EQ(preview.kind, Kind::Unreadable);
        EXPECT_TRUE(preview.data.contains("cannot be read"));
        // A document that cannot be read has no version to go by, yet it still gets an icon name
        // and not an empty one.
        EXPECT_EQ(CleanerPreview::thumbnailNameForFile(path, CurrentType), "vx7cleaner");
    }
}

TEST_F(CleanerPreviewTest, ThumbnailFollowsTypeAndVersion)
{
    const QString current = write("a.vxcleaner", tidyCleaner(4));
    const QString previous = write("b.vxcleaner", tidyCleaner(3));
    EXPECT_EQ(CleanerPreview::thumbnailNameForFile(current, CurrentType), "vx7cleaner");
    EXPECT_EQ(CleanerPreview::thumbnailNameForFile(previous, CurrentType), "vx6cleaner");
    // The content type decides before the version does: the same version 3 file is vx6cleaner
    // under the current type but vx5cleaner here. The file's suffix plays no part, and an
    // unrelated type gets the newest icon even for an old document.
    EXPECT_EQ(CleanerPreview::thumbnailNameForFile(previous, FifthType), "vx5cleaner");
    EXPECT_EQ(CleanerPreview::thumbnailNameForFile(previous, "public.plain-text"), "vx7cleaner");

    const QImage seven = CleanerPreview::thumbnailImage("vx7cleaner", 64);
    const QImage six = CleanerPreview::thumbnailImage("vx6cleaner", 64);
    const QImage five = CleanerPreview::thumbnailImage("vx5cleaner", 64);
    ASSERT_FALSE(seven.isNull());
    EXPECT_EQ(seven.size(), QSize(64, 64));
    // Comparing neighbouring generations catches one picture being installed under two names,
    // which the name checks above would miss.
    EXPECT_NE(seven, six);
    EXPECT_NE(six, five);
    // Never scaled up.
    EXPECT_EQ(
        CleanerPreview::thumbnailImage("vx7cleaner", 1024).width(), CleanerPreview::ThumbnailSize);
    EXPECT_TRUE(CleanerPreview::thumbnailImage("no-such-image", 64).isNull());
}

// The programs as the desktop runs them.
TEST_F(CleanerPreviewTest, PreviewProgramPrintsTheFormattersText)
{
    QProcess process;
    // The argument list reaches the program without a shell, so a temporary path with spaces needs
    // no quoting.
    process.start(binDir() + "/vermilox-preview", { write("Tidy.vxcleaner", tidyCleaner()) });
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), tidyCleanerText());

    process.start(binDir() + "/vermilox-preview", { writeBytes("bad.vxcleaner", "\0\1\2") });
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardOutput().contains("cannot be read"));

    // A file too large to be read says so, with its size, as the application does.
    const QString huge = m_dir.filePath("huge.vxcleaner");
    {
        // The inner scope closes the file before it is read. Growing it with resize gives it the
        // length without writing the content: 9 * 1024 * 1024 bytes, which the messages below show
        // as 9.00 MiB.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(9 * 1024 * 1024));
    }
    vx::Error refused;
    // The same file goes through the application's own reader, so that its message and the
    // program's can be held to the same wording.
    EXPECT_FALSE(VXCleanerFile::read(huge, &refused));
    process.start(binDir() + "/vermilox-preview", { huge });
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 1);
    const QString said = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(said.contains("too large (9.00 MiB)")) << said.toStdString();
    EXPECT_TRUE(refused.localizedDescription().contains("too large (9.00 MiB)"))
        << refused.localizedDescription().toStdString();
}

// Documents whose few objects are shared again and again (2^40 values in a few hundred bytes,
// one big step repeated 200,000 times): both programs end at once and stay small.
TEST_F(CleanerPreviewTest, SharedObjectDocumentsEndQuicklyAndSmall)
{
    const QStringList documents {
        writeBytes("doubling.vxcleaner", vxtest::doublingArrays(40, true)),
        writeBytes("repeats.vxcleaner", vxtest::repeatedStepCleaner(200000)),
        writeBytes("repeats-other-version.vxcleaner", vxtest::repeatedStepCleaner(200000, 7)),
    };
    // Three documents through two programs make six runs. The exit code is left unchecked, since
    // only time and memory matter here.
    for (const QString &document : documents) {
        const QList<QStringList> runs {
            { binDir() + "/vermilox-preview", document },
            { binDir() + "/vermilox-thumbnailer", "-s", "128", document, document + ".png" },
        };
        for (const QStringList &run : runs) {
            QElapsedTimer clock;
            clock.start();
            QProcess process;
            process.start(run.first(), run.mid(1));
            // The wait is longer than the limit checked next: a run of 12 seconds still finishes
            // and is reported as too slow, while one beyond 20 seconds ends the test here.
            ASSERT_TRUE(process.waitForFinished(20000)) << run.join(' ').toStdString();
            EXPECT_LT(clock.elapsed(), 10000) << run.join(' ').toStdString();
            process.readAllStandardOutput();
        }
    }
    // The largest child this test ever waited for.
    struct rusage usage;
    // The peak covers children that have been waited for, including those of earlier tests in the
    // same process, so a large child there would count here too. The limit is 200 * 1024
    // kilobytes, or 200 MiB.
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 200 * 1024); // kilobytes
}

TEST_F(CleanerPreviewTest, ThumbnailerWritesAScaledPngForEachGeneration)
{
    // The checks inside are EXPECT because the lambda returns an image; a failed load gives a null
    // image, which the ASSERT further down stops on.
    const auto thumbnail = [&](const QString &input, const QString &name) {
        const QString output = m_dir.filePath(name);
        QProcess process;
        process.start(binDir() + "/vermilox-thumbnailer", { "-s", "128", input, output });
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        QImage image;
        EXPECT_TRUE(image.load(output, "PNG"));
        return image;
    };
    const QImage current = thumbnail(write("v4.vxcleaner", tidyCleaner(4)), "v4.png");
    const QImage previous = thumbnail(write("v3.vxcleaner", tidyCleaner(3)), "v3.png");
    ASSERT_FALSE(current.isNull());
    // Only the longer side is held to the requested 128, so an image that is not square also
    // passes.
    EXPECT_LE(std::max(current.width(), current.height()), 128);
    EXPECT_NE(current, previous);

    QProcess process;
    // The size is not a number, and the program must answer with exit code 2 instead of falling
    // back to some default size.
    process.start(binDir() + "/vermilox-thumbnailer", { "-s", "zero", "a", "b" });
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
}

} // namespace
