#include "platform/core/utf8.h"

#include "platform/core/pasteboard.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringDecoder>

TEST(Utf8, IsCheckedAndMeasuredWithoutConverting)
{
    const struct {
        const char *name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        { "empty", "", true },
        { "ASCII longer than a word", "plain ASCII text, more than eight bytes", true },
        { "two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 end", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "Latin-1",
            "Gr\xfc\xdf"
            "e",
            false },
        { "cut short at the end", "caf\xc3", false },
        { "cut short inside", "caf\xe2\x82 more text here", false },
        { "stray continuation",
            "ab\x80"
            "cd",
            false },
        { "overlong two bytes", "\xc0\xaf", false },
        { "overlong three bytes", "\xe0\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "no such lead", "\xff", false },
        // Past the stretches that are checked many bytes at a time.
        { "long ASCII, then two bytes", QByteArray(70, 'a') + "caf\xc3\xa9" + QByteArray(40, 'b'),
            true },
        { "long ASCII, then four bytes", QByteArray(33, 'a') + "\xf0\x9f\x98\x80", true },
        { "long ASCII, then a stray byte", QByteArray(45, 'a') + "\x80" + QByteArray(40, 'b'),
            false },
        { "a stray byte at the end of a long run", QByteArray(63, 'a') + "\xbf", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<qsizetype> length = vx::utf16LengthOfUtf8(c.bytes);
        EXPECT_EQ(length.has_value(), c.valid);
        EXPECT_EQ(vx::isUtf8(c.bytes), c.valid);
        // The same answer as a full decoder's, and as long as what it makes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(c.bytes);
        EXPECT_EQ(!decoder.hasError(), c.valid);
        if (length) {
            EXPECT_EQ(*length, decoded.size());
        }
    }
}

TEST(Utf8, SlicesEndAfterTheirLastWholeSequence)
{
    const struct {
        QByteArray bytes;
        qsizetype end;
    } cases[] = {
        { "", 0 }, { "abc", 3 }, { "a\xC3\xA9", 3 }, // é whole
        { "a\xC3", 1 }, // é cut after its lead byte
        { "a\xE2\x82", 1 }, // € cut after two of three bytes
        { "a\xF0\x9F\x98", 1 }, // an emoji cut after three of four bytes
        { "a\xF0\x9F\x98\x80", 5 }, // the emoji whole
        { "\x80\x80", 2 }, // stray continuation bytes: left for the check to refuse
    };
    for (const auto &c : cases)
        EXPECT_EQ(vx::endOfWholeUtf8Sequences(c.bytes), c.end) << c.bytes.toHex().constData();
}

// A U+FEFF is a character of a text wherever it stands, its start too: a pasteboard gives back
// the text it was given, as an empty text is an empty text and not a missing one.
TEST(Utf8, ATextKeepsAU_FEFFAtItsStart)
{
    const QString texts[] = { QStringLiteral("\uFEFFlead"), QStringLiteral("\uFEFF"),
        QStringLiteral("in\uFEFFside"), QStringLiteral("") };
    for (const QString &text : texts) {
        EXPECT_EQ(vx::textOfUtf8(text.toUtf8()), text);
        EXPECT_FALSE(vx::textOfUtf8(text.toUtf8()).isNull());
        vx::PasteboardItem item;
        item.setString(text, QStringLiteral("public.utf8-plain-text"));
        EXPECT_EQ(item.stringForType(QStringLiteral("public.utf8-plain-text")), text);
    }
    EXPECT_TRUE(vx::textOfUtf8(QByteArrayView()).isNull());
}
