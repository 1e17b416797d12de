/*
 * Checks the text formatter, the error type it can print, and the log that takes the same format
 * strings. One table pairs format calls with their exact results, covering printf conversions,
 * objects passed to %@ and strings whose arguments or conversions run short. The log tests read
 * back what was logged through LogCapture objects, which collect lines only during their own
 * lifetime, so the scopes in those tests matter.
 */
#include "platform/core/format.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(Format, PrintfConversionsAndObjects)
{
    struct Case {
        QString got;
        QString want;
    };
    const QString missing;
    const Case cases[] = {
        { format("plain"), "plain" },
        { format("%d items, %u left, 100%%", -3, 7u), "-3 items, 7 left, 100%" },
        { format("%05.1f|%x|%-4s|", 3.14159, 255, "ab"), "003.1|ff|ab  |" },
        { format("%ld and %lu", qint64(-1), quint64(4294967295u)), "-1 and 4294967295" },
        { format("name: %@", QStringLiteral("caf\u00e9")), "name: caf\u00e9" },
        { format("missing: %@", nullptr), "missing: (null)" },
        { format("missing: %@", QVariant()), "missing: (null)" },
        { format("list: %@", QVariantList { QStringLiteral("a b"), 1 }),
            "list: (\n    \"a b\",\n    1\n)" },
        { format("too few: %@ %d", QStringLiteral("x")), "too few: x 0" },
        { format("trailing %"), "trailing %" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(Format, ErrorDescription)
{
    const Error e(QStringLiteral("Dom"), 4, QStringLiteral("It broke."));
    EXPECT_EQ(format("%@", e), "Error Domain=Dom Code=4 \"It broke.\"");
    // With no description given, the text is built from the domain and the code.
    EXPECT_EQ(Error(QStringLiteral("Dom"), 7).localizedDescription(),
        QStringLiteral("The operation couldn\u2019t be completed. (Dom error 7.)"));
    EXPECT_TRUE(Error().isNull());
}

TEST(Log, CaptureSeesLinesOnlyWhileAlive)
{
    {
        LogCapture outer;
        {
            // Captures nest: a line logged while both are alive reaches both, so outer also holds
            // what inner saw.
            LogCapture inner;
            log("Cannot process: %@", QStringLiteral("x.y"));
            EXPECT_EQ(inner.lines(), QStringList { "Cannot process: x.y" });
        }
        log("second");
        EXPECT_EQ(outer.lines(), (QStringList { "Cannot process: x.y", "second" }));
    }
    LogCapture later;
    EXPECT_TRUE(later.lines().isEmpty());
}

// A huge value from outside (a cleaner name of megabytes) makes a bounded line; "%1" inside a
// value stays as it is.
TEST(Log, LongValuesAreCutAndMarkersKept)
{
    LogCapture capture;
    // Of the million characters 2000 stay, as 1000000 - 998000 = 2000; the allowance of 200 covers
    // the text around the value.
    const QString huge(1'000'000, QLatin1Char('n'));
    log("Action not defined: %@ (%@)", huge, QStringLiteral("%1 %2"));
    ASSERT_EQ(capture.lines().size(), 1);
    const QString line = capture.lines().first();
    EXPECT_LT(line.size(), LogValueLimit + 200);
    EXPECT_TRUE(line.contains(QStringLiteral("998000 more characters")));
    EXPECT_TRUE(line.endsWith(QStringLiteral("(%1 %2)")));
    // The limit holds for a string inside a list too, not just for a bare one.
    log("%@", QVariantList { huge });
    EXPECT_LT(capture.lines().last().size(), LogValueLimit + 200);
}
