// What a person makes of the custom cleaners reaches the data package on disk by itself: a
// cleaner added or imported before any other program hears of it, an edit in place within
// the write delay, and the shared list file never names a cleaner the package does not hold.

#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/sharedlistfile.h"
#include "model/vxcleaner.h"
#include "model/vxdatabase.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "storetestsupport.h"
#include "tests/support/spinuntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace cleanersondisk_cases
{

using namespace storetest;

namespace
{

    // The cleaners the package at `package` holds now, as the next start of the application
    // would read them (read from the file itself: a store reading it would tell the group
    // manager under test of its cleaners).
    QHash<QString, QVariantMap> cleanersOnDisk(const QString &package)
    {
        const QVariantMap member = vx::PropertyList::readFile(
            package + QStringLiteral("/Contents/custom_cleaners.plist"))
                                       .toMap();
        QHash<QString, QVariantMap> cleaners;
        for (const QVariant &entry : member.value(QStringLiteral("data")).toList()) {
            const VXCleanerPtr cleaner = VXCleaner::cleanerWithDictionary(entry.toMap());
            cleaners.insert(cleaner->uuid(), cleaner->dictionary());
        }
        return cleaners;
    }

    // The custom-cleaner tokens the shared list file names.
    QStringList tokensInListFile()
    {
        const QVariantMap lists = vx::PropertyList::readFile(GroupManager::listFilePath()).toMap();
        QStringList tokens;
        for (const QString &token : lists.value(VXSharedListFile::TokenInfoKey).toMap().keys())
            if (!token.startsWith(u'#'))
                tokens.append(token);
        return tokens;
    }

    VXCleanerPtr cleanerNamed(const QString &name)
    {
        VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
        cleaner->setName(name);
        return cleaner;
    }

    StepPtr upperCaseStep()
    {
        auto step = std::make_shared<Step>(QStringLiteral("vermilox.applycleaner"));
        step->setParameters(
            { { QStringLiteral("cleaner_name"), QStringLiteral("#CONVERT_TO_UPPERCASE") } });
        return step;
    }

} // namespace

// Whatever adds a cleaner has it on disk by the time the list file names it, with no turn of
// the event loop in between: a program that reads the list at once finds the cleaner stored.
TEST(CleanersOnDisk, TheListFileNamesOnlyWhatThePackageHolds)
{
    GroupStore store;
    int checkedWrites = 0;
    const auto token = vx::NotificationCenter::local().addObserver(
        VXGroupManagerUpdatedNotification, nullptr, [&](const vx::Notification &) {
            const QHash<QString, QVariantMap> disk = cleanersOnDisk(store.home.packagePath());
            for (const QString &uuid : tokensInListFile()) {
                EXPECT_TRUE(disk.contains(uuid)) << uuid.toStdString();
                ++checkedWrites;
            }
        });
    const struct {
        const char *change;
        std::function<QString()> make;
    } cases[] = {
        { "a new cleaner", [&] { return store.cleaners.makeNewCleaner(); } },
        { "an added one",
            [&] {
                const VXCleanerPtr cleaner = cleanerNamed(QStringLiteral("Title Case"));
                store.cleaners.addCleaner(cleaner);
                return cleaner->uuid();
            } },
        { "an imported dictionary",
            [&] {
                const VXCleanerPtr cleaner = cleanerNamed(QStringLiteral("Imported"));
                EXPECT_TRUE(store.cleaners.importCleanerWithDictionary(cleaner->dictionary()));
                return cleaner->uuid();
            } },
        { "a duplicate",
            [&] {
                return store.cleaners.duplicateID(store.cleaners.customCleanerIDList().first());
            } },
    };
    for (const auto &c : cases) {
        const QString uuid = c.make();
        EXPECT_TRUE(tokensInListFile().contains(uuid)) << c.change;
        EXPECT_TRUE(cleanersOnDisk(store.home.packagePath()).contains(uuid)) << c.change;
        EXPECT_FALSE(store.database.needsWrite()) << c.change;
    }
    vx::NotificationCenter::local().removeObserver(token);
    EXPECT_GT(checkedWrites, 0);
}

// An edit in place (what the step editor does) changes no list, yet it is on disk within the
// write delay, and a burst of edits is one write.
TEST(CleanersOnDisk, EditsInPlaceAreWrittenSoon)
{
    GroupStore store;
    const VXCleanerPtr cleaner = cleanerNamed(QStringLiteral("Edited"));
    store.cleaners.addCleaner(cleaner);
    ASSERT_FALSE(store.database.needsWrite());
    const struct {
        const char *edit;
        std::function<void()> apply;
    } cases[] = {
        { "a property", [&] { cleaner->setUserDescription(QStringLiteral("Says more.")); } },
        { "a step added", [&] { cleaner->mainSubroutine()->addObject(upperCaseStep()); } },
        { "a step's parameter",
            [&] {
                cleaner->mainSubroutine()->objectAtIndex(0)->setParamValue(
                    QStringLiteral("#CONVERT_TO_LOWERCASE"), QStringLiteral("cleaner_name"));
            } },
        { "a step of a further sub-routine",
            [&] { cleaner->addNewSubroutine()->addObject(upperCaseStep()); } },
        { "a step removed", [&] { cleaner->mainSubroutine()->removeObjectAtIndex(0); } },
    };
    NotificationCounter writes(VXDatabaseDidWriteNotification);
    for (const auto &c : cases) {
        const int before = writes.count();
        c.apply();
        c.apply(); // the same edit again: still one write
        EXPECT_TRUE(store.database.needsWrite()) << c.edit;
        ASSERT_TRUE(vxtest::spinUntil([&] { return !store.database.needsWrite(); })) << c.edit;
        EXPECT_EQ(writes.count(), before + 1) << c.edit;
        EXPECT_EQ(
            cleanersOnDisk(store.home.packagePath()).value(cleaner->uuid()), cleaner->dictionary())
            << c.edit;
    }

    // A cleaner the store no longer holds is not written for.
    store.cleaners.deleteID(cleaner->uuid());
    ASSERT_FALSE(store.database.needsWrite());
    cleaner->setUserDescription(QStringLiteral("Gone."));
    EXPECT_FALSE(store.database.needsWrite());
}

// A package that cannot be written holds back the list file, which goes out with the next
// write that succeeds; until then other programs keep the lists they had.
TEST(CleanersOnDisk, AFailedWriteHoldsTheListFileBack)
{
    ScopedDataHome home;
    QTemporaryDir elsewhere;
    const QString folder = elsewhere.filePath(QStringLiteral("data"));
    const QString package = folder + QStringLiteral("/user.vermiloxdata");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto settings = freshDefaults();
    settings->setObject(package, VXDatabase::DatafileURLKey);
    VXDatabase database(*settings);
    database.startup();
    CustomCleanerStore cleaners(database);
    cleaners.startup();
    GroupManager manager(database, cleaners,
        std::make_shared<TableRegistry>(cleaners, QList<TableRegistry::Entry> {}));
    ASSERT_TRUE(QFileInfo::exists(GroupManager::listFilePath()));

    // The package's folder becomes a file: no write can succeed.
    const QString aside = folder + QStringLiteral(".aside");
    ASSERT_TRUE(QDir().rename(folder, aside));
    ASSERT_TRUE(writeBytes(folder, "not a folder"));
    vx::LogCapture log;
    const VXCleanerPtr cleaner = cleanerNamed(QStringLiteral("Waiting"));
    cleaners.addCleaner(cleaner);
    EXPECT_TRUE(database.needsWrite());
    EXPECT_TRUE(log.contains(QStringLiteral("The shared list file waits")));
    EXPECT_FALSE(tokensInListFile().contains(cleaner->uuid()));

    // The folder is back: the next write (the person's next edit brings it sooner than the
    // retry) publishes the lists.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(aside, folder));
    cleaner->setUserDescription(QStringLiteral("Written at last."));
    ASSERT_TRUE(vxtest::spinUntil([&] { return !database.needsWrite(); }));
    EXPECT_TRUE(cleanersOnDisk(package).contains(cleaner->uuid()));
    EXPECT_TRUE(tokensInListFile().contains(cleaner->uuid()));
}

// Reading the package never counts as a change to write back.
TEST(CleanersOnDisk, ReadingIsNoChange)
{
    GroupStore store;
    store.cleaners.addCleaner(cleanerNamed(QStringLiteral("Stored")));
    ASSERT_FALSE(store.database.needsWrite());
    store.database.readDatabase();
    EXPECT_FALSE(store.database.needsWrite());
}

} // namespace cleanersondisk_cases
