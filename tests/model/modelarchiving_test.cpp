/*
 * Checks that cleaner trees and group lists come back whole from a keyed archive, and what
 * decoding gives when the archive's version differs or keys are absent. Round trips and version
 * cases go through bytes, while the missing-key cases edit the archive's object table as a map and
 * decode that map directly. The cleaner tests share one sample tree. The fixture registers the
 * model classes before each test, so no test leans on an earlier one.
 */
#include "model/modelarchiving.h"
#include "model/vxcleaner.h"
#include "model/vxgrouplist.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

namespace
{

class ModelArchiving : public ::testing::Test
{
protected:
    void SetUp() override { VXModelArchiving::registerClasses(); }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed
    // decode value<T>() still returns a default T, a null pointer for the types used here, so
    // callers assert the result before using it.
    template <typename T> static T roundTrip(const T &object)
    {
        vx::Error error;
        const QByteArray data = vx::KeyedArchiver::archivedData(
            QVariant::fromValue(object), vx::PropertyList::Format::Binary, &error);
        EXPECT_FALSE(data.isEmpty()) << error.localizedDescription().toStdString();
        const QVariant back = vx::KeyedUnarchiver::unarchivedObject(data, &error);
        EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
        return back.value<T>();
    }

    // The archive of `root` with `edit` applied to every archived object of class `className`.
    static QVariant editedArchive(const QVariant &root, const QString &className,
        const std::function<void(QVariantMap &)> &edit)
    {
        vx::KeyedArchiver archiver;
        archiver.encodeObject(root, "root");
        QVariantMap archive = archiver.propertyList();
        // toList() gives a copy, so edits reach the archive only once the list is stored back
        // after the loop. Entries must keep their places, as a class reference is an index into
        // this list.
        QVariantList objects = archive["$objects"].toList();
        for (QVariant &object : objects) {
            QVariantMap fields = object.toMap();
            const auto classRef = fields.value("$class");
            // Entries without a class reference, such as plain strings, give an empty map here and
            // are left alone.
            if (!classRef.canConvert<vx::PropertyList::Uid>())
                continue;
            const quint64 uid = classRef.value<vx::PropertyList::Uid>().value;
            // The class name stands in the record that the uid points to, not in the object
            // itself.
            if (objects[qsizetype(uid)].toMap().value("$classname") == className) {
                edit(fields);
                object = fields;
            }
        }
        archive["$objects"] = objects;
        return archive;
    }
};

// Builds a main routine of two steps, a subroutine of one step and an empty subroutine. The tests
// rely on these values, such as revision 9 and the note "n" on the first step.
VXCleanerPtr sampleCleaner()
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->setName("Archived");
    cleaner->setAuthor("Ann");
    cleaner->setUserDescription("desc");
    cleaner->setUserVersion("2");
    cleaner->setRevision(9);
    StepPtr step = Step::atomWithIdentifier("vermilox.find");
    step->setUserNote("n");
    step->setCollapsed(true);
    step->setShowNote(true);
    step->setUserSize(42.5);
    // One parameter per value type, with a nested list. The byte array is given its length because
    // its first byte is zero and would otherwise end it.
    step->setParameters(
        { { "find", "x" }, { "count", qint64(-1) }, { "on", true }, { "ratio", 0.5 },
            { "data", QByteArray("\0\1", 2) }, { "list", QVariantList { "a", qint64(1) } } });
    cleaner->mainSubroutine()->addObject(step);
    cleaner->mainSubroutine()->addObject(Step::atomWithIdentifier("vermilox.trim"));
    cleaner->addNewSubroutine()->addObject(Step::atomWithIdentifier("vermilox.upper"));
    cleaner->addNewSubroutine();
    return cleaner;
}

} // namespace

TEST_F(ModelArchiving, CleanerRoundTripKeepsTheWholeTree)
{
    VXCleanerPtr original = sampleCleaner();
    VXCleanerPtr back = roundTrip(original);
    ASSERT_TRUE(back);
    // Compares the content in one go; parent links and exact number types are checked separately
    // below.
    EXPECT_EQ(back->dictionary(), original->dictionary());
    EXPECT_EQ(back->mainSubroutine()->parentCleaner(), back.get());
    ASSERT_EQ(back->subroutineArray().size(), 2);
    for (const VXSubroutinePtr &routine : back->subroutineArray())
        EXPECT_EQ(routine->parentCleaner(), back.get());
    const StepPtr step = back->mainSubroutine()->objectAtIndex(0);
    EXPECT_TRUE(step->enabled());
    // QVariant's == converts between numeric types, so a count that came back as a plain int would
    // still compare equal above.
    EXPECT_EQ(step->namedParam("count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(step->namedParam("on").typeId(), QMetaType::Bool);
    EXPECT_EQ(step->namedParam("ratio").typeId(), QMetaType::Double);
}

TEST_F(ModelArchiving, CleanerArchivesAreGatedByVersion)
{
    struct Case {
        qint32 version;
        bool decodes;
        QStringList log;
    };
    // Only version 4 decodes. Older versions are refused with a log line, the newer 5 without one.
    const Case cases[] = {
        { 4, true, {} },
        { 3, false, { "Use VX6Cleaner to convert older archives" } },
        { 1, false, { "Use VX6Cleaner to convert older archives" } },
        { 5, false, {} },
    };
    for (const Case &c : cases) {
        VXCleanerPtr cleaner = sampleCleaner();
        cleaner->setFormatVersion(c.version);
        const QByteArray data = vx::KeyedArchiver::archivedData(QVariant::fromValue(cleaner));
        // Made after encoding and anew for each case, so it holds just the lines logged by this
        // decode.
        vx::LogCapture log;
        const QVariant back = vx::KeyedUnarchiver::unarchivedObject(data);
        EXPECT_EQ(bool(back.value<VXCleanerPtr>()), c.decodes) << c.version;
        EXPECT_EQ(log.lines(), c.log) << c.version;
    }
}

TEST_F(ModelArchiving, MissingKeysTakeTheArchiveDefaults)
{
    VXCleanerPtr cleaner = sampleCleaner();
    // The returned function refers to the list's backing array, which lives until the end of the
    // full expression. Pass the result straight to editedArchive(); don't store it.
    const auto removeKeys = [](std::initializer_list<const char *> keys) {
        return [keys](QVariantMap &fields) {
            for (const char *key : keys)
                fields.remove(key);
        };
    };

    const QVariant bareCleaner = editedArchive(QVariant::fromValue(cleaner), "VXCleaner",
        removeKeys(
            { "uuid", "name", "author", "description", "user_version", "sub_main", "sub_list" }));
    VXCleanerPtr back = vx::KeyedUnarchiver(bareCleaner).decodeObject("root").value<VXCleanerPtr>();
    ASSERT_TRUE(back);
    // 32 hex digits and 4 hyphens, without braces: a freshly made uuid.
    EXPECT_EQ(back->uuid().size(), 36);
    EXPECT_NE(back->uuid(), cleaner->uuid());
    EXPECT_EQ(back->name(), "Untitled");
    EXPECT_EQ(back->author(), "Unknown");
    EXPECT_EQ(back->userDescription(), "");
    EXPECT_EQ(back->userVersion(), "");
    // "revision" was not removed, so it keeps the sample's 9 beside the defaults.
    EXPECT_EQ(back->revision(), 9);
    EXPECT_EQ(back->mainSubroutine()->count(), 0); // the fresh "main"
    EXPECT_EQ(back->mainSubroutine()->parentCleaner(), back.get());
    EXPECT_TRUE(back->subroutineArray().isEmpty());

    // Strips the keys from the steps in every routine; the checks read the first one.
    const QVariant bareSteps = editedArchive(QVariant::fromValue(cleaner), "VXActionAtom",
        removeKeys({ "enabled", "collapsed", "user_size", "identifier", "parameters" }));
    VXCleanerPtr withBareSteps
        = vx::KeyedUnarchiver(bareSteps).decodeObject("root").value<VXCleanerPtr>();
    ASSERT_TRUE(withBareSteps);
    const StepPtr step = withBareSteps->mainSubroutine()->objectAtIndex(0);
    EXPECT_FALSE(step->enabled()); // archived without "enabled": switched off
    EXPECT_FALSE(step->collapsed());
    // The note and its visibility were left in the archive and must survive the absent neighbours.
    EXPECT_TRUE(step->showNote());
    EXPECT_EQ(step->userSize(), 0.0);
    EXPECT_EQ(step->identifier(), "");
    EXPECT_EQ(step->userNote(), "n");
    EXPECT_TRUE(step->parameters().isEmpty());
}

TEST_F(ModelArchiving, GroupsRoundTripWithTheirColours)
{
    VXGroupListPtr list = VXGroupList::defaultGroupList();
    VXGroupPtr group = VXGroup::groupNamedUsingTokenList("Mine", { "#A", "#B" });
    // Only the second token gets a colour, with an alpha below 1; the first must come back as the
    // default black.
    group->objectAtIndex(1)->setColor(vx::Color::deviceRgb(0.1, 0.2, 0.3, 0.5));
    list->addObject(group);
    list->addObject(VXGroup::groupNamedUsingTokenList("Empty", {}));

    VXGroupListPtr back = roundTrip(list);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->arrayOfNames(), (QStringList { "Mine", "Empty" }));
    const VXGroupPtr mine = back->objectAtIndex(0);
    EXPECT_EQ(mine->tokenList(), (QStringList { "#A", "#B" }));
    EXPECT_EQ(mine->objectAtIndex(0)->color(), vx::Color::black());
    EXPECT_EQ(mine->objectAtIndex(1)->color(), group->objectAtIndex(1)->color());
}
