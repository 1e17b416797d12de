/*
 * Checks the table that turns HTML entities into characters and back, and the replacement of
 * typographic characters by plain ones. The tests share one table object, which fills its
 * dictionaries from a file and remembers answers, so several of them reset it and ask again.
 * Nothing here depends on the state an earlier test left behind.
 */
#include "src/engine/core/stringentitytable.h"

#include <gtest/gtest.h>

namespace
{

TEST(StringEntityTable, DecodesNamedAndNumericEntities)
{
    // Names and numbers give the same character: 233 and hexadecimal E9 are both é. Input that is
    // malformed in other ways, such as a missing semicolon or a minus sign, comes back as it was
    // written.
    const struct {
        QString entity;
        QString expected;
    } cases[] = {
        { "&eacute;", "é" },
        { "&amp;", "&" },
        { "&COPY;", "©" },
        { "&check;", "✓" },
        { "&#233;", "é" },
        { "&#xE9;", "é" },
        { "&#X41;", "A" },
        { "&#65;", "A" },
        // "&nbsp;" is a plain space, whatever the file says.
        { "&nbsp;", " " },
        // Past the 16-bit range: one character, written as a surrogate pair.
        { "&#128512;", "\U0001F600" },
        { "&#x1F600;", "\U0001F600" },
        // No digits: nothing. A number that names no character: as written.
        { "&#xZZ;", "" },
        { "&#;", "" },
        { "&#0;", "&#0;" },
        { "&#xD800;", "&#xD800;" },
        { "&#xDFFF;", "&#xDFFF;" },
        { "&#x110000;", "&#x110000;" },
        { "&#99999999999999999999999;", "&#99999999999999999999999;" },
        { "&#-65;", "&#-65;" },
        { "&bogus;", "&bogus;" },
        { "&#65", "&#65" },
    };
    StringEntityTable &table = StringEntityTable::shared();
    for (const auto &c : cases) {
        EXPECT_EQ(table.lookupEntityName(c.entity), c.expected) << c.entity.toStdString();
        // Asked again, the remembered answer is the same, also after a reload.
        table.resetEntityDictionaries();
        // The dictionaries were emptied just above, so this lookup has to load them again by
        // itself.
        EXPECT_EQ(table.lookupEntityName(c.entity), c.expected) << c.entity.toStdString();
    }
}

TEST(StringEntityTable, EncodesACharacterByItsNameOrItsCodePoint)
{
    // A character without a name is written as its decimal code point: 0x20AD is 8365. A plain
    // space is encoded like the no-break space, as "&nbsp;".
    const struct {
        char32_t character;
        QString expected;
    } cases[] = {
        { U'&', "&amp;" },
        { U'"', "&quot;" },
        { 0xA0, "&nbsp;" },
        { U' ', "&nbsp;" },
        { U'é', "&eacute;" },
        // Where HTML5 added a second name, the HTML 4 name is the one written.
        { U'©', "&copy;" },
        { U'÷', "&divide;" },
        { U'±', "&plusmn;" },
        { 0x2019, "&rsquo;" },
        { 0x2264, "&le;" },
        { 0x2026, "&hellip;" },
        { 0x20AD, "&#8365;" },
        { 0x1F600, "&#128512;" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringEntityTable::shared().lookupEntityValue(c.character), c.expected)
            << quint32(c.character);
}

TEST(StringEntityTable, EveryNamedEntityRoundTrips)
{
    StringEntityTable &table = StringEntityTable::shared();
    // The loop reads the map directly rather than through a lookup, so it is loaded explicitly
    // first.
    table.loadEntityDictionaries();
    // Keeps the loop from passing on a table that is empty or only partly loaded.
    ASSERT_GT(table.entityName().size(), 252);
    for (auto it = table.entityName().cbegin(); it != table.entityName().cend(); ++it) {
        const QString decoded = table.lookupEntityName(it.key());
        ASSERT_FALSE(decoded.isEmpty()) << it.key().toStdString();
        // Going through UCS-4 joins a surrogate pair into one code point; the first half alone
        // would name no character.
        const QString encoded = table.lookupEntityValue(decoded.toUcs4().value(0));
        // The characters are compared, not the names: "&COPY;" decodes to ©, which is written back
        // as "&copy;".
        EXPECT_EQ(table.lookupEntityName(encoded), decoded) << it.key().toStdString();
    }
}

TEST(StringEntityTable, CodeTextsBecomeCharacters)
{
    // Leading zeros do not mean octal: "0038" is decimal 38, the ampersand. An x in either case
    // selects hexadecimal, so "x41" is 65, the letter A. Space before the number and text after it
    // are skipped, and zero or no digits give the empty text.
    EXPECT_EQ(StringEntityTable::convertHexOrIntegerToCharacter("0038"), "&");
    EXPECT_EQ(StringEntityTable::convertHexOrIntegerToCharacter(" 65 and more"), "A");
    EXPECT_EQ(StringEntityTable::convertHexOrIntegerToCharacter("x41"), "A");
    EXPECT_EQ(StringEntityTable::convertHexOrIntegerToCharacter("X1F600"), "\U0001F600");
    EXPECT_EQ(StringEntityTable::convertHexOrIntegerToCharacter("zz"), "");
    EXPECT_EQ(StringEntityTable::convertHexOrIntegerToCharacter("0"), "");
    EXPECT_EQ(StringEntityTable::convertHexOrIntegerToCharacter(""), "");
}

TEST(StringEntityTable, NetTextReplacesTypographicCharacters)
{
    StringEntityTable &table = StringEntityTable::shared();
    EXPECT_EQ(table.convertNetText("\u201C"), "\"");
    EXPECT_EQ(table.convertNetText("\u2014"), "--");
    EXPECT_EQ(table.convertNetText("\u2026"), "...");
    EXPECT_EQ(table.convertNetText("plain"), "plain");
    EXPECT_TRUE(table.netTextCharacterSet().contains(0x2019));
    EXPECT_FALSE(table.netTextCharacterSet().contains(U'a'));
    table.resetNetText();
    // After the reset the set has to be filled again on demand.
    EXPECT_TRUE(table.netTextCharacterSet().contains(0x2019));
}

TEST(StringEntityTable, QuotesOpenAfterWhiteSpaceBracketsAndOtherQuotes)
{
    const StringEntityTable &table = StringEntityTable::shared();
    EXPECT_EQ(table.quoteCharacterString(), "\"'");
    // The casts give all elements of the braced list one type, without which the loop could not
    // deduce it. The curly opening quotes are in the list so that a quote directly inside another
    // one opens as well.
    for (const char32_t opener : { U'\t', U'\r', U'\n', U' ', char32_t(0xA0), U'(', U'{', U'[',
             char32_t(0x201C), char32_t(0x2018) })
        EXPECT_TRUE(table.quoteBreakCharacterSet().contains(opener)) << quint32(opener);
    // Letters are never openers, accented capitals included.
    for (const char32_t letter : { U'a', U'Ê', U'Â', U'Ò', U'Ó', U'Ô', U'Õ' })
        EXPECT_FALSE(table.quoteBreakCharacterSet().contains(letter)) << quint32(letter);
}

} // namespace
