/*
 * Covers the event log from a single line up to the directory tree that holds it. Events become
 * tab-separated lines, and a log file collects them. The repository places these files by state,
 * session, fragment and priority, as in v1/ACTIVE/100_s/200_f/1.log. Fragments are prepared under
 * a .prep name and then moved into place, while removal and clean-up delete what has become empty
 * or does not belong. Each test that touches the disk builds its own tree in a temporary folder
 * and checks which paths are left.
 */
#include "crashreporting/flgeventlog.h"

#include "testfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace
{

using Repo = FLGEventLogSessionRepository;

TEST(EventLogEvent, SerialisesLines)
{
    // The optional separates no payload from an empty one: without a payload the line ends after
    // the key, while an empty payload still writes its length 0 and an empty column.
    const struct {
        std::optional<QByteArray> payload;
        QByteArray expected;
    } cases[] = {
        { std::nullopt, "1700000000123\tapp_launched\n" },
        { QByteArray("abc"), "1700000000123\tapp_launched\t3\tabc\n" },
        // Binary-safe: the length tells where the payload ends.
        { QByteArray("a\tb\nc", 5), "1700000000123\tapp_launched\t5\ta\tb\nc\n" },
        { QByteArray(""), "1700000000123\tapp_launched\t0\t\n" },
    };
    for (const auto &c : cases) {
        // The first argument does not appear in the expected lines, which hold just time, key and
        // payload. It does count when events are compared, as the last check of this test shows.
        const FLGEventLogEvent event(
            1, 1700000000123ull, QStringLiteral("app_launched"), c.payload);
        EXPECT_EQ(event.eventData(), c.expected);
    }
    const FLGEventLogEvent a(1, 5, "k", QByteArray("p"));
    EXPECT_TRUE(a == FLGEventLogEvent(1, 5, "k", QByteArray("p")));
    EXPECT_FALSE(a == FLGEventLogEvent(1, 5, "k"));
    EXPECT_FALSE(a == FLGEventLogEvent(2, 5, "k", QByteArray("p")));
}

TEST(EventLogRepository, NamesLogFilesByPriority)
{
    EXPECT_EQ(Repo::activeEventLogFileNameForPriority(0), "0.log");
    EXPECT_EQ(Repo::activeEventLogFileNameForPriority(2), "2.log");
    EXPECT_TRUE(Repo::activeEventLogFileNameForPriority(3).isEmpty());
    // A name counts when it is a priority from 0 to 2 followed by .log or .log.zip. Anything else
    // gives -1, including a well-formed name with priority 3.
    const std::pair<const char *, int> names[] = {
        { "0.log", 0 },
        { "1.log", 1 },
        { "2.log.zip", 2 },
        { "3.log", -1 },
        { "3.log.zip", -1 },
        { "2.txt", -1 },
        { "log", -1 },
    };
    for (const auto &[name, priority] : names)
        EXPECT_EQ(Repo::priorityForEventLogFileWithName(QString::fromLatin1(name)), priority)
            << name;
}

TEST(EventLogFile, AppendsAndNeverTruncates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("0.log");
    writeFile(path, "old\n");
    {
        // The inner block closes the file before its content is read back from disk below.
        std::unique_ptr<FLGEventLogFile> file = FLGEventLogFile::open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->fileSize(), 4u);
        vx::Error error;
        ASSERT_TRUE(file->appendEvent(FLGEventLogEvent(0, 7, "key"), &error));
        // The 4 bytes of "old\n" stay, and "7\tkey\n" adds 1 + 1 + 3 + 1 = 6.
        EXPECT_EQ(file->fileSize(), 4u + 6u);
        EXPECT_EQ(file->readFromFile(&error).value_or(QByteArray()), "old\n7\tkey\n");
        // Still writable after reading.
        ASSERT_TRUE(file->appendData("more", &error));
        ASSERT_TRUE(file->resetFile(&error));
        EXPECT_EQ(file->fileSize(), 0u);
    }
    EXPECT_EQ(readFile(path), QByteArray());

    // A directory in the way is replaced by the file.
    const QString blocked = dir.filePath("1.log");
    // The directory is not empty, so replacing it takes a recursive removal.
    QDir().mkpath(blocked + "/inner");
    ASSERT_TRUE(FLGEventLogFile::open(blocked));
    EXPECT_TRUE(QFileInfo(blocked).isFile());
}

TEST(EventLogRepository, CreatesFragmentsOverStrayFiles)
{
    QTemporaryDir dir;
    const Repo repository(dir.path());
    // Directory names put the time before the identifier, 100_s, while the repository's methods
    // take the identifier first.
    const QString session = dir.filePath("v1/ACTIVE/100_s");
    writeFile(session + "/200_f"); // a file where the fragment directory belongs
    vx::Error error;
    const QString log = repository.eventLogFile(Repo::activeState, "s", 100, "f", 200, 1, &error);
    EXPECT_EQ(log, session + "/200_f/1.log");
    EXPECT_TRUE(QFileInfo(session + "/200_f").isDir());
    // Priority 3 has no log file name, so the call returns an empty path and fills in the error.
    EXPECT_TRUE(
        repository.eventLogFile(Repo::activeState, "s", 100, "f", 200, 3, &error).isEmpty());
    EXPECT_FALSE(error.isNull());
}

TEST(EventLogRepository, RemovingTheLastFragmentRemovesEmptyParents)
{
    QTemporaryDir dir;
    const Repo repository(dir.path());
    vx::Error error;
    const QString a
        = repository.sessionFragmentDirectory(Repo::packagedState, "s", 1, "a", 2, &error);
    const QString b
        = repository.sessionFragmentDirectory(Repo::packagedState, "s", 1, "b", 3, &error);
    writeFile(a + "/0.log.zip");
    writeFile(b + "/1.log.zip");

    // Removing the fragment's single log takes the fragment directory with it. The session
    // directory stays because fragment b is still in it.
    ASSERT_TRUE(repository.removeLogFile(a + "/0.log.zip", &error));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("v1/PACKAGED/1_s")));

    // Fragment b goes together with the log inside it. That empties the session and then the state
    // directory, so both disappear, and the removal stops at v1.
    ASSERT_TRUE(repository.removeSessionFragmentDirectory(b, &error));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("v1/PACKAGED")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("v1")));
    // Recreated on next use.
    EXPECT_FALSE(repository.stateDirectoryForStateName(Repo::packagedState, &error).isEmpty());
}

TEST(EventLogRepository, PreparationDirectoriesMoveIntoPlace)
{
    QTemporaryDir dir;
    const Repo repository(dir.path());
    vx::Error error;
    const QString active
        = repository.sessionFragmentDirectory(Repo::activeState, "s", 1, "f", 2, &error);
    // The new directory keeps the session and fragment names of the active one but lies under the
    // target state.
    const QString prep
        = repository.prepSessionFragmentDirectory(Repo::packagedState, active, &error);
    EXPECT_EQ(prep, dir.filePath("v1/PACKAGED/1_s/2_f.prep"));
    writeFile(prep + "/0.log.zip", "new");
    // The target already holds a file of the same name, so the move has to replace it rather than
    // fail or keep the old content.
    writeFile(dir.filePath("v1/PACKAGED/1_s/2_f/0.log.zip"), "old");
    const QString target = repository.removePrepStatusFromSessionFragmentDirectory(prep, &error);
    EXPECT_EQ(target, dir.filePath("v1/PACKAGED/1_s/2_f"));
    EXPECT_EQ(readFile(target + "/0.log.zip"), "new");
    // A directory without the .prep suffix has nothing to strip and is refused with an empty
    // result. The same goes for a path that does not have the session and fragment form.
    EXPECT_TRUE(repository.removePrepStatusFromSessionFragmentDirectory(target, &error).isEmpty());
    EXPECT_TRUE(
        repository.prepSessionFragmentDirectory(Repo::packagedState, "a/b", &error).isEmpty());

    // A leftover preparation directory is purged even though it holds a log, while the finished
    // fragment beside it stays.
    writeFile(dir.filePath("v1/PACKAGED/1_s/3_g.prep/1.log.zip"));
    ASSERT_TRUE(
        repository.purgePrepSessionFragmentDirectoriesForStateName(Repo::packagedState, &error));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("v1/PACKAGED/1_s/3_g.prep")));
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST(EventLogRepository, CleanUpKeepsLogsAndTheCurrentFragment)
{
    QTemporaryDir dir;
    const Repo repository(dir.path());
    const QString v1 = dir.filePath("v1");
    // The tree mixes what must go with what must stay: a loose file, an unknown state, empty
    // fragments, and the same notes.txt once in the current fragment and once in an old one.
    writeFile(v1 + "/stray");
    writeFile(v1 + "/OTHER/1_s/2_f/0.log");
    writeFile(v1 + "/ACTIVE/1_s/2_current/0.log");
    writeFile(v1 + "/ACTIVE/1_s/2_current/notes.txt");
    writeFile(v1 + "/ACTIVE/1_s/3_old/1.log");
    writeFile(v1 + "/ACTIVE/1_s/3_old/notes.txt");
    QDir().mkpath(v1 + "/ACTIVE/1_s/4_empty");
    QDir().mkpath(v1 + "/PACKAGED/5_t/6_empty");
    writeFile(v1 + "/PACKAGED/5_t/7_f/2.log.zip");

    vx::Error error;
    // The path ends in a slash on purpose: the current fragment must be recognised all the same.
    ASSERT_TRUE(repository.cleanUpEventLogRepositoryIgnoringSessionFragmentDirectory(
        v1 + "/ACTIVE/1_s/2_current/", &error));
    const QStringList expectedGone = { "stray", "OTHER", "ACTIVE/1_s/3_old/notes.txt",
        "ACTIVE/1_s/4_empty", "PACKAGED/5_t/6_empty" };
    for (const QString &gone : expectedGone)
        EXPECT_FALSE(QFileInfo::exists(v1 + "/" + gone)) << qPrintable(gone);
    const QStringList expectedKept = { "ACTIVE/1_s/2_current/0.log",
        "ACTIVE/1_s/2_current/notes.txt", "ACTIVE/1_s/3_old/1.log", "PACKAGED/5_t/7_f/2.log.zip" };
    for (const QString &kept : expectedKept)
        EXPECT_TRUE(QFileInfo::exists(v1 + "/" + kept)) << qPrintable(kept);

    // No fragment matches this path, so none is exempt and the notes.txt spared before is now
    // removed.
    ASSERT_TRUE(
        repository.cleanUpEventLogRepositoryIgnoringSessionFragmentDirectory(v1 + "/none", &error));
    EXPECT_FALSE(QFileInfo::exists(v1 + "/ACTIVE/1_s/2_current/notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(v1));
}

} // namespace
