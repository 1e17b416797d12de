/*
 * Checks the functions behind find and replace on strings alone, without a view. Two tables drive
 * the larger part: one searches from a selection and compares the range found, the other turns a
 * match into the row of a result list. The remaining tests cover the options word built from the
 * finder's parameters, the log entry for a null pattern, matching and replacing the selected text,
 * and the colours of neighbouring matches. No state is shared between the tests, so a new case is
 * a new table row.
 */
#include "src/documents/find/textsearcher.h"

#include "platform/core/log.h"

#include <gtest/gtest.h>

namespace
{

using namespace TextSearcher;

// Ranges are compared whole, so a failed search must also return length 0, not just the not-found
// location.
constexpr vx::Range None { vx::NotFound, 0 };

// Ranges are location and length. The plain number in some options is the word granularity, added
// to the flags: 1 wants the match to start a word, 2 to be a whole word, 3 to end one. A
// granularity outside these, like 7, matches nothing. The name becomes part of the test's name, so
// it must be unique and made of letters and digits.
struct SearchCase {
    const char *name;
    const char *text;
    const char *pattern;
    quint32 options;
    vx::Range selection;
    vx::Range expected;
};

// Forwards and backwards, wrap, case, the word granularities and regular expressions, each
// from a selection as find next and find previous search.
const SearchCase SearchCases[] = {
    { "forwardFromStart", "one two one", "one", WrapAround, { 0, 0 }, { 0, 3 } },
    { "forwardSkipsSelection", "one two one", "one", WrapAround, { 0, 3 }, { 8, 3 } },
    { "forwardWrapsToStart", "one two one", "one", WrapAround, { 11, 0 }, { 0, 3 } },
    { "forwardWithoutWrapStops", "one two one", "one", 0, { 11, 0 }, None },
    { "forwardOnlyMatchIsTheSelection", "one two", "one", WrapAround, { 0, 3 }, None },
    { "backwardNearestBefore", "one two one two", "two", WrapAround | Backwards, { 15, 0 },
        { 12, 3 } },
    { "backwardSkipsSelection", "one two one two", "two", WrapAround | Backwards, { 12, 3 },
        { 4, 3 } },
    { "backwardWrapsToLastAfter", "x one two one", "one", WrapAround | Backwards, { 0, 1 },
        { 10, 3 } },
    { "caseSensitiveMisses", "One", "one", WrapAround, { 0, 0 }, None },
    { "ignoreCaseFinds", "xx One", "one", WrapAround | IgnoreCase, { 0, 0 }, { 3, 3 } },
    { "escapesExpanded", "a\tb", "\\t", WrapAround, { 0, 0 }, { 1, 1 } },
    { "emptyPlainPatternNoMatch", "abc", "", WrapAround, { 0, 0 }, None },
    { "startsWordRejectsInside", "recat catnip", "cat", WrapAround | 1, { 0, 0 }, { 6, 3 } },
    { "wholeWordSkipsLongerWord", "concat cat.", "cat", WrapAround | 2, { 0, 0 }, { 7, 3 } },
    { "wholeWordBackwards", "cat concat", "cat", WrapAround | Backwards | 2, { 10, 0 }, { 0, 3 } },
    { "endsWordAcceptsSuffix", "catnip concat", "cat", WrapAround | 3, { 0, 0 }, { 10, 3 } },
    { "unknownGranularityNever", "cat", "cat", WrapAround | 7, { 0, 0 }, None },
    { "regexForwardFirst", "a1 b22 c333", "\\d+", WrapAround | RegularExpression, { 0, 0 },
        { 1, 1 } },
    { "regexBackwardLast", "a1 b22 c333", "\\d+", WrapAround | RegularExpression | Backwards,
        { 11, 0 }, { 8, 3 } },
    { "regexBackwardBeforeSelection", "a1 b22 c333", "\\d+",
        WrapAround | RegularExpression | Backwards, { 8, 3 }, { 4, 2 } },
    { "regexOnlyEmptyMatchesIsNotFound", "abc\ndef", "^", WrapAround | RegularExpression, { 0, 0 },
        None },
    { "regexSkipsEmptyMatchToRealOne", "xxaay", "a*", WrapAround | RegularExpression, { 0, 0 },
        { 2, 2 } },
    { "regexIgnoreCase", "ABC", "b", WrapAround | RegularExpression | IgnoreCase, { 0, 0 },
        { 1, 1 } },
    { "regexInvalidFindsNothing", "a(b", "(", WrapAround | RegularExpression, { 0, 0 }, None },
    // Anchors hold at every line, without the flags of find all and replace all.
    { "regexCaretAtLineStart", "x\nab", "^a", WrapAround | RegularExpression, { 0, 0 }, { 2, 1 } },
    { "regexDollarAtLineEnd", "ab\nab", "b$", WrapAround | RegularExpression, { 0, 0 }, { 1, 1 } },
    { "regexCaretBackwards", "ab\nab\nx", "^a", WrapAround | RegularExpression | Backwards,
        { 7, 0 }, { 3, 1 } },
    { "regexDotStopsAtLineEnd", "a\nb", "a.b", WrapAround | RegularExpression, { 0, 0 }, None },
};

class FindStringTest : public ::testing::TestWithParam<SearchCase>
{
};

// A forward search begins at the end of the selection: in "one two one" with { 0, 3 } selected it
// starts at 3 and finds { 8, 3 }. A backward one takes the nearest match that ends before the
// selection. Wrapping goes on from the other end but never returns the selection itself, so a
// selected sole match gives None.
TEST_P(FindStringTest, FindsFromTheSelection)
{
    const SearchCase &c = GetParam();
    EXPECT_EQ(
        findString(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text), c.options, c.selection),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FindStringTest, ::testing::ValuesIn(SearchCases),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

// The expected words are spelled as numbers, not with the named flags, so a changed flag value
// fails here. One parameter object is altered step by step; the granularity 2 set first stays in
// the low bits of both words.
TEST(TextSearcherTest, OptionsWordCarriesTheParameters)
{
    TextFinderParams params;
    params.setSearchGranularity(2);
    params.setSearchIgnoreCase(true);
    EXPECT_EQ(optionsWord(params, true), 0x800u | 0x100u | 2u);
    params.setSearchType(1);
    params.setSearchIgnoreCase(false);
    EXPECT_EQ(optionsWord(params, false), 0xC00u | 0x200u | 2u);
}

TEST(TextSearcherTest, NullPatternIsLoggedAndFindsNothing)
{
    // The capture must exist before the call, or the line would be logged without being seen.
    vx::LogCapture log;
    // QString() is null, which is logged as an error, unlike the empty pattern in the table above,
    // where only the result is checked.
    EXPECT_EQ(rangeOfRegex(QString(), QStringLiteral("abc"), 0, { 0, 3 }), None);
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("Error: match string = nil")));
}

TEST(TextSearcherTest, SelectionMatchAndReplacement)
{
    TextFinderParams plain;
    // The value holds a backslash and a t, not a tab; it is expanded when matching, so it fits
    // "Cat" followed by a real tab.
    plain.setFindValue(QStringLiteral("Cat\\t"));
    plain.setReplaceValue(QStringLiteral("dog\\t"));
    EXPECT_TRUE(isMatch(QStringLiteral("Cat\t"), plain));
    EXPECT_FALSE(isMatch(QStringLiteral("cat\t"), plain));
    plain.setSearchIgnoreCase(true);
    EXPECT_TRUE(isMatch(QStringLiteral("cat\t"), plain));
    EXPECT_FALSE(isMatch(QString(), plain));
    // A plain replace value goes in as typed.
    EXPECT_EQ(replacementFor(QStringLiteral("cat\t"), plain), QStringLiteral("dog\\t"));

    TextFinderParams regex;
    regex.setSearchType(1);
    regex.setFindValue(QStringLiteral("(\\w+)@(\\w+)"));
    // The groups capture "me" and "home", so $2 and $1 swap them into "home at me".
    regex.setReplaceValue(QStringLiteral("$2 at $1"));
    EXPECT_TRUE(isMatch(QStringLiteral("me@home"), regex));
    EXPECT_FALSE(isMatch(QStringLiteral("nothing"), regex));
    EXPECT_EQ(replacementFor(QStringLiteral("me@home"), regex), QStringLiteral("home at me"));
}

// match and lineRange are places in the whole text, while highlight is a place in rowText, which
// can be shorter than the line or start with dots.
struct LineCase {
    const char *name;
    QString text;
    vx::Range match;
    vx::Range lineRange;
    QString rowText;
    vx::Range highlight;
};

class MatchLineTest : public ::testing::TestWithParam<LineCase>
{
};

// For the match { 8, 5 } in a line starting at 4 the highlight starts at 8 - 4 = 4. A match that
// takes in the line break is cut to what the row shows: { 1, 2 } in "ab\ncd" is highlighted as {
// 1, 1 }.
TEST_P(MatchLineTest, RowShowsTheMatchInItsLine)
{
    const LineCase &c = GetParam();
    const MatchLine line = matchLine(c.text, c.match);
    EXPECT_EQ(line.lineRange, c.lineRange);
    EXPECT_EQ(line.rowText, c.rowText);
    EXPECT_EQ(line.highlight, c.highlight);
}

// The match starts at 50. The row keeps ten characters before it and puts three dots in front, so
// the highlight starts at 3 + 10 = 13.
const QString LongLine = QString(50, u'x') + QStringLiteral("MATCH tail");

INSTANTIATE_TEST_SUITE_P(Table, MatchLineTest,
    ::testing::Values(LineCase { "middleLine", QStringLiteral("one\ntwo three\nfour"), { 8, 5 },
                          { 4, 9 }, QStringLiteral("two three"), { 4, 5 } },
        LineCase { "spansLineBreak", QStringLiteral("ab\ncd\nef"), { 1, 3 }, { 0, 5 },
            QStringLiteral("ab\ncd"), { 1, 3 } },
        LineCase { "endsWithTerminatorIsCut", QStringLiteral("ab\ncd"), { 1, 2 }, { 0, 2 },
            QStringLiteral("ab"), { 1, 1 } },
        LineCase { "crlfLine", QStringLiteral("ab\r\ncd\r\n"), { 4, 2 }, { 4, 2 },
            QStringLiteral("cd"), { 0, 2 } },
        LineCase { "farIntoLongLine", LongLine, { 50, 5 }, { 0, LongLine.size() },
            QStringLiteral("...xxxxxxxxxxMATCH tail"), { 13, 5 } }),
    [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

// The second colour is the first with 0.3 added to red, green and blue, and the third is the first
// again. The red of -0.3 shows that components are not clamped to 0.
TEST(TextSearcherTest, BuilderColoursAlternate)
{
    const QList<MatchColor> colors = alternatingMatchColors(3);
    ASSERT_EQ(colors.size(), 3);
    const double expected[3][3] = { { -0.3, 0.1, 0.7 }, { 0.0, 0.4, 1.0 }, { -0.3, 0.1, 0.7 } };
    for (int i = 0; i < 3; ++i) {
        // The components may come from sums of fractions that have no exact binary form, so they
        // are compared with a tolerance.
        EXPECT_NEAR(colors[i].red, expected[i][0], 1e-9) << i;
        EXPECT_NEAR(colors[i].green, expected[i][1], 1e-9) << i;
        EXPECT_NEAR(colors[i].blue, expected[i][2], 1e-9) << i;
        EXPECT_EQ(colors[i].alpha, 1.0);
    }
}

} // namespace
