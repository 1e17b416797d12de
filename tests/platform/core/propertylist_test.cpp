/*
 * Checks that property lists survive being written and read in the XML and binary formats, and
 * that bad input is refused with a specific error. The broad tests turn a QVariant into bytes with
 * write, turn those back with read, and hand both values to expectSameValue, which compares types
 * as well as contents. Other tests fix the exact XML text, feed in XML written by hand, or pass
 * files through Python and libplist, so that a mistake shared by the writer and the reader still
 * shows. The last ones bound the time and size that heavily shared values may cost. Each test
 * builds its own values and temporary folder, so none depends on another having run.
 */
#include "platform/core/propertylist.h"
#include "tests/support/files.h"
#include "tests/support/sharedplist.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace propertylist_cases
{

using namespace vx;
using PropertyList::Format;

namespace
{

    // One value that must come back unchanged; the name only labels failures, together with the
    // format.
    struct RoundTripCase {
        const char *name;
        QVariant value;
    };

    // Gives -5000, -4000 and so on, passing zero at i = 5, so one list mixes signs and integer
    // widths. The cast to qint64 matters: read returns that type, and expectSameValue would reject
    // a plain int.
    QVariantList manyIntegers(int n)
    {
        QVariantList list;
        for (int i = 0; i < n; ++i)
            list.append(qint64(i) * 1000 - 5000);
        return list;
    }

    // The keys are all distinct, but the values cycle through three texts: with n = 40, "value 0"
    // stands under key0, key3, key6 and so on. A writer that stores equal strings once must still
    // give every key its own value.
    QVariantMap manyKeys(int n)
    {
        QVariantMap map;
        for (int i = 0; i < n; ++i)
            map.insert(QStringLiteral("key%1").arg(i), QStringLiteral("value %1").arg(i % 3));
        return map;
    }

    // The table for the round-trip test. Values must already have the types that read returns,
    // such as qint64 rather than int and QVariantList rather than QStringList, because the
    // comparison is by type. Callers' other types are covered by the normalising test.
    std::vector<RoundTripCase> roundTripCases()
    {
        // The dates are in UTC because neither format stores a time zone.
        const QDateTime date(QDate(2021, 3, 14), QTime(15, 9, 26), Qt::UTC);
        // The integers sit on the edges where the stored width or the sign changes. 2^63 and the
        // uint64 maximum do not fit a qint64, so they must come back as quint64, while anything
        // smaller comes back as qint64. Texts and data that contain NUL are given with their
        // length, since a plain literal would end at the first NUL.
        return {
            { "minus one", QVariant(qint64(-1)) },
            { "zero", QVariant(qint64(0)) },
            { "one-byte limit", QVariant(qint64(255)) },
            { "two-byte", QVariant(qint64(256)) },
            { "uint32 max", QVariant(qint64(4294967295LL)) },
            { "int64 max", QVariant(std::numeric_limits<qint64>::max()) },
            { "int64 min", QVariant(std::numeric_limits<qint64>::min()) },
            { "uint64 max", QVariant(std::numeric_limits<quint64>::max()) },
            { "2^63", QVariant(quint64(1) << 63) },
            { "real", QVariant(1.5) },
            { "negative real", QVariant(-0.1) },
            { "huge real", QVariant(1e300) },
            { "integral real", QVariant(2.0) },
            { "true", QVariant(true) },
            { "false", QVariant(false) },
            { "date", QVariant(date) },
            { "date with milliseconds", QVariant(date.addMSecs(250)) },
            { "date before 2001", QVariant(QDateTime(QDate(1969, 7, 20), QTime(20, 17), Qt::UTC)) },
            { "date far ahead", QVariant(QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC)) },
            { "date before year 1",
                QVariant(QDateTime(QDate(-1130913, 1, 10), QTime(4, 7, 28), Qt::UTC)) },
            { "five-digit year",
                QVariant(QDateTime(QDate(20000, 2, 29), QTime(23, 59, 59, 999), Qt::UTC)) },
            { "data with NUL bytes", QVariant(QByteArray("\0a\0\xff\0", 5)) },
            { "empty data", QVariant(QByteArray()) },
            { "long data", QVariant(QByteArray(200, '\x5a')) },
            { "emoji string", QVariant(QStringLiteral("Grinning \U0001F600 caf\u00e9 \u4e2d")) },
            { "markup characters", QVariant(QStringLiteral("<a href=\"x\">&amp;</a> ]]>")) },
            { "control characters",
                QVariant(QString::fromUtf16(u"nul\u0000 bell\u0007 esc\u001b cr\r crlf\r\n tab\t "
                                            u"del\u007f nonchar\uffff",
                    40)) },
            { "lone surrogate", QVariant(QString(QChar(0xD800)) + QStringLiteral("x")) },
            { "empty string", QVariant(QString()) },
            { "long ASCII string", QVariant(QString(40, QLatin1Char('q'))) },
            { "nested empty containers",
                QVariant(QVariantMap { { "array", QVariantList() }, { "dict", QVariantMap() },
                    { "nested",
                        QVariantList {
                            QVariantList(), QVariantMap(), QVariantList { QVariantMap() } } } }) },
            { "empty root array", QVariant(QVariantList()) },
            { "empty root dict", QVariant(QVariantMap()) },
            { "many objects", QVariant(manyIntegers(300)) },
            { "many keys", QVariant(manyKeys(40)) },
            { "archive reference", QVariant::fromValue(PropertyList::Uid { 42 }) },
            { "mixed record",
                QVariant(QVariantMap { { "version", qint64(4) },
                    { "name", QStringLiteral("Straight quotes") }, { "enabled", true },
                    { "ratio", 0.75 },
                    { "list", QVariantList { qint64(-7), QStringLiteral("x") } } }) },
        };
    }

    // QVariant equality would treat 1 and true, or -1 and 2^64-1, as equal: compare types too.
    void expectSameValue(const QVariant &got, const QVariant &want, const std::string &where)
    {
        // A fatal failure leaves only this call, not the test that made it, so the remaining
        // elements and cases are still compared. It also keeps the conversions below from running
        // on a value of another type.
        ASSERT_EQ(got.typeId(), want.typeId())
            << where << ": " << got.typeName() << " vs " << want.typeName();
        if (want.typeId() == QMetaType::QVariantList) {
            const QVariantList g = got.toList(), w = want.toList();
            // The sizes must agree before the loop, which indexes both lists by the positions of
            // the wanted one.
            ASSERT_EQ(g.size(), w.size()) << where;
            for (qsizetype i = 0; i < w.size(); ++i)
                expectSameValue(g[i], w[i], where + "[" + std::to_string(i) + "]");
        } else if (want.typeId() == QMetaType::QVariantMap) {
            const QVariantMap g = got.toMap(), w = want.toMap();
            // Comparing the key lists first means that the lookups below cannot miss; value()
            // would otherwise answer an absent key with an invalid QVariant and blur the message.
            ASSERT_EQ(g.keys(), w.keys()) << where;
            for (auto it = w.cbegin(); it != w.cend(); ++it)
                expectSameValue(
                    g.value(it.key()), it.value(), where + "." + it.key().toStdString());
        } else if (want.typeId() == QMetaType::QString) {
            // Two strings are equal here when one is null and the other merely empty, so this
            // cannot tell them apart; the test for empty strings checks that difference by itself.
            EXPECT_EQ(got.toString(), want.toString()) << where;
        } else {
            // Plain equality serves for numbers, booleans, dates, data and archive references once
            // the types agree. It would fail for NaN, which is unequal to itself, so special reals
            // have their own test.
            EXPECT_EQ(got, want) << where;
        }
    }

    std::string formatName(Format f)
    {
        return f == Format::Xml ? "xml" : "binary";
    }

} // namespace

// The assertions are fatal, so the first case that cannot be written or read ends the whole test;
// a case that merely differs lets the others run.
TEST(PropertyList, RoundTripsEveryTypeInBothFormats)
{
    for (Format format : { Format::Xml, Format::Binary }) {
        for (const RoundTripCase &c : roundTripCases()) {
            const std::string where = formatName(format) + " / " + c.name;
            Error error;
            const QByteArray bytes = PropertyList::write(c.value, format, &error);
            ASSERT_FALSE(bytes.isEmpty())
                << where << ": " << error.localizedDescription().toStdString();
            // Starts as the opposite of the format written, so the check below passes only if read
            // really sets it.
            Format detected = format == Format::Xml ? Format::Binary : Format::Xml;
            const QVariant back = PropertyList::read(bytes, &error, &detected);
            ASSERT_TRUE(back.isValid())
                << where << ": "
                << error.userInfo.value("NSDebugDescription").toString().toStdString();
            // The same error went through write and read, so this also shows that success leaves
            // no error behind.
            EXPECT_TRUE(error.isNull()) << where;
            EXPECT_EQ(detected, format) << where;
            // XML dates are whole seconds: what a fraction held is dropped there.
            QVariant want = c.value;
            // Only dates at the root are adjusted, so a date with a fraction inside a list or map
            // of the table would fail in XML.
            if (format == Format::Xml && want.typeId() == QMetaType::QDateTime) {
                const QDateTime date = want.toDateTime();
                // msec() is the 0 to 999 part within the second, so subtracting it rounds down:
                // 15:09:26.250 becomes 15:09:26, and 23:59:59.999 becomes 23:59:59 without
                // touching the day.
                want = date.addMSecs(-date.time().msec());
            }
            expectSameValue(back, want, where);
        }
    }
}

// An empty text read back is a text, whichever way it was written: a reader that takes it for
// a missing value answers for nothing what it should answer for an empty text.
TEST(PropertyList, AnEmptyStringReadsBackAsAText)
{
    // The string is wrapped in a list so that the element itself can be examined; the last entry
    // covers XML with separate opening and closing tags, whatever form the writer picks.
    const QByteArray written[] = {
        PropertyList::write(QVariantList { QStringLiteral("") }, Format::Xml),
        PropertyList::write(QVariantList { QStringLiteral("") }, Format::Binary),
        "<plist><array><string></string></array></plist>",
    };
    for (const QByteArray &bytes : written) {
        // A failed read gives an invalid QVariant, whose toList() is empty, so the size check also
        // catches that.
        const QVariantList back = PropertyList::read(bytes).toList();
        ASSERT_EQ(back.size(), 1) << bytes.constData();
        EXPECT_EQ(back.first().typeId(), QMetaType::QString);
        // A null QString is also empty, so isEmpty() alone would accept a missing value; the text
        // has to be empty and not null.
        EXPECT_FALSE(back.first().toString().isNull()) << bytes.constData();
        EXPECT_TRUE(back.first().toString().isEmpty());
    }
}

TEST(PropertyList, SpecialRealsRoundTrip)
{
    for (Format format : { Format::Xml, Format::Binary }) {
        // These values have no ordinary decimal spelling, so the XML writer and reader must agree
        // on words for them.
        const QVariantList values { std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
        const QVariantList back = PropertyList::read(PropertyList::write(values, format)).toList();
        ASSERT_EQ(back.size(), 3);
        EXPECT_EQ(back[0].toDouble(), std::numeric_limits<double>::infinity());
        EXPECT_EQ(back[1].toDouble(), -std::numeric_limits<double>::infinity());
        // NaN compares unequal even to itself, so only isnan can confirm it.
        EXPECT_TRUE(std::isnan(back[2].toDouble()));
    }
}

TEST(PropertyList, CallerIntegerAndListTypesAreNormalised)
{
    // Types a caller may well pass but read never gives back: narrow integers, float, QStringList
    // and QVariantHash. The float is 0.5 because that is exact in binary, so widening it to double
    // changes nothing.
    const QVariantMap input { { "int", int(-3) }, { "uint", uint(7) }, { "float", 0.5f },
        { "strings", QStringList { "a", "b" } }, { "hash", QVariantHash { { "k", short(2) } } } };
    // The unsigned 7 is wanted as qint64: the sign of the caller's type is not kept, only the
    // value, and quint64 is left for numbers too large for qint64.
    const QVariantMap want { { "int", qint64(-3) }, { "uint", qint64(7) }, { "float", 0.5 },
        { "strings", QVariantList { QStringLiteral("a"), QStringLiteral("b") } },
        { "hash", QVariantMap { { "k", qint64(2) } } } };
    for (Format format : { Format::Xml, Format::Binary })
        expectSameValue(
            PropertyList::read(PropertyList::write(input, format)), want, formatName(format));
}

// Compares every byte, so a change in indentation, key order or escaping fails here even if the
// result still reads back the same.
TEST(PropertyList, WritesThePlatformXmlLayout)
{
    // A QVariantMap iterates in key order, so the output order is fixed whatever the order written
    // here. The archive reference has no XML element of its own and appears as a dictionary with
    // the single key CF$UID.
    const QVariantMap value { { "b", QVariantList { qint64(-1), true, QVariantMap() } },
        { "a & b", QStringLiteral("x<y") }, { "data", QByteArray("\0\1\2", 3) },
        { "when", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC) },
        { "empty", QVariantList() }, { "ref", QVariant::fromValue(PropertyList::Uid { 3 }) } };
    const QByteArray want = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                            "<plist version=\"1.0\">\n"
                            "<dict>\n"
                            "\t<key>a &amp; b</key>\n"
                            "\t<string>x&lt;y</string>\n"
                            "\t<key>b</key>\n"
                            "\t<array>\n"
                            "\t\t<integer>-1</integer>\n"
                            "\t\t<true/>\n"
                            "\t\t<dict/>\n"
                            "\t</array>\n"
                            "\t<key>data</key>\n"
                            "\t<data>\n"
                            "\tAAEC\n"
                            "\t</data>\n"
                            "\t<key>empty</key>\n"
                            "\t<array/>\n"
                            "\t<key>ref</key>\n"
                            "\t<dict>\n"
                            "\t\t<key>CF$UID</key>\n"
                            "\t\t<integer>3</integer>\n"
                            "\t</dict>\n"
                            "\t<key>when</key>\n"
                            "\t<date>2020-01-02T03:04:05Z</date>\n"
                            "</dict>\n"
                            "</plist>\n";
    // No format is passed, so this also fixes XML as the default of write.
    EXPECT_EQ(PropertyList::write(value), want);
}

// Writing and reading are deliberately unequal: 04:24:55.409 is written as 04:24:55Z, while a
// fraction already present in a file is kept to the millisecond.
TEST(PropertyList, XmlDatesAreWholeSecondsAndFractionsAreStillRead)
{
    const QDateTime second(QDate(2026, 12, 13), QTime(4, 24, 55), Qt::UTC);
    EXPECT_TRUE(PropertyList::write(QVariantList { second.addMSecs(409) })
                    .contains("<date>2026-12-13T04:24:55Z</date>"));
    const QVariant read = PropertyList::read(
        "<plist version=\"1.0\"><date>2026-12-13T04:24:55.409Z</date></plist>");
    EXPECT_EQ(read.toDateTime(), second.addMSecs(409));
}

// Other programs read what the suite writes: Python's own reader is strict about the format.
TEST(PropertyList, WrittenPreferencesLoadWithPythonsReader)
{
    // An empty path means that no interpreter was found; the test is then skipped, not failed, as
    // Python is optional on the machine.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.plist"));
    // Six entries that between them hold a string, a date, a boolean, an integer, an array, a real
    // and data; the 6 that the script must print is this count.
    const QVariantMap preferences { { "NSWindow Frame Prefs",
                                        QStringLiteral("10 20 640 480 0 0 1920 1080 ") },
        { "SULastCheckTime", QDateTime::currentDateTimeUtc() }, { "AppEnableCrashReports", false },
        { "LaunchCount", qint64(3) }, { "Recent", QVariantList { QStringLiteral("a & <b>"), 0.5 } },
        { "Token", QByteArray("\0\1\2", 3) } };
    ASSERT_TRUE(PropertyList::writeFile(path, preferences));
    QProcess process;
    process.start(python,
        { QStringLiteral("-c"),
            QStringLiteral(
                "import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); print(len(d))"),
            path });
    // start() returns at once, so the exit code and output mean something only after this wait,
    // which gives up after 30 seconds.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // print ends its output with a line break, which trimmed() removes before the comparison.
    EXPECT_EQ(process.readAllStandardOutput().trimmed(), "6");
}

TEST(PropertyList, ReadsXmlWrittenByOthers)
{
    struct Case {
        const char *name;
        QByteArray xml;
        QVariant want;
    };
    // Legal spellings that our writer need not produce. XML turns both CRLF and a lone CR into a
    // line feed, so "a\r\nb\rc" reads as three lines. Integers may be hexadecimal, signed or
    // padded: 0x10 is 16 and " +5 " is 5. White space inside data is ignored, and a DOCTYPE with
    // its own declarations must be passed over.
    const Case cases[] = {
        { "no plist wrapper, CDATA, comment and entities",
            "<?xml version=\"1.0\"?><!-- c "
            "--><string>a<![CDATA[<b>]]>&#x1F600;&#65;&quot;</string>",
            QString::fromUtf8("a<b>\xF0\x9F\x98\x80"
                              "A\"") },
        { "CRLF line ends inside text", "<plist><string>a\r\nb\rc</string></plist>",
            QStringLiteral("a\nb\nc") },
        { "hexadecimal and signed integers",
            "<plist><array><integer>0x10</integer><integer> +5 </integer></array></plist>",
            QVariantList { qint64(16), qint64(5) } },
        { "long-form booleans and empty elements",
            "<plist><array><true></true><false/><string/><data/><dict></dict></array></plist>",
            QVariantList { true, false, QString(), QByteArray(), QVariantMap() } },
        { "base64 spread over lines", "<plist><data>\n  AAEC\n  Aw==\n</data></plist>",
            QByteArray("\0\1\2\3", 4) },
        { "UTF-8 byte-order mark", "\xEF\xBB\xBF<plist><string>\xC3\xA9</string></plist>",
            QStringLiteral("\u00e9") },
        { "DOCTYPE with internal subset",
            "<!DOCTYPE plist [<!ENTITY x \"y\">]><plist version=\"1.0\"><real>.5</real></plist>",
            0.5 },
    };
    for (const Case &c : cases) {
        Error error;
        const QVariant got = PropertyList::read(c.xml, &error);
        // Fatal, because an invalid result has nothing to compare; the reader's own explanation is
        // printed instead.
        ASSERT_TRUE(got.isValid())
            << c.name << ": "
            << error.userInfo.value("NSDebugDescription").toString().toStdString();
        expectSameValue(got, c.want, c.name);
    }
}

TEST(PropertyList, ReadsUtf16Xml)
{
    const QString text = QStringLiteral("<plist><string>\u00e9\U0001F600</string></plist>");
    // The byte-order mark for little-endian UTF-16. The text after it is copied in the byte order
    // of the host, so the two agree on a little-endian machine.
    QByteArray bytes("\xFF\xFE", 2);
    // size() counts 16-bit units, not characters, hence the factor of two for bytes; the emoji
    // takes two units and so four bytes.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_EQ(PropertyList::read(bytes).toString(), QStringLiteral("\u00e9\U0001F600"));
}

// Every kind of damage must give the same domain and code, so callers can test for one error; only
// the debug description tells the causes apart.
TEST(PropertyList, CorruptInputGivesAClearError)
{
    const QByteArray valid = PropertyList::write(
        QVariantMap { { "k", QVariantList { qint64(1), QStringLiteral("two") } } }, Format::Binary);
    // A one-element array whose only member is the array itself.
    QByteArray cyclic("bplist00\xA1\x00", 10);
    // Built by hand: the array at offset 8 names object 0, which is itself. After those 10 bytes
    // comes an offset table of one byte, then the 32-byte trailer, which says that the table
    // starts at 0x0A, or 10. The pieces carry explicit lengths because they contain NUL bytes.
    cyclic += QByteArray("\x08", 1) + QByteArray(6, '\0') + QByteArray("\x01\x01", 2)
        + QByteArray("\0\0\0\0\0\0\0\x01", 8) + QByteArray(8, '\0')
        + QByteArray("\0\0\0\0\0\0\0\x0A", 8);
    // Guards the hand-made bytes: a miscounted piece would be refused for another reason and never
    // reach the check for cycles.
    ASSERT_EQ(cyclic.size(), 11 + 32);

    struct Case {
        const char *name;
        QByteArray bytes;
        // A part of the expected debug description, so the rest of its wording may change freely.
        const char *detail;
    };
    // The integer that overflows is 2^64, one more than the largest that the round-trip table
    // accepts. The deep nesting is 2000 opening array tags with none closed, so the "too deep"
    // answer must come before the reader meets the end of the data. Losing its last byte shifts
    // the trailer of a binary list, which is found from the end.
    const Case cases[] = {
        { "empty", QByteArray(), "no bytes" },
        { "whitespace only", "  \n", "No property list" },
        { "plain text", "hello", "Expected an element" },
        { "unterminated dict", "<plist><dict><key>a</key><string>b</string>", "end of data" },
        { "unknown element", "<plist><float>1</float></plist>", "Unknown element <float>" },
        { "integer overflow", "<plist><integer>18446744073709551616</integer></plist>",
            "Invalid integer" },
        { "bad date", "<plist><date>2020-13-01T00:00:00Z</date></plist>", "Invalid date" },
        { "bad base64", "<plist><data>!!!!</data></plist>", "base64" },
        { "mismatched close", "<plist><array></dict></plist>", "Expected </array>" },
        { "key without value", "<plist><dict><key>a</key></dict></plist>", "Expected an element" },
        { "unknown entity", "<plist><string>&nbsp;</string></plist>", "Unknown entity" },
        { "invalid UTF-8", "<plist><string>\xC3(</string></plist>", "UTF-8" },
        { "trailing content", "<plist><true/></plist><plist/>", "after the property list" },
        { "deep nesting", QByteArray(2000, '<').replace('<', "<array>"), "too deep" },
        { "binary truncated", valid.left(valid.size() - 1), "corrupt" },
        { "binary header only", "bplist00", "truncated" },
        { "binary other version", "bplist15" + QByteArray(40, '\0'), "version" },
        { "binary cycle", cyclic, "contains itself" },
    };
    for (const Case &c : cases) {
        Error error;
        EXPECT_FALSE(PropertyList::read(c.bytes, &error).isValid()) << c.name;
        EXPECT_EQ(error.domain, QStringLiteral("NSCocoaErrorDomain")) << c.name;
        EXPECT_EQ(error.code, 3840) << c.name;
        EXPECT_FALSE(error.localizedDescription().isEmpty()) << c.name;
        const QString detail = error.userInfo.value("NSDebugDescription").toString();
        EXPECT_TRUE(detail.contains(QLatin1String(c.detail)))
            << c.name << ": " << detail.toStdString();
    }
}

// Cuts a valid file at each length from zero upwards, so a reader that trusts a length or an
// offset without checking it is likely to be caught at some cut.
TEST(PropertyList, EveryTruncationOfAValidFileIsRejected)
{
    const QVariant value = QVariantMap { { "list", manyIntegers(20) },
        { "text", QStringLiteral("caf\u00e9 \U0001F600") }, { "data", QByteArray(20, '\1') } };
    for (Format format : { Format::Xml, Format::Binary }) {
        const QByteArray bytes = PropertyList::write(value, format);
        // The XML writer ends with a line feed that carries no content.
        const qsizetype complete = format == Format::Xml ? bytes.size() - 1 : bytes.size();
        for (qsizetype n = 0; n < complete; ++n) {
            Error error;
            EXPECT_FALSE(PropertyList::read(bytes.left(n), &error).isValid())
                << formatName(format) << " prefix " << n;
            EXPECT_EQ(error.code, 3840);
        }
    }
}

TEST(PropertyList, ReadFileNamesTheFileInItsErrors)
{
    QTemporaryDir dir;
    const QString corrupt = dir.filePath("settings.plist");
    // A fatal failure inside a helper leaves only the helper; this wrapper makes the test stop
    // too, so that it does not go on with a file that was never written.
    ASSERT_NO_FATAL_FAILURE(vxtest::writeFile(corrupt, "<plist><dict><key>a</key>"));

    Error error;
    EXPECT_FALSE(PropertyList::readFile(corrupt, &error).isValid());
    EXPECT_EQ(error.code, 3840);
    // The user's message names the file without its folder, in typographic quotes; the full path
    // travels separately under FilePathErrorKey.
    EXPECT_EQ(error.localizedDescription(),
        QStringLiteral("The file \u201csettings.plist\u201d couldn\u2019t be opened because it "
                       "isn\u2019t in the correct format."));
    EXPECT_EQ(error.userInfo.value(FilePathErrorKey).toString(), corrupt);

    EXPECT_FALSE(PropertyList::readFile(dir.filePath("missing.plist"), &error).isValid());
    // A missing file has a code of its own, so callers can tell it from a corrupt one. The error
    // object still held 3840 from before, so this shows that it is overwritten.
    EXPECT_EQ(error.code, 260);
    EXPECT_TRUE(error.localizedDescription().contains("missing.plist"));
}

TEST(PropertyList, WriteFileReplacesAtomicallyAndRejectsInvalidValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap { { "n", qint64(1) } }));
    // The second write changes both the content and the format, so the read below cannot succeed
    // on what the first one left.
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap { { "n", qint64(2) } }, Format::Binary));
    // Preset to the wrong answer, so that the later check proves readFile filled it in.
    Format format = Format::Xml;
    EXPECT_EQ(PropertyList::readFile(path, nullptr, &format),
        QVariant(QVariantMap { { "n", qint64(2) } }));
    EXPECT_EQ(format, Format::Binary);
    // Hidden files are listed as well, so a temporary file left over from replacing the old one
    // would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "a.plist" });

    // An invalid value leaves the existing file as it was.
    Error error;
    // A QUrl has no counterpart in a property list. It is buried in a list within a map, so
    // validation has to go all the way down.
    const QVariant invalid = QVariantMap { { "n", QVariantList { QUrl("https://example.org") } } };
    EXPECT_FALSE(PropertyList::isValid(invalid));
    EXPECT_FALSE(PropertyList::writeFile(path, invalid, Format::Xml, &error));
    EXPECT_EQ(error.code, 3851);
    EXPECT_TRUE(error.localizedDescription().contains("QUrl"));
    // Still 2, as written before the refused call: the value must be rejected before the existing
    // file is touched.
    EXPECT_EQ(PropertyList::readFile(path), QVariant(QVariantMap { { "n", qint64(2) } }));
    // An invalid QVariant stands for null, which the formats cannot hold; write signals the
    // failure with empty bytes and names the cause in the error.
    EXPECT_TRUE(PropertyList::write(QVariantList { QVariant() }, Format::Binary, &error).isEmpty());
    EXPECT_TRUE(error.localizedDescription().contains("null"));

    // Missing parent folders are not created; the write fails with its own code, distinct from
    // that of an invalid value.
    EXPECT_FALSE(PropertyList::writeFile(
        dir.filePath("no/such/folder/a.plist"), QVariantMap(), Format::Xml, &error));
    EXPECT_EQ(error.code, 4);
}

// libplist is an independent reader and writer of both formats: files exchanged with it
// read back the same, which keeps the encoders honest about the format itself.
TEST(PropertyList, ExchangesFilesWithLibplist)
{
    // The date has whole seconds, as a fraction would be lost on the XML leg and the values would
    // differ.
    const QVariantMap value { { "minus", qint64(-1) }, { "big", qint64(4294967295LL) },
        { "max", std::numeric_limits<qint64>::max() }, { "real", 1.5 }, { "yes", true },
        { "text", QStringLiteral("\U0001F600 caf\u00e9") }, { "data", QByteArray("\0x\0", 3) },
        { "when", QDateTime(QDate(2021, 3, 14), QTime(15, 9, 26), Qt::UTC) },
        { "nested", QVariantList { QVariantList(), QVariantMap() } } };
    for (Format format : { Format::Xml, Format::Binary }) {
        const QByteArray ours = PropertyList::write(value, format);
        // Null beforehand, so that the check after parsing tells whether libplist produced a tree.
        plist_t node = nullptr;
        plist_from_memory(ours.constData(), uint32_t(ours.size()), &node);
        ASSERT_NE(node, nullptr) << formatName(format);

        char *buffer = nullptr;
        uint32_t length = 0;
        // libplist writes the format opposite to the one it read. Over the two turns of the loop,
        // both of our writers are read by libplist and both of its writers are read by us.
        if (format == Format::Xml)
            plist_to_bin(node, &buffer, &length);
        else
            plist_to_xml(node, &buffer, &length);
        // The tree is ours to free, and is freed before the next assertion, which could leave the
        // test early.
        plist_free(node);
        ASSERT_NE(buffer, nullptr);
        // Copies the bytes, so the buffer that libplist allocated can be freed straight after.
        const QByteArray theirs(buffer, qsizetype(length));
        std::free(buffer);

        Error error;
        expectSameValue(PropertyList::read(theirs, &error), value, formatName(format));
    }
}

// fitsXml is stricter than a round trip through our own code: the round-trip table sends a NUL, a
// lone surrogate and U+FFFF through XML and wants them back, yet here such texts do not fit,
// because XML itself does not allow these characters.
TEST(PropertyList, KnowsWhatXmlCannotCarry)
{
    struct Case {
        QVariant value;
        bool fits;
    };
    // Two 16-bit units that are each in the surrogate range but valid as a pair; a check of single
    // units would wrongly refuse it.
    const QString surrogatePair = QString::fromUtf16(u"\U0001F600");
    // Of the control characters only tab, line feed and carriage return fit. The search must reach
    // into nested values and also look at the keys of maps.
    const Case cases[] = {
        { QString("tab\tline\ncarriage\r"), true }, { surrogatePair, true },
        { QStringView(u"a\u0000b", 3).toString(), false }, { QString(QChar(0x1)), false },
        { QString(QChar(0xd800)), false }, { QString(QChar(0xffff)), false },
        { QVariantList { "ok", QVariantMap { { "k", QString(QChar(0x2)) } } }, false },
        { QVariantMap { { QString(QChar(0x3)), "key holds it" } }, false },
        { QByteArray("\0", 1), true }, // data is base64 in XML
    };
    for (const Case &c : cases)
        EXPECT_EQ(vx::PropertyList::fitsXml(c.value), c.fits) << c.value.toString().toStdString();
}

// A few hundred bytes whose objects are shared again and again stand for more values than
// any machine holds: reading counts every reference, refuses such a list as corrupt, and does
// so at once. Lists that share within the budget still read.
TEST(PropertyList, SharedObjectsCountTowardsTheValueBudget)
{
    const QByteArray doubling = vxtest::doublingArrays(40);
    // Shows that the input really is small, so a refusal cannot be put down to its size in bytes.
    ASSERT_LT(doubling.size(), 600);
    const struct {
        const char *name;
        QByteArray bytes;
        bool readable;
    } cases[] = {
        { "40 doubling levels", doubling, false },
        { "a step repeated 200,000 times", vxtest::repeatedStepCleaner(200000), false },
        { "18 doubling levels (262,143 values)", vxtest::doublingArrays(18), true },
        { "a step repeated 100 times", vxtest::repeatedStepCleaner(100), true },
    };
    for (const auto &c : cases) {
        QElapsedTimer clock;
        clock.start();
        Error error;
        const QVariant value = PropertyList::read(c.bytes, &error);
        // A generous limit, meant only to tell a reader that stops counting at the budget from one
        // that expands everything first.
        EXPECT_LT(clock.elapsed(), 10000) << c.name;
        EXPECT_EQ(value.isValid(), c.readable) << c.name;
        // The remaining checks concern the refusal, and a list that reads has no error to look at.
        if (c.readable)
            continue;
        EXPECT_EQ(error.code, 3840) << c.name;
        EXPECT_TRUE(
            error.userInfo.value("NSDebugDescription").toString().contains("shared objects"))
            << c.name << error.userInfo.value("NSDebugDescription").toString().toStdString();
    }
}

// A value that shares one list many times over, as code can build it: the validators and the
// binary writer look at the shared list once, and the binary form stays as small as the value.
TEST(PropertyList, ValidatorsAndTheBinaryWriterVisitASharedValueOnce)
{
    QVariant value = QVariantList { QStringLiteral("x"), QVariantMap { { "k", 1 } } };
    // Each level holds the previous one twice, so the innermost list is reachable by 2^60 paths
    // while memory holds only some sixty lists: copies of a QVariantList share their data.
    // Visiting every path would never end.
    for (int level = 0; level < 60; ++level)
        value = QVariantList { value, value };
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(PropertyList::isValid(value));
    EXPECT_TRUE(PropertyList::fitsXml(value));
    Error error;
    const QByteArray binary = PropertyList::write(value, Format::Binary, &error);
    EXPECT_TRUE(error.isNull());
    // Possible only if each shared list is stored once and referred to twice.
    EXPECT_LT(binary.size(), 2000);
    // Read back, it is what it is: far beyond the budget.
    EXPECT_FALSE(PropertyList::read(binary, &error).isValid());
    // The clock has run since before the validators, so one limit covers validating, writing and
    // the refused read.
    EXPECT_LT(clock.elapsed(), 10000);

    // Shared but small enough, it comes back equal.
    QVariant small = QVariantList { QStringLiteral("leaf") };
    // Ten levels make 2^10 = 1024 paths to the leaf, few enough for the reader's budget.
    for (int level = 0; level < 10; ++level)
        small = QVariantList { small, small, QVariantMap { { "level", level } } };
    const QVariant back = PropertyList::read(PropertyList::write(small, Format::Binary));
    // Each level number goes in as an int but is read as qint64, so the result is compared with
    // the normalised form and not with the value as built.
    EXPECT_EQ(back, PropertyList::normalized(small));
}

} // namespace propertylist_cases
