/*
 * Checks the string helpers, partly with tables of input and expected output: escapes, lines,
 * truncation, containment, replacement, quoting, path extensions and conversions from other string
 * forms. Most of the functions return a new value, while replace and appendCharacter change their
 * text in place, and linesFromString and getHFSUniStr255 also fill a variable of the caller. Many
 * rows fix what happens at the edges, such as empty, overlong or malformed input.
 */
#include "common/foundation/stringutilities.h"

#include "platform/core/error.h"

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace stringutilities_cases
{

using namespace StringUtilities;

TEST(StringUtilities, LiteralCharactersExpand)
{
    struct Case {
        QString typed;
        QString want;
    };
    // The compiler takes away one level of backslashes, so typed holds what a user would enter:
    // "a\\tb" is the four characters a, \, t, b and expands to three, with a real tab in the
    // middle.
    const Case cases[] = {
        { "a\\tb", "a\tb" },
        { "\\x{41}\\d{66}", "AB" },
        { "\\.", "." },
        { "end\\", "end\\" }, // a trailing backslash stays
        { "\\\\n", "\\n" }, // an escaped backslash is not the start of another escape
        { "\\n\\r\\f\\v\\s", "\n\r\f\v " },
        { "\\u00e9t\\u00C9", "\u00e9t\u00c9" },
        { "\\x{zz}", "\\x{zz}" }, // unreadable numbers stay as typed
        { "\\d{}", "\\d{}" },
        { "\\x41", "\\x41" }, // no brace
        { "\\x{41", "A" }, // the digits run to the end of the text
        { "\\u12", "\\u12" }, // fewer than four characters after \u
        { "\\uzzzz", "\\uzzzz" },
        { "\\x{1F600}", QString(QChar(0xF600)) }, // the low 16 bits of the number
        { "\\d{65}\\d{66}", "AB" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(stringByProcessingLiteralCharacters(c.typed), c.want) << c.typed.toStdString();
}

TEST(StringUtilities, LinesAndFirstLine)
{
    struct Case {
        QString text;
        QStringList lines;
        QString remainder; // null: no remainder
    };
    // A line counts once its terminator is found, and \r\n is a single terminator. What follows
    // the last terminator is the remainder: "a\nb" gives the line a and the remainder b.
    const Case cases[] = {
        { "a\nb", { "a" }, "b" },
        { "a\n", { "a" }, QString() },
        { "", {}, QString() },
        { "a\r\nb\rc\u2029", { "a", "b", "c" }, QString() },
        { "\n\nx", { "", "" }, "x" },
    };
    for (const Case &c : cases) {
        // Filled beforehand, so a call that leaves the variable alone fails in the rows that
        // expect null.
        QString remainder = QStringLiteral("stale");
        EXPECT_EQ(linesFromString(c.text, &remainder), c.lines) << c.text.toStdString();
        // QString's == takes null and empty as equal, so being null needs a check of its own.
        EXPECT_EQ(remainder.isNull(), c.remainder.isNull());
        EXPECT_EQ(remainder, c.remainder);
    }
    EXPECT_EQ(getFirstLine("one\ntwo"), "one");
    EXPECT_EQ(getFirstLine("only"), "only");
}

TEST(StringUtilities, TruncatingKeepsBothEnds)
{
    const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
    // After the three dots 7 characters remain, shared as 3 and 3; the odd one is dropped and the
    // result has 9. With a length of 4 each side gets none.
    EXPECT_EQ(stringByTruncatingToLength(twenty, 10), "abc...rst");
    EXPECT_EQ(stringByTruncatingToLength(twenty, 20), twenty);
    EXPECT_EQ(stringByTruncatingToLength(twenty, 4), "...");
    // Lengths under 4 leave no room for anything but the ellipsis and count as 4.
    for (qsizetype n : { -5, 0, 1, 3 })
        EXPECT_EQ(stringByTruncatingToLength(twenty, n), "...") << n;
    // The limit is raised from 1 to 4, and a text of 3 characters fits into that.
    EXPECT_EQ(stringByTruncatingToLength("abc", 1), "abc");
}

TEST(StringUtilities, ContainmentOfArrayValues)
{
    // An empty value never counts as a match for the "any" form but does not hinder the "all"
    // form. An empty list likewise gives false for the one and true for the other.
    EXPECT_FALSE(stringContainsValueFromArray("abc", { "" }));
    EXPECT_TRUE(stringContainsAllValuesFromArray("abc", { "" }));
    EXPECT_FALSE(stringContainsValueFromArray("abc", {}));
    EXPECT_TRUE(stringContainsAllValuesFromArray("abc", {}));
    EXPECT_TRUE(stringContainsValueFromArray("abc", { "x", "bc" }));
    EXPECT_FALSE(stringContainsValueFromArray("abc", { "B" }));
    EXPECT_TRUE(stringContainsAllValuesFromArray("abc", { "a", "", "c" }));
    EXPECT_FALSE(stringContainsAllValuesFromArray("abc", { "a", "d" }));
    EXPECT_TRUE(isEqualToStringCaseInsensitive("Hello", "hELLO"));
}

TEST(StringUtilities, ReplacingAndQuoting)
{
    EXPECT_EQ(stringByReplacing("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(stringByReplacing("abc", "", "x"), "abc"); // an empty target inserts nothing
    EXPECT_EQ(stringByReplacing("ABab", "a", "x"), "ABxb");
    // Targets and replacements are paired by position: "-" becomes "+" and "_" becomes "=".
    EXPECT_EQ(stringByReplacingValuesInArray("a-b_c", { "-", "_" }, { "+", "=" }), "a+b=c");
    EXPECT_EQ(stringByReplacingValuesInArray("ab", {}, {}), "ab");
    // Two targets cannot be paired with one replacement, so the call has to throw. Reaching
    // ADD_FAILURE means that it returned normally.
    try {
        stringByReplacingValuesInArray("ab", { "a", "b" }, { "x" });
        ADD_FAILURE() << "no exception";
    } catch (const vx::Exception &e) {
        EXPECT_EQ(e.name(), vx::InvalidArgumentException);
    }
    QString text = QStringLiteral("x-y-z");
    replace(text, "-", "");
    EXPECT_EQ(text, "xyz");
    appendCharacter(text, u'!');
    EXPECT_EQ(text, "xyz!");

    EXPECT_EQ(stringByDeletingSuffix("file.txt", ".txt"), "file");
    // Null means that the suffix was not there, so a caller has to test for it before using the
    // result.
    EXPECT_TRUE(stringByDeletingSuffix("file.txt", ".rtf").isNull());
    EXPECT_TRUE(stringByDeletingSuffix("a", "longer a").isNull());

    // A single quote cannot be escaped inside single quotes, so the quoting is closed, \' is added
    // and the quoting is opened again.
    EXPECT_EQ(stringWithShellCharactersQuoted("it's"), "'it'\\''s'");
    EXPECT_EQ(stringWithShellCharactersQuotedold("a b(c)!"), "\"a\\ b\\(c\\)\\!\"");
    EXPECT_EQ(stringWithRegularExpressionCharactersQuoted("a?b*c|d"), "a\\?b\\*c\\|d");
    // The blank, the percent sign and the UTF-8 bytes of é are encoded, while / ? = and # stay, so
    // the parts of a URL remain recognisable.
    EXPECT_EQ(URLEncodedString("a b/\u00e9%?x=1#f"), "a%20b/%C3%A9%25?x=1#f");
    EXPECT_EQ(stringByTrimmingSpaces("  \ta b \n "), "\ta b \n");
    EXPECT_EQ(stringByRepeating("ab", 3), "ababab");
    // A count of 0 still gives the text once, not an empty string.
    EXPECT_EQ(stringByRepeating("ab", 0), "ab");
}

TEST(StringUtilities, PathExtensions)
{
    struct Case {
        QString path;
        QString extension;
        QString withoutExtension;
    };
    // No extension is seen when it would contain a blank, when the dot is in a folder name or when
    // the dot starts the file name. Only the last extension is taken off.
    const Case cases[] = {
        { "/a/b.txt", "txt", "/a/b" },
        { "/a/b.my ext", "", "/a/b.my ext" },
        { "/a.d/b", "", "/a.d/b" },
        { "notes.tar.gz", "gz", "notes.tar" },
        { ".hidden", "", ".hidden" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(strictPathExtension(c.path), c.extension) << c.path.toStdString();
        EXPECT_EQ(strictStringByDeletingPathExtension(c.path), c.withoutExtension)
            << c.path.toStdString();
    }
}

TEST(StringUtilities, IdentifiersAndNames)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
    EXPECT_EQ(stringWithUUID(uuid), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const QString a = stringWithNewUUID();
    EXPECT_EQ(a.size(), 36);
    EXPECT_NE(a, stringWithNewUUID());
    EXPECT_EQ(stringWithUnichar(0x263A), QString(QChar(0x263A)));

    // The first byte is the length, so reading stops after three characters and the d is left out.
    const unsigned char pascal[] = { 3, 'a', 'b', 'c', 'd' };
    EXPECT_EQ(stringWithPString(pascal), "abc");

    HFSUniStr255 name;
    getHFSUniStr255(QStringLiteral("a:b/c"), &name);
    // The colon at index 1 is stored as a slash. After the way back both separators are colons, so
    // the round trip does not restore a:b/c.
    EXPECT_EQ(name.length, 5);
    EXPECT_EQ(name.unicode[1], u'/');
    EXPECT_EQ(stringWithHFSUniStr255(name), "a:b:c");
    getHFSUniStr255(QString(300, QLatin1Char('x')), &name);
    // 300 characters are cut to the 255 that the structure can hold.
    EXPECT_EQ(name.length, 255);
    EXPECT_EQ(stringWithFileSystemRepresentation("/tmp/caf\xc3\xa9"), "/tmp/caf\u00e9");
}

} // namespace stringutilities_cases
