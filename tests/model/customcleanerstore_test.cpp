/*
 * Checks how the store of custom cleaners adds, orders, names, reads and imports them, and which
 * of these steps it announces. The fixture starts a database on a data folder of its own and
 * attaches a store and a counter of change notifications, so a test can compare the store's
 * content with the number of announcements. Tests about stored data put bytes into the package,
 * let the database read them, and only then call read() or startup() on the store. Refused
 * operations are expected to leave both content and count as they were.
 */
#include "model/cleanerfile.h"
#include "model/customcleanerstore.h"
#include "model/vxdatabase.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "storetestsupport.h"

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace customcleanerstore_cases
{

using namespace storetest;

namespace
{

    // The version is inserted after the cleaner has written its dictionary and so overrides
    // whatever stood there. Version 4 is the one the store accepts, and tests pass 3 or 5 to get a
    // dictionary of an older or newer format.
    QVariantMap cleanerDictionary(const QString &uuid, const QString &name, qint64 version = 4)
    {
        VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
        cleaner->setUuid(uuid);
        cleaner->setName(name);
        QVariantMap dictionary = cleaner->dictionary();
        dictionary.insert("version", version);
        return dictionary;
    }

    VXCleanerPtr namedCleaner(const QString &uuid, const QString &name)
    {
        return VXCleaner::cleanerWithDictionary(cleanerDictionary(uuid, name));
    }

    // The fixture starts the database but not the store, so a test decides itself when stored
    // cleaners are read.
    class CustomCleanerStoreTest : public testing::Test
    {
    protected:
        void SetUp() override { database.startup(); }

        // Puts the member into the package and lets the store read it.
        void storeMember(const QByteArray &bytes)
        {
            // Reading the database again hands it the new bytes but does not make the store take
            // them in; the store announces nothing until its own read() or startup().
            writeBytes(home.packagePath() + "/Contents/custom_cleaners.plist", bytes);
            database.readDatabase();
        }

        QStringList names() const { return cleaners.arrayOfNames(); }

        // The order of these members matters: the data folder comes before the defaults and the
        // database, the database refers to the defaults, and the store refers to the database.
        // Destruction runs the other way round, so nothing outlives what it refers to.
        ScopedDataHome home;
        std::unique_ptr<vx::UserDefaults> defaults = freshDefaults();
        VXDatabase database { *defaults };
        CustomCleanerStore cleaners { database };
        NotificationCounter changes { VXCustomCleanersChangedNotification };
    };

} // namespace

TEST_F(CustomCleanerStoreTest, AddingReplacesOnlyWhenAskedAndMovesTheReplacedCleanerLast)
{
    cleaners.addCleaner(namedCleaner("A", "first"));
    cleaners.addCleaner(namedCleaner("B", "second"));
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.last().object, &cleaners);

    EXPECT_FALSE(cleaners.addCleaner(namedCleaner("A", "refused"), false));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(names(), (QStringList { "first", "second" }));

    // Replacing takes the old cleaner out and appends the new one, so A, B becomes B, A, and the
    // two steps count as one announcement.
    EXPECT_TRUE(cleaners.addCleaner(namedCleaner("A", "replaced"), true));
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(cleaners.customCleanerIDList(), (QStringList { "B", "A" }));
    EXPECT_EQ(cleaners.nameForID("A"), "replaced");
}

TEST_F(CustomCleanerStoreTest, ArrangeTakesOnlyAReorderingOfTheSameCleaners)
{
    for (const char *uuid : { "A", "B", "C" })
        cleaners.addCleaner(namedCleaner(uuid, uuid));
    const int before = changes.count();
    struct Case {
        const char *name;
        QStringList order;
        bool taken;
    };
    // The repeated uuid is the subtle case: "A", "A", "B" has the right length and names only
    // known cleaners, yet taking it would lose C. The permutation comes last, so each refusal is
    // checked against the original order.
    const Case cases[] = {
        { "shorter", { "A", "B" }, false },
        { "longer", { "A", "B", "C", "D" }, false },
        { "unknown uuid", { "A", "B", "X" }, false },
        { "repeated uuid", { "A", "A", "B" }, false },
        { "permutation", { "C", "A", "B" }, true },
    };
    int expectedChanges = before;
    QStringList expectedOrder { "A", "B", "C" };
    for (const Case &c : cases) {
        EXPECT_EQ(cleaners.arrangeCleaners(c.order), c.taken) << c.name;
        // The expectation moves only with an accepted order, so a refused one is also shown to
        // change and announce nothing.
        if (c.taken) {
            expectedOrder = c.order;
            ++expectedChanges;
        }
        EXPECT_EQ(cleaners.customCleanerIDList(), expectedOrder) << c.name;
        EXPECT_EQ(changes.count(), expectedChanges) << c.name;
    }
}

TEST_F(CustomCleanerStoreTest, SortingIgnoresLetterCase)
{
    // The names mix capitals and small letters on purpose: a comparison by character code would
    // put "Blueberry" before "apricot".
    for (const char *name : { "banana", "Apple", "cherry", "apricot", "Blueberry" })
        cleaners.addCleaner(namedCleaner(name, name));
    cleaners.sortCleaners(true);
    EXPECT_EQ(names(), (QStringList { "Apple", "apricot", "banana", "Blueberry", "cherry" }));
    cleaners.sortCleaners(false);
    EXPECT_EQ(names(), (QStringList { "cherry", "Blueberry", "banana", "apricot", "Apple" }));
}

TEST_F(CustomCleanerStoreTest, NewAndDuplicatedCleanersTakeTheFirstFreeUntitledName)
{
    const QString first = cleaners.makeNewCleaner();
    EXPECT_EQ(cleaners.nameForID(first), "Untitled");
    // The copy does not take a name from its original but the next free one of the "Untitled"
    // series. "Untitled" is in use, so it becomes "Untitled 1".
    const QString copy = cleaners.duplicateID(first);
    EXPECT_EQ(cleaners.nameForID(copy), "Untitled 1");
    EXPECT_NE(copy, first);
    const QString third = cleaners.makeNewCleaner();
    EXPECT_EQ(third, cleaners.customCleanerIDList().last());
    EXPECT_EQ(names(), (QStringList { "Untitled", "Untitled 1", "Untitled 2" }));

    cleaners.addCleaner(namedCleaner("M", "Mine"));
    // A copy of "Mine" joins the same series, and with "Untitled" to "Untitled 2" taken, the first
    // free name is "Untitled 3".
    EXPECT_EQ(cleaners.nameForID(cleaners.duplicateID("M")), "Untitled 3");
    EXPECT_EQ(cleaners.uniqueName("Free"), "Free");
    EXPECT_EQ(cleaners.uniqueName("mine"), "mine"); // exact comparison
}

TEST_F(CustomCleanerStoreTest, UnknownUuidsChangeNothing)
{
    cleaners.addCleaner(namedCleaner("A", "a"));
    const int before = changes.count();
    cleaners.deleteID("nope");
    cleaners.renameID("nope", "x");
    // An empty uuid is how the caller learns that there was nothing to duplicate.
    EXPECT_TRUE(cleaners.duplicateID("nope").isEmpty());
    EXPECT_EQ(cleaners.nameForID("nope"), "");
    EXPECT_EQ(cleaners.descriptionForID("nope"), "");
    EXPECT_EQ(changes.count(), before);
    EXPECT_EQ(cleaners.count(), 1);
}

TEST_F(CustomCleanerStoreTest, ReadingIsAdditiveAndKeepsTheStoredOrder)
{
    // Stored as B, A, C, so that a store which sorted its cleaners while reading would be noticed.
    // The 1 is the version of the member as a whole, separate from the version 4 of each cleaner
    // in it.
    storeMember(memberBytes(1,
        QVariantList { cleanerDictionary("B", "b"), cleanerDictionary("A", "a"),
            cleanerDictionary("C", "c") }));
    cleaners.read();
    // The second read finds the same uuids and adds no duplicates, but it is announced all the
    // same, hence two changes for three cleaners.
    cleaners.read();
    EXPECT_EQ(cleaners.customCleanerIDList(), (QStringList { "B", "A", "C" }));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(CustomCleanerStoreTest, MemberOfAnotherVersionIsNotReadAndSurvivesTheWrite)
{
    const QByteArray stored = memberBytes(2, QVariantList { cleanerDictionary("A", "newer") });
    storeMember(stored);
    vx::LogCapture log;
    cleaners.startup();
    EXPECT_EQ(cleaners.count(), 0);
    EXPECT_EQ(changes.count(), 0);

    // The store holds no cleaners here, yet writing must not replace the member with an empty
    // list. The bytes have to come back exactly as stored, or the data of the other version would
    // be lost.
    ASSERT_TRUE(database.writeDatabase());
    EXPECT_EQ(readBytes(home.packagePath() + "/Contents/custom_cleaners.plist"), stored);
}

TEST_F(CustomCleanerStoreTest, StoredEntriesThatAreNoCleanersAreWrittenBackAsTheyWere)
{
    const QVariantMap older = cleanerDictionary("OLD", "older format", 3);
    // One usable cleaner, one of an unsupported version and one value that is not even a
    // dictionary. Only the first becomes a cleaner.
    storeMember(memberBytes(1, QVariantList { cleanerDictionary("A", "a"), older, "junk" }));
    vx::LogCapture log;
    cleaners.startup();
    EXPECT_EQ(cleaners.customCleanerIDList(), QStringList { "A" });
    EXPECT_FALSE(cleaners.exists("OLD"));

    ASSERT_TRUE(database.writeDatabase());
    const QVariantList written
        = vx::PropertyList::readFile(home.packagePath() + "/Contents/custom_cleaners.plist")
              .toMap()
              .value("data")
              .toList();
    // The unusable entries are kept out of the store's lists but not dropped from the package, and
    // they follow the cleaner in their stored order.
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written[0].toMap().value("uuid"), "A");
    EXPECT_EQ(written[1], QVariant(older));
    EXPECT_EQ(written[2], QVariant("junk"));
}

TEST_F(CustomCleanerStoreTest, RefusedImportsAddNothingAndAnnounceNothing)
{
    QTemporaryDir files;
    const QString notADictionary = files.filePath("array.vxcleaner");
    vx::PropertyList::writeFile(notADictionary, QVariantList { "x" });
    const QString corrupt = files.filePath("corrupt.vxcleaner");
    writeBytes(corrupt, "<plist><dict><key>");
    const QString olderVersion = files.filePath("older.vxcleaner");
    vx::PropertyList::writeFile(olderVersion, cleanerDictionary("OLD", "old", 3));

    // Gives the file and dictionary imports one signature, so that the same four checks apply to
    // each way of being refused.
    struct Case {
        const char *name;
        std::function<bool(vx::Error *)> import;
    };
    const Case cases[] = {
        { "missing file",
            [&](vx::Error *e) {
                return cleaners.importCleanerWithContentsOfURL(files.filePath("none"), e);
            } },
        { "corrupt file",
            [&](vx::Error *e) { return cleaners.importCleanerWithContentsOfURL(corrupt, e); } },
        { "file without a dictionary",
            [&](vx::Error *e) {
                return cleaners.importCleanerWithContentsOfURL(notADictionary, e);
            } },
        { "file of an unsupported version",
            [&](vx::Error *e) {
                return cleaners.importCleanerWithContentsOfURL(olderVersion, e);
            } },
        { "dictionary of a newer version",
            [&](vx::Error *e) {
                return cleaners.importCleanerWithDictionary(cleanerDictionary("N", "n", 5), e);
            } },
        { "empty dictionary",
            [&](vx::Error *e) { return cleaners.importCleanerWithDictionary({}, e); } },
        { "empty dictionary, added directly",
            [&](vx::Error *e) { return cleaners.addCleanerWithDictionary({}, e); } },
    };
    // No format updater is installed in this test, so versions 3 and 5 are both refused for not
    // being version 4.
    vx::LogCapture log;
    for (const Case &c : cases) {
        vx::Error error;
        EXPECT_FALSE(c.import(&error)) << c.name;
        EXPECT_FALSE(error.isNull()) << c.name;
        EXPECT_EQ(cleaners.count(), 0) << c.name;
        EXPECT_EQ(changes.count(), 0) << c.name;
    }
}

TEST_F(CustomCleanerStoreTest, ImportedCleanerFileIsAddedInPlaceAndAnnouncedOnce)
{
    cleaners.addCleaner(namedCleaner("A", "a"));
    cleaners.addCleaner(namedCleaner("B", "b"));
    QTemporaryDir files;
    const QString path = files.filePath("a.vxcleaner");
    ASSERT_TRUE(VXCleanerFile::write(*namedCleaner("A", "a imported"), path));
    const int before = changes.count();

    EXPECT_TRUE(cleaners.importCleanerWithContentsOfURL(path));
    EXPECT_EQ(changes.count(), before + 1);
    // An import replaces the cleaner where it stands, so A stays in front of B, whereas addCleaner
    // with replacement moves it to the end.
    EXPECT_EQ(cleaners.customCleanerIDList(), (QStringList { "A", "B" }));
    EXPECT_EQ(cleaners.nameForID("A"), "a imported");
}

TEST_F(CustomCleanerStoreTest, InstalledFormatUpdaterConvertsImportedDictionaries)
{
    vx::LogCapture log;
    CustomCleanerStore::setFormatUpdater([](const QVariantMap &d) {
        QVariantMap converted = d;
        // An empty dictionary is the updater's way of refusing. Here it converts version 3 alone
        // and turns down the others.
        if (d.value("version").toLongLong() != 3)
            return QVariantMap();
        converted.insert("version", qint64(4));
        return converted;
    });
    EXPECT_TRUE(cleaners.importCleanerWithDictionary(cleanerDictionary("OLD", "old", 3)));
    // Version 4 is normally accepted, so this refusal shows that an installed updater is asked
    // about current dictionaries too and that its answer decides.
    EXPECT_FALSE(cleaners.importCleanerWithDictionary(cleanerDictionary("NEW", "new", 4)));
    // The updater is static and would stay in force for later tests, which expect version 3 to be
    // refused, so an empty function removes it.
    CustomCleanerStore::setFormatUpdater({});
    EXPECT_EQ(cleaners.customCleanerIDList(), QStringList { "OLD" });
}

} // namespace customcleanerstore_cases
