#include "platform/core/typedstream.h"

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace typedstream_cases
{

using namespace vx;

namespace
{

    // The bytes are put together here by hand, piece by piece, following the layout of the
    // platform's sequential archive: so the reader is checked against the format, not against
    // our own writer.
    QByteArray bytes(std::initializer_list<int> values)
    {
        QByteArray out;
        for (int v : values)
            out.append(char(v));
        return out;
    }
    QByteArray text(const char *s)
    {
        return QByteArray(s);
    }

    const QByteArray header
        = bytes({ 0x04, 0x0B }) + text("streamtyped") + bytes({ 0x81, 0xE8, 0x03 });
    // "@" as a new shared string, then a new object of a new class NSColor (version 0) whose
    // superclass is a new class NSObject (version 0), then the end of the class chain.
    const QByteArray colourObject = bytes({ 0x84, 0x01, '@', 0x84, 0x84, 0x84, 0x07 })
        + text("NSColor") + bytes({ 0x00, 0x84, 0x84, 0x08 }) + text("NSObject")
        + bytes({ 0x00, 0x85 });

    // Calibrated RGB 0.5, 0.25, 1, alpha 1: the space code (type "c"), then type "ffff" with
    // 0.5 and 0.25 as marked little-endian floats and the whole numbers as plain integers.
    const QByteArray calibratedRgbFixture = header + colourObject + bytes({ 0x84, 0x01, 'c', 0x01 })
        + bytes({ 0x84, 0x04, 'f', 'f', 'f', 'f' }) + bytes({ 0x83, 0x00, 0x00, 0x00, 0x3F })
        + bytes({ 0x83, 0x00, 0x00, 0x80, 0x3E, 0x01, 0x01, 0x86 });

    // Calibrated grey 0.5 at alpha 0.75: space code 3, then type "ff".
    const QByteArray greyFixture = header + colourObject + bytes({ 0x84, 0x01, 'c', 0x03 })
        + bytes({ 0x84, 0x02, 'f', 'f' }) + bytes({ 0x83, 0x00, 0x00, 0x00, 0x3F })
        + bytes({ 0x83, 0x00, 0x00, 0x40, 0x3F, 0x86 });

    // Catalog colour "System" / "textColor" with a device-grey stand-in of 0: space code 6 and
    // three objects. The strings and the second colour use references to the classes and type
    // strings seen before (0x92 is the first entry of a table).
    const QByteArray catalogFixture = header + colourObject
        + bytes({ 0x84, 0x01, 'c', 0x06, 0x84, 0x03, '@', '@', '@' })
        + bytes({ 0x84, 0x84, 0x84, 0x08 }) + text("NSString")
        + bytes({ 0x01, 0x94 }) // NSString : NSObject
        + bytes({ 0x84, 0x01, '+', 0x06 }) + text("System") + bytes({ 0x86 })
        + bytes({ 0x84, 0x96, 0x98, 0x09 }) + text("textColor")
        + bytes({ 0x86 }) // class and "+" by reference
        + bytes(
            { 0x84, 0x93, 0x95, 0x04, 0x84, 0x02, 'f', 'f', 0x00, 0x01, 0x86 }) // colour: ref class
        + bytes({ 0x86 });

} // namespace

TEST(TypedStream, PlatformBytesDecodeToTheirComponents)
{
    Error error;
    const std::optional<Color> rgb = TypedStream::readColor(calibratedRgbFixture, &error);
    ASSERT_TRUE(rgb) << error.localizedDescription().toStdString();
    EXPECT_EQ(*rgb, Color::calibratedRgb(0.5, 0.25, 1.0, 1.0));

    const std::optional<Color> grey = TypedStream::readColor(greyFixture, &error);
    ASSERT_TRUE(grey) << error.localizedDescription().toStdString();
    EXPECT_EQ(*grey, Color::calibratedWhite(0.5, 0.75));
    EXPECT_EQ(grey->red(), 0.5);

    const std::optional<Color> named = TypedStream::readColor(catalogFixture, &error);
    ASSERT_TRUE(named) << error.localizedDescription().toStdString();
    EXPECT_EQ(named->catalogName(), "System");
    EXPECT_EQ(named->colorName(), "textColor");
    EXPECT_EQ(named->space(), Color::Space::Named);
    EXPECT_EQ((std::array { named->red(), named->green(), named->blue(), named->alpha() }),
        (std::array { 0.0, 0.0, 0.0, 1.0 }));
}

TEST(TypedStream, WritesThePlatformFormAndRoundTrips)
{
    EXPECT_EQ(TypedStream::writeColor(Color::calibratedRgb(0.5, 0.25, 1.0)), calibratedRgbFixture);
    EXPECT_EQ(TypedStream::writeColor(Color::calibratedWhite(0.5, 0.75)), greyFixture);

    const Color cases[] = {
        Color::calibratedRgb(0.1, 0.2, 0.3, 0.4),
        Color::deviceRgb(1, 0, 0.5),
        Color::calibratedWhite(0.3),
        Color::deviceWhite(1, 0),
        Color::calibratedRgb(-0.5, 2, 0),
    };
    for (const Color &c : cases) {
        const std::optional<Color> back = TypedStream::readColor(TypedStream::writeColor(c));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->space(), c.space());
        // Components travel as 32-bit floats.
        EXPECT_EQ(back->red(), double(float(c.red())));
        EXPECT_EQ(back->green(), double(float(c.green())));
        EXPECT_EQ(back->blue(), double(float(c.blue())));
        EXPECT_EQ(back->alpha(), double(float(c.alpha())));
    }
    // A catalog colour is written as its stand-in.
    const Color named = Color::named("System", "textColor", Color::calibratedRgb(0.5, 0.5, 0));
    EXPECT_EQ(
        TypedStream::readColor(TypedStream::writeColor(named)), Color::calibratedRgb(0.5, 0.5, 0));
}

TEST(TypedStream, DamagedBytesGiveAnErrorNotAColour)
{
    // Every truncation of every fixture, plus a few wrong bytes in the right places.
    for (const QByteArray &fixture : { calibratedRgbFixture, greyFixture, catalogFixture }) {
        for (qsizetype n = 0; n < fixture.size(); ++n) {
            Error error;
            EXPECT_FALSE(TypedStream::readColor(fixture.left(n), &error)) << n;
            EXPECT_EQ(error.domain, TypedStream::ErrorDomain);
        }
    }
    QByteArray wrongSignature = calibratedRgbFixture;
    wrongSignature[2] = 'x';
    QByteArray unknownSpace = calibratedRgbFixture;
    unknownSpace[header.size() + colourObject.size() + 3] = 0x05;
    QByteArray otherClass = calibratedRgbFixture;
    otherClass[header.size() + 7] = 'X';
    QByteArray danglingReference = catalogFixture;
    danglingReference[danglingReference.indexOf("System") - 5] = char(0xA0); // superclass #14
    // The stand-in colour refers back to the colour being read.
    const QByteArray selfReference
        = catalogFixture.left(catalogFixture.size() - 12) + bytes({ 0x92, 0x86 });
    for (const QByteArray &bad :
        { wrongSignature, unknownSpace, otherClass, danglingReference, selfReference }) {
        Error error;
        EXPECT_FALSE(TypedStream::readColor(bad, &error));
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
}

} // namespace typedstream_cases
