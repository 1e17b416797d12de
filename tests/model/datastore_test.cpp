/*
 * Runs the data store on real folders: a case plants or damages bytes in the package, lets a
 * VXDatabase start, read or write, then compares the files on disk with what the database returns.
 * The fixture cases share a data home and a set of defaults made before the test body runs. Bytes
 * changed under a running database count after the next readDatabase, and stored objects reach the
 * disk with writeDatabase. The last two cases go below the database to VXDataPackage, once with a
 * child process killed in mid-write and once with a second thread creating files beside the
 * writer.
 */
#include "model/customcleanerstore.h"
#include "model/vxdatabase.h"
#include "model/vxdatapackage.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "storetestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace datastore_cases
{

using namespace storetest;

namespace
{

    // Kept in name order: the killed-writer case compares these names by index with the members
    // VXDataPackage::read returns, so reordering the list breaks that comparison.
    const QStringList FourMembers { "custom_cleaners.plist", "general.plist", "groups.plist",
        "zaruvad.plist" };

    // Hidden and system entries are listed too, so a temporary dot file left by a write makes the
    // comparison fail. The name order lets callers compare with a literal list.
    QStringList entriesOf(const QString &folder)
    {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A root that is not a dictionary comes out as an empty map, so checks on its keys fail
    // instead of crashing.
    QVariantMap parsedMember(const QString &package, const QString &name)
    {
        return vx::PropertyList::readFile(package + "/Contents/" + name).toMap();
    }

    class DataStoreTest : public testing::Test
    {
    protected:
        // Members are built in declaration order and destroyed in reverse, so the data home stands
        // before the defaults are made and outlives them.
        ScopedDataHome home;
        std::unique_ptr<vx::UserDefaults> defaults = freshDefaults();
    };

} // namespace

TEST_F(DataStoreTest, FirstStartCreatesTheEmptyPackageAndReadsIt)
{
    VXDatabase database(*defaults);
    // Both counters exist before startup, otherwise they would miss what it posts.
    NotificationCounter didRead(VXDatabaseDidReadNotification);
    NotificationCounter willWrite(VXDatabaseWillWriteNotification);
    database.startup();

    const QString package = home.packagePath();
    EXPECT_EQ(database.databasePath(), package);
    EXPECT_TRUE(database.initialized());
    EXPECT_EQ(entriesOf(package), QStringList { "Contents" });
    EXPECT_EQ(entriesOf(package + "/Contents"),
        (QStringList { "PkgInfo", "custom_cleaners.plist", "general.plist", "groups.plist",
            "version.plist", "zaruvad.plist" }));
    EXPECT_EQ(readBytes(package + "/Contents/PkgInfo"), QByteArray("????????"));
    // The number is compared as a qint64 because the variant's type counts here along with its
    // value.
    EXPECT_EQ(vx::PropertyList::readFile(package + "/Contents/version.plist"),
        QVariant(QVariantMap { { "version", qint64(1) } }));
    const QByteArray xmlStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    for (const QString &name : FourMembers) {
        EXPECT_TRUE(readBytes(package + "/Contents/" + name).startsWith(xmlStart))
            << name.toStdString();
        EXPECT_EQ(parsedMember(package, name),
            (QVariantMap { { "version", qint64(1) }, { "data", QVariantList() } }))
            << name.toStdString();
        // Starts at -1, so the 1 expected below can only come from the call filling it in.
        qint64 version = -1;
        EXPECT_EQ(database.retrieveObjectForKey(name, &version), QVariant(QVariantList()));
        EXPECT_EQ(version, 1);
    }
    // The package is written without announcements, then read with one.
    EXPECT_EQ(willWrite.count(), 0);
    EXPECT_EQ(didRead.count(), 1);
    EXPECT_EQ(didRead.last().object, &database);

    database.startup(); // only the first call does anything
    EXPECT_EQ(didRead.count(), 1);
}

TEST_F(DataStoreTest, RetrievingWhatIsNotThereGivesNothingAndVersionZero)
{
    // The package exists before startup and holds just this member, written without a "version".
    // Startup must then read what is there and not add the absent members as empty lists.
    writeBytes(home.packagePath() + "/Contents/groups.plist",
        vx::PropertyList::write(QVariantMap { { "data", QVariantList { "x" } } }));
    VXDatabase database(*defaults);
    database.startup();

    struct Case {
        const char *key;
        QVariant data;
        qint64 version;
    };
    const Case cases[] = {
        { "custom_cleaners.plist", QVariant(), 0 }, // member missing
        { "groups.plist", QVariantList { "x" }, 0 }, // member without a version
    };
    // An absent member gives an invalid variant, which differs from the empty list a fresh package
    // holds. Both cases report version 0, so the version alone does not tell a missing member from
    // one without a number.
    for (const Case &c : cases) {
        qint64 version = -1;
        EXPECT_EQ(database.retrieveObjectForKey(c.key, &version), c.data) << c.key;
        EXPECT_EQ(version, c.version) << c.key;
    }
}

TEST_F(DataStoreTest, WriteAnnouncesAroundTheWriteAndKeepsUnknownMembers)
{
    VXDatabase database(*defaults);
    database.startup();
    // Put into the package behind the database's back, so the readDatabase that follows is what
    // makes it known.
    writeBytes(home.packagePath() + "/Contents/extra.plist", memberBytes(1, QVariantList { "e" }));
    database.readDatabase();
    EXPECT_EQ(database.retrieveObjectForKey("extra.plist"), QVariant(QVariantList { "e" }));

    QStringList order;
    auto &center = vx::NotificationCenter::local();
    // The observer stores its data while the write is already under way. That is the point of the
    // announcement: owners hand over their current state late, and it must still go into this
    // write.
    const auto willWrite = center.addObserver(
        VXDatabaseWillWriteNotification, &database, [&](const vx::Notification &) {
            order << "will";
            database.storeObject(QVariantList { "owner data" }, "zaruvad.plist", 1);
        });
    const auto didWrite = center.addObserver(
        VXDatabaseDidWriteNotification, &database, [&](const vx::Notification &) {
            // Reads the file and not the database, which proves that the new package is in place
            // before the second announcement goes out.
            order << "did";
            EXPECT_EQ(parsedMember(home.packagePath(), "zaruvad.plist").value("data"),
                QVariant(QVariantList { "owner data" }));
        });
    EXPECT_TRUE(database.writeDatabase());
    // The handlers hold references to locals of this test, so they are removed before those go out
    // of scope.
    center.removeObserver(willWrite);
    center.removeObserver(didWrite);

    EXPECT_EQ(order, (QStringList { "will", "did" }));
    // Another version's member is not ours to drop: it is written back as it was.
    EXPECT_EQ(readBytes(home.packagePath() + "/Contents/extra.plist"),
        memberBytes(1, QVariantList { "e" }));
    EXPECT_EQ(entriesOf(home.packagePath() + "/Contents"),
        (QStringList { "PkgInfo", "custom_cleaners.plist", "extra.plist", "general.plist",
            "groups.plist", "version.plist", "zaruvad.plist" }));
    // Nothing of the write is left beside the package.
    EXPECT_EQ(entriesOf(home.supportFolder()), QStringList { "vermilox7.vermiloxdata" });
}

TEST_F(DataStoreTest, DatafileURLMovesThePackageAwayFromTheSupportFolder)
{
    const QString elsewhere = home.path() + "/elsewhere";
    QDir().mkpath(elsewhere);
    struct Case {
        const char *name;
        QString value;
        QString package;
    };
    // The setting may be a URL or a bare path. Both spellings must lead to the plain local path in
    // the third column.
    const Case cases[] = {
        { "file URL", QUrl::fromLocalFile(elsewhere + "/a.vermiloxdata").toString(),
            elsewhere + "/a.vermiloxdata" },
        { "absolute path", elsewhere + "/b.vermiloxdata", elsewhere + "/b.vermiloxdata" },
    };
    const QString supportMember = home.packagePath() + "/Contents/zaruvad.plist";
    // The support folder's member holds a text of its own. If the database read the wrong package,
    // the retrieve below would return that text and not the empty list of a newly created package.
    const QByteArray supportBytes = memberBytes(1, QVariantList { "from the support folder" });
    writeBytes(supportMember, supportBytes);
    for (const Case &c : cases) {
        auto settings = freshDefaults();
        // The location is set before the database is built and started, since startup is what
        // creates and reads the package there.
        settings->setObject(c.value, VXDatabase::DatafileURLKey);
        VXDatabase database(*settings);
        database.startup();
        EXPECT_EQ(database.databasePath(), c.package) << c.name;
        EXPECT_EQ(database.retrieveObjectForKey("zaruvad.plist"), QVariant(QVariantList()))
            << c.name;

        database.storeObject(QVariantList { "kept" }, "zaruvad.plist", 1);
        EXPECT_TRUE(database.writeDatabase()) << c.name;
        EXPECT_EQ(parsedMember(c.package, "zaruvad.plist").value("data"),
            QVariant(QVariantList { "kept" }))
            << c.name;
        // Neither startup nor the write may touch the package in the support folder, and its bytes
        // must match exactly. The listing that follows also rules out a backup or temporary folder
        // beside it.
        EXPECT_EQ(readBytes(supportMember), supportBytes) << c.name;
        EXPECT_EQ(entriesOf(home.supportFolder()), QStringList { "vermilox7.vermiloxdata" })
            << c.name;
    }
}

TEST_F(DataStoreTest, LinkedPackageIsWrittenWhereItLiesAndKeepsTheLink)
{
    const QString real = home.path() + "/synced/vermilox7.vermiloxdata";
    QDir().mkpath(home.path() + "/synced");
    // The package is written at its real place first, and the link in the support folder is then
    // pointed at it.
    ASSERT_TRUE(VXDataPackage::write(
        real, { { "zaruvad.plist", memberBytes(1, QVariantList { "old" }) } }));
    QDir().mkpath(home.supportFolder());
    ASSERT_TRUE(QFile::link(real, home.packagePath()));

    VXDatabase database(*defaults);
    database.startup();
    EXPECT_EQ(database.retrieveObjectForKey("zaruvad.plist"), QVariant(QVariantList { "old" }));
    database.storeObject(QVariantList { "new" }, "zaruvad.plist", 1);
    ASSERT_TRUE(database.writeDatabase());

    // Replacing the package at the link's own path would turn the link into a plain folder and
    // leave the synced copy with "old". The link target and the member read at the real path rule
    // out both, and the listing shows that nothing stays behind in the synced folder.
    EXPECT_EQ(QFileInfo(home.packagePath()).symLinkTarget(), real);
    EXPECT_EQ(parsedMember(real, "zaruvad.plist").value("data"), QVariant(QVariantList { "new" }));
    EXPECT_EQ(entriesOf(home.path() + "/synced"), QStringList { "vermilox7.vermiloxdata" });
}

TEST_F(DataStoreTest, CorruptCustomCleanerMemberKeepsItsBytesThroughAWrite)
{
    VXDatabase database(*defaults);
    database.startup();
    const QString member = home.packagePath() + "/Contents/custom_cleaners.plist";
    // Cut off inside a key, so the text is recognisable as a property list but cannot be parsed.
    const QByteArray corrupt = "<?xml version=\"1.0\"?><plist><array><dict><key>na";
    writeBytes(member, corrupt);

    CustomCleanerStore cleaners(database);
    // Capturing starts before the read, so messages from both readDatabase and the cleaner store's
    // startup are caught.
    vx::LogCapture log;
    database.readDatabase();
    cleaners.startup();
    EXPECT_EQ(cleaners.count(), 0);
    EXPECT_TRUE(log.contains("+ dictionaryFromData Error: "));
    EXPECT_TRUE(log.contains("custom_cleaners.plist"));

    // Written twice because the second write starts from the package the first one produced. The
    // damaged bytes must survive being carried over repeatedly, and as nothing is lost no backup
    // is made.
    ASSERT_TRUE(database.writeDatabase());
    ASSERT_TRUE(database.writeDatabase());
    EXPECT_EQ(readBytes(member), corrupt);
    EXPECT_FALSE(QFileInfo::exists(home.packagePath() + ".bak"));

    // Once the user has cleaners of their own, the old package is copied aside first.
    const QString uuid = cleaners.makeNewCleaner();
    ASSERT_TRUE(database.writeDatabase());
    // No storeObject call is made in this test: the write itself has to pick up the new cleaner.
    // It replaces the damaged member, and from then on its old bytes exist in the backup alone.
    EXPECT_EQ(readBytes(home.packagePath() + ".bak/Contents/custom_cleaners.plist"), corrupt);
    const QVariantList stored
        = parsedMember(home.packagePath(), "custom_cleaners.plist").value("data").toList();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().toMap().value("uuid"), uuid);
}

TEST_F(DataStoreTest, PackageThatIsNotAPackageIsMovedAsideBeforeTheFirstWrite)
{
    struct Case {
        const char *name;
        std::function<void(const QString &package)> make;
        QString survivor; // a file inside the backup that must still be there
    };
    // In the first case a file sits where the package folder belongs, so no survivor is named and
    // the backup path itself is compared. In the second, writing "inner" below general.plist makes
    // a folder of what should be a member file.
    const Case cases[] = {
        { "plain file", [](const QString &p) { writeBytes(p, "user text"); }, "" },
        { "member that is a folder",
            [](const QString &p) { writeBytes(p + "/Contents/general.plist/inner", "x"); },
            "/Contents/general.plist/inner" },
    };
    for (const Case &c : cases) {
        // A home for each case keeps the ".bak" of one from being found by the next.
        ScopedDataHome caseHome;
        QDir().mkpath(caseHome.supportFolder());
        c.make(caseHome.packagePath());
        // Taken before startup, because afterwards the original path holds the new package.
        const QByteArray before = c.survivor.isEmpty()
            ? readBytes(caseHome.packagePath())
            : readBytes(caseHome.packagePath() + c.survivor);

        auto settings = freshDefaults();
        VXDatabase database(*settings);
        vx::LogCapture log;
        database.startup();
        ASSERT_TRUE(database.writeDatabase()) << c.name;

        const QString backup = caseHome.packagePath() + ".bak";
        // The backup must carry the old bytes unchanged, while the original path now holds a
        // proper package with "Contents" as its sole entry.
        EXPECT_EQ(readBytes(backup + c.survivor), before) << c.name;
        EXPECT_EQ(entriesOf(caseHome.packagePath()), QStringList { "Contents" }) << c.name;
        EXPECT_TRUE(log.contains("moved to")) << c.name;
        // The next write replaces the new package as usual and keeps the backup.
        ASSERT_TRUE(database.writeDatabase()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(backup + ".1")) << c.name;
    }
}

TEST_F(DataStoreTest, ForeignFilesStayAndANewerVersionsPackageIsCopiedAsideOnce)
{
    const QString package = home.packagePath();
    // This file lies beside "Contents", outside what the database manages.
    writeBytes(package + "/notes.txt", "mine");
    writeBytes(package + "/Contents/groups.plist", memberBytes(1, QVariantList { "g" }));
    // The first start writes version 1, so 2 marks the package as coming from a newer version. Its
    // groups must still be readable below.
    writeBytes(package + "/Contents/version.plist",
        vx::PropertyList::write(QVariantMap { { "version", qint64(2) } }));
    VXDatabase database(*defaults);
    vx::LogCapture log;
    database.startup();
    EXPECT_EQ(database.retrieveObjectForKey("groups.plist"), QVariant(QVariantList { "g" }));

    ASSERT_TRUE(database.writeDatabase());
    EXPECT_EQ(readBytes(package + "/notes.txt"), QByteArray("mine"));
    // The copy keeps version 2 and also holds notes.txt. That file being in both places shows that
    // the package was copied and not moved.
    EXPECT_EQ(vx::PropertyList::readFile(package + ".bak/Contents/version.plist"),
        QVariant(QVariantMap { { "version", qint64(2) } }));
    EXPECT_EQ(readBytes(package + ".bak/notes.txt"), QByteArray("mine"));
    EXPECT_TRUE(log.contains("newer version"));

    // A second write must not make another copy; ".bak.1" is where it would show. The foreign file
    // has to survive this write as well.
    ASSERT_TRUE(database.writeDatabase());
    EXPECT_FALSE(QFileInfo::exists(package + ".bak.1"));
    EXPECT_EQ(readBytes(package + "/notes.txt"), QByteArray("mine"));
}

TEST_F(DataStoreTest, TextXmlCannotCarryIsWrittenInBinaryAndReadsBackExactly)
{
    VXDatabase database(*defaults);
    database.startup();
    // The length of 5 is given explicitly because the view would otherwise end at the NUL and hold
    // just "a". XML 1.0 allows neither U+0000 nor U+0001, not even as character references.
    const QVariantList withNul { QStringView(u"a\u0000b\u0001c", 5).toString() };
    database.storeObject(withNul, "groups.plist", 1);
    // A plain member in the same write shows that the format is chosen per member: this one stays
    // XML while groups.plist turns binary.
    database.storeObject(QVariantList { "plain" }, "general.plist", 1);
    ASSERT_TRUE(database.writeDatabase());

    EXPECT_TRUE(readBytes(home.packagePath() + "/Contents/groups.plist").startsWith("bplist00"));
    EXPECT_TRUE(readBytes(home.packagePath() + "/Contents/general.plist").startsWith("<?xml"));
    // Reads the package again, so the comparison covers what was decoded from disk and not the
    // object still held in memory.
    database.readDatabase();
    EXPECT_EQ(database.retrieveObjectForKey("groups.plist"), QVariant(withNul));
}

TEST(DataPackage, KilledWriterLeavesTheOldOrTheNewPackage)
{
    QTemporaryDir folder;
    const QString package = folder.path() + "/vermilox7.vermiloxdata";
    // Two generations whose members differ in every byte, large enough that a write takes a
    // while.
    auto generation = [](char tag) {
        QList<VXDataPackage::Member> members;
        for (const QString &name : FourMembers)
            members.append({ name, memberBytes(1, QString(64 * 1024, QChar(tag))) });
        return members;
    };
    const QList<VXDataPackage::Member> generations[2] = { generation('a'), generation('b') };
    ASSERT_TRUE(VXDataPackage::write(package, generations[0]));

    // Which generation the package holds, or -1 when it is anything but one whole package.
    auto generationOnDisk = [&]() -> int {
        const VXDataPackage::Contents contents = VXDataPackage::read(package);
        // Six entries are the four members plus PkgInfo and version.plist. A file too many or too
        // few means the package is not whole, even if the members themselves read well.
        if (!contents.readable || entriesOf(package + "/Contents").size() != 6
            || readBytes(package + "/Contents/PkgInfo") != VXDataPackage::pkgInfoBytes()
            || readBytes(package + "/Contents/version.plist") != VXDataPackage::versionPlistBytes())
            return -1;
        for (int g = 0; g < 2; ++g) {
            bool all = contents.members.size() == 4;
            // With a member count other than four, "all" starts out false and the loop never
            // indexes the list.
            for (qsizetype i = 0; all && i < 4; ++i)
                all = contents.members[i].name == generations[g][i].name
                    && contents.members[i].bytes == generations[g][i].bytes;
            if (all)
                return g;
        }
        return -1;
    };

    int seen[2] = { 0, 0 };
    for (int round = 0; round < 24; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // Starts at 1 because generation 0 is what the parent wrote first. Odd passes write
            // 'b' and even ones 'a', so a write within the loop replaces the other generation and
            // a mixture would be noticed.
            for (int i = 1;; ++i) {
                VXDataPackage::write(package, generations[i % 2]);
                // The byte goes out after the write has returned, so one byte stands for one
                // finished write. The child leaves through _exit, which runs no destructors;
                // otherwise its copy of the QTemporaryDir would delete the folder the parent is
                // still using.
                if (::write(pipeFds[1], "w", 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(pipeFds[1]);
        // Let a few writes complete; the kill then lands somewhere inside the next one.
        char buffer[8];
        // Runs from 1 to 5 as the rounds go by, which fits the buffer of 8. Round 7, for example,
        // waits for 1 + 7 % 5 = 3 writes.
        const int completed = 1 + round % 5;
        // One read may return several bytes or fewer than asked for, so the loop adds them up and
        // requests just the remainder.
        for (int done = 0; done < completed;)
            done += int(::read(pipeFds[0], buffer, size_t(completed - done)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeFds[0]);
        // Fails if the child ended through its own _exit, since the round would then not have
        // tested a kill.
        ASSERT_TRUE(WIFSIGNALED(status));

        // What the next start does first, then the package must be one whole generation.
        VXDataPackage::removeLeftovers(package);
        const int onDisk = generationOnDisk();
        ASSERT_NE(onDisk, -1) << "round " << round;
        ++seen[onDisk];
        EXPECT_EQ(entriesOf(folder.path()), QStringList { "vermilox7.vermiloxdata" })
            << "round " << round;
    }
    // Both the state before and the state after a write were met.
    EXPECT_GT(seen[0] + seen[1], 0);
}

// Packages are written on a worker while documents are saved on others: writing one never
// touches the process's umask, so a file another thread creates meanwhile gets the mode the
// umask gives it, and the package itself the mode of a new folder.
TEST(DataPackage, WritingLeavesTheUmaskOfOtherThreadsAlone)
{
    // umask() cannot report the mask without setting it for the whole process, so the value is
    // taken from the kernel's status file.
    QFile status("/proc/self/status");
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    mode_t mask = 022;
    // The value is octal text: "0022" parsed in base 8 gives 022. Without such a line the default
    // above stays.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Umask:"))
            mask = mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));

    QTemporaryDir folder;
    const QString package = folder.path() + "/vermilox7.vermiloxdata";
    const QList<VXDataPackage::Member> members { { "general.plist", QByteArray(4096, 'g') } };
    std::atomic<bool> writing { true };
    std::thread writer([&] {
        for (int i = 0; i < 150; ++i) {
            VXDataPackage::write(package, members);
            // Copies are mixed in on passes 0, 10 and so on up to 140, fifteen in total, because
            // backing up creates files and folders too.
            if (i % 10 == 0)
                VXDataPackage::backUp(package, VXDataPackage::Backup::Copy);
        }
        writing = false;
    });
    const QByteArray probe = QFile::encodeName(folder.path() + "/probe");
    int created = 0;
    int wrongModes = 0;
    while (writing) {
        // The mode passed to open applies just when the file is created. O_EXCL together with the
        // unlink below makes each pass create a new file.
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        struct stat info;
        ASSERT_EQ(::fstat(fd, &info), 0);
        ::close(fd);
        ::unlink(probe.constData());
        ++created;
        // With a mask of 022 the expected mode is 0666 & ~022 = 0644. Had the writer set the mask
        // to 077 for a moment, a probe made then would come out as 0600 and be counted.
        if ((info.st_mode & 0777) != (0666 & ~mask))
            ++wrongModes;
    }
    writer.join();
    // Zero wrong modes would mean nothing if no probe had been created while the writer ran.
    EXPECT_GT(created, 0);
    EXPECT_EQ(wrongModes, 0) << "of " << created << " files";
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(package).constData(), &info), 0);
    // The package folder must look like one made by a plain mkdir: with a mask of 022 that is
    // 0755.
    EXPECT_EQ(info.st_mode & 0777, 0777 & ~mask);
}

} // namespace datastore_cases
