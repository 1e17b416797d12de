/*
 * Checks the keyed archiver and unarchiver against each other, against fixture archives and
 * against archives built by hand. An archive is a property list whose $top maps keys to references
 * into a flat $objects list, where objects refer to one another and to their class by index. Two
 * small test types stand for application classes and go through registered encode and decode
 * functions. The helpers build such property lists directly, which lets the tests make cycles,
 * dangling references and heavy sharing. Tests that use the test types must register them first.
 */
#include "platform/core/color.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vx;
using PropertyList::Uid;

namespace
{

// Equality by value lets a decoded group be compared as a whole, down to the items held in its
// variants.
struct GroupItem {
    QString token;
    Color color;
    friend bool operator==(const GroupItem &, const GroupItem &) = default;
};
struct Group {
    QString name;
    QVariantList items;
    friend bool operator==(const Group &, const Group &) = default;
};

} // namespace

// QVariant can carry these types only once they are declared to Qt's meta-type system. The macro
// has to stand at global scope, which is why the unnamed namespace is closed before it and opened
// again after.
Q_DECLARE_METATYPE(GroupItem)
Q_DECLARE_METATYPE(Group)

namespace
{

// Ties each test type to its archived class name, its superclass names and a pair of functions
// that write and read its fields. Several tests call this so that each can run alone, so
// registering the same class again in one process has to be harmless.
void registerTestClasses()
{
    KeyedArchiver::registerClass<GroupItem>(
        "VXGroupItem", { "NSObject" },
        [](const GroupItem &item, KeyedArchiver &a) {
            a.encodeObject(QVariant::fromValue(item.color), "color");
            a.encodeObject(item.token, "token");
        },
        [](KeyedUnarchiver &u) -> std::optional<GroupItem> {
            // Fields are found by key, not by position: the token is read first here although the
            // colour was written first.
            return GroupItem { u.decodeObject("token").toString(),
                u.decodeObject("color").value<Color>() };
        });
    KeyedArchiver::registerClass<Group>(
        "VXGroup", { "RQArray", "NSObject" },
        [](const Group &group, KeyedArchiver &a) {
            a.encodeObject(group.items, "rqArrayItems");
            a.encodeObject(group.name, "groupName");
        },
        [](KeyedUnarchiver &u) -> std::optional<Group> {
            // An archived group that lacks this key yields no Group at all, instead of one with an
            // empty name.
            if (!u.containsValue("groupName"))
                return std::nullopt;
            return Group { u.decodeObject("groupName").toString(),
                u.decodeObject("rqArrayItems").toList() };
        });
}

QByteArray fixture(const char *name)
{
    // The test environment names the fixtures folder; without it, find it beside this file.
    QString folder = qEnvironmentVariable("VERMILOX_TEST_FIXTURES");
    // The fallback starts from the source path the compiler recorded, so a relative path there
    // resolves against the working directory of the test run.
    if (folder.isEmpty())
        folder = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../../fixtures");
    QFile file(folder + "/archives/" + name);
    // A missing fixture marks the test as failed but does not stop it; the caller then gets empty
    // bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A keyed archive property list with the given objects and root reference.
QVariantMap archive(const QVariantList &objects, quint64 root = 1)
{
    // "$null" takes index 0, so the given objects are numbered from 1 and the default root is the
    // first of them. With archive({ "x" }, 7) the list has indexes 0 and 1 only, and root 7 points
    // at nothing.
    return { { "$archiver", "NSKeyedArchiver" }, { "$version", 100000 },
        { "$top", QVariantMap { { "root", QVariant::fromValue(Uid { root }) } } },
        { "$objects", QVariantList { "$null" } + objects } };
}
QVariant ref(quint64 n)
{
    // The Uid wrapper marks the number as a reference into $objects; a bare integer would be an
    // ordinary value.
    return QVariant::fromValue(Uid { n });
}
// The class entry that array objects point to through $class: the class name, then the chain from
// that class up to its root.
QVariantMap arrayClass()
{
    return { { "$classname", "NSArray" }, { "$classes", QStringList { "NSArray", "NSObject" } } };
}

} // namespace

TEST(KeyedArchiver, EveryBuiltInKindRoundTripsInBothFormats)
{
    registerTestClasses();
    // The values sit at the edges of their kinds: an empty string, 2^62, an unsigned number beyond
    // the signed 64-bit range, a date with milliseconds, and an invalid variant inside a list. The
    // data is given its length because it starts with a zero byte, which would otherwise end the C
    // string at once.
    const QVariantMap value {
        { "string", QStringLiteral("caf\u00e9 \U0001F600") },
        { "empty", QString("") },
        { "negative", qint64(-42) },
        { "large", qint64(1) << 62 },
        { "unsigned", quint64(18446744073709551615ull) },
        { "real", 0.1 },
        { "yes", true },
        { "no", false },
        { "data", QByteArray("\x00\x01\xff", 3) },
        { "date", QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC) },
        { "list",
            QVariantList { 1, "two", QVariantList {}, QVariantMap { { "k", 3.5 } }, QVariant() } },
        { "colours",
            QVariantList { QVariant::fromValue(Color::calibratedRgb(0.1, 0.2, 0.3, 0.4)),
                QVariant::fromValue(Color::deviceRgb(1, 0, 0)),
                QVariant::fromValue(Color::calibratedWhite(0.25)),
                QVariant::fromValue(Color::deviceWhite(1, 0.5)),
                QVariant::fromValue(
                    Color::named("System", "textColor", Color::calibratedRgb(0, 0, 0))) } },
        { "group",
            QVariant::fromValue(Group { "G",
                { QVariant::fromValue(GroupItem { "#A", Color::calibratedRgb(1, 0, 0) }) } }) },
    };
    for (const auto format : { PropertyList::Format::Binary, PropertyList::Format::Xml }) {
        Error error;
        const QByteArray bytes = KeyedArchiver::archivedData(value, format, &error);
        ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
        const QVariant back = KeyedUnarchiver::unarchivedObject(bytes, &error);
        ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
        EXPECT_EQ(back, QVariant(value));
        EXPECT_EQ(back.toMap().value("unsigned").toULongLong(), 18446744073709551615ull);
    }
    EXPECT_TRUE(
        KeyedArchiver::archivedData(QString("x")).startsWith("bplist00")); // binary by default
}

TEST(KeyedArchiver, WritesThePlatformStructure)
{
    KeyedArchiver archiver;
    archiver.encodeObject(QVariantList { "a", QVariantList {} }, "root");
    // The integer stands in $top itself, while the array leaves only a reference there, so this
    // call adds nothing to $objects and the count below stays 5.
    archiver.encodeInt32(7, "count");
    const QVariantMap plist = archiver.propertyList();
    EXPECT_EQ(plist.value("$archiver"), "NSKeyedArchiver");
    EXPECT_EQ(plist.value("$version").toLongLong(), 100000);
    EXPECT_EQ(plist.value("$top").toMap().value("count").toLongLong(), 7);
    const QVariantList objects = plist.value("$objects").toList();
    ASSERT_EQ(objects.size(), 5);
    EXPECT_EQ(objects[0], "$null");
    // Root array, its string, the inner array, then the one class dictionary both arrays share.
    const QVariantMap root = objects[1].toMap();
    // An array takes its index before its contents and its class comes after them: root is 1, "a"
    // is 2, the inner array 3 and the class 4.
    EXPECT_EQ(root.value("NS.objects"), (QVariantList { ref(2), ref(3) }));
    EXPECT_EQ(root.value("$class"), ref(4));
    EXPECT_EQ(objects[3].toMap().value("$class"), ref(4));
    EXPECT_EQ(objects[4], QVariant(arrayClass()));
}

TEST(KeyedArchiver, HandBuiltPlatformArchiveDecodesWithClassMapping)
{
    registerTestClasses();
    // The same archive as XML and as a binary property list written by another tool.
    for (const char *name : { "group.xml.plist", "group.bplist" }) {
        KeyedUnarchiver unarchiver(fixture(name));
        // The registered name comes first and the name found in the archive second. Both mappings
        // must be set before decodeObject, which needs them when it meets the classes.
        unarchiver.setClassName("VXGroup", "VX6Group");
        unarchiver.setClassName("VXGroupItem", "VX6GroupItem");
        const QVariant root = unarchiver.decodeObject("root");
        ASSERT_FALSE(unarchiver.hasError())
            << unarchiver.error().localizedDescription().toStdString();
        const Group want { "Favourites",
            { QVariant::fromValue(GroupItem { "#ZAVER", Color::calibratedRgb(1, 0.5, 0.25) }),
                QVariant::fromValue(GroupItem { "#SPACER", Color::calibratedWhite(0.5, 0.75) }) } };
        EXPECT_EQ(root.value<Group>(), want);
    }
}

TEST(KeyedArchiver, UnknownClassesDecodeToNothingOrWhatTheDelegateNames)
{
    registerTestClasses();
    {
        // Only the group's class is mapped here. Its two items decode to invalid variants that
        // keep their places in the list, and the class is named in the log without an error being
        // set.
        LogCapture log;
        KeyedUnarchiver unarchiver(fixture("group.xml.plist"));
        unarchiver.setClassName("VXGroup", "VX6Group");
        const Group group = unarchiver.decodeObject("root").value<Group>();
        EXPECT_FALSE(unarchiver.hasError());
        EXPECT_EQ(group.items, (QVariantList { QVariant(), QVariant() }));
        EXPECT_TRUE(log.contains("VX6GroupItem"));
    }
    {
        QStringList asked;
        KeyedUnarchiver unarchiver(fixture("group.xml.plist"));
        // Instead of a mapping set in advance, the delegate is asked during decoding. It gets the
        // archived class name with the class chain and answers with a registered name to use.
        unarchiver.setDelegate([&](const QString &name, const QStringList &classes) {
            asked << name + "<" + classes.join(",");
            return name == "VX6Group" ? QString("VXGroup") : QString("VXGroupItem");
        });
        const Group group = unarchiver.decodeObject("root").value<Group>();
        EXPECT_EQ(group.name, "Favourites");
        EXPECT_EQ(group.items.size(), 2);
        // Each class is asked about per object that has it.
        EXPECT_EQ(asked,
            (QStringList { "VX6Group<VX6Group,RQArray,NSObject",
                "VX6GroupItem<VX6GroupItem,NSObject", "VX6GroupItem<VX6GroupItem,NSObject" }));
    }
}

TEST(KeyedArchiver, DamagedArchivesGiveAnErrorNotACrash)
{
    registerTestClasses();
    const QByteArray good = KeyedArchiver::archivedData(QVariantMap {
        { "list", QVariantList { "a", 1, QVariant::fromValue(Color::black()) } }, { "s", "t" } });
    // Each proper prefix, from no bytes to all but the last, must be refused. A binary property
    // list ends in a trailer that locates everything else, so even one missing byte counts.
    for (qsizetype n = 0; n < good.size(); ++n) {
        Error error;
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(good.left(n), &error).isValid()) << n;
        EXPECT_EQ(error.code, 4864) << n;
    }

    // Object i refers to object i + 1, and the class dictionary appended last lands at index 5001,
    // since "$null" holds index 0.
    QVariantList deep; // a chain of arrays deeper than any real archive
    for (int i = 1; i <= 5000; ++i)
        deep << QVariantMap { { "$class", ref(5001) },
            { "NS.objects", QVariantList { ref(i + 1) } } };
    // The loop leaves the last array pointing at 5001, the class dictionary. An empty array here
    // ends the chain properly, so that depth alone is what is wrong with it.
    deep.back() = QVariantMap { { "$class", ref(5001) }, { "NS.objects", QVariantList {} } };
    deep << arrayClass();

    struct Case {
        const char *what;
        QVariant plist;
    };
    // References count from 1, as archive() puts "$null" in front: in the first case object 1 is
    // the array and object 2 its class. Cases that need a broken top level build the whole map
    // themselves.
    const Case cases[] = {
        { "array holding itself",
            archive(
                { QVariantMap { { "$class", ref(2) }, { "NS.objects", QVariantList { ref(1) } } },
                    arrayClass() }) },
        { "two arrays holding each other",
            archive(
                { QVariantMap { { "$class", ref(3) }, { "NS.objects", QVariantList { ref(2) } } },
                    QVariantMap { { "$class", ref(3) }, { "NS.objects", QVariantList { ref(1) } } },
                    arrayClass() }) },
        { "dangling reference",
            archive(
                { QVariantMap { { "$class", ref(2) }, { "NS.objects", QVariantList { ref(99) } } },
                    arrayClass() }) },
        { "dangling root", archive({ "x" }, 7) },
        { "object without a class",
            archive({ QVariantMap { { "NS.objects", QVariantList {} } } }) },
        { "class that is no class dictionary", archive({ QVariantMap { { "$class", ref(1) } } }) },
        { "dictionary with fewer keys than objects",
            archive({ QVariantMap { { "$class", ref(2) }, { "NS.keys", QVariantList {} },
                          { "NS.objects", QVariantList { ref(3) } } },
                QVariantMap { { "$classname", "NSDictionary" },
                    { "$classes", QStringList { "NSDictionary" } } },
                "v" }) },
        { "nesting too deep", archive(deep) },
        { "collection in place of a reference",
            QVariantMap { { "$archiver", "NSKeyedArchiver" },
                { "$top", QVariantMap { { "root", QVariantList { ref(1) } } } },
                { "$objects", QVariantList { "$null", "x" } } } },
        { "no $objects",
            QVariantMap { { "$archiver", "NSKeyedArchiver" }, { "$top", QVariantMap {} } } },
        { "not an archive", QVariantMap { { "root", 1 } } },
    };
    for (const Case &c : cases) {
        const QByteArray bytes = PropertyList::write(c.plist, PropertyList::Format::Binary);
        // The property list itself must be well formed; empty bytes would be refused too, and the
        // case would pass without reaching the fault it describes.
        ASSERT_FALSE(bytes.isEmpty()) << c.what;
        Error error;
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(bytes, &error).isValid()) << c.what;
        EXPECT_EQ(error.code, 4864) << c.what;
        EXPECT_FALSE(error.localizedDescription().isEmpty()) << c.what;
    }

    // Shared (not cyclic) references are fine and decode once.
    const QVariant shared = KeyedUnarchiver::unarchivedObject(
        PropertyList::write(archive({ QVariantMap { { "$class", ref(3) },
                                          { "NS.objects", QVariantList { ref(2), ref(2) } } },
                                "same", arrayClass() }),
            PropertyList::Format::Binary));
    EXPECT_EQ(shared, QVariant(QVariantList { "same", "same" }));
}

TEST(KeyedArchiver, UnarchivableValuesAreReported)
{
    struct Unregistered {
        int x = 0;
    };
    Error error;
    // The unregistered value sits inside a list, and still the whole archive is given up: the
    // result is empty, not a list with a gap.
    EXPECT_TRUE(KeyedArchiver::archivedData(
        QVariantList { QVariant::fromValue(Unregistered {}) }, PropertyList::Format::Binary, &error)
                    .isEmpty());
    EXPECT_EQ(error.code, 4866);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

// Objects that refer to one shared object twice, forty deep: decoded once each, but standing
// for 2^40 values. The archive is refused at once, not expanded; a modest sharing still reads.
TEST(KeyedArchiver, SharedObjectsCountTowardsTheBudget)
{
    // The array of level i has index i + 2 and holds index i + 1 twice, so the root is levels + 2.
    // With one level, object 3 holds the string at 2 twice.
    auto doubling = [](int levels) {
        // Object 1 is the class, 2 a string, and each next array holds the one before twice.
        QVariantList objects { arrayClass(), "x" };
        for (int i = 1; i <= levels; ++i) {
            const quint64 below = quint64(i + 1);
            objects << QVariantMap { { "$class", ref(1) },
                { "NS.objects", QVariantList { ref(below), ref(below) } } };
        }
        return archive(objects, quint64(levels + 2));
    };
    // The time limit is part of the check: expanding 2^40 values could not finish within ten
    // seconds, while refusing them by count can.
    QElapsedTimer clock;
    clock.start();
    KeyedUnarchiver huge(doubling(40));
    EXPECT_FALSE(huge.decodeObject("root").isValid());
    EXPECT_TRUE(huge.hasError());
    EXPECT_TRUE(huge.error().localizedDescription().contains("shared objects"));
    EXPECT_LT(clock.elapsed(), 10000);

    // Ten levels stand for 2^10 = 1024 strings, which is within the budget; the root still has
    // just its two direct elements.
    KeyedUnarchiver modest(doubling(10));
    const QVariant root = modest.decodeObject("root");
    EXPECT_FALSE(modest.hasError());
    EXPECT_EQ(root.toList().size(), 2);
}
