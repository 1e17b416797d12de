/*
 * Checks how a folder tree is walked: what is offered to the delegate, which folders are entered,
 * how links are treated and how failures come back. The recorder notes each item it is offered,
 * and its answer decides whether the sweep enters a folder or hands over a file's contents. Most
 * tests share a small tree with a cycle, a link to a folder and a dangling link, then compare what
 * was recorded with a full list of expected items. The last tests cover the static helpers for
 * references, item flags and dates, which need no sweep.
 */
#include "common/foundation/foldersweeper.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Records what the sweep offers (paths relative to the root, folders with a trailing slash)
// and the contents it hands over; accepts everything unless told otherwise.
class Recorder : public FolderSweeperDelegate
{
public:
    explicit Recorder(QString root)
        : m_root(std::move(root))
    {
    }

    bool sweeperShouldProcessObject(FolderSweeper &sweeper, const FileRef &ref, const QString &name,
        const CatalogInfo &info, bool isFolder) override
    {
        // During a callback the sweeper's current path must be that of the item being offered.
        EXPECT_EQ(sweeper.pathForRef(), ref.path);
        EXPECT_EQ(bool(info.nodeFlags & CatalogInfo::NodeIsDirectory), isFolder);
        const QString entry = relative(ref.path) + (isFolder ? QStringLiteral("/") : QString());
        offered << entry;
        names << name;
        // Keyed by path, so a folder reached twice, directly and through a link, leaves one entry
        // here but two in the offered list.
        infos.insert(entry, info);
        // Compares the bare name, not the path. The answer below is still returned, so stopping
        // does not itself refuse the current item.
        if (stopAt == name)
            sweeper.stop();
        // Refusing a folder keeps the sweep out of it, though the folder has been recorded as
        // offered by then.
        return isFolder ? enterFolders : true;
    }

    bool wantsFileContents() const override { return wantContents; }

    void sweeperProcessFile(FolderSweeper &sweeper, const FileRef &ref, const QString &,
        const CatalogInfo &, QByteArrayView contents) override
    {
        EXPECT_EQ(sweeper.pathForRef(), ref.path);
        // The view does not own its bytes, so they are copied to outlast the callback.
        contentsByPath.insert(relative(ref.path), contents.toByteArray());
    }

    QString relative(const QString &path) const { return QDir(m_root).relativeFilePath(path); }

    QStringList offered;
    QStringList names;
    QMap<QString, CatalogInfo> infos;
    QMap<QString, QByteArray> contentsByPath;
    bool enterFolders = true;
    bool wantContents = false;
    QString stopAt;

private:
    QString m_root;
};

using vxtest::writeFile;

// The order of entries in a folder depends on the file system, so lists are compared sorted.
// Duplicates stay, which lets a test count repeated visits.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// root/
//   a.txt  empty.txt  sub/b.txt  sub/deeper/c.txt
//   sub/up -> ..        (a link back to the root: a cycle)
//   link-to-sub -> sub  (a link to a folder)
//   dangling -> missing.txt
class FolderSweeperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        ASSERT_TRUE(QDir(root).mkpath("sub/deeper"));
        writeFile(root + "/a.txt", "alpha");
        writeFile(root + "/empty.txt", "");
        writeFile(root + "/sub/b.txt", "beta");
        writeFile(root + "/sub/deeper/c.txt", "gamma");
        // A relative link target is resolved from the folder that holds the link, so ".." inside
        // "sub" is the root.
        ASSERT_EQ(::symlink("..", QFile::encodeName(root + "/sub/up").constData()), 0);
        ASSERT_EQ(::symlink("sub", QFile::encodeName(root + "/link-to-sub").constData()), 0);
        ASSERT_EQ(::symlink("missing.txt", QFile::encodeName(root + "/dangling").constData()), 0);
    }

    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST(FolderSweeperRefusal, BadStartsFailWithoutCallingTheDelegate)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/file.txt", "x");
    Recorder recorder(dir.path());
    // A start that is a file gives NotAFolderErr, while a missing path, an empty path and a
    // missing delegate give ParamErr.
    const struct {
        QString path;
        bool withDelegate;
        int status;
    } cases[] = {
        { dir.path() + "/file.txt", true, NotAFolderErr },
        { dir.path() + "/nothing-here", true, ParamErr },
        { QString(), true, ParamErr },
        { dir.path(), false, ParamErr },
    };
    for (const auto &c : cases) {
        // A new sweeper per row keeps one row's delegate and state out of the next.
        FolderSweeper sweeper;
        sweeper.setDelegate(c.withDelegate ? &recorder : nullptr);
        vx::Error error;
        EXPECT_FALSE(sweeper.sweepFolder(c.path, 0, &error)) << c.path.toStdString();
        EXPECT_EQ(error.domain, OSStatusErrorDomain);
        EXPECT_EQ(error.code, c.status) << c.path.toStdString();
    }
    EXPECT_TRUE(recorder.offered.isEmpty());
}

TEST_F(FolderSweeperTest, FollowsLinksSkipsAncestorsAndOffersDanglingLinksAsTheyAre)
{
    Recorder recorder(root);
    recorder.wantContents = true;
    FolderSweeper sweeper;
    // Following links is the default; the test relies on it and never switches it on.
    ASSERT_TRUE(sweeper.followsLinks());
    sweeper.setDelegate(&recorder);
    vx::Error error;
    // The sweep succeeds and still fills in the error: the result says the walk was carried out,
    // the error tells of an item that failed on the way.
    ASSERT_TRUE(sweeper.sweepFolder(root, CatalogInfo::DataSizes, &error));
    // The one failure: the dangling link has no contents to hand over.
    EXPECT_EQ(error.code, FileNotFoundErr) << error.localizedDescription().toStdString();
    EXPECT_EQ(error.userInfo.value(vx::FilePathErrorKey), root + "/dangling");

    // The link to "sub" is offered as the folder it points at (under the link's name) and
    // swept again; "up" leads back to a folder on the current path and is skipped both times.
    EXPECT_EQ(sorted(recorder.offered),
        sorted({ "a.txt", "empty.txt", "dangling", "sub/", "sub/b.txt", "sub/deeper/",
            "sub/deeper/c.txt", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt" }));
    // Paths show the resolved folder, so only the names tell that one of the two "sub/" entries
    // came through the link.
    EXPECT_TRUE(recorder.names.contains("link-to-sub"));
    EXPECT_FALSE(recorder.names.contains("up"));

    EXPECT_EQ(recorder.contentsByPath.value("a.txt"), QByteArray("alpha"));
    EXPECT_EQ(recorder.contentsByPath.value("sub/deeper/c.txt"), QByteArray("gamma"));
    // An empty file is handed over with empty contents, unlike the dangling link, which is not
    // handed over at all. value() alone could not tell these apart.
    EXPECT_TRUE(recorder.contentsByPath.contains("empty.txt"));
    EXPECT_TRUE(recorder.contentsByPath.value("empty.txt").isEmpty());
    EXPECT_FALSE(recorder.contentsByPath.contains("dangling"));
    // The sizes were asked for with DataSizes; "beta" has 4 bytes.
    EXPECT_EQ(recorder.infos.value("sub/b.txt").dataLogicalSize, 4u);
}

TEST_F(FolderSweeperTest, WithoutFollowingLinksEveryLinkIsAPlainItem)
{
    Recorder recorder(root);
    FolderSweeper sweeper;
    // Links are now offered under their own paths without a trailing slash and never entered, so
    // "sub/up" appears and the cycle needs no special care.
    sweeper.setFollowsLinks(false);
    sweeper.setDelegate(&recorder);
    ASSERT_TRUE(sweeper.sweepFolder(root, 0, nullptr));
    EXPECT_EQ(sorted(recorder.offered),
        sorted({ "a.txt", "empty.txt", "dangling", "link-to-sub", "sub/", "sub/b.txt", "sub/up",
            "sub/deeper/", "sub/deeper/c.txt" }));
    // The flags describe the link itself and not the folder it points at.
    EXPECT_EQ(FolderSweeper::itemFlagsForRef(FileRef { root + "/link-to-sub" }, nullptr)
            & FolderSweeper::ItemIsSymlink,
        FolderSweeper::ItemIsSymlink);
}

TEST_F(FolderSweeperTest, ADelegateThatEntersNoFolderSeesTheTopLevelOnly)
{
    Recorder recorder(root);
    // The link to "sub" counts as a folder here, since links are followed by default, and is
    // refused like "sub" itself.
    recorder.enterFolders = false;
    FolderSweeper sweeper;
    sweeper.setDelegate(&recorder);
    ASSERT_TRUE(sweeper.sweepFolder(root, 0, nullptr));
    EXPECT_EQ(
        sorted(recorder.names), sorted({ "a.txt", "empty.txt", "dangling", "link-to-sub", "sub" }));
}

TEST_F(FolderSweeperTest, StopEndsTheWholeSweepAfterTheCurrentItem)
{
    Recorder recorder(root);
    recorder.stopAt = "c.txt"; // two levels down
    FolderSweeper sweeper;
    // With links off, "c.txt" can be reached by one path only, and a full sweep has a fixed number
    // of items to compare with below.
    sweeper.setFollowsLinks(false);
    sweeper.setDelegate(&recorder);
    // A stopped sweep still counts as a success.
    ASSERT_TRUE(sweeper.sweepFolder(root, 0, nullptr));
    // Being last shows that neither "deeper" nor the folders above it went on after the stop.
    EXPECT_EQ(recorder.names.last(), QStringLiteral("c.txt"));
    EXPECT_EQ(recorder.names.count("c.txt"), 1);

    // The flag does not outlive the sweep.
    Recorder again(root);
    sweeper.setDelegate(&again);
    ASSERT_TRUE(sweeper.sweepFolder(root, 0, nullptr));
    // Five items at the top, three in "sub" and one in "deeper" make nine.
    EXPECT_EQ(again.names.size(), 9);
}

TEST(FolderSweeperFailures, AreRecordedAndTheSweepGoesOn)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath("sub"));
    writeFile(root + "/sub/file.txt", "text");
    // Opening a pipe for reading normally blocks until someone opens it for writing, so a sweep
    // that tried would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);
    // The link points at itself, so the system can never resolve it.
    ASSERT_EQ(::symlink("self", QFile::encodeName(root + "/self").constData()), 0);
    Recorder recorder(root);
    recorder.wantContents = true;
    FolderSweeper sweeper;
    sweeper.setDelegate(&recorder);
    vx::Error error;
    // The pipe is never read (nothing waits on it); the endless link stays unresolved.
    ASSERT_TRUE(sweeper.sweepFolder(root, 0, &error));
    EXPECT_EQ(error.domain, OSStatusErrorDomain);
    EXPECT_EQ(error.code, IOErr);
    EXPECT_EQ(sorted(recorder.names), sorted({ "pipe", "self", "sub", "file.txt" }));
    // Both odd items were offered, but only the regular file had its contents handed over.
    EXPECT_EQ(recorder.contentsByPath, (QMap<QString, QByteArray> { { "sub/file.txt", "text" } }));
}

TEST(FolderSweeperHelpers, ReferencesFlagsAndExtensions)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/notes.txt", "x");
    writeFile(dir.path() + "/.hidden", "x");
    FileRef ref;
    bool isFolder = true;
    ASSERT_TRUE(FolderSweeper::refForPath(dir.path() + "/notes.txt", &ref, &isFolder));
    EXPECT_FALSE(isFolder);
    EXPECT_EQ(FolderSweeper::pathForRef(ref), dir.path() + "/notes.txt");
    EXPECT_FALSE(FolderSweeper::refForPath(dir.path() + "/none", &ref, &isFolder));
    EXPECT_FALSE(FolderSweeper::refForPath(QString(), &ref, &isFolder));

    QString extension;
    EXPECT_EQ(FolderSweeper::itemFlagsForRef(FileRef { dir.path() + "/notes.txt" }, &extension),
        quint32(FolderSweeper::ItemIsPlainFile));
    EXPECT_EQ(extension, QStringLiteral("txt"));
    // The leading dot makes the file invisible and does not start an extension. The variable still
    // holds "txt" from the check before, so the empty result shows that it is overwritten.
    EXPECT_EQ(FolderSweeper::itemFlagsForRef(FileRef { dir.path() + "/.hidden" }, &extension),
        quint32(FolderSweeper::ItemIsPlainFile | FolderSweeper::ItemIsInvisible));
    EXPECT_EQ(extension, QString());
    // The extension may be left out by passing null.
    EXPECT_EQ(FolderSweeper::itemFlagsForRef(FileRef { dir.path() }, nullptr),
        quint32(FolderSweeper::ItemIsContainer));
    // A folder whose extension is a package type is a package.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Letter.rtfd"));
    EXPECT_EQ(FolderSweeper::itemFlagsForRef(FileRef { dir.path() + "/Letter.rtfd" }, &extension),
        quint32(FolderSweeper::ItemIsContainer | FolderSweeper::ItemIsPackage));
    EXPECT_EQ(extension, QStringLiteral("rtfd"));
}

TEST(FolderSweeperHelpers, FileSystemDatesConvertBothWays)
{
    // An interval counts seconds from the reference date, UTCDateTime from 1 January 1904. The two
    // lie 35430 days apart, and 35430 * 86400 = 3061152000. The fraction is in units of 1/65536
    // second, so 0.5 becomes 32768.
    const struct {
        double interval;
        quint64 seconds;
        quint16 fraction;
    } cases[] = {
        { 0.0, 3061152000u, 0 }, // the reference date
        { 0.5, 3061152000u, 32768 }, { -3061152000.0, 0, 0 }, // 1 January 1904
        { -3061152001.0, 0, 0 }, // earlier dates do not fit: the earliest one
        { 1e20, 0xFFFFFFFFFFFFu, 0xFFFF }, // nor do later ones than 48 bits hold
    };
    for (const auto &c : cases) {
        const UTCDateTime dt = FolderSweeper::UTCDateTimeFromInterval(c.interval);
        EXPECT_EQ(dt.seconds, c.seconds) << c.interval;
        EXPECT_EQ(dt.fraction, c.fraction) << c.interval;
    }
    // One day past the reference date plus 16384/65536 of a second gives 86400 + 0.25.
    EXPECT_DOUBLE_EQ(
        FolderSweeper::intervalFromUTCDateTime({ 3061152000u + 86400, 16384 }), 86400.25);
}
