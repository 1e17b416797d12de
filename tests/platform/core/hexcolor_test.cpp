/*
 * Checks the conversion between colours and "#RRGGBB" text in both directions. Writing turns each
 * component into a byte by scaling to 255, rounding and clamping, and drops alpha; reading takes
 * seven characters, and text of another length gives black and one log line. The last step joins
 * the two directions.
 */
#include "platform/core/hexcolor.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(HexColor, WritesRoundedUpperCaseComponentsOfAnySpace)
{
    struct Case {
        Color color;
        const char *want;
    };
    // A component of 0.25 gives 63.75, which rounds to 64 and is written as 40.
    const Case cases[] = {
        { Color::calibratedRgb(1, 0, 0), "#FF0000" },
        { Color::calibratedRgb(0.5, 0.25, 0.0039), "#804001" }, // 127.5 rounds up, 0.99 to 1
        { Color::deviceRgb(0.2, 0.4, 0.6, 0.1), "#336699" }, // alpha is not written
        { Color::calibratedWhite(0.5), "#808080" },
        { Color::named("System", "textColor", Color::calibratedRgb(0, 0, 1)), "#0000FF" },
        { Color::calibratedRgb(1.5, -1, 0), "#FF0000" }, // out-of-range components clamp
    };
    for (const Case &c : cases)
        EXPECT_EQ(hexColor(c.color), c.want);
}

TEST(HexColor, ReadsSevenCharacterStringsAndLogsOthers)
{
    struct Case {
        const char *text;
        Color want;
        bool logged;
    };
    const Case cases[] = {
        { "#FF8000", Color::calibratedRgb(1, 128 / 255.0, 0), false },
        { "#ff8000", Color::calibratedRgb(1, 128 / 255.0, 0), false },
        { "x0a0B0c", Color::calibratedRgb(10 / 255.0, 11 / 255.0, 12 / 255.0),
            false }, // first unchecked
        { "#FF80", Color::calibratedRgb(0, 0, 0), true },
        { "", Color::calibratedRgb(0, 0, 0), true },
        { "#FF800000", Color::calibratedRgb(0, 0, 0), true },
    };
    for (const Case &c : cases) {
        // A fresh capture for each case keeps the count to the lines of that one string.
        LogCapture capture;
        EXPECT_EQ(colorWithHexString(c.text), c.want) << c.text;
        EXPECT_EQ(capture.lines().size(), c.logged ? 1 : 0) << c.text;
        if (c.logged) {
            EXPECT_TRUE(capture.contains(QStringLiteral("Could not create color with: ") + c.text));
        }
    }
    // These components are whole bytes (0.2 * 255 = 51, hex 33), so the round trip loses nothing.
    const Color round = colorWithHexString(hexColor(Color::calibratedRgb(0.2, 0.4, 0.6)));
    EXPECT_EQ(hexColor(round), "#336699");
}
