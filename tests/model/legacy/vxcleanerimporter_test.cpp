/*
 * Checks how cleaners and groups in older formats are turned into the current one and reach the
 * store, and what the caller is told when they do not. Input comes from dictionaries built in
 * code, fixtures and files written on the spot; each passes through the importer, and the tests
 * then look at the returned result, the store, the group manager, the log or the disk. Fixture
 * tests share one importer bound to the store and manager of their base class, so imports within a
 * test add up. Log captures and memory baselines have to be in place before the import they
 * observe.
 */
#include "legacy_test_support.h"
#include "model/cleanerfile.h"
#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/legacy/vx6archiving.h"
#include "model/legacy/vx6model.h"
#include "model/legacy/vxcleanerimporter.h"
#include "model/vxdatabase.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "tests/model/storetestsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace vxcleanerimporter_cases
{

using namespace legacytest;
using namespace storetest;

namespace
{

    const QString ShoutCats = "0E2F7A8C-1B6D-4C1E-9A55-3F2B1C0D9E01";
    const QString QuoteIt = "5B9D2E14-7C3A-4F08-8D61-A2E4C7B0F312";

    // The smallest version 3 cleaner with something to convert: one action in its main subroutine,
    // under an identifier that the upgrade renames. The expectations on "vermilox.text.titlecase"
    // rest on this action.
    QVariantMap v3Dictionary(const QString &uuid, const QString &name)
    {
        return { { "version", 3 }, { "uuid", uuid }, { "name", name },
            { "subMain",
                QVariantMap { { "name", "main" },
                    { "actions",
                        QVariantList {
                            QVariantMap { { "identifier", "vermilox.titlecase" } } } } } } };
    }

    // A database archive as the previous generation wrote it: our "VX6" classes under the names
    // that generation gave them.
    QByteArray oldDatabase(const VX6CleanerListPtr &cleaners, const VX6GroupListPtr &groups)
    {
        // Class registration comes before archiving, so the registered names are in place when the
        // objects are encoded.
        VX6Archiving::registerClasses();
        QByteArray xml = vx::KeyedArchiver::archivedData(
            QVariantMap { { "cleanerList", QVariant::fromValue(cleaners) },
                { "groupList", QVariant::fromValue(groups) } },
            vx::PropertyList::Format::Xml);
        // Only strings that begin with VX6 are changed, because the opening tag is part of the
        // match: "<string>VX6Cleaner" becomes "<string>VXCleaner", while VX6 further inside a text
        // stays. This works on the XML form alone; a binary property list stores lengths and
        // offsets, which a shorter name would upset.
        return xml.replace("<string>VX6", "<string>VX");
    }

    class VXCleanerImporterTest : public testing::Test, protected GroupStore
    {
    protected:
        void SetUp() override
        {
            // The importer refers to the store and manager of the base class. As a member of the
            // derived class it is destroyed before them, so it does not outlive what it points to.
            importer = std::make_unique<VXCleanerImporter>(cleaners, manager.get());
        }

        QString nameOf(const QString &uuid) const { return cleaners.nameForID(uuid); }

        std::unique_ptr<VXCleanerImporter> importer;
    };

} // namespace

TEST(VXCleanerImporterFormats, EachVersionTakesItsPathToTheCurrentFormat)
{
    const QVariantMap current { { "version", 4 }, { "name", "Now" },
        { "sub_list", QVariantList() } };
    // A dictionary already at version 4 comes back equal to what went in.
    EXPECT_EQ(VXCleanerImporter::updateCleanerDictionaryFormat(current), current);

    // Numbers outside the known range, a text and an invalid value all give an empty dictionary,
    // which is how the converter says it cannot read something. The rest of the dictionary is
    // valid, so the version alone causes the refusal.
    for (const QVariant &version : { QVariant(0), QVariant(5), QVariant("x"), QVariant() }) {
        SCOPED_TRACE(version.toString().toStdString());
        QVariantMap dictionary = current;
        dictionary.insert("version", version);
        EXPECT_TRUE(VXCleanerImporter::updateCleanerDictionaryFormat(dictionary).isEmpty());
    }

    const QVariantMap fromV3
        = VXCleanerImporter::updateCleanerDictionaryFormat(v3Dictionary("U-3", "Three"));
    EXPECT_EQ(fromV3.value("version"), 4);
    EXPECT_EQ(fromV3.value("uuid"), "U-3");
    // The version 3 "subMain" has become the first entry of "sub_list". Taking elements with
    // value(0) yields an empty value when a list is empty, so a failed conversion shows as a
    // failed expectation instead of an index out of range.
    const QVariantMap main = fromV3.value("sub_list").toList().value(0).toMap();
    EXPECT_EQ(main.value("actions").toList().value(0).toMap().value("identifier"),
        "vermilox.text.titlecase");

    // The format number is not the program generation: what the tests call a version-5 cleaner
    // carries "version" 1, while a dictionary with "version" 5 is refused above.
    const QVariantMap fromV5 = VXCleanerImporter::updateCleanerDictionaryFormat(
        { { "version", 1 }, { "name", "Five" } });
    EXPECT_EQ(fromV5.value("version"), 4);
    EXPECT_EQ(fromV5.value("name"), "Five");
}

TEST_F(VXCleanerImporterTest, DictionariesOfEveryVersionLandInTheStore)
{
    VXCleanerPtr current = VXCleaner::defaultCleaner();
    current->setName("Now");
    EXPECT_EQ(importer->importFromDictionary(current->dictionary()), current->uuid());
    EXPECT_EQ(nameOf(current->uuid()), "Now");

    // A refusal is reported as an empty identifier and leaves the store as it was, still with the
    // one cleaner from before.
    EXPECT_TRUE(
        importer->importFromDictionary({ { "version", 5 }, { "name", "Later" } }).isEmpty());
    EXPECT_EQ(cleaners.count(), 1);

    // The previous generation's uuid is kept, so a second import replaces the first...
    EXPECT_EQ(importer->importFromDictionary(v3Dictionary("U-3", "Three")), "U-3");
    EXPECT_EQ(importer->importFromDictionary(v3Dictionary("U-3", "Three again")), "U-3");
    EXPECT_EQ(cleaners.count(), 2);
    EXPECT_EQ(nameOf("U-3"), "Three again");
    // ...while a version-5 cleaner gets a new one each time.
    const QVariantMap five { { "version", 1 }, { "name", "Five" } };
    // Both calls add a cleaner, so the count goes from 2 to 4, and the order in which the two
    // arguments are evaluated does not matter.
    EXPECT_NE(importer->importFromDictionary(five), importer->importFromDictionary(five));
    EXPECT_EQ(cleaners.count(), 4);
}

TEST_F(VXCleanerImporterTest, TheOldDatabaseBringsItsCleanersAndGroups)
{
    // The database is put in place after the importer was made in SetUp, so the importer has to
    // look for it when asked, not when constructed.
    placeFixture("vermilox6.vxDatabase", VXCleanerImporter::DatabaseFileName);
    EXPECT_TRUE(VXCleanerImporter::olderDatabaseExists());
    vx::LogCapture log;
    VXImportResult result;
    EXPECT_TRUE(importer->importVermilox6Database(&result));

    EXPECT_EQ(result.cleaners, (QStringList { ShoutCats, QuoteIt }));
    EXPECT_EQ(cleaners.customCleanerIDList(), (QStringList { ShoutCats, QuoteIt }));
    // A class the decoder does not know costs only that object: the import still returns true and
    // brings in both cleaners.
    EXPECT_TRUE(log.contains("cannotDecodeObjectOfClassName:VXMysteryShelf"));
    // What could not be read is named in what the person is told, not only in the log.
    EXPECT_EQ(result.unknownClasses, QStringList { "VXMysteryShelf" });
    EXPECT_TRUE(result.summary().contains("VXMysteryShelf")) << result.summary().toStdString();
    EXPECT_TRUE(result.summary().contains("2 cleaners")) << result.summary().toStdString();

    const VXCleanerPtr cats = cleaners.itemForID(ShoutCats);
    EXPECT_EQ(cats->name(), "Shout Cats");
    EXPECT_EQ(cats->revision(), 7);
    EXPECT_EQ(cats->author(), "Old Author");
    QStringList steps;
    for (const StepPtr &step : cats->mainSubroutine()->items())
        steps.append(step->identifier());
    // The order matters as much as the contents, since the condition applies to the steps between
    // its opening and its end.
    EXPECT_EQ(steps,
        (QStringList { "vermilox.find", "vermilox.if.match.text", "vermilox.applycleaner",
            "vermilox.if.end", "vermilox.run.gosub" }));
    ASSERT_EQ(cats->subroutineArray().size(), 1);
    EXPECT_EQ(cats->subroutineArray()[0]->name(), "tail");

    EXPECT_EQ(result.groups, 2);
    const VXGroupPtr favourites = manager->namedGroup("Favourites");
    ASSERT_TRUE(favourites);
    // Groups refer to cleaners by uuid, so the import must keep the old uuids or these tokens
    // would point at nothing. Tokens that are not uuids pass through beside them unchanged.
    EXPECT_EQ(favourites->tokenList(), (QStringList { "#CONVERT_TO_UPPERCASE", ShoutCats }));
    EXPECT_EQ(favourites->richList().value(0).toMap().value("hexColor"), "#FF0000");
    ASSERT_TRUE(manager->namedGroup("Quoting"));
    EXPECT_EQ(manager->namedGroup("Quoting")->tokenList(), QStringList { QuoteIt });
}

TEST_F(VXCleanerImporterTest, ADatabaseThatExistsKeepsTheVersion5FilesOut)
{
    placeFixture("Tidy Mail.recipack", customCleanersPath("a.recipack"));
    // The database is readable but holds no cleaners and no groups. Its presence alone decides
    // that the version-5 file next to it is left out.
    writeFile(VXCleanerImporter::databasePath(),
        oldDatabase(std::make_shared<VX6CleanerList>(), std::make_shared<VX6GroupList>()));

    const VXImportResult result = importer->importFromOlderDatabases();
    EXPECT_EQ(cleaners.count(), 0);
    EXPECT_FALSE(result.addedAnything());
    EXPECT_FALSE(result.reason.isEmpty());
    // True means that the database was read, not that it added something; this one is empty.
    EXPECT_TRUE(importer->importVermilox6Database());
}

TEST_F(VXCleanerImporterTest, WithoutADatabaseTheVersion5FilesAreImported)
{
    EXPECT_FALSE(importer->importVermilox6Database());
    placeFixture("Tidy Mail.recipack", customCleanersPath("a.recipack"));
    // The second copy lies in a subfolder and has its extension in mixed case, so the search must
    // descend into folders and ignore letter case to find two files.
    placeFixture("Tidy Mail.recipack", customCleanersPath("old/b.RecipAck"));

    const VXImportResult result = importer->importFromOlderDatabases();
    // Equal files found in the old folder stay two cleaners, unlike one file opened twice through
    // importFromPath, which replaces its own earlier import.
    EXPECT_EQ(result.cleaners.size(), 2);
    EXPECT_EQ(cleaners.count(), 2);
    EXPECT_EQ(cleaners.arrayOfNames(), (QStringList { "Tidy Mail", "Tidy Mail" }));

    const QVariantMap record = importer->importV5DatabaseData();
    EXPECT_EQ(record.value("cleaners").toList().size(), 2);
    // The record holds cleaners already converted to the current format, not the dictionaries as
    // they stood in the files.
    EXPECT_EQ(record.value("cleaners").toList()[0].toMap().value("version"), 4);
    EXPECT_EQ(record.value("groups").toList(), QVariantList());
}

TEST_F(VXCleanerImporterTest, ADamagedDatabaseCountsAsMissing)
{
    placeFixture("Tidy Mail.recipack", customCleanersPath("a.recipack"));
    // The contents start like a binary property list but cannot be decoded. Unlike the empty
    // database above, this one does not keep the version-5 files out.
    writeFile(VXCleanerImporter::databasePath(), "bplist00 damaged");
    vx::LogCapture log;
    EXPECT_EQ(importer->importFromOlderDatabases().cleaners.size(), 1);
    EXPECT_EQ(cleaners.count(), 1);
}

TEST_F(VXCleanerImporterTest, FilesAddWhatTheyHoldOrSayWhyNot)
{
    const QString scratch = home.path() + "/files/";
    writeFile(scratch + "later.vxcleaner",
        vx::PropertyList::write(QVariantMap { { "version", 9 }, { "name", "Later" } }));
    writeFile(scratch + "noversion.vxcleaner",
        vx::PropertyList::write(QVariantMap { { "name", "Unsure" } }));
    writeFile(scratch + "list.vxcleaner", vx::PropertyList::write(QVariantList { 1, 2 }));
    writeFile(scratch + "text.vxcleaner", "just words");
    writeFile(scratch + "bad4.vxcleaner",
        vx::PropertyList::write(QVariantMap { { "version", 4 }, { "name", 12 } }));
    // Each row pairs a file with a fragment its reason must contain. In the last one the version
    // is current but the name is a number, so the refusal comes from checking the fields and not
    // the format.
    const struct {
        const char *file;
        const char *reason;
    } refused[] = {
        { "later.vxcleaner", "format version 9" },
        { "noversion.vxcleaner", "no format version" },
        { "list.vxcleaner", "does not hold a cleaner" },
        { "text.vxcleaner", "could not be read" },
        { "bad4.vxcleaner", "name" },
    };
    vx::LogCapture log;
    for (const auto &c : refused) {
        SCOPED_TRACE(c.file);
        const VXImportResult result = importer->importFromPath(scratch + c.file);
        EXPECT_FALSE(result.addedAnything());
        EXPECT_TRUE(result.reason.contains(QString::fromUtf8(c.reason)))
            << result.reason.toStdString();
        EXPECT_TRUE(result.reason.contains(QString::fromUtf8(c.file)));
        // One capture serves all rows, yet a row cannot pass on an earlier row's message, because
        // each reason names its own file.
        EXPECT_TRUE(log.contains(result.reason));
    }
    EXPECT_EQ(cleaners.count(), 0);

    const VXImportResult five = importer->importFromPath(fixture("Tidy Mail.recipack"));
    ASSERT_EQ(five.cleaners.size(), 1);
    EXPECT_TRUE(five.reason.isEmpty());
    EXPECT_EQ(nameOf(five.cleaners[0]), "Tidy Mail");

    // A dropped database brings its cleaners and groups like the one found at start.
    const VXImportResult dropped = importer->importFromPath(fixture("vermilox6.vxDatabase"));
    EXPECT_EQ(dropped.cleaners, (QStringList { ShoutCats, QuoteIt }));
    EXPECT_EQ(dropped.groups, 2);
    // One cleaner from the version-5 file and two from the database.
    EXPECT_EQ(cleaners.count(), 3);
}

namespace
{

    // The most this process has held in memory at once, from the kernel's count (kB).
    qint64 peakResidentKilobytes()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        // The whole file is read at once because files under /proc report a size of zero, which
        // makes end-of-file tests unreliable. From "VmHWM:   12345 kB", mid(6) drops the label,
        // trimming leaves "12345 kB" and the first word gives 12345.
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

} // namespace

// A cleaner file of a gigabyte (sparse: it takes no room) is refused unread by every way a file
// is opened into the store, with the reason; a file just at the limit is read.
TEST_F(VXCleanerImporterTest, FilesLargerThanTheLimitAreRefusedBeforeTheyAreRead)
{
    const QString huge = home.path() + "/huge.vxcleaner";
    {
        // The inner block closes the file before the importer opens it.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30));
    }
    vx::LogCapture log;
    // Taken before the first attempt. The peak does not drop when memory is released, so one
    // comparison at the end covers all three attempts.
    const qint64 peakBefore = peakResidentKilobytes();

    const VXImportResult opened = importer->importFromPath(huge);
    EXPECT_FALSE(opened.addedAnything());
    EXPECT_TRUE(opened.reason.contains("too large")) << opened.reason.toStdString();
    EXPECT_TRUE(opened.reason.contains("huge.vxcleaner"));
    vx::Error error;
    EXPECT_FALSE(cleaners.importCleanerWithContentsOfURL(huge, &error));
    EXPECT_TRUE(error.localizedDescription().contains("too large"))
        << error.localizedDescription().toStdString();
    // Starts as true so that the false expected below can only have been set by the call.
    bool decoded = true;
    importer->importV6DatabaseFile(huge, &decoded);
    EXPECT_FALSE(decoded);
    EXPECT_EQ(cleaners.count(), 0);
    // Reading any of it would have brought its pages in.
    ASSERT_GT(peakBefore, 0);
    // The allowance is 64 MiB, counted in kB like the peak; holding the whole file would add about
    // 1,048,576 kB.
    EXPECT_LT(peakResidentKilobytes() - peakBefore, 64 * 1024);

    // A cleaner padded to the limit exactly is read.
    VXCleanerPtr padded = VXCleaner::defaultCleaner();
    padded->setUserDescription(QString(16, u'x'));
    QByteArray bytes = vx::PropertyList::write(padded->dictionary());
    // The first write measures everything except the padding still missing. If the limit were 1000
    // bytes and the first result 900, room would be 100 and a description of 116 characters would
    // give 1000. This relies on each further x taking one byte, which the size assertion below
    // confirms.
    const qsizetype room = VXCleanerFile::MaximumFileSize - bytes.size();
    ASSERT_GT(room, 0);
    padded->setUserDescription(QString(16 + room, u'x'));
    bytes = vx::PropertyList::write(padded->dictionary());
    ASSERT_EQ(bytes.size(), VXCleanerFile::MaximumFileSize);
    writeFile(home.path() + "/padded.vxcleaner", bytes);
    EXPECT_EQ(importer->importFromPath(home.path() + "/padded.vxcleaner").cleaners,
        QStringList { padded->uuid() });
}

TEST_F(VXCleanerImporterTest, TheStoreReadsOlderFormatsOnceInstalled)
{
    VXCleanerImporter::install();
    EXPECT_TRUE(cleaners.importCleanerWithDictionary(v3Dictionary("U-3", "Three")));
    // The updater is set on the class, not on this store, so it is cleared to keep it from
    // reaching later tests. The check before it is an EXPECT, which lets this line run even when
    // that check fails.
    CustomCleanerStore::setFormatUpdater(nullptr);
    EXPECT_EQ(nameOf("U-3"), "Three");
}

// Opening a file again replaces what it added the first time, whether the cleaner in it has an
// identity of its own or (a version-5 file, an old dictionary without one) takes one from
// what the file holds.
TEST_F(VXCleanerImporterTest, AFileOpenedTwiceLeavesOneCleaner)
{
    const QString scratch = home.path() + "/files/";
    // The key is removed altogether, so the file has no uuid entry rather than an empty one.
    QVariantMap noIdentity = v3Dictionary("", "Nameless");
    noIdentity.remove("uuid");
    writeFile(scratch + "nameless.vxcleaner", vx::PropertyList::write(noIdentity));
    writeFile(scratch + "three.vxcleaner", vx::PropertyList::write(v3Dictionary("U-3", "Three")));
    const struct {
        QString path;
        const char *name;
    } files[] = {
        { fixture("Tidy Mail.recipack"), "Tidy Mail" },
        { scratch + "nameless.vxcleaner", "Nameless" },
        { scratch + "three.vxcleaner", "Three" },
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        // The store is not emptied between rows, so each row measures its own growth from here.
        const qsizetype before = cleaners.count();
        const VXImportResult first = importer->importFromPath(file.path);
        const VXImportResult second = importer->importFromPath(file.path);
        ASSERT_EQ(first.cleaners.size(), 1);
        EXPECT_EQ(second.cleaners, first.cleaners);
        EXPECT_EQ(cleaners.count(), before + 1);
        EXPECT_EQ(nameOf(first.cleaners[0]), file.name);
    }
    // Two files of different contents stay two cleaners.
    QVariantMap other = noIdentity;
    // Only the name differs from the nameless file, and that is enough for a separate identity.
    other.insert("name", "Other");
    writeFile(scratch + "other.vxcleaner", vx::PropertyList::write(other));
    importer->importFromPath(scratch + "other.vxcleaner");
    EXPECT_EQ(cleaners.arrayOfNames(), (QStringList { "Tidy Mail", "Nameless", "Three", "Other" }));
}

// A file of a cleaner the store holds with other contents (edited since it was exported): the
// person's answer decides, nobody to ask keeps both and says so, and what was taken is on disk
// when the import returns.
TEST_F(VXCleanerImporterTest, AChangedCleanerIsTakenAsThePersonAnswers)
{
    using Choice = VXCleanerImporter::OpenedCleanerChoice;
    const QString file = home.path() + "/files/tidy.vxcleaner";
    // A row without a choice passes no question to the importer. It ends with the same cleaners as
    // Keep Both, but only there must the result say that both were kept.
    const struct {
        const char *answer;
        std::optional<Choice> choice;
        QStringList names;
        const char *storedDescription;
        bool saysKeptBeside;
    } cases[] = {
        { "Replace", Choice::Replace, { "Tidy" }, "As exported.", false },
        { "Keep Both", Choice::KeepBoth, { "Tidy", "Tidy 2" }, "Edited since.", false },
        { "Cancel", Choice::Cancel, { "Tidy" }, "Edited since.", false },
        { "nobody to ask", std::nullopt, { "Tidy", "Tidy 2" }, "Edited since.", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // Each row starts from an empty store, since the expected names are compared as complete
        // lists.
        for (const QString &uuid : cleaners.customCleanerIDList())
            cleaners.deleteID(uuid);
        VXCleanerPtr exported = VXCleaner::defaultCleaner();
        exported->setName("Tidy");
        exported->setUserDescription("As exported.");
        writeFile(file, vx::PropertyList::write(exported->dictionary()));
        ASSERT_TRUE(importer->importFromPath(file).addedAnything());
        // Only the stored cleaner is edited; the file keeps the exported text, so the same uuid
        // now stands for two different contents.
        cleaners.itemForID(exported->uuid())->setUserDescription("Edited since.");
        // Writes the edit out first, so that the needsWrite check after the import speaks for the
        // import alone, also for Cancel, which has nothing to save.
        ASSERT_TRUE(database.writeIfNeeded());

        int asked = 0;
        VXCleanerImporter::OpenedCleanerQuestion ask;
        if (c.choice)
            ask = [&](const VXCleaner &stored, const VXCleaner &opened) {
                ++asked;
                EXPECT_EQ(stored.userDescription(), "Edited since.");
                EXPECT_EQ(opened.userDescription(), "As exported.");
                return *c.choice;
            };
        vx::LogCapture log;
        const VXImportResult result = importer->importFromPath(file, ask);
        EXPECT_EQ(asked, c.choice ? 1 : 0);
        EXPECT_EQ(cleaners.arrayOfNames(), c.names);
        // Looked up by the original uuid: only Replace puts the file's text there. When both are
        // kept, the stored cleaner retains its uuid and edits, and the opened one enters under
        // another.
        EXPECT_EQ(cleaners.itemForID(exported->uuid())->userDescription(), c.storedDescription);
        EXPECT_EQ(result.keptBeside.isEmpty(), !c.saysKeptBeside);
        EXPECT_EQ(result.summary().contains("both are kept"), c.saysKeptBeside);
        EXPECT_EQ(log.contains("both are kept"), c.saysKeptBeside);
        // On disk already, without a turn of the event loop.
        EXPECT_FALSE(database.needsWrite());
        // Reads the saved file itself, so the names are compared with what is on disk and not with
        // the store's memory.
        const QVariantList stored
            = vx::PropertyList::readFile(home.packagePath() + "/Contents/custom_cleaners.plist")
                  .toMap()
                  .value("data")
                  .toList();
        QStringList names;
        for (const QVariant &entry : stored)
            names.append(entry.toMap().value("name").toString());
        EXPECT_EQ(names, c.names);
    }
}

} // namespace vxcleanerimporter_cases
