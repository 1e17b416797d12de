/*
 * Checks which reports a file watcher gives for real changes on disk and where they go. Each test
 * adds a path, changes it through Qt or a system call, and then lets the watcher read its queue,
 * either directly with processPendingEvents or through the event loop. Reports reach a recording
 * delegate, a notification centre or both. Emptying the recorder after a step keeps the reports of
 * one change apart from those of the next.
 */
#include "common/foundation/filewatcher.h"

#include "platform/core/notificationcenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

struct Report {
    QString name;
    QString path;
    friend bool operator==(const Report &, const Report &) = default;
};

// The test framework finds this by argument lookup and prints readable reports when a comparison
// of lists fails.
void PrintTo(const Report &r, std::ostream *os)
{
    *os << r.name.toStdString() << " @ " << r.path.toStdString();
}

class Recorder : public FileWatcherDelegate
{
public:
    void watcherReceivedNotification(
        FileWatcher &, const QString &name, const QString &path) override
    {
        reports.append({ name, path });
    }
    // What arrived since the last call.
    QList<Report> take() { return std::exchange(reports, {}); }

    QList<Report> reports;
};

// Creates the file if it is missing. The QFile closes on return, which flushes its buffer, so the
// change is on disk before the caller asks the watcher for events.
void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

class FileWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.path() + "/watched.txt";
        // The file exists before a test adds its watch, so its creation does not show up among the
        // reports.
        append(file, "start");
        watcher.setDelegate(&recorder);
    }

    QTemporaryDir dir;
    QString file;
    FileWatcher watcher;
    Recorder recorder;
};

} // namespace

TEST_F(FileWatcherTest, ReportsAWriteARenameAndADelete)
{
    ASSERT_TRUE(watcher.addPath(file));

    append(file, " more");
    watcher.processPendingEvents();
    EXPECT_EQ(recorder.take(), (QList<Report> { { FileWatcherFileWrittenToNotification, file } }));

    const QString moved = dir.path() + "/moved.txt";
    // The system call renames the entry itself, so the watched file stays the same one under a new
    // name.
    ASSERT_EQ(::rename(native(file).constData(), native(moved).constData()), 0);
    watcher.processPendingEvents();
    // Reported under the path as it was added.
    EXPECT_EQ(recorder.take(), (QList<Report> { { FileWatcherFileRenamedNotification, file } }));

    // A write after the rename still reaches the watch.
    append(moved, "!");
    watcher.processPendingEvents();
    EXPECT_EQ(recorder.take(), (QList<Report> { { FileWatcherFileWrittenToNotification, file } }));

    ASSERT_EQ(::unlink(native(moved).constData()), 0);
    watcher.processPendingEvents();
    EXPECT_EQ(recorder.take(), (QList<Report> { { FileWatcherFileDeletedNotification, file } }));
}

TEST_F(FileWatcherTest, ReportsOnlyTheEventsAskedFor)
{
    // NoteWrite is left out of the mask, so growth is reported as a size increase alone and not
    // also as a write.
    ASSERT_TRUE(watcher.addPathToQueue(
        file, FileWatcher::NoteExtend | FileWatcher::NoteLink | FileWatcher::NoteAttrib));

    append(file, "grows");
    watcher.processPendingEvents();
    EXPECT_EQ(
        recorder.take(), (QList<Report> { { FileWatcherFileSizeIncreasedNotification, file } }));

    // The file goes from 10 bytes ("start" and "grows") to 1, and NoteExtend covers growth only,
    // so nothing is reported.
    ASSERT_EQ(::truncate(native(file).constData(), 1), 0); // a write that shrinks it
    watcher.processPendingEvents();
    EXPECT_TRUE(recorder.take().isEmpty());

    // A hard link adds a second name for the same file, which raises its link count from 1 to 2.
    ASSERT_EQ(::link(native(file).constData(), native(dir.path() + "/second-name").constData()), 0);
    watcher.processPendingEvents();
    EXPECT_EQ(
        recorder.take(), (QList<Report> { { FileWatcherFileLinkCountChangedNotification, file } }));

    ASSERT_EQ(::chmod(native(file).constData(), 0600), 0);
    watcher.processPendingEvents();
    EXPECT_EQ(recorder.take(),
        (QList<Report> { { FileWatcherFileAttributesChangedNotification, file } }));
}

TEST_F(FileWatcherTest, WatchesFoldersEntries)
{
    const QString folder = dir.path() + "/folder";
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(watcher.addPathToQueue(folder, FileWatcher::DefaultEvents | FileWatcher::NoteLink));

    append(folder + "/new.txt", "x");
    watcher.processPendingEvents();
    // Creating and filling the file may give more than one report, so only the first is compared.
    // On an empty list value(0) gives a blank Report, which fails the check without reading out of
    // range.
    EXPECT_EQ(recorder.take().value(0), (Report { FileWatcherFileWrittenToNotification, folder }));

    // On traditional Unix file systems the ".." entry of a new subfolder is a link to its parent,
    // so the parent's link count changes along with its contents.
    ASSERT_TRUE(QDir().mkdir(folder + "/child"));
    watcher.processPendingEvents();
    EXPECT_EQ(recorder.take(),
        (QList<Report> { { FileWatcherFileWrittenToNotification, folder },
            { FileWatcherFileLinkCountChangedNotification, folder } }));

    ASSERT_TRUE(QDir(folder).removeRecursively());
    watcher.processPendingEvents();
    // Removing the entries inside changes the folder too, so other reports may come with the
    // deletion and only its presence is checked.
    EXPECT_TRUE(recorder.take().contains(Report { FileWatcherFileDeletedNotification, folder }));
}

TEST_F(FileWatcherTest, RemovedPathsAreQuietAndMissingPathsRefused)
{
    EXPECT_FALSE(watcher.addPath(dir.path() + "/missing"));
    ASSERT_TRUE(watcher.addPath(file));
    ASSERT_TRUE(watcher.addPath(file)); // added twice: reported twice
    append(file, "x");
    watcher.processPendingEvents();
    EXPECT_EQ(recorder.take().size(), 2);

    // One call ends both watches added above, since the next write gives no report at all.
    watcher.removePath(file);
    append(file, "y");
    watcher.processPendingEvents();
    EXPECT_TRUE(recorder.take().isEmpty());

    ASSERT_TRUE(watcher.addPath(file));
    watcher.removeAllPathsFromQueue();
    append(file, "z");
    watcher.processPendingEvents();
    EXPECT_TRUE(recorder.take().isEmpty());
}

TEST_F(FileWatcherTest, WithoutADelegateTheEventLoopPostsNotifications)
{
    // The fixture sets the recorder as delegate; without one the reports go to the notification
    // centre.
    watcher.setDelegate(nullptr);
    QList<vx::Notification> posted;
    auto &center = vx::NotificationCenter::local();
    const auto token = center.addObserver(FileWatcherFileWrittenToNotification, &watcher,
        [&](const vx::Notification &n) { posted.append(n); });
    ASSERT_TRUE(watcher.addPath(file));

    append(file, "x");
    QCoreApplication::processEvents(); // the watcher reads its queue when the loop runs
    // The observer refers to a local list, so it has to be gone before the test returns.
    center.removeObserver(token);

    ASSERT_EQ(posted.size(), 1);
    // The watcher itself is the sender, which lets an observer listen to one watcher, and the path
    // travels in userInfo.
    EXPECT_EQ(posted[0].object, &watcher);
    EXPECT_EQ(posted[0].userInfo, (QVariantMap { { "path", file } }));
}

TEST_F(FileWatcherTest, AlwaysNotifyReachesBothTheDelegateAndTheCentre)
{
    watcher.setAlwaysNotify(true);
    int posted = 0;
    auto &center = vx::NotificationCenter::local();
    // The empty name asks for notifications of any name from this watcher, so an unexpected extra
    // one would raise the count too.
    const auto token
        = center.addObserver(QString(), &watcher, [&](const vx::Notification &) { ++posted; });
    ASSERT_TRUE(watcher.addPath(file));
    append(file, "x");
    watcher.processPendingEvents();
    center.removeObserver(token);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(recorder.take().size(), 1);
}
