/*
 * Saves rich text with pictures as RTFD folders and as one flat block of bytes, reads it back, and
 * checks the text, the files on disk and the errors. Most cases build a scratch directory, put a
 * good or damaged document there, and call Rtfd's folder, file-list or flat functions on it.
 * twoImages() is the sample that the folder and flat round trips share, so both forms have to
 * carry the same content. The last two cases leave hidden folders behind, as a killed writer
 * would, and check what is removed and what stays. The very last one also forks a child and
 * changes the process environment, so its steps depend on their order.
 */
#include "platform/core/readbudget.h"
#include "platform/core/rtfd.h"
#include "tests/support/attributedruns.h"
#include "tests/support/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSizeF>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace rtfd_cases
{

using namespace vx;

namespace
{

    using vxtest::describeRuns;

    const QByteArray Png
        = QByteArray::fromHex("89504e470d0a1a0a0000000d494844520000000200000003080600"
                              "0000");
    const QByteArray Jpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");

    // Sets the name and the data alone; the other members of TextAttachment keep their defaults,
    // so these pictures state no size to be shown at.
    QVariant attachment(const QString &name, const QByteArray &data)
    {
        return QVariant::fromValue(TextAttachment { name, data });
    }

    // Two images with formats around them, the second twice.
    AttributedString twoImages()
    {
        // The font belongs to the first run only. Each run appended below brings its own
        // attributes, so a reader that let the bold font spill onto a picture or the later text
        // would fail the comparison.
        const Attributes bold { { FontAttributeName,
            QVariant::fromValue(Font { "Helvetica", "Helvetica-Bold", 12, true, false, false }) } };
        AttributedString text(QStringLiteral("Photos:\n"), bold);
        text.append(AttributedString(QStringLiteral("\uFFFC"),
            { { AttachmentAttributeName, attachment("Pasted Graphic.png", Png) } }));
        text.append(AttributedString(QStringLiteral(" and ")));
        // The same name and bytes come again at the end without a link. The writer thus has to
        // keep one file for two references, and the link must stay with the first of them.
        Attributes linked { { AttachmentAttributeName,
                                attachment(QStringLiteral("Foto \u00E4 \u65E5.jpg"), Jpeg) },
            { LinkAttributeName, QUrl("https://example.com/") } };
        text.append(AttributedString(QStringLiteral("\uFFFC"), linked));
        text.append(AttributedString(QStringLiteral("\n\u00E9nd ")));
        text.append(AttributedString(QStringLiteral("\uFFFC"),
            { { AttachmentAttributeName,
                attachment(QStringLiteral("Foto \u00E4 \u65E5.jpg"), Jpeg) } }));
        return text;
    }

    using vxtest::readFile;

    TEST(Rtfd, FolderWithTwoImagesRoundTrips)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Doc.rtfd");
        const AttributedString text = twoImages();
        const QVariantMap attributes { { DocumentAttribute::PaperSize, QSizeF(612, 792) } };
        Error error;
        ASSERT_TRUE(Rtfd::writeFolder(path, text, attributes, &error))
            << error.localizedDescription().toStdString();

        // Three attachments make two picture files: the repeated photo has the same name and the
        // same data, so it gets no second file.
        QStringList entries = QDir(path).entryList(QDir::Files);
        entries.sort();
        EXPECT_EQ(entries,
            (QStringList {
                QStringLiteral("Foto \u00E4 \u65E5.jpg"), "Pasted Graphic.png", "TXT.rtf" }));
        EXPECT_EQ(readFile(path + QStringLiteral("/Foto \u00E4 \u65E5.jpg")), Jpeg);
        // The attachment gave no size, so the one written has to come from the picture data: 40 by
        // 60 twips is 2 by 3 points, at 20 twips a point.
        EXPECT_TRUE(readFile(path + "/TXT.rtf")
                        .contains("{{\\NeXTGraphic Pasted Graphic.png \\width40 \\height60"));

        const std::optional<RichTextDocument> back = Rtfd::readFolder(path, &error);
        ASSERT_TRUE(back) << error.localizedDescription().toStdString();
        EXPECT_EQ(back->text, text) << describeRuns(back->text) << "\n" << describeRuns(text);
        EXPECT_EQ(
            back->documentAttributes.value(DocumentAttribute::DocumentType).toString(), "NSRTFD");
        // The size was handed to the writer apart from the text and has to come back as a document
        // attribute of what was read.
        EXPECT_EQ(back->documentAttributes.value(DocumentAttribute::PaperSize).toSizeF(),
            QSizeF(612, 792));
    }

    TEST(Rtfd, AttachmentNamesAreMadeUniqueAndSafe)
    {
        AttributedString text;
        // Each entry breaks a rule of its own: a path that climbs out, the same name with other
        // data, a name that differs only in case, the name kept for the text, no name, and a name
        // that means the parent folder.
        const std::pair<QString, QByteArray> attachments[]
            = { { "../../evil.png", Png }, { "evil.png", Jpeg }, { "EVIL.png", "other" },
                  { "TXT.rtf", "not the text" }, { "", Jpeg }, { "..", Png } };
        for (const auto &[name, data] : attachments)
            text.append(AttributedString(
                QStringLiteral("\uFFFC"), { { AttachmentAttributeName, attachment(name, data) } }));

        QStringList names;
        for (const Rtfd::File &file : Rtfd::files(text))
            names.append(file.name);
        // The climbing path keeps its last part, evil.png; the next two clash with it, ignoring
        // case, and are numbered 1 and 2. The last three have no usable name and become
        // "Attachment", with an extension where the data is of a known picture type: none for "not
        // the text", then .jpg and .png.
        EXPECT_EQ(names,
            (QStringList { "TXT.rtf", "evil.png", "evil 1.png", "EVIL 2.png", "Attachment",
                "Attachment.jpg", "Attachment.png" }));
        for (const QString &name : names)
            EXPECT_TRUE(Rtfd::isSafeFileName(name)) << name.toStdString();
    }

    TEST(Rtfd, ReplacesAnExistingFolderWhole)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Doc.rtfd");
        ASSERT_TRUE(Rtfd::writeFolder(path, twoImages()));
        const AttributedString plain(QStringLiteral("only text"));
        // The new text has no pictures, so those of the first save would still be listed if the
        // writer only wrote over the files it needs.
        ASSERT_TRUE(Rtfd::writeFolder(path, plain));
        EXPECT_EQ(QDir(path).entryList(QDir::Files), QStringList { "TXT.rtf" });
        EXPECT_EQ(Rtfd::readFolder(path)->text, plain);
        // Nothing is left beside it, and the folder has ordinary permissions.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { "Doc.rtfd" });
        // Temporary directories are normally created for their owner alone, so group read shows
        // that the saved folder did not keep such a mode. The check expects a umask that leaves
        // group read on.
        EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ReadGroup);
    }

    TEST(Rtfd, ReplacesALinkWithoutTouchingWhereItPoints)
    {
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath("elsewhere");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        QFile keep(elsewhere + "/keep.txt");
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.close();
        const QString path = dir.filePath("Doc.rtfd");
        // The document's path is now a link to a folder with a file in it. A writer that followed
        // the link would put TXT.rtf into that folder or clear keep.txt away.
        ASSERT_TRUE(QFile::link(elsewhere, path));
        ASSERT_TRUE(Rtfd::writeFolder(path, AttributedString(QStringLiteral("new"))));
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(Rtfd::readFolder(path)->text.string(), "new");
        EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep.txt"));
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList { "Doc.rtfd", "elsewhere" }));
    }

    TEST(Rtfd, WriteIntoAMissingFolderFailsWithAnError)
    {
        QTemporaryDir dir;
        Error error;
        // The parent no/such does not exist. The writer reports that as a write error and does not
        // create the missing folders itself.
        EXPECT_FALSE(Rtfd::writeFolder(dir.filePath("no/such/Doc.rtfd"), twoImages(), {}, &error));
        EXPECT_EQ(error.code, RtfWriteError);
    }

    // Only regular files of the folder itself are its pictures: a name that leads outside, a
    // symbolic link (to a file beside the folder), a FIFO (which would block the reading), a
    // file larger than any picture and a missing file are left out of the text, each named
    // once, and a save of what was read writes no empty file for any of them.
    TEST(Rtfd, PicturesThatAreNoFilesOfTheFolderAreLeftOutAndNamed)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Doc.rtfd");
        vxtest::writeFile(dir.filePath("secret.txt"), "secret");
        // Doc.rtfd does not exist yet, so this write has to create the folder too; the link and
        // the FIFO made next need it.
        vxtest::writeFile(path + "/good.png", Png);
        ASSERT_TRUE(QFile::link(dir.filePath("secret.txt"), path + "/link.png"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path + "/fifo.png").constData(), 0600), 0);
        // One byte over the limit is enough to be refused, and the size alone has to decide, since
        // the file holds no picture data.
        QFile huge(path + "/huge.png");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(LargestPictureFile + 1)); // sparse: no disk space
        huge.close();
        const QStringList leftOut { "../secret.txt", "link.png", "fifo.png", "huge.png",
            "missing.png" };
        // The \'ac after a reference is the character that readers without picture support show in
        // its place. It must not reach the text, so "a", one picture and "b" make exactly three
        // characters.
        QByteArray rtf = "{\\rtf1 a{{\\NeXTGraphic good.png}\\'ac}";
        // Each bad name is referred to twice, so ten references have to end up as five names.
        for (const QString &name : leftOut)
            rtf += "{{\\NeXTGraphic " + name.toUtf8() + "}\\'ac}{{\\NeXTGraphic " + name.toUtf8()
                + "}\\'ac}";
        vxtest::writeFile(path + "/TXT.rtf", rtf + "b}");

        Error error;
        const std::optional<RichTextDocument> document = Rtfd::readFolder(path, &error);
        ASSERT_TRUE(document) << error.localizedDescription().toStdString();
        EXPECT_EQ(document->text.string(), QStringLiteral("a\uFFFCb"));
        // Index 1 is the character between "a" and "b", the one picture that is a regular file of
        // the folder.
        EXPECT_EQ(document->text.attributesAt(1)
                      .value(AttachmentAttributeName)
                      .value<TextAttachment>()
                      .data,
            Png);
        // The lists are compared in order, so names have to be reported in the order in which the
        // text first refers to them.
        EXPECT_EQ(document->leftOutPictures, leftOut);

        // An attachment without data, however it came into a text, gets no file either.
        AttributedString text = document->text;
        text.append(AttributedString(QString(AttachmentCharacter),
            { { AttachmentAttributeName, attachment("empty.png", {}) } }));
        const QString copy = dir.filePath("Copy.rtfd");
        ASSERT_TRUE(Rtfd::writeFolder(copy, text, {}, &error))
            << error.localizedDescription().toStdString();
        // QDir::System brings FIFOs and broken links into the listing as well. Sorting by name
        // puts capitals first, so TXT.rtf comes before good.png.
        EXPECT_EQ(QDir(copy).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
            QStringList({ "TXT.rtf", "good.png" }));
        for (const Rtfd::File &file : Rtfd::files(text))
            EXPECT_FALSE(file.data.isEmpty()) << file.name.toStdString();
    }

    // The text of an RTFD follows its pictures' rule: a TXT.rtf that is a link (to another
    // RTF of the person's, or anything else) or no regular file makes the folder damaged, and
    // nothing of what it points to is read.
    TEST(Rtfd, TextFileThatIsNoRegularFileOfTheFolderIsRefusedAsDamaged)
    {
        QTemporaryDir dir;
        vxtest::writeFile(dir.filePath("other.rtf"), "{\\rtf1 someone else's text}");
        // Every maker returns whether it succeeded, and the loop asserts that. Otherwise a TXT.rtf
        // that was never made would be refused as missing and the case would pass for the wrong
        // reason.
        const struct {
            const char *name;
            std::function<bool(const QString &)> make; // makes TXT.rtf at the path
        } cases[] = {
            { "link to an RTF",
                [&](const QString &at) { return QFile::link(dir.filePath("other.rtf"), at); } },
            { "dangling link",
                [&](const QString &at) { return QFile::link(dir.filePath("gone.rtf"), at); } },
            { "FIFO",
                [](const QString &at) {
                    // Opening a FIFO for reading waits until a writer opens it, and here none
                    // does. If this case hangs, the kind of the file was not checked before it was
                    // opened.
                    return ::mkfifo(QFile::encodeName(at).constData(), 0600) == 0;
                } },
            { "folder", [](const QString &at) { return QDir().mkpath(at); } },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            // Each case has a folder named after it, so nothing made for one case is in the way of
            // the next.
            const QString path = dir.filePath(QString::fromLatin1(c.name) + ".rtfd");
            ASSERT_TRUE(QDir().mkpath(path));
            ASSERT_TRUE(c.make(path + "/TXT.rtf"));
            Error error;
            EXPECT_FALSE(Rtfd::readFolder(path, &error));
            EXPECT_EQ(error.code, RtfReadCorruptError);
            EXPECT_TRUE(error.localizedDescription().contains("damaged"))
                << error.localizedDescription().toStdString();
        }
    }

    // What an RTFD makes is bounded by what it holds: a picture referred to many times costs
    // each time, in a folder as in the flat form; a document that uses its pictures a few times
    // opens.
    TEST(Rtfd, RepeatedPicturesStayWithinTheReadingBudget)
    {
        QTemporaryDir dir;
        // A little over 1 MiB, so the cost comes from the references: 20 uses make about 20 MiB,
        // 100000 would make about 98 GiB from some 2.6 MB of RTF.
        const QByteArray picture = Png + QByteArray(1024 * 1024, 'x');
        const auto textOf = [](int references) {
            QByteArray rtf = "{\\rtf1 ";
            for (int i = 0; i < references; ++i)
                rtf += "{{\\NeXTGraphic p.png}\\'ac}";
            return rtf + "}";
        };
        const struct {
            const char *name;
            int references;
            bool opens;
        } cases[] = { { "a few uses", 20, true }, { "a bomb", 100000, false } };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const QString path = dir.filePath(QString::fromLatin1(c.name) + ".rtfd");
            vxtest::writeFile(path + "/p.png", picture);
            vxtest::writeFile(path + "/TXT.rtf", textOf(c.references));
            // The same two files, held in memory. Both ways of reading get identical bytes and
            // have to come to the same verdict.
            const QList<Rtfd::File> files { { "TXT.rtf", textOf(c.references) },
                { "p.png", picture } };
            for (const auto &[form, read] :
                { std::pair<const char *, std::function<std::optional<RichTextDocument>(Error *)>> {
                      "folder", [&](Error *error) { return Rtfd::readFolder(path, error); } },
                    { "files", [&](Error *error) { return Rtfd::fromFiles(files, error); } } }) {
                SCOPED_TRACE(form);
                Error error;
                const std::optional<RichTextDocument> document = read(&error);
                EXPECT_EQ(document.has_value(), c.opens);
                if (c.opens) {
                    ASSERT_TRUE(document);
                    // Each reference becomes one attachment character and the \'ac after it none,
                    // so 20 references give a text of length 20.
                    EXPECT_EQ(document->text.length(), c.references);
                } else {
                    EXPECT_EQ(error.code, RtfReadCorruptError);
                    EXPECT_TRUE(error.localizedDescription().contains("far more than a file"))
                        << error.localizedDescription().toStdString();
                }
            }
        }
    }

    TEST(Rtfd, MissingTextFileIsAnError)
    {
        QTemporaryDir dir;
        Error error;
        // The directory exists but is empty, so the error is about the missing TXT.rtf and not
        // about the folder.
        EXPECT_FALSE(Rtfd::readFolder(dir.path(), &error));
        EXPECT_EQ(error.code, RtfReadCorruptError);
    }

    TEST(Rtfd, FlatFormRoundTrips)
    {
        const AttributedString text = twoImages();
        const QByteArray flat = Rtfd::flatten(text);
        Error error;
        const std::optional<RichTextDocument> back = Rtfd::readFlat(flat, &error);
        ASSERT_TRUE(back) << error.localizedDescription().toStdString();
        EXPECT_EQ(back->text, text) << describeRuns(back->text) << "\n" << describeRuns(text);
    }

    TEST(Rtfd, DamagedFlatFormIsRefused)
    {
        const QByteArray flat = Rtfd::flatten(twoImages());
        QByteArray hugeLength = flat;
        // The count of files ends at byte 11, and the first entry begins at byte 12 with the
        // four-byte length of its name. The new value claims a name of almost 4 GiB, far beyond
        // the end of the data.
        hugeLength.replace(12, 4, QByteArray::fromHex("ffffffff"));
        QByteArray unsafeName = Rtfd::flatten(AttributedString(QStringLiteral("x")));
        // A well-formed entry: a name length of 2, the name "..", and eight zero bytes for a data
        // length of 0. The count is raised to match, so only the name is left as a reason to
        // refuse it.
        unsafeName.append(QByteArray::fromHex("00000002") + ".." + QByteArray(8, '\0'));
        unsafeName[11] = 2; // two files
        const QByteArray cases[] = { flat.left(flat.size() - 1), flat + "x", hugeLength, unsafeName,
            QByteArray("VXRTFD"), QByteArray() };
        for (const QByteArray &data : cases) {
            Error error;
            EXPECT_FALSE(Rtfd::readFlat(data, &error)) << data.left(40).toHex().toStdString();
            EXPECT_EQ(error.code, RtfReadCorruptError);
        }
    }

} // namespace

// A writer killed mid-way leaves its hidden folder; the next write of the document sweeps it,
// and leaves what only looks alike.
TEST(Rtfd, NextWriteRemovesWhatAKilledWriterLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Doc.rtfd");
    ASSERT_TRUE(Rtfd::writeFolder(path, twoImages()));
    for (const char *name : { ".Doc.rtfd.a1B2c3", ".Doc.rtfd.ZZZZZZ" }) {
        // The inner folder keeps the leftover from being empty, so the sweep has to remove whole
        // trees.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(name) + "/inner"));
        // Age is what tells a leftover from a save in progress: the Wr1t3s folder below has a name
        // of the same shape but is not made old, and it has to survive.
        vxtest::makeOld(dir.filePath(QString::fromLatin1(name)));
    }
    // A writer of this process at work beside it: its folder is not a leftover.
    ASSERT_TRUE(QDir(dir.path()).mkdir(".Doc.rtfd.Wr1t3s"));
    // The first two are created just below; the document and the working writer's folder are there
    // already.
    const QStringList kept { ".Doc.rtfd.notes-1", ".Other.rtfd.a1B2c3", "Doc.rtfd",
        ".Doc.rtfd.Wr1t3s" };
    ASSERT_TRUE(QDir(dir.path()).mkdir(kept.at(0)));
    ASSERT_TRUE(QDir(dir.path()).mkdir(kept.at(1)));
    ASSERT_TRUE(Rtfd::writeFolder(path, AttributedString(QStringLiteral("again"))));
    QStringList left
        = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Both lists are sorted the same way, so the order in which the directory is listed does not
    // matter.
    left.sort();
    QStringList want = kept;
    want.sort();
    EXPECT_EQ(left, want);
}

// A save killed mid-way leaves a whole hidden copy of the document beside it; the next start
// removes it (and only it), even when that document is never saved again.
TEST(Rtfd, TheNextStartRemovesWhatAKilledSaveLeft)
{
    QTemporaryDir dir;
    QTemporaryDir state;
    // The notes about saves in progress are kept under this folder. It is redirected before the
    // first save and before the fork, so that child and parent share the same private place and
    // nothing of the user's is touched.
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    const QString path = dir.filePath("Big.rtfd");
    ASSERT_TRUE(Rtfd::writeFolder(path, AttributedString(QStringLiteral("old"))));
    const QByteArray oldText = readFile(path + "/TXT.rtf");

    // The 200 MiB attachment makes the save last long enough for the parent to see the hidden copy
    // and kill the child before it is done.
    AttributedString big(QStringLiteral("big "));
    big.append(AttributedString(QStringLiteral("\uFFFC"),
        { { AttachmentAttributeName,
            attachment("huge.bin", QByteArray(200 * 1024 * 1024, 'h')) } }));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must not go on into the rest of the test: its copies of the QTemporaryDir
        // objects would delete the directories the parent is still using. _exit ends it here,
        // without running destructors or exit handlers.
        Rtfd::writeFolder(path, big);
        ::_exit(0);
    }
    // Killed once its hidden copy has begun.
    const auto hidden
        = [&] { return QDir(dir.path()).entryList({ ".Big.rtfd.*" }, QDir::Dirs | QDir::Hidden); };
    // Looks about every millisecond and gives up after 20 seconds, so a child that never starts
    // its copy fails the test instead of hanging it.
    QElapsedTimer clock;
    clock.start();
    while (hidden().isEmpty() && clock.elapsed() < 20000)
        ::usleep(1000);
    ::kill(child, SIGKILL);
    // Waiting makes sure that the child is gone, and can write no more, before the folder is
    // examined.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(hidden().size(), 1) << "the save ended before it could be killed";

    // The child's memory died with it, so the parent can learn of the unfinished save only from
    // what was left on disk.
    Rtfd::removeLeftoversOfInterruptedWrites();
    EXPECT_TRUE(hidden().isEmpty());
    EXPECT_EQ(readFile(path + "/TXT.rtf"), oldText);
    // The note about the save has to go together with the copy, or later starts would keep looking
    // for it.
    EXPECT_TRUE(QDir(state.filePath("Vermilox/rtfd-writes")).isEmpty());
    // A variable that was not set before comes back as an empty one, which the XDG rules treat the
    // same.
    qputenv("XDG_STATE_HOME", savedState);
}

} // namespace rtfd_cases
