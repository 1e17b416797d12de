/*
 * Tests the scanner that finds runs of one repeated character. A table pins which patterns
 * fromRegex accepts, and with what character and bounds. Random texts then go through
 * forEachMatch, whose ranges must equal those of the regular-expression engine, and through
 * forEachMatchInUtf8, whose ranges must equal those of forEachMatch turned into byte offsets. The
 * UTF-8 check thus builds on the engine check before it. The generators have constant seeds, so a
 * failure can be repeated.
 */
#include "common/findreplace/characterrunpattern.h"
#include "common/findreplace/regexstringoperations.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

// Keeps the matches in the order the scan reports them, so the comparisons below check order as
// well as position.
QList<vx::Range> scannedMatches(const CharacterRunPattern &pattern, const QString &text)
{
    QList<vx::Range> matches;
    pattern.forEachMatch(text, [&](const vx::Range &match) { matches.append(match); });
    return matches;
}

// Up to `most` pieces of the alphabet, drawn at random.
QString randomText(const QStringList &alphabet, int most, std::mt19937 &random)
{
    QString text;
    // The bound counts pieces, not UTF-16 units. The alphabet needs at least one entry, because
    // the index is drawn from 0 to size - 1.
    for (int i = std::uniform_int_distribution<int>(0, most)(random); i > 0; --i)
        text += alphabet[std::uniform_int_distribution<qsizetype>(0, alphabet.size() - 1)(random)];
    return text;
}

TEST(CharacterRunPattern, ReadsOneCharacterRepeatedAndNothingElse)
{
    struct Case {
        const char *regex;
        RKLRegexOptions options;
        int character; // -1: not a run pattern
        // A maximum of -1 means no upper bound; an exact count sets both fields, so {3} gives 3
        // and 3.
        qsizetype minimum, maximum;
    };
    // Possessive forms are accepted because nothing follows the run that could make it give
    // characters back. Under UREGEX_CASE_INSENSITIVE "-" and a tab still pass, having no other
    // case, while "a" does not. U+1F600 is refused where U+2014 is taken: it needs two UTF-16
    // units.
    const Case cases[] = {
        { " {2,}", 0, ' ', 2, -1 },
        { "a+", 0, 'a', 1, -1 },
        { "a++", 0, 'a', 1, -1 },
        { "\\t{3}", 0, '\t', 3, 3 },
        { "x{2,4}+", 0, 'x', 2, 4 },
        { "\\x{2014}{1,}", 0, 0x2014, 1, -1 },
        { "\\x{78}{3,}", 0, 'x', 3, -1 },
        { "\\u00e9{2}", 0, 0xe9, 2, 2 },
        { "\\x41+", 0, 'A', 1, -1 },
        { "\\.{2,}", 0, '.', 2, -1 },
        { "\\n{3,}", UREGEX_MULTILINE | UREGEX_DOTALL, '\n', 3, -1 },
        { "-+", UREGEX_CASE_INSENSITIVE, '-', 1, -1 },
        { "a", 0, 'a', 1, 1 },
        { "\\t", UREGEX_CASE_INSENSITIVE, '\t', 1, 1 },
        { "\\x{2022}", 0, 0x2022, 1, 1 },
        { "\\.", 0, '.', 1, 1 },
        // Not run patterns: the regular-expression engine finds their matches.
        { "a+?", 0, -1, 0, 0 },
        { "a*", 0, -1, 0, 0 },
        { "a{0,3}", 0, -1, 0, 0 },
        { "a{3,2}", 0, -1, 0, 0 },
        { "a", UREGEX_CASE_INSENSITIVE, -1, 0, 0 },
        { ".", 0, -1, 0, 0 },
        { "\\", 0, -1, 0, 0 },
        { "ab+", 0, -1, 0, 0 },
        { ".+", 0, -1, 0, 0 },
        { "\\s+", 0, -1, 0, 0 },
        { "\\x{1F600}+", 0, -1, 0, 0 },
        { "a+", UREGEX_CASE_INSENSITIVE, -1, 0, 0 },
        { " {2,}", UREGEX_COMMENTS, -1, 0, 0 },
        { "a{2", 0, -1, 0, 0 },
        { "", 0, -1, 0, 0 },
    };
    for (const Case &c : cases) {
        const std::optional<CharacterRunPattern> pattern
            = CharacterRunPattern::fromRegex(QString::fromUtf8(c.regex), c.options);
        if (c.character < 0) {
            EXPECT_FALSE(pattern) << c.regex;
            continue;
        }
        ASSERT_TRUE(pattern) << c.regex;
        EXPECT_EQ(int(pattern->character()), c.character) << c.regex;
        EXPECT_EQ(pattern->minimum(), c.minimum) << c.regex;
        EXPECT_EQ(pattern->maximum(), c.maximum) << c.regex;
    }
}

// The scan finds what the regular-expression engine finds, on texts full of runs.
TEST(CharacterRunPattern, FindsTheMatchesTheRegexEngineFinds)
{
    // Bounded patterns cut long runs into several matches: "a{2,3}" on five a's gives { 0, 3 } and
    // { 3, 2 }, but on four it gives { 0, 3 } and leaves one over.
    const QStringList regexes { " {2,}", "a+", "a{3}", "a{2,3}", "a{2,3}+", "\\n{2,}", "-{1,2}",
        "a", "\\n" };
    // The letter a is listed twice, which makes longer runs of it more likely.
    const QStringList alphabet { "a", "a", " ", "\n", "-", "b" };
    std::mt19937 random(3);
    for (int round = 0; round < 400; ++round) {
        const QString text = randomText(alphabet, 60, random);
        for (const QString &regex : regexes) {
            const std::optional<CharacterRunPattern> pattern
                = CharacterRunPattern::fromRegex(regex, 0);
            ASSERT_TRUE(pattern);
            ASSERT_EQ(scannedMatches(*pattern, text), rangesOfComponentsMatchedByRegex(text, regex))
                << regex.toStdString() << " in \"" << text.toStdString() << '"';
        }
    }
}

// In UTF-8 the scan finds the same matches, at the bytes of the characters.
TEST(CharacterRunPattern, FindsTheSameMatchesInUtf8)
{
    const QStringList regexes { "a", "\\x{e9}+", "\\x{2022}", "\\x{a0}{2,}", " {2,3}",
        "\\x{2022}{2}" };
    // The pieces take one, two, three or four bytes in UTF-8, so byte offsets soon drift from
    // UTF-16 offsets.
    const QStringList alphabet { "a", "\u00e9", "\u2022", "\U0001F600", " ", "\u00a0", "e" };
    std::mt19937 random(5);
    for (int round = 0; round < 400; ++round) {
        const QString text = randomText(alphabet, 40, random);
        const QByteArray bytes = text.toUtf8();
        const auto byteOffset = [&](qsizetype unit) { return text.first(unit).toUtf8().size(); };
        for (const QString &regex : regexes) {
            const std::optional<CharacterRunPattern> pattern
                = CharacterRunPattern::fromRegex(regex, 0);
            ASSERT_TRUE(pattern);
            QList<vx::Range> expected;
            for (const vx::Range &match : scannedMatches(*pattern, text))
                expected.append(
                    vx::Range::fromBounds(byteOffset(match.location), byteOffset(match.end())));
            QList<vx::Range> found;
            pattern->forEachMatchInUtf8(
                bytes, [&](const vx::Range &match) { found.append(match); });
            ASSERT_EQ(found, expected)
                << regex.toStdString() << " in \"" << text.toStdString() << '"';
        }
    }
}

} // namespace
