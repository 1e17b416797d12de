/*
 * Checks settings kept under a named domain, along with a text formatter and a colour reader.
 * Values are stored under a key and come back through a getter for one type. Getters for text,
 * lists, maps and data answer nothing when the stored type does not fit, while number and boolean
 * getters fall back to zero or false. Objects opened on the same domain see each other's writes,
 * and synchronize brings them to the domain's file.
 */
#include "common/foundation/shareddefaults.h"

#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/typedstream.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace
{

// The UUID makes each name new, so values left behind by an earlier run or another test are not
// read. Id128 writes it as 32 hexadecimal digits without braces or dashes.
QString freshDomain()
{
    return QStringLiteral("com.quillfen.test.shared") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

TEST(SharedUserDefaults, TypedReadsAnswerOnlyValuesOfTheirType)
{
    SharedUserDefaults defaults(freshDomain());
    defaults.setObject(qint64(42), "number");
    defaults.setObject(QStringLiteral("42"), "text");
    defaults.setObject(QStringLiteral("YES"), "yes");
    defaults.setObject(QVariantList { "a", qint64(1) }, "mixed");
    defaults.setObject(QVariantList { "a", "b" }, "strings");
    defaults.setObject(QVariantMap { { "k", "v" } }, "map");
    // The explicit length keeps the leading zero byte; without it the array would end there and be
    // empty.
    defaults.setObject(QByteArray("\0\1", 2), "data");
    defaults.setDouble(1.5, "real");

    EXPECT_EQ(defaults.stringForKey("number"), std::nullopt);
    EXPECT_EQ(defaults.stringForKey("text"), QStringLiteral("42"));
    // One element that is not text makes the getter refuse the whole list instead of leaving that
    // element out.
    EXPECT_EQ(defaults.stringArrayForKey("mixed"), std::nullopt);
    EXPECT_EQ(defaults.stringArrayForKey("strings"), (QStringList { "a", "b" }));
    EXPECT_EQ(defaults.arrayForKey("map"), std::nullopt);
    EXPECT_EQ(defaults.dictionaryForKey("map"), (QVariantMap { { "k", "v" } }));
    EXPECT_EQ(defaults.dataForKey("data"), QByteArray("\0\1", 2));
    EXPECT_EQ(defaults.dataForKey("text"), std::nullopt);
    EXPECT_EQ(defaults.stringForKey("absent"), std::nullopt);

    // Integers and booleans read the platform's way; reals only from numbers.
    EXPECT_EQ(defaults.integerForKey("text"), 42);
    // 1.5 loses its fraction and reads as 1; it is not rounded to 2.
    EXPECT_EQ(defaults.integerForKey("real"), 1);
    EXPECT_TRUE(defaults.boolForKey("yes"));
    EXPECT_FALSE(defaults.boolForKey("absent"));
    EXPECT_EQ(defaults.doubleForKey("real"), 1.5);
    EXPECT_EQ(defaults.floatForKey("number"), 42.0f);
    // The same "42" that integerForKey reads as 42 gives 0.0 here.
    EXPECT_EQ(defaults.doubleForKey("text"), 0.0);
}

TEST(SharedUserDefaults, WritesAreSharedAndRemovable)
{
    const QString domain = freshDomain();
    SharedUserDefaults writer = SharedUserDefaults::defaultsForDomain(domain);
    SharedUserDefaults reader(domain);
    writer.setInteger(7, "StatisticsCount");
    // The two objects were opened in different ways, and the value passes between them before any
    // synchronize.
    EXPECT_EQ(reader.integerForKey("StatisticsCount"), 7);

    // Storing an invalid QVariant acts as a removal: the reader no longer finds the 7.
    writer.setObject(QVariant(), "StatisticsCount");
    EXPECT_FALSE(reader.objectForKey("StatisticsCount").isValid());

    writer.setBool(true, "flag");
    writer.removeObjectForKey("flag");
    EXPECT_FALSE(reader.boolForKey("flag"));

    // After synchronize the value is in the domain's file, where the owning application
    // (another process) reads it.
    writer.setObject(QStringLiteral("Group A"), "PickCleanerAlt.Group");
    ASSERT_TRUE(writer.synchronize());
    vx::UserDefaults owner(domain);
    EXPECT_EQ(owner.stringForKey("PickCleanerAlt.Group"), QStringLiteral("Group A"));
    // Reading the file directly shows that the value is on disk and not just shared in memory
    // within this process.
    EXPECT_EQ(vx::PropertyList::readFile(owner.filePath()).toMap().value("PickCleanerAlt.Group"),
        QStringLiteral("Group A"));

    // Starts on a new domain without this key, so the text read below can come only from the
    // domain set afterwards.
    SharedUserDefaults moved(freshDomain());
    moved.setDomain(domain);
    EXPECT_EQ(moved.domain(), domain);
    EXPECT_EQ(moved.stringForKey("PickCleanerAlt.Group"), QStringLiteral("Group A"));
}

TEST(SharedUserDefaults, NullKeysStoreNothing)
{
    SharedUserDefaults defaults(freshDomain());
    vx::LogCapture log;
    // QString() is null. Each refused write leaves one log line naming the method and does not
    // throw.
    defaults.setObject(QStringLiteral("x"), QString());
    defaults.removeObjectForKey(QString());
    EXPECT_EQ(log.lines(),
        (QStringList { "setObject:forKey: - key cannot be NULL",
            "removeObjectForKey: - key cannot be NULL" }));
    EXPECT_TRUE(defaults.objectForKey(QString()).isNull());
}

TEST(TrimmedTextFormatter, TrimsBlanksOnly)
{
    const TrimmedTextFormatter formatter = TrimmedTextFormatter::formatter();
    QVariant value;
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("  \ta b \n  "), nullptr));
    // Only the space characters at both ends are removed. The tab after the leading spaces and the
    // newline before the trailing ones stop the trimming.
    EXPECT_EQ(value, QVariant(QStringLiteral("\ta b \n")));
    EXPECT_FALSE(formatter.getObjectValue(nullptr, QStringLiteral(" x "), nullptr));
    // The way back from value to text does not trim, and a value that is not text gives a null
    // string.
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral(" kept ")), QStringLiteral(" kept "));
    EXPECT_TRUE(formatter.stringForObjectValue(qint64(3)).isNull());
}

TEST(ColorPreference, ReadsArchivedColoursAndDefaultsToBlue)
{
    vx::UserDefaults defaults(freshDomain());
    const vx::Color blue = vx::Color::calibratedRgb(0, 0, 1);
    EXPECT_EQ(RQColorPreference::colorForKey(defaults, "absent"), blue);

    const vx::Color red = vx::Color::calibratedRgb(1, 0, 0);
    // The colour is stored as the bytes of a typed stream, which colorForKey has to decode again.
    defaults.setObject(vx::TypedStream::writeColor(red), "ClipHighlight");
    EXPECT_EQ(RQColorPreference::colorForKey(defaults, "ClipHighlight"), red);

    defaults.setObject(QByteArray("not an archive"), "broken");
    vx::LogCapture log;
    // Unreadable bytes give the same blue as a missing key, but with a log line that names the
    // key.
    EXPECT_EQ(RQColorPreference::colorForKey(defaults, "broken"), blue);
    EXPECT_TRUE(log.contains("colorForKey: broken holds no colour"));
}
