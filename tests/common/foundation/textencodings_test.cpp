#include "common/foundation/textencodings.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

namespace
{

QStringList namesOf(const QList<StringEncoding> &encodings)
{
    QStringList names;
    for (StringEncoding e : encodings)
        names << localizedNameOfStringEncoding(e);
    return names;
}

} // namespace

TEST(TextEncodings, ListStartsWithUnicodeFormsThenGroupsByScript)
{
    const QList<StringEncoding> list = util_AvailableStringEncodings();
    const QStringList names = namesOf(list);
    // Unicode forms lead, in ascending core-foundation value (UTF-16 is 0x100, UTF-8 0x08000100).
    EXPECT_EQ(names.mid(0, 8),
        (QStringList { "Unicode (UTF-16)", "Unicode (UTF-7)", "Unicode (UTF-8)", "Unicode (UTF-32)",
            "Unicode (UTF-16BE)", "Unicode (UTF-16LE)", "Unicode (UTF-32BE)",
            "Unicode (UTF-32LE)" }));
    EXPECT_EQ(list[0], UnicodeStringEncoding);
    EXPECT_EQ(list[2], UTF8StringEncoding);
    EXPECT_EQ(list[4], UTF16BigEndianStringEncoding);
    // Then the Mac Roman group, Mac OS Roman itself first.
    EXPECT_EQ(names[8], QStringLiteral("Western (Mac OS Roman)"));
    EXPECT_EQ(list[8], MacOSRomanStringEncoding);
    // Groups follow their Mac script numbers: Japanese (1) before Greek (6) before Turkish (35).
    EXPECT_LT(names.indexOf("Japanese (Shift JIS)"), names.indexOf("Greek (Windows)"));
    EXPECT_LT(names.indexOf("Greek (Windows)"), names.indexOf("Turkish (Windows Latin 5)"));
    EXPECT_LT(names.indexOf("Western (Windows Latin 1)"), names.indexOf("Japanese (Shift JIS)"));
    EXPECT_EQ(list.size(), QSet<StringEncoding>(list.begin(), list.end()).size());
}

TEST(TextEncodings, EveryListedEncodingHasAWorkingConverter)
{
    const QList<StringEncoding> list = util_AvailableStringEncodings();
    for (StringEncoding e : list) {
        const QByteArray converter = icuConverterNameOfStringEncoding(e);
        UErrorCode status = U_ZERO_ERROR;
        UConverter *c = ucnv_open(converter.constData(), &status);
        EXPECT_TRUE(U_SUCCESS(status)) << converter.constData();
        ucnv_close(c);
    }
    // Encodings the platform knows but ICU cannot convert are not offered.
    const QStringList names = namesOf(list);
    EXPECT_FALSE(names.contains("Japanese (Mac OS)"));
    EXPECT_FALSE(names.contains("Non-lossy ASCII"));
    EXPECT_TRUE(localizedNameOfStringEncoding(0x80000001).isEmpty()); // Mac Japanese
    EXPECT_TRUE(icuConverterNameOfStringEncoding(12345).isEmpty());
}

TEST(TextEncodings, CompareOrdersUnicodeFirstThenByMacScript)
{
    const struct {
        CFStringEncoding a, b;
        int sign;
    } cases[] = {
        { 0x08000100, 0x08000100, 0 }, { 0x100, 0x08000100, -1 }, // both Unicode: by value
        { 0x08000100, 0, -1 }, // Unicode before Mac Roman
        { 0x500, 0x08000100, 1 }, { 0, 0x500, -1 }, // same script group: by value
        { 0xA01, 0x503, -1 }, // Japanese (1) before Greek (6)
        { 0x504, 0x503, 1 }, // Turkish (35) after Greek (6)
    };
    for (const auto &c : cases) {
        const int r = util_CompareEncodings(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << std::hex << c.a << " vs " << c.b;
    }
}

TEST(TextEncodings, NameLookup)
{
    const struct {
        const char *name;
        StringEncoding expected;
    } cases[] = {
        { "Automatic", 0 },
        { "automatic", 0 }, // not a name of any encoding either
        { "Unicode (UTF-8)", UTF8StringEncoding },
        { "unicode (utf-8)", UTF8StringEncoding },
        { "WESTERN (WINDOWS LATIN 1)", WindowsCP1252StringEncoding },
        { "Japanese (Shift JIS)", 0x80000A01 },
        { "Japanese (Windows, DOS)", ShiftJISStringEncoding },
        { "UTF-8", UTF8StringEncoding }, // the loose form: "Unicode (UTF-8)"
        { "utf-16le", UTF16LittleEndianStringEncoding },
        { "Mac OS Roman", MacOSRomanStringEncoding }, // "Western (Mac OS Roman)"
        { "ISO Latin 1", ISOLatin1StringEncoding },
        { "Shift JIS", 0 }, // the loose form only reaches Western and Unicode names
        { "Klingon", 0 },
        { "", 0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(util_EncodingForLocalizedName(QString::fromUtf8(c.name)), c.expected) << c.name;
    EXPECT_EQ(util_EncodingForLocalizedName(QString()), 0u);
}
