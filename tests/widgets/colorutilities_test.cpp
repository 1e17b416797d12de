/*
 * Checks the conversion between colours and their text, the choice of a contrasting colour, and
 * the image operations that recolour or highlight pixels. The image tests build images of a few
 * pixels with known values and read single pixels of the result back. Messages count as results
 * too, so a log capture is opened before the calls whose messages, or lack of them, matter.
 */
#include "platform/core/log.h"
#include "widgets/colorutilities.h"
#include "widgets/imageutilities.h"

#include "widgettesting.h"

#include <gtest/gtest.h>

namespace
{

TEST(ColorUtilities, HexStringsParseInAnyCaseAndIgnoreTheFirstCharacter)
{
    // The rows that parse have seven characters. The six of "ffffff", the empty text and the eight
    // of "#1234567" each end in black plus a message.
    struct Case {
        const char *text;
        QColor expected;
        bool logs;
    };
    const Case cases[] = {
        { "#FFFFFF", Qt::white, false },
        { "#ffffff", Qt::white, false },
        { "xffffff", Qt::white, false },
        { "#80FF00", QColor(0x80, 0xff, 0x00), false },
        { "ffffff", Qt::black, true },
        { "", Qt::black, true },
        { "#1234567", Qt::black, true },
    };
    for (const Case &c : cases) {
        vx::LogCapture capture;
        const QColor color = RQColor::colorWithHexString(QString::fromLatin1(c.text));
        // QColor equality also compares the colour model, so both sides are brought to RGB first.
        EXPECT_EQ(color.toRgb(), c.expected.toRgb()) << c.text;
        EXPECT_EQ(color.alphaF(), 1.0) << c.text;
        EXPECT_EQ(capture.contains(
                      QStringLiteral("Could not create color with: %1").arg(QLatin1String(c.text))),
            c.logs)
            << c.text;
    }
}

TEST(ColorUtilities, HexFormattingRoundsComponentsToUpperCaseDigits)
{
    EXPECT_EQ(RQColor::hexColor(Qt::white), "#FFFFFF");
    // 0.5 * 255 is 127.5, which has to round up to 128, or 80 in hex; dropping the fraction would
    // give 7F.
    EXPECT_EQ(RQColor::hexColor(QColor::fromRgbF(0.5f, 0, 0)), "#800000");
    EXPECT_EQ(RQColor::hexRepresentation(RQColor::colorWithHexRGB(18, 171, 205)), "#12ABCD");
    EXPECT_EQ(RQColor::hexColor(QColor()), "#000000");
    // Through vx::Color and back without losing a step.
    for (int value : { 0, 1, 127, 128, 254, 255 })
        EXPECT_EQ(RQColor::hexColor(RQColor::grayWithHex(value)),
            QString::asprintf("#%02X%02X%02X", value, value, value));
}

TEST(ColorUtilities, ContrastTurnsToBlackAtLuminosityOneHalf)
{
    // Equal components give a luminosity equal to the component (the weights add up to 1).
    const QColor half = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    // QColor keeps 16 bits per component, so 0.5 is stored as 32768 / 65535, a trace above one
    // half. Hence the tolerance here, and the bound of at least 0.5 on the next line.
    EXPECT_NEAR(RQColor::luminosity(half), 0.5, 1e-4);
    EXPECT_GE(RQColor::luminosity(half), 0.5);
    EXPECT_EQ(RQColor::contrastingColor(half), QColor(Qt::black));
    // 127 / 255 is about 0.498, the last grey step below the switch.
    EXPECT_EQ(RQColor::contrastingColor(RQColor::grayWithHex(127)), QColor(Qt::white));
    // Green weighs most: pure green is light, pure blue dark.
    EXPECT_EQ(RQColor::contrastingColor(QColor(0, 255, 0)), QColor(Qt::black));
    EXPECT_EQ(RQColor::contrastingColor(QColor(0, 0, 255)), QColor(Qt::white));
}

TEST(ColorUtilities, NamedColoursKeepTheirNameOthersTheirHexForm)
{
    const vx::Color named = vx::Color::named("System", "textColor", vx::Color::black());
    EXPECT_EQ(RQColor::colorName(named), "textColor");
    EXPECT_EQ(RQColor::colorName(vx::Color::calibratedRgb(1, 0, 0)), "#FF0000");
    EXPECT_EQ(RQColor::hexColor(RQColor::ccDocumentBackColor()), "#E7EFFF");
    EXPECT_EQ(RQColor::hexColor(RQColor::listBackColor()), "#F2F2F2");
}

TEST(ImageUtilities, MonochromeKeepsLuminosityAndAlpha)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 255, 128));
    const QImage mono = RQImage::monochromeImage(image);
    const QColor red = mono.pixelColor(0, 0);
    const QColor blue = mono.pixelColor(1, 0);
    // 0.212671 * 255 is 54.2, so pure red must become a grey of 54, give or take one step.
    const int redLevel = qRound(0.212671 * 255);
    EXPECT_TRUE(widgettesting::near(red, QColor(redLevel, redLevel, redLevel), 1))
        << red.name().toStdString();
    EXPECT_EQ(blue.alpha(), 128);
    EXPECT_EQ(blue.red(), blue.green());
    EXPECT_EQ(blue.green(), blue.blue());
    // A coloured tint turns white into white and black into black, the middle into the tint.
    QImage grey(1, 1, QImage::Format_ARGB32);
    // 128 / 255 is just above one half, so the result lies a step past the pure tint towards
    // white: (255, 1, 1).
    grey.setPixel(0, 0, qRgb(128, 128, 128));
    EXPECT_TRUE(widgettesting::near(
        RQImage::imageTintedWithRGB(grey, 1, 0, 0).pixelColor(0, 0), QColor(255, 1, 1), 2));
}

TEST(ImageUtilities, HighlightShowsOnlyWhereTheImageIsOpaque)
{
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(1, 1, qRgba(255, 255, 255, 255));
    // One pixel has to serve the whole 4 by 2 image: the opaque pixel at (1, 1) takes on its alpha
    // of 100.
    QImage highlight(1, 1, QImage::Format_ARGB32);
    highlight.fill(QColor(0, 0, 0, 100));
    const QImage lit = RQImage::hilitedImageWith(image, highlight);
    ASSERT_EQ(lit.size(), image.size());
    EXPECT_EQ(lit.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(lit.pixelColor(1, 1).alpha(), 100);
    // The suite's own highlight image is found among the resources.
    vx::LogCapture capture;
    EXPECT_EQ(RQImage::hilitedImage(image).pixelColor(0, 0).alpha(), 0);
    EXPECT_GT(RQImage::hilitedImage(image).pixelColor(1, 1).alpha(), 0);
    EXPECT_TRUE(capture.lines().isEmpty());
}

} // namespace
