/*
 * Checks small helpers for dictionaries, property lists, day numbers, hexadecimal text and lists.
 * The dictionary tests read loosely typed values through converting readers, then write values
 * with the setters and send them through a binary property list and back. The rest compare results
 * with fixed values, mostly at the edges: empty input, odd lengths, the last second of a day, or
 * moves to either end of a list.
 */
#include "common/foundation/arrayutilities.h"
#include "common/foundation/dateutilities.h"
#include "common/foundation/dictionaryutilities.h"
#include "common/foundation/hexstringrepresentations.h"

#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <limits>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace collectionutilities_cases
{

using namespace DictionaryUtilities;

TEST(DictionaryUtilities, TypedReadersConvertAndDefault)
{
    // Each value has a type or form that at least one reader below has to convert, or give up on.
    const QVariantMap d {
        { "int", qint64(-7) },
        { "real", 2.9 },
        { "negReal", -2.9 },
        { "yes", true },
        { "text", "12abc" },
        { "realText", " 1.5e1x" },
        { "word", "YES" },
        { "zeroText", "0" },
        { "big", quint64(std::numeric_limits<quint64>::max()) },
        { "list", QVariantList { 1 } },
    };
    EXPECT_EQ(integerForKey(d, "int"), -7);
    EXPECT_EQ(integerForKey(d, "real"), 2); // reals are truncated
    EXPECT_EQ(integerForKey(d, "negReal"), -2);
    EXPECT_EQ(integerForKey(d, "yes"), 1);
    EXPECT_EQ(integerForKey(d, "text"), 12);
    // A list has no number in it, so the reader answers 0 and raises nothing.
    EXPECT_EQ(integerForKey(d, "list"), 0);
    EXPECT_EQ(unsignedIntegerForKey(d, "big"), std::numeric_limits<quint64>::max());
    // The leading blank is skipped and reading stops at the "x", so 1.5e1 gives 15.
    EXPECT_DOUBLE_EQ(doubleForKey(d, "realText"), 15.0);
    EXPECT_FLOAT_EQ(floatForKey(d, "real"), 2.9f);
    EXPECT_TRUE(boolForKey(d, "word"));
    EXPECT_TRUE(boolForKey(d, "text"));
    EXPECT_FALSE(boolForKey(d, "zeroText"));
    for (const char *text : { "true", "y", "  +007", "1x" })
        EXPECT_TRUE(boolForKey({ { "k", text } }, "k")) << text;
    // Zeros do not count as true, and the fraction of "0.5" is not looked at. The number 2.9, by
    // contrast, is true.
    for (const char *text : { "NO", "false", "0.5", "", "-0" })
        EXPECT_FALSE(boolForKey({ { "k", text } }, "k")) << text;
    EXPECT_TRUE(boolForKey(d, "real"));
    EXPECT_EQ(stringForKey(d, "text"), "12abc");
    EXPECT_EQ(stringForKey(d, "int"), "-7");

    // Absent keys: zero values, or the caller's default.
    EXPECT_EQ(integerForKey(d, "none"), 0);
    EXPECT_FALSE(boolForKey(d, "none"));
    EXPECT_EQ(stringForKey(d, "none"), "");
    // Callers get an empty string that is not null, a difference the comparison above does not
    // show.
    EXPECT_FALSE(stringForKey(d, "none").isNull());
    EXPECT_EQ(colorForKey(d, "none"), vx::Color::black());
    EXPECT_EQ(integerForKey(d, "none", 42), 42);
    // The default applies only when the key is absent; a stored value wins.
    EXPECT_EQ(integerForKey(d, "int", 42), -7);
    EXPECT_TRUE(boolForKey(d, "none", true));
    EXPECT_DOUBLE_EQ(doubleForKey(d, "none", 0.5), 0.5);
    EXPECT_FLOAT_EQ(floatForKey(d, "none", 0.25f), 0.25f);

    EXPECT_TRUE(containsKey(d, "int"));
    // The absent key "none" is left out, not entered with an empty value.
    EXPECT_EQ(dictionaryWithKeyArray(d, { "int", "none", "yes" }),
        (QVariantMap { { "int", qint64(-7) }, { "yes", true } }));
}

TEST(DictionaryUtilities, WritersRoundTripThroughAPropertyList)
{
    QVariantMap d;
    setInteger(d, -1, "i");
    setUnsignedInteger(d, 5, "u");
    // This value is beyond the signed 64-bit range, while the 5 above fits and is expected as a
    // signed number.
    setUnsignedInteger(d, std::numeric_limits<quint64>::max(), "huge");
    setDouble(d, 0.1, "d");
    setFloat(d, 1.5f, "f");
    setBool(d, true, "b");
    setString(d, QString(), "s");
    const vx::Color red = vx::Color::calibratedRgb(1, 0, 0);
    setColor(d, red, "c");
    EXPECT_EQ(d.value("s").toString(), "");
    EXPECT_EQ(d.value("u").typeId(), QMetaType::LongLong);
    EXPECT_EQ(d.value("b").typeId(), QMetaType::Bool);

    const QByteArray binary = vx::PropertyList::write(d, vx::PropertyList::Format::Binary);
    const std::optional<QVariantMap> back = dictionaryFromData(binary);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(integerForKey(*back, "i"), -1);
    EXPECT_EQ(unsignedIntegerForKey(*back, "huge"), std::numeric_limits<quint64>::max());
    EXPECT_DOUBLE_EQ(doubleForKey(*back, "d"), 0.1);
    EXPECT_TRUE(boolForKey(*back, "b"));
    // Both colors are converted to the same color space first, so that only their components
    // decide.
    EXPECT_EQ(colorForKey(*back, "c").toCalibratedRgb(), red.toCalibratedRgb());
}

TEST(DictionaryUtilities, DictionaryFromData)
{
    // Empty data counts as an empty dictionary, while unreadable data gives no value at all.
    EXPECT_EQ(dictionaryFromData(QByteArray()), QVariantMap());
    // The capture has to exist before the failing call, as it is there to receive the line that
    // call logs.
    vx::LogCapture log;
    EXPECT_FALSE(dictionaryFromData("not a property list").has_value());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("+ dictionaryFromData Error: "));
    // A property list that is not a dictionary is no dictionary either.
    EXPECT_FALSE(dictionaryFromData(vx::PropertyList::write(QVariantList { 1 })).has_value());
}

TEST(DateUtilities, DayNumbers)
{
    const QDateTime reference = DateUtilities::referenceDate();
    // Day 0 is 1 January 2000 in UTC. That leap year has 366 days, so day 366 is 1 January 2001.
    EXPECT_EQ(DateUtilities::rq_dateFromInteger(366), reference);
    EXPECT_EQ(DateUtilities::rq_DaysInteger(reference), 366);
    // 86399 seconds later is the last second of the same day: part days are rounded down.
    EXPECT_EQ(DateUtilities::rq_DaysInteger(reference.addSecs(86399)), 366);
    EXPECT_EQ(DateUtilities::rq_DaysInteger(reference.addDays(1)), 367);
    EXPECT_EQ(
        DateUtilities::rq_DaysInteger(QDateTime(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc())),
        0);
    EXPECT_EQ(DateUtilities::rq_dateFromInteger(0),
        QDateTime(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc()));
    const qint64 today = DateUtilities::rq_todayAsInteger();
    EXPECT_EQ(
        DateUtilities::rq_dateFromInteger(today).date(), QDateTime::currentDateTimeUtc().date());
}

TEST(HexStringRepresentations, BytesAndText)
{
    using namespace HexStringRepresentations;
    // Digits of either case are read, but only lower case is written. The explicit length 2 fixes
    // the size of the expected bytes.
    EXPECT_EQ(dataWithHexString("0aFF"), QByteArray("\x0a\xff", 2));
    EXPECT_EQ(hexStringRepresentation(QByteArray("\x0a\xff", 2)), "0aff");
    // Odd lengths and anything but hexadecimal digits give empty data, never half a result.
    for (const char *bad : { "0aF", "zz", "0a f", "0x0a" })
        EXPECT_TRUE(dataWithHexString(bad).isEmpty()) << bad;
    EXPECT_TRUE(dataWithHexString("").isEmpty());
    // Text is taken as UTF-8: "é" becomes the bytes c3 a9 and "!" becomes 21.
    EXPECT_EQ(hexStringRepresentation(QStringLiteral("\u00e9!")), "c3a921");
    EXPECT_EQ(stringWithHexString("c3a921"), "\u00e9!");
    EXPECT_EQ(rq_representation("c3a921"), "\u00e9!");
    EXPECT_TRUE(stringWithHexString("ff").isNull()); // not UTF-8
}

TEST(ArrayUtilities, MoveObjectsFromIndexes)
{
    struct Case {
        QList<qsizetype> indexes;
        qsizetype destination;
        QStringList want;
    };
    // The destination counts in the list as it was before the move. For { 0, 3 } to 2, taking out
    // "a" and "d" leaves b, c, e. One of them stood before 2, so they go in at 1, giving b, a, d,
    // c, e.
    const Case cases[] = {
        { { 0, 3 }, 2, { "b", "a", "d", "c", "e" } },
        { { 4 }, 0, { "e", "a", "b", "c", "d" } },
        { { 0 }, 5, { "b", "c", "d", "e", "a" } },
        { { 1, 2 }, 4, { "a", "d", "b", "c", "e" } },
        { { 3, 4 }, 1, { "a", "d", "e", "b", "c" } },
    };
    for (const Case &c : cases) {
        QStringList list { "a", "b", "c", "d", "e" };
        ArrayUtilities::moveObjectsFromIndexes(list, c.indexes, c.destination);
        EXPECT_EQ(list, c.want) << c.destination;
    }
}

TEST(ArrayUtilities, RandomizeKeepsTheElementsAndStack)
{
    QList<int> list { 1, 2, 3, 4, 5, 6, 7, 8 };
    ::srandom(7);
    ArrayUtilities::randomize(list);
    QList<int> sorted = list;
    // Only the elements are compared, not their order, so the test does not depend on the random
    // sequence.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (QList<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    QList<int> single { 1 };
    ArrayUtilities::randomize(single);
    EXPECT_EQ(single, QList<int> { 1 });

    QVariantList stack;
    // Pushing an invalid variant is ignored, so the stack stays empty and the pop that follows has
    // nothing to return.
    ArrayUtilities::stackPush(stack, QVariant());
    EXPECT_TRUE(ArrayUtilities::stackIsEmpty(stack));
    EXPECT_FALSE(ArrayUtilities::stackPop(stack).has_value());
    ArrayUtilities::stackPush(stack, QVariant(1));
    ArrayUtilities::stackPush(stack, QVariant("two"));
    // Peeking leaves the element in place, so the pop right after it returns the same one.
    EXPECT_EQ(ArrayUtilities::stackPeek(stack), QVariant("two"));
    EXPECT_EQ(ArrayUtilities::stackPop(stack), QVariant("two"));
    EXPECT_EQ(stack.size(), 1);
    ArrayUtilities::stackClear(stack);
    EXPECT_FALSE(ArrayUtilities::stackPeek(stack).has_value());
}

} // namespace collectionutilities_cases
