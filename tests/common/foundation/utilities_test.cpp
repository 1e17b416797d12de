/*
 * Checks a mixed set of helpers: range gaps, day numbers, running a tool with raised rights,
 * packed versions, data conversions and folder paths. Pure functions are compared with tables of
 * inputs and results. Helpers that touch the system run against temporary folders and a small
 * recording script, and their failures are read from captured log lines. The time zone and the
 * authorization program are settings of the whole process, so the code that changes them also puts
 * them back.
 */
#include "common/foundation/utilities.h"

#include "platform/core/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{

// Sets TZ for one scope, so day numbers can be checked in several time zones.
class TimeZone
{
public:
    // The old value is read in the initializers, before the body overwrites it.
    explicit TimeZone(const char *zone)
        : m_saved(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        // The C library keeps its own copy of the zone, so tzset has to follow a change of TZ.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_saved;
    // Kept apart from the value, since an unset TZ and an empty one mean different things to the C
    // library and the destructor must bring back the right one.
    bool m_had;
};

// From eight hours behind UTC in winter to fourteen ahead, so a day number worked out from local
// midnight would shift in at least one of them.
const char *const Zones[] = { "UTC", "America/Los_Angeles", "Pacific/Kiritimati", "Asia/Tokyo" };

} // namespace

TEST(Utilities, InvertedRanges)
{
    // Ranges are location and length. In the first case 2-3 and 6 are taken out of 0-9, which
    // leaves 0-1, 4-5 and 7-9. In the unsorted case { 2, 1 } lies before the end already reached,
    // 8, so it adds no gap and the tail still starts at 8.
    const struct {
        QList<vx::Range> ranges;
        qsizetype length;
        QList<vx::Range> gaps;
    } cases[] = {
        { { { 2, 2 }, { 6, 1 } }, 10, { { 0, 2 }, { 4, 2 }, { 7, 3 } } },
        { {}, 10, { { 0, 10 } } },
        { { { 0, 10 } }, 10, {} },
        { { { 0, 3 }, { 3, 7 } }, 10, {} },
        { { { 0, 0 } }, 0, {} },
        // Faulty input never makes a gap run backwards or past the end.
        { { { 4, 4 }, { 2, 1 } }, 10, { { 0, 4 }, { 8, 2 } } },
        { { { 8, 5 } }, 10, { { 0, 8 } } },
        { { { 12, 1 } }, 10, { { 0, 10 } } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utilities::invertedRangeArray(c.ranges, c.length), c.gaps);
}

TEST(Utilities, DayNumbersAreTheSameDayInEveryTimeZone)
{
    for (const char *zone : Zones) {
        const TimeZone tz(zone);
        // Day 0 is January 1, 2000. That year has 366 days, so the next January 1 is day 366.
        EXPECT_EQ(util_DateForDateString("2001-01-01"), 366) << zone;
        EXPECT_EQ(util_DateForDateString("2001-01-03 12:00:00"), 368) << zone;
        EXPECT_EQ(util_DateForDateString("2000-01-01"), 0) << zone;
        EXPECT_EQ(util_StringForDays(366), QStringLiteral("Jan 01, 2001")) << zone;
        EXPECT_EQ(util_StringForDays(0), QStringLiteral("Jan 01, 2000")) << zone;
        // The years 2000 to 2013 hold 14 * 365 = 5110 days plus 4 leap days, which gives 5114.
        EXPECT_EQ(util_StringForDaysUniversal(5114), QStringLiteral("Jan 01, 2014")) << zone;
        // A day read back from its text is the same day.
        EXPECT_EQ(
            util_DateForDateString("2024-02-29"), util_DateForDateString("2024-02-29 23:59:59"))
            << zone;
    }
    // Failure is an empty optional and not 0, because 0 is a valid day.
    EXPECT_EQ(util_DateForDateString("not a date"), std::nullopt);
    // Well formed, but no such day exists; it is refused and not carried over into March.
    EXPECT_EQ(util_DateForDateString("2001-02-30"), std::nullopt);
    EXPECT_EQ(util_DateForDateString(""), std::nullopt);

    // Today is the UTC date, counted from the same day 0.
    const qint64 today = util_Today();
    const QDate date = QDateTime::currentDateTimeUtc().date();
    EXPECT_EQ(today, QDate(2000, 1, 1).daysTo(date));
}

TEST(Utilities, RunAuthorizedToolPassesAnArgumentVectorWithoutAShell)
{
    QTemporaryDir dir;
    const QString recorded = dir.path() + "/argv";
    const QString recorder = dir.path() + "/fake-pkexec";
    {
        // Stands in for the authorization program: writes each argument on a line of its own.
        QFile script(recorder);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script gets the tool's path as $1, so $2 is the tool's own first argument. A "fail"
        // there makes the script end with status 3, which the second run below relies on.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \""
            + QFile::encodeName(recorded) + "\"; done\n[ \"$2\" = fail ] && exit 3\nexit 0\n");
    }
    // The block above has closed the file by now; Linux refuses to run a file that is still open
    // for writing.
    ASSERT_TRUE(
        QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Utilities::setAuthorizationProgram(recorder);

    // This file would appear if a shell expanded $(...) or acted on the semicolon. Its absence
    // after the run shows that the arguments arrived as plain text.
    const QString pwned = dir.path() + "/pwned";
    const QStringList arguments { "two words", "$(touch " + pwned + ")", "; touch " + pwned,
        "it's \"quoted\"" };
    EXPECT_TRUE(Utilities::runAuthorizedTool("/usr/local/bin/tool with space", arguments));
    QFile out(recorded);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The last line feed leaves an empty piece after the split, which SkipEmptyParts drops.
    EXPECT_EQ(QString::fromUtf8(out.readAll()).split('\n', Qt::SkipEmptyParts),
        QStringList { "/usr/local/bin/tool with space" } + arguments);
    EXPECT_FALSE(QFileInfo::exists(pwned));

    vx::LogCapture log;
    EXPECT_FALSE(Utilities::runAuthorizedTool("/bin/tool", { "fail" }));
    EXPECT_TRUE(log.contains("failed (status 3)"));
    // A program that cannot be started is a different failure from one that ends with a nonzero
    // status, and it has its own log line.
    Utilities::setAuthorizationProgram(dir.path() + "/no-such-program");
    EXPECT_FALSE(Utilities::runAuthorizedTool("/bin/tool", {}));
    EXPECT_TRUE(log.contains("runAuthorizedTool: cannot start"));
    // The recorder's folder vanishes with this test, so a later caller must not find its path
    // still set.
    Utilities::setAuthorizationProgram("pkexec");
}

TEST(Utilities, AppleScriptFailsWithAClearLogLine)
{
    vx::LogCapture log;
    EXPECT_FALSE(Utilities::doAppleScript("beep"));
    EXPECT_FALSE(Utilities::runAppleScriptFile("/tmp/x.scpt", { "a" }));
    // One line from each of the two calls.
    EXPECT_EQ(log.lines().count("AppleScript is not available on this system"), 2);
    EXPECT_TRUE(log.contains("arguments: ("));
    EXPECT_TRUE(log.contains("runAppleScriptFile failed."));
}

TEST(Utilities, PackedVersions)
{
    // The top byte holds the major number as decimal digits (12 becomes 0x12), then come one digit
    // for minor and one for patch, a stage byte (0x20 for d, 0x40 for a, 0x60 for b, 0x80 for fc
    // or a plain release) and the build number in binary. So 7.0.1b3 is 07 01 60 03, and d12 ends
    // in 0C. A part too large for its digits, as in 100.0 or 1.10, gives 0, as does an unknown
    // stage letter.
    const struct {
        const char *text;
        quint32 packed;
    } cases[] = {
        { "7.0.0", 0x07008000 },
        { "7", 0x07008000 },
        { "7.1", 0x07108000 },
        { "12.3.4", 0x12348000 },
        { "7.0.1b3", 0x07016003 },
        { "1.0d12", 0x0100200C },
        { "2.5a1", 0x02504001 },
        { "3.0fc2", 0x03008002 },
        { "100.0", 0 },
        { "1.10", 0 },
        { "1.0x1", 0 },
        { "", 0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(RQUtil_PackedVersion(c.text), c.packed) << c.text;
    EXPECT_EQ(RQUtil_CurrentSeries(), (RQUtil_GetAppVersionValue() >> 8) & 0xFF);
    EXPECT_NE(RQUtil_IsBigEndian(), RQUtil_IsLittleEndian());
}

TEST(Utilities, ConversionsAndPaths)
{
    // The first rectangle keeps its size and moves to the middle of the second: 100 + (50 - 10) /
    // 2 = 120 and 100 + (40 - 20) / 2 = 110.
    EXPECT_EQ(Utilities::rq_CenterRect(QRectF(0, 0, 10, 20), QRectF(100, 100, 50, 40)),
        QRectF(120, 110, 10, 20));
    EXPECT_EQ(Utilities::stringWithRepeating("ab", 3), QStringLiteral("ababab"));
    // A count of zero or less still yields the text once.
    EXPECT_EQ(Utilities::stringWithRepeating("ab", 0), QStringLiteral("ab"));
    EXPECT_EQ(Utilities::stringWithRepeating("ab", -4), QStringLiteral("ab"));

    const QVariantList dictionaries = Utilities::dictionaryArrayFromStringArray({ "a", "b" });
    EXPECT_EQ(dictionaries,
        (QVariantList { QVariantMap { { "entry", "a" } }, QVariantMap { { "entry", "b" } } }));
    EXPECT_EQ(Utilities::stringArrayFromDictionaryArray(dictionaries), (QStringList { "a", "b" }));
    EXPECT_EQ(Utilities::stringArrayFromDictionaryArray(
                  Utilities::dictionaryArrayFromStringArray({ "x" }, "k"), "k"),
        QStringList { "x" });

    // A negative number and a non-ASCII letter must both survive the round trip.
    const QVariantMap plist { { "n", qint64(-1) }, { "s", QStringLiteral("é") } };
    EXPECT_EQ(
        Utilities::propertyListFromData(Utilities::dataFromPropertyList(plist)), QVariant(plist));
    EXPECT_FALSE(Utilities::propertyListFromData("garbage").isValid());

    QVariant descriptor;
    RQUtil_CopyDescFromNSString(&descriptor, QStringLiteral("text é"));
    EXPECT_EQ(RQUtil_NSStringFromAEDesc(descriptor), QStringLiteral("text é"));
    EXPECT_EQ(Utilities::makeNSDataFromAEDesc(descriptor), QStringLiteral("text é").toUtf8());
    // A descriptor may also hold raw bytes, which are read as UTF-8: C3 A9 is é.
    EXPECT_EQ(RQUtil_NSStringFromAEDesc(QByteArray("utf8 \xC3\xA9")), QStringLiteral("utf8 é"));

    EXPECT_EQ(QFExpandedPath("~"), QDir::homePath());
    EXPECT_EQ(QFExpandedPath("~/notes"), QDir::homePath() + "/notes");
    EXPECT_EQ(QFExpandedPath("~root/x"), QStringLiteral("/root/x"));
    // An unknown user leaves the path as it was, and so does a tilde that is not at the start.
    EXPECT_EQ(QFExpandedPath("~no-such-user-here/x"), QStringLiteral("~no-such-user-here/x"));
    EXPECT_EQ(QFExpandedPath("/a/~b"), QStringLiteral("/a/~b"));

    QTemporaryDir dir;
    EXPECT_TRUE(QFCreateFolderPath(dir.path() + "/a/b"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/a/b").isDir());
    // A plain file where a folder is needed makes the creation fail whatever the permissions are.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(QFCreateFolderPath(dir.path() + "/file/sub"));
    vx::LogCapture log;
    // The result is true although the folder could not be made; the failure shows in the log.
    EXPECT_TRUE(Utilities::createFoldersInPath(dir.path() + "/file/sub"));
    EXPECT_TRUE(log.contains("Error while trying to create folder: " + dir.path() + "/file/sub"));
}

TEST(Utilities, PrintStringContentsWritesOneLinePerUnit)
{
    vx::LogCapture log;
    Utilities::PrintStringContents(QStringLiteral("a\tb"));
    // The last column is the code in hexadecimal, 61 for a. The tab is shown as its code in
    // brackets instead of being printed raw.
    EXPECT_EQ(log.lines(),
        (QStringList { "i=0\tch=a\t(ch)=61", "i=1\tch=[9]\t(ch)=9", "i=2\tch=b\t(ch)=62" }));
}
