#include "platform/core/atomicfile.h"
#include "platform/core/propertylist.h"
#include "tests/support/files.h"
#include "tests/support/fulldisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

using namespace vx;

namespace
{

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

using vxtest::makeOld;
using vxtest::writeFile;

struct ClearFaults {
    ~ClearFaults() { injectWriteFaultsForTesting({}); }
};

} // namespace

// A device that fails at any step of the write: the old file keeps every byte, nothing is
// left beside it, and the caller hears what happened.
TEST(AtomicFile, AFailingDeviceLeavesTheOldFileAndReportsTheFailure)
{
    const struct {
        const char *name;
        InjectedWriteFaults faults;
        qint64 code;
    } cases[] = {
        { "disk full at once", { ENOSPC, 0, 0, 0 }, 640 },
        { "disk full mid-way", { ENOSPC, 700, 0, 0 }, 640 },
        { "I/O error mid-way", { EIO, 10, 0, 0 }, 512 },
        { "I/O error on fsync", { 0, 0, EIO, 0 }, 512 },
        { "disk full on fsync", { 0, 0, ENOSPC, 0 }, 640 },
        { "I/O error on close", { 0, 0, 0, EIO }, 512 },
        { "quota on close", { 0, 0, 0, EDQUOT }, 640 },
    };
    QTemporaryDir folder;
    const QString path = folder.filePath("notes.txt");
    const QByteArray old = QByteArray("old line\n").repeated(128);
    writeFile(path, old);
    ClearFaults clear;
    for (const auto &c : cases) {
        injectWriteFaultsForTesting(c.faults);
        Error error;
        EXPECT_FALSE(writeFileAtomically(path, QByteArray(2000, 'n'), &error)) << c.name;
        EXPECT_EQ(contents(path), old) << c.name;
        EXPECT_EQ(entries(folder.path()), QStringList { "notes.txt" }) << c.name;
        EXPECT_EQ(error.domain, "NSCocoaErrorDomain") << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_TRUE(error.localizedDescription().contains("\u201cnotes.txt\u201d")) << c.name;
        EXPECT_EQ(error.userInfo.value(FilePathErrorKey).toString(), path) << c.name;
        // So does the write that leaves the folder's flush to its caller.
        QString folderLeft;
        EXPECT_FALSE(
            writeFileAtomicallyLeavingFolder(path, QByteArray(2000, 'n'), &folderLeft, &error))
            << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_TRUE(folderLeft.isEmpty()) << c.name;
        EXPECT_EQ(contents(path), old) << c.name;
        EXPECT_EQ(entries(folder.path()), QStringList { "notes.txt" }) << c.name;

        // The writers that build a folder of files fail the same way.
        QString reason;
        EXPECT_FALSE(writeFileDurably(folder.filePath("part"), QByteArray(2000, 'p'), &reason))
            << c.name;
        EXPECT_FALSE(reason.isEmpty()) << c.name;
        QFile::remove(folder.filePath("part"));
    }
    injectWriteFaultsForTesting({});
    EXPECT_TRUE(writeFileAtomically(path, "new\n"));
    EXPECT_EQ(contents(path), "new\n");
}

// On a real full disk (a tmpfs filled to its last block) a small file, rewritten whole, is
// not turned into an empty one; neither is a property-list file.
TEST(AtomicFile, AFullDiskNeverEmptiesAFile)
{
    vxtest::FullDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a tmpfs here; the injected faults cover this";
    const QByteArray old = QByteArray("kept\n").repeated(230);
    ASSERT_TRUE(disk.put("doc.txt", old));
    const QByteArray oldList = PropertyList::write(QVariantMap { { "Key", "value" } });
    ASSERT_TRUE(disk.put("settings.plist", oldList));
    ASSERT_TRUE(disk.fill());

    for (int run = 0; run < 6; ++run) {
        Error error;
        EXPECT_FALSE(writeFileAtomically(disk.filePath("doc.txt"), "short", &error));
        EXPECT_EQ(error.code, 640);
        EXPECT_EQ(contents(disk.filePath("doc.txt")), old);
        EXPECT_FALSE(PropertyList::writeFile(disk.filePath("settings.plist"),
            QVariantMap { { "Key", "other" } }, PropertyList::Format::Xml, &error));
        EXPECT_EQ(contents(disk.filePath("settings.plist")), oldList);
    }
    EXPECT_EQ(entries(disk.path()), (QStringList { ".filler", "doc.txt", "settings.plist" }));
}

// A replaced file keeps its permissions, and a link is written through, not replaced.
TEST(AtomicFile, AReplacedFileKeepsItsPermissionsAndLinksStay)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("private.txt");
    writeFile(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(path, folder.filePath("link.txt")));

    ASSERT_TRUE(writeFileAtomically(folder.filePath("link.txt"), "new"));
    EXPECT_TRUE(QFileInfo(folder.filePath("link.txt")).isSymLink());
    EXPECT_EQ(contents(path), "new");
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(folder.path()), (QStringList { "link.txt", "private.txt" }));

    // Written through the link, the folder left to flush is the file's.
    QString left;
    ASSERT_TRUE(writeFileAtomicallyLeavingFolder(folder.filePath("link.txt"), "newer", &left));
    EXPECT_EQ(left, QFileInfo(path).canonicalPath());
    EXPECT_EQ(contents(path), "newer");
    EXPECT_TRUE(QFileInfo(folder.filePath("link.txt")).isSymLink());

    Error error;
    EXPECT_FALSE(writeFileAtomically(folder.filePath("missing/file.txt"), "x", &error));
    EXPECT_EQ(error.code, 4);
}

namespace
{

mode_t umaskOfProcess()
{
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

} // namespace

// Where the file system can make files without a name, nothing of the new file is seen beside
// the target while it is written (a kill then leaves nothing); elsewhere a hidden file is, and
// what killed writers left of it goes before the next write of that target.
TEST(AtomicFile, WritesLeaveNothingForAKillToStrandOrSweepWhatWasLeft)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("notes.txt");
    writeFile(path, "old");
    ClearFaults clear;
    for (const bool unnamed : { true, false }) {
        SCOPED_TRACE(unnamed);
        InjectedWriteFaults faults;
        faults.withoutUnnamedFiles = !unnamed;
        injectWriteFaultsForTesting(faults);
        const QString killed = folder.filePath(".notes.txt.vxsave-killed");
        const QString running = folder.filePath(".notes.txt.vxsave-running");
        const QString other = folder.filePath(".other.txt.vxsave-killed");
        writeFile(killed, "left by a killed writer");
        makeOld(killed);
        writeFile(running, "a writer of now");
        writeFile(other, "left for another file");
        makeOld(other);
        QStringList whileWriting;
        ASSERT_TRUE(writeFileAtomicallyWith(path, [&](QIODevice &device) {
            whileWriting = entries(folder.path());
            device.write("new");
        }));
        EXPECT_EQ(contents(path), "new");
        const QStringList before { ".notes.txt.vxsave-killed", ".notes.txt.vxsave-running",
            ".other.txt.vxsave-killed", "notes.txt" };
        if (unnamed) {
            EXPECT_EQ(whileWriting, before);
            EXPECT_TRUE(QFile::exists(killed));
        } else {
            EXPECT_EQ(whileWriting.size(), 4);
            EXPECT_FALSE(whileWriting.contains(".notes.txt.vxsave-killed"));
            EXPECT_FALSE(QFile::exists(killed));
        }
        EXPECT_TRUE(QFile::exists(running));
        // The sweep of a whole folder (the autosaved copies at start) takes every target's.
        removeAtomicWriteLeftoversIn(folder.path());
        EXPECT_EQ(
            entries(folder.path()), (QStringList { ".notes.txt.vxsave-running", "notes.txt" }));
        QFile::remove(running);
    }
}

// The folder writers: a new folder has the mode a new folder gets under the umask, and a swap
// a kill cut in two is put right, the old folder back in its place.
TEST(AtomicFile, FoldersBesideTakeTheUmaskAndAnInterruptedSwapIsUndone)
{
    QTemporaryDir folder;
    const QString target = folder.filePath("doc.rtfd");
    QString reason;
    const QString made = makeFolderBeside(target, "tmp-", &reason);
    ASSERT_FALSE(made.isEmpty()) << reason.toStdString();
    EXPECT_TRUE(QFileInfo(made).fileName().startsWith(".doc.rtfd.tmp-"));
    EXPECT_EQ(QFileInfo(made).fileName().size(), QString(".doc.rtfd.tmp-").size() + 6);
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0777 & ~umaskOfProcess());

    writeFile(made + "/TXT.rtf", "new");
    ASSERT_TRUE(QDir().mkpath(target));
    writeFile(target + "/TXT.rtf", "old");
    ASSERT_TRUE(swapIntoPlace(made, target, &reason)) << reason.toStdString();
    EXPECT_EQ(contents(target + "/TXT.rtf"), "new");
    EXPECT_EQ(contents(made + "/TXT.rtf"), "old");

    // Killed after the old folder went aside and before the new one came in.
    ASSERT_TRUE(QFile::rename(target, swapAsidePath(target)));
    EXPECT_TRUE(recoverInterruptedSwap(target));
    EXPECT_EQ(contents(target + "/TXT.rtf"), "new");
    // Killed after the new one came in: what waits aside goes.
    ASSERT_TRUE(QDir().mkpath(swapAsidePath(target)));
    EXPECT_FALSE(recoverInterruptedSwap(target));
    EXPECT_FALSE(QFileInfo::exists(swapAsidePath(target)));
    EXPECT_EQ(contents(target + "/TXT.rtf"), "new");
}
