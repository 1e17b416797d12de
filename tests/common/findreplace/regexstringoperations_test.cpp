/*
 * These tests pin down what callers of the regex layer get back: split pieces, matched strings,
 * ranges, replaced text, dictionaries, errors and raised exceptions. Expected values mostly sit in
 * tables that a loop runs through the function under test, while raised() turns a thrown exception
 * into a value that can be compared. The layer keeps compiled patterns, a remembered match and a
 * time limit between calls. So tests that count compiles or look into the cache clear it first,
 * and the test that lowers the time limit puts it back.
 */
#include "common/findreplace/regexstringoperations.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace vx
{
// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of Range. Lists of ranges print through it too.
inline void PrintTo(const Range &r, std::ostream *os)
{
    // The location of a missing range is only a marker, so a word is printed for it. The length
    // still appears, because a wrong length alone can make a comparison fail.
    if (r.isNotFound())
        *os << "{NotFound, " << r.length << '}';
    else
        *os << '{' << r.location << ", " << r.length << '}';
}
} // namespace vx

using vx::Range;

namespace
{

// Expected both when a search finds nothing and when a group took no part in a match. The length
// must be 0 as well, not just the location.
constexpr Range kNotFound { vx::NotFound, 0 };

// A pattern in a heap string of its own, so it is never the same string object as a literal.
QString fresh(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// Runs f and answers the exception it raised.
template <typename F> vx::Exception raised(F f)
{
    // Only vx::Exception is caught. Another exception type passes through to GoogleTest and fails
    // the test there.
    try {
        f();
    } catch (const vx::Exception &e) {
        return e;
    }
    // ADD_FAILURE records the failure without leaving the function, so an empty exception is
    // returned and the caller's checks on name and reason can still run.
    ADD_FAILURE() << "no exception raised";
    return vx::Exception(QString(), QString());
}

} // namespace

// In "a, b" the comma and blank match at 1 with length 2, and the lookahead then matches empty at
// 3, right behind them. Counting that second match would put an empty piece between "a" and "b".
// For "," both pieces are empty and both stand at the end, so nothing is left.
TEST(RegexSplit, PiecesBetweenMatches)
{
    struct Case {
        const char *text;
        const char *regex;
        QStringList want;
    };
    const Case cases[] = {
        { "a,b,,c", ",", { "a", "b", "", "c" } },
        { ",a,b", ",", { "", "a", "b" } }, // a leading match gives an empty first piece
        { "a,b,", ",", { "a", "b" } }, // a trailing match gives no empty last piece
        { "a,b,,,", ",", { "a", "b" } }, // every empty entry at the end is dropped
        { "a1b22c", "(\\d)+", { "a", "1", "b", "2", "c" } }, // group texts follow their piece
        { "abc", "x*", { "a", "b", "c" } }, // empty matches split between characters
        { "a, b", ",\\s*|(?=b)", { "a", "b" } }, // an empty match right behind a match is skipped
        { "abc", "z", { "abc" } },
        { ",", ",", {} },
        { "", ",", {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(componentsSeparatedByRegex(c.text, c.regex), c.want)
            << c.text << " / " << c.regex;
}

// The enumeration must drop the same trailing pieces as the split. Here the empty piece between
// the last two semicolons goes, together with its group text ";", so the block runs twice.
TEST(RegexSplit, SeparatedEnumerationAgreesWithSplit)
{
    const QString text = QStringLiteral("k1=v1;k2=v2;;");
    QStringList pieces;
    QList<QStringList> groups;
    ASSERT_TRUE(enumerateStringsSeparatedByRegex(text, "(;)", 0, RKLWholeRange, 0, nullptr,
        [&](qsizetype count, const QString *strings, const Range *, bool *) {
            // A failed ASSERT_EQ returns from the lambda only. It keeps strings[1] from being read
            // when the count is too small, but the enumeration goes on.
            ASSERT_EQ(count, 2);
            pieces.append(strings[0]);
            groups.append({ strings[1] });
        }));
    EXPECT_EQ(pieces, (QStringList { "k1=v1", "k2=v2" }));
    EXPECT_EQ(
        componentsSeparatedByRegex(text, "(;)"), (QStringList { "k1=v1", ";", "k2=v2", ";" }));
}

TEST(RegexMatches, ComponentsAndCaptures)
{
    const QString text = QStringLiteral("x=1, y=22, z=");
    EXPECT_EQ(componentsMatchedByRegex(text, "\\w=(\\d*)"), (QStringList { "x=1", "y=22", "z=" }));
    // The last argument picks the group whose text is listed. For "z=" the group matched zero
    // digits, so its entry is an empty string and the list keeps one entry per match.
    EXPECT_EQ(componentsMatchedByRegex(text, "\\w=(\\d*)", 0, RKLWholeRange, 1),
        (QStringList { "1", "22", "" }));
    // Two characters give three empty matches: before "a", before "b" and at the end of the text.
    EXPECT_EQ(componentsMatchedByRegex("ab", "x*"), (QStringList { "", "", "" }));
    // Only the first match is taken, as the whole match followed by its groups. Without a match
    // the list is empty, not filled with empty strings.
    EXPECT_EQ(
        captureComponentsMatchedByRegex(text, "(\\w)=(\\d+)"), (QStringList { "x=1", "x", "1" }));
    EXPECT_EQ(captureComponentsMatchedByRegex(text, "q(\\d)"), QStringList());
    // The second group is optional here, so "z=" matches without it. Its place is filled with an
    // empty string, which keeps the rows equally long.
    const QList<QStringList> all = arrayOfCaptureComponentsMatchedByRegex(text, "(\\w)=(\\d+)?");
    EXPECT_EQ(all,
        (QList<QStringList> { { "x=1", "x", "1" }, { "y=22", "y", "22" }, { "z=", "z", "" } }));
}

// On "ab-c" the pattern [a-z]* matches "ab" at 0, nothing at the hyphen at 2, "c" at 3 and nothing
// at the end at 4.
TEST(RegexMatches, RangesListOrOmitEmptyMatches)
{
    const QString text = QStringLiteral("ab-c");
    // Zero-length matches take part in the per-group listing...
    EXPECT_EQ(rangesOfComponentsMatchedByRegex(text, "[a-z]*"),
        (QList<Range> { { 0, 2 }, { 2, 0 }, { 3, 1 }, { 4, 0 } }));
    // ...and are left out of the all-groups listing.
    EXPECT_EQ(rangesOfAllComponentsMatchedByRegex(text, "([a-z])[a-z]*"),
        (QList<QList<Range>> { { { 0, 2 }, { 0, 1 } }, { { 3, 1 }, { 3, 1 } } }));
    // A group that took no part has no location.
    EXPECT_EQ(rangesOfComponentsMatchedByRegex("ab", "(a)|(b)", 0, RKLWholeRange, 2),
        (QList<Range> { kNotFound, { 1, 1 } }));
    // Each row holds the whole match at index 0 and group n at index n. A group that took no part
    // keeps its place as kNotFound, so the indexes stay valid.
    EXPECT_EQ(rangesOfAllComponentsMatchedByRegex("ab", "(a)|(b)"),
        (QList<QList<Range>> {
            { { 0, 1 }, { 0, 1 }, kNotFound }, { { 1, 1 }, kNotFound, { 1, 1 } } }));
    // A group number past the last group skips every match instead of raising.
    EXPECT_EQ(rangesOfComponentsMatchedByRegex("ab", "(a)", 0, RKLWholeRange, 2), QList<Range>());
    // Ranges within a sub-range are ranges of the whole text.
    EXPECT_EQ(rangesOfComponentsMatchedByRegex("a a a", "a", 0, Range { 1, 4 }),
        (QList<Range> { { 2, 1 }, { 4, 1 } }));
}

TEST(RegexMatches, RangeOfRegexAndGroups)
{
    // The words start at 0, 4 and 8 and the text is 13 units long, which gives the expected
    // locations below.
    const QString text = QStringLiteral("one two three");
    struct Case {
        const char *regex;
        Range range;
        qsizetype capture;
        Range want;
    };
    // Results count from the start of the whole text even when a sub-range is searched. Range { 5,
    // 8 } begins behind the "t" of "two", so the next match is "three" at 8.
    const Case cases[] = {
        { "t(\\w+)", RKLWholeRange, 0, { 4, 3 } },
        { "t(\\w+)", RKLWholeRange, 1, { 5, 2 } },
        { "t(\\w+)", { 5, 8 }, 0, { 8, 5 } },
        { "(x)|t", RKLWholeRange, 1, kNotFound }, // the group took no part
        { "^two", RKLWholeRange, 0, kNotFound },
        { "^two", { 4, 9 }, 0, { 4, 3 } }, // ICU sees only the range: ^ matches at its start
        { "z", RKLWholeRange, 0, kNotFound },
    };
    for (const Case &c : cases)
        EXPECT_EQ(rangeOfRegex(text, c.regex, 0, c.range, c.capture), c.want) << c.regex;
    EXPECT_TRUE(isMatchedByRegex(text, "thr+"));
    EXPECT_FALSE(isMatchedByRegex(text, "THREE"));
    EXPECT_TRUE(isMatchedByRegex(text, "THREE", UREGEX_CASE_INSENSITIVE));
}

TEST(RegexMatches, RepeatedSearchesOnOneTextStayRight)
{
    // Searches that reuse the remembered match, continue behind it or start afresh must all
    // give what a search on its own gives.
    const QString text = QStringLiteral("aa bb aa bb");
    // One string object serves the searches below, so that consecutive calls agree in both text
    // and pattern and differ at most in their range.
    const QString regex = fresh("aa|bb");
    EXPECT_EQ(rangeOfRegex(text, regex), (Range { 0, 2 }));
    EXPECT_EQ(rangeOfRegex(text, regex), (Range { 0, 2 }));
    // The range begins right behind the match at 0, so the next answer is "bb" at 3. The call
    // after it goes back to the start and must find the first "aa" again.
    EXPECT_EQ(rangeOfRegex(text, regex, 0, Range { 2, 9 }), (Range { 3, 2 }));
    EXPECT_EQ(rangeOfRegex(text, regex, 0, Range { 0, 11 }), (Range { 0, 2 }));
    // This walks through all four matches and leaves the search at the end of the text. The next
    // single search must still answer with the first one.
    EXPECT_EQ(componentsMatchedByRegex(text, regex), (QStringList { "aa", "bb", "aa", "bb" }));
    EXPECT_EQ(rangeOfRegex(text, regex), (Range { 0, 2 }));
    // One unit is too short for "aa" or "bb". The call is made twice because a repeated failure
    // must stay a failure and not turn into an older match.
    EXPECT_EQ(rangeOfRegex(text, regex, 0, Range { 10, 1 }), kNotFound);
    EXPECT_EQ(rangeOfRegex(text, regex, 0, Range { 10, 1 }), kNotFound);
    // An empty match at the start of the range must be given again on the second call. Stepping
    // past it, as an enumeration does, would answer 2.
    EXPECT_EQ(rangeOfRegex(text, "x*", 0, Range { 1, 3 }), (Range { 1, 0 }));
    EXPECT_EQ(rangeOfRegex(text, "x*", 0, Range { 1, 3 }), (Range { 1, 0 }));
}

TEST(RegexMatches, ChangedTextIsReadAfresh)
{
    QString text = QStringLiteral("cat");
    // Gives the text a buffer of its own in place of the literal's static data, so the later edit
    // works on ordinary string memory.
    text.detach();
    const QString regex = fresh("a+");
    EXPECT_EQ(rangeOfRegex(text, regex), (Range { 1, 1 }));
    // The text becomes "baaat", where the run of "a" starts at 1 as before but is three long. A
    // remembered match would still say length 1.
    text.replace(0, 1, QStringLiteral("baa"));
    EXPECT_EQ(rangeOfRegex(text, regex), (Range { 1, 3 }));

    // A string over memory it does not own, changed in place between two searches.
    char16_t buffer[] = u"xxab";
    // fromRawData does not copy, so raw reads directly from buffer, and buffer has to outlive it.
    const QString raw = QString::fromRawData(reinterpret_cast<const QChar *>(buffer), 4);
    EXPECT_EQ(rangeOfRegex(raw, regex), (Range { 2, 1 }));
    buffer[1] = u'a';
    // The write went past QString, so address and length of raw are unchanged and do not show that
    // the text differs. The flush has to come between the write and the next search.
    flushCachedRegexData(raw);
    EXPECT_EQ(rangeOfRegex(raw, regex), (Range { 1, 2 }));
}

TEST(RegexReplace, NewStringAndInPlace)
{
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex("a1b22", "(\\d+)", "<$1>"), "a<1>b<22>");
    // Only "a1b" lies in the range, so the 1 is replaced. The "22" behind the range is kept in the
    // result, not cut off.
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex("a1b22", "\\d", "#", 0, Range { 0, 3 }), "a#b22");
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex("abc", "z", "#"), "abc");
    // An invalid pattern gives a null string, which callers can tell from the unchanged copy
    // returned when nothing matched.
    EXPECT_TRUE(stringByReplacingOccurrencesOfRegex("abc", "(", "#").isNull());

    // Output far longer than the input: the first guess of its size is too small.
    const QString many(500, QLatin1Char('x'));
    // 500 units grow to 5000, since each "x" becomes ten digits.
    const QString replaced = stringByReplacingOccurrencesOfRegex(many, "x", "0123456789");
    EXPECT_EQ(replaced, QString("0123456789").repeated(500));

    QString text = QStringLiteral("tab\tand\t\tspace");
    // The in-place form returns the number of matches replaced, not of characters: the two tabs in
    // a row are one match, so the count is 2, not 3.
    EXPECT_EQ(replaceOccurrencesOfRegex(text, "\\t+", " "), 2);
    EXPECT_EQ(text, "tab and space");
    EXPECT_EQ(replaceOccurrencesOfRegex(text, "q", " "), 0);
    EXPECT_EQ(text, "tab and space");
}

TEST(RegexDictionaries, KeysTakeTheirGroups)
{
    const QString text = QStringLiteral("w=3 h=4");
    // Keys and group numbers pair up by position, so "name" takes group 1 and "value" group 2.
    // Only the first match, "w=3", is used.
    EXPECT_EQ(dictionaryByMatchingRegex(text, "(\\w)=(\\d)", { "name", "value" }, { 1, 2 }),
        (QVariantMap { { "name", "w" }, { "value", "3" } }));
    EXPECT_EQ(dictionaryByMatchingRegex(text, "(q)", { "name" }, { 1 }), QVariantMap());
    const QList<QVariantMap> all
        = arrayOfDictionariesByMatchingRegex(text, "(\\w)=(\\d)", { "v" }, { 2 });
    EXPECT_EQ(all, (QList<QVariantMap> { { { "v", "3" } }, { { "v", "4" } } }));

    // Two group numbers but only one key: the second key counts as missing. The message numbers
    // keys from 1, and its start is left open by endsWith.
    const vx::Exception shortKeys = raised([&] {
        dictionaryByMatchingRegex(text, "(\\w)=(\\d)", { "name" }, { 1, 2 });
    });
    EXPECT_EQ(shortKeys.name(), vx::InvalidArgumentException);
    EXPECT_TRUE(shortKeys.reason().endsWith("The capture key (key 2 of 2) is NULL."));
    // The pattern has one group, so number 3 is out of range. The message gives both the number
    // itself and its position in the list, 2 of 2.
    const vx::Exception badGroup = raised([&] {
        dictionaryByMatchingRegex(text, "(\\w)", { "a", "b" }, { 1, 3 });
    });
    EXPECT_TRUE(badGroup.reason().endsWith(
        "The capture argument 3 (capture 2 of 2) for key 'b' is not valid."));
}

TEST(RegexEnumeration, BlockGetsStringsRangesAndCanStop)
{
    QStringList seen;
    QList<Range> ranges;
    // Stopping early still counts as success, so the call returns true. The second match, "x=y",
    // starts at 5, which puts its group 2 at 7, and "p=q" is not visited.
    ASSERT_TRUE(enumerateStringsMatchedByRegex("k=v; x=y; p=q", "(\\w)=(\\w)", 0, RKLWholeRange, 0,
        nullptr, [&](qsizetype count, const QString *strings, const Range *groups, bool *stop) {
            // The count covers the whole match and the two groups, so indexes 0 to 2 may be read
            // from both arrays.
            ASSERT_EQ(count, 3);
            seen.append(strings[1] + strings[2]);
            ranges.append(groups[2]);
            // The block may use the layer itself: the cache's lock is not held.
            EXPECT_TRUE(isMatchedByRegex(strings[0], "="));
            *stop = seen.size() == 2;
        }));
    EXPECT_EQ(seen, (QStringList { "kv", "xy" }));
    EXPECT_EQ(ranges, (QList<Range> { { 2, 1 }, { 7, 1 } }));

    vx::Error error;
    // A pattern that does not compile makes the call return false and fill the error before the
    // block could run.
    EXPECT_FALSE(enumerateStringsMatchedByRegex("abc", "[", 0, RKLWholeRange, 0, &error,
        [](qsizetype, const QString *, const Range *, bool *) {
            ADD_FAILURE() << "block ran for an invalid pattern";
        }));
    EXPECT_EQ(error.domain, RKLICURegexErrorDomain);
}

TEST(RegexErrors, PatternThatDoesNotCompile)
{
    // With the cache emptied first, the check that "(" is not cached speaks only about the calls
    // made in this test.
    clearStringCache();
    vx::Error error;
    EXPECT_EQ(rangeOfRegex("a(b", "(", 0, RKLWholeRange, 0, &error), kNotFound);
    EXPECT_EQ(error.domain, "RKLICURegexErrorDomain");
    EXPECT_EQ(error.code, U_REGEX_MISMATCHED_PAREN);
    EXPECT_EQ(error.localizedDescription(), "There was an error compiling the regular expression.");
    // The marker stands behind the text read up to the error, here the single parenthesis.
    EXPECT_EQ(error.userInfo.value("NSLocalizedFailureReason").toString(),
        "The error U_REGEX_MISMATCHED_PAREN occurred at line 1, column 1: (<<HERE>>");
    EXPECT_EQ(error.userInfo.value("RKLICURegexRegex").toString(), "(");
    EXPECT_EQ(error.userInfo.value("RKLICURegexErrorName").toString(), "U_REGEX_MISMATCHED_PAREN");
    // A failed compile must leave no entry behind for a later call to find.
    EXPECT_FALSE(rkl_isRegexCached("(", 0));

    // Without an error pointer the pattern simply finds nothing.
    EXPECT_FALSE(isMatchedByRegex("(", "("));
    EXPECT_FALSE(isRegexValid("("));
    EXPECT_TRUE(isRegexValid("(a)"));
    EXPECT_EQ(captureCountForRegex("(a)(b)"), 2);
    // An invalid pattern answers -1, which keeps it apart from a valid pattern without groups.
    EXPECT_EQ(captureCountForRegex("("), -1);
    EXPECT_EQ(componentsSeparatedByRegex("a(b", "("), QStringList());
    EXPECT_EQ(rangesOfComponentsMatchedByRegex("a(b", "("), QList<Range>());
    EXPECT_EQ(rangesOfAllComponentsMatchedByRegex("a(b", "("), QList<QList<Range>>());
}

// ICU ends some calls with a warning status (below zero). A warning that left an operation
// empty-handed is the "unexpected error"; one beside a result changes nothing.
TEST(RegexErrors, WarningsAreErrorsOnlyWithoutAResult)
{
    struct Case {
        UErrorCode status;
        bool produced;
        bool reported;
    };
    const QString pattern = QStringLiteral("a+");
    RKLFailureContext context;
    // The context holds a pointer, not a copy, so pattern has to live as long as the context is
    // used.
    context.regex = &pattern;
    // The same warning appears with and without a result to show that the result decides.
    // U_ZERO_ERROR is not a warning, so it is not reported even when nothing was produced.
    for (const Case &c : { Case { U_STRING_NOT_TERMINATED_WARNING, false, true },
             Case { U_USING_DEFAULT_WARNING, false, true },
             Case { U_STRING_NOT_TERMINATED_WARNING, true, false },
             Case { U_ZERO_ERROR, false, false } }) {
        SCOPED_TRACE(u_errorName(c.status));
        for (const QString &description :
            { RKLUnexpectedErrorDescription, RKLEnumerationUnexpectedErrorDescription }) {
            vx::Error error;
            EXPECT_EQ(
                rkl_reportWarning(c.status, c.produced, description, context, &error), c.reported);
            EXPECT_EQ(bool(error), c.reported);
            if (c.reported) {
                EXPECT_EQ(error.domain, RKLICURegexErrorDomain);
                EXPECT_EQ(error.code, c.status);
                EXPECT_EQ(error.localizedDescription(), description);
                EXPECT_EQ(error.userInfo.value(RKLICURegexRegexErrorKey), pattern);
            }
        }
    }
    // The loop compares descriptions with the constants themselves, so their wording is fixed here
    // separately.
    EXPECT_EQ(RKLUnexpectedErrorDescription, "The ICU library returned an unexpected error.");
    EXPECT_EQ(RKLEnumerationUnexpectedErrorDescription, "An unexpected error occurred.");

    // A replacement whose output fills its area to the last unit ends with ICU's "not
    // terminated" warning; the replaced text is still the answer and no error is set.
    vx::Error error;
    const QString many(500, QLatin1Char('x'));
    EXPECT_EQ(
        stringByReplacingOccurrencesOfRegex(many, "x", "0123456789", 0, RKLWholeRange, &error),
        QString("0123456789").repeated(500));
    EXPECT_FALSE(error);
}

TEST(RegexErrors, ArgumentFaultsRaise)
{
    struct Case {
        std::function<void()> call;
        const char *name;
        const char *reason;
    };
    // Each reason names the called method as a selector, so a check that passes on the wrong name
    // is noticed too.
    const Case cases[] = {
        { [] { rangeOfRegex("abc", "(b)", 0, RKLWholeRange, 2); }, vx::InvalidArgumentException,
            "*** -[QString rangeOfRegex:options:inRange:capture:error:]: The capture argument is "
            "not valid." },
        { [] { componentsMatchedByRegex("abc", "b", 0, RKLWholeRange, -1); },
            vx::InvalidArgumentException,
            "*** -[QString componentsMatchedByRegex:options:range:capture:error:]: The capture "
            "argument is not valid." },
        { [] { isMatchedByRegex("abc", QString()); }, vx::InvalidArgumentException,
            "*** -[QString isMatchedByRegex:options:inRange:error:]: The regular expression "
            "argument is NULL." },
        { [] { stringByReplacingOccurrencesOfRegex("abc", "b", QString()); },
            vx::InvalidArgumentException,
            "*** -[QString stringByReplacingOccurrencesOfRegex:withString:options:range:error:]: "
            "The replacement "
            "string argument is NULL." },
        { [] {
             // The start is inside the text, but 2 + 2 = 4 lies behind the end at 3.
             rangeOfRegex("abc", "b", 0, Range { 2, 2 });
         },
            vx::RangeException,
            "*** -[QString rangeOfRegex:options:inRange:capture:error:]: Range or index out of "
            "bounds." },
        { [] {
             componentsSeparatedByRegex("abc", "b", 0, Range { 1, RKLMaxLength });
         },
            vx::RangeException,
            "*** -[QString componentsSeparatedByRegex:options:range:error:]: Range or index out of "
            "bounds." },
        { [] {
             // Even an empty range is refused when it starts behind the end of the text.
             rangesOfComponentsMatchedByRegex("abc", "b", 0, Range { 4, 0 });
         },
            vx::RangeException,
            "*** -[QString rangesOfComponentsMatchedByRegex:options:range:error:]: Range or index "
            "out of bounds." },
        { [] { captureCountForRegex(QString()); }, vx::InvalidArgumentException,
            "*** +[QString captureCountForRegex:options:error:]: The regular expression argument "
            "is NULL." },
    };
    for (const Case &c : cases) {
        const vx::Exception e = raised(c.call);
        EXPECT_EQ(e.name(), c.name);
        EXPECT_EQ(e.reason(), c.reason);
    }
    // Raised whether or not an error was asked for.
    vx::Error error;
    EXPECT_EQ(raised([&] { rangeOfRegex("abc", "(b)", 0, RKLWholeRange, 2, &error); }).name(),
        vx::InvalidArgumentException);
    EXPECT_TRUE(error.isNull());

    // The request goes straight to the common entry point, as the code 5 stands for no operation
    // it knows.
    RKLRegexOpRequest unknown;
    unknown.op = 5;
    unknown.regex = "a";
    EXPECT_EQ(raised([&] { rkl_performRegexOp(unknown); }).reason(), "Unknown regexOp code.");
}

TEST(RegexErrors, RunawayPatternTimesOut)
{
    // ICU takes a limit of 0 as no limit at all, and the search below would then run on for a very
    // long time.
    ASSERT_GT(rkl_regexTimeLimit(), 0);
    // The final "!" makes $ fail, and (a+)+ then tries the ways to divide the run of "a" into
    // groups. For 30 letters that is 2 to the power of 29, over 500 million from the first
    // position alone.
    const QString text = QString(30, QLatin1Char('a')) + QLatin1Char('!');
    QElapsedTimer timer;
    timer.start();
    const vx::Exception e = raised([&] { isMatchedByRegex(text, "(a+)+$"); });
    EXPECT_EQ(e.name(), RKLICURegexException);
    EXPECT_EQ(e.reason(),
        QString("ICU regular expression error #%1, U_REGEX_TIME_OUT.").arg(int(U_REGEX_TIME_OUT)));
    EXPECT_EQ(e.userInfo().value("RKLICURegexErrorCode").toLongLong(), U_REGEX_TIME_OUT);
    EXPECT_EQ(e.userInfo().value("RKLICURegexSubjectString").toString(), text);
    // A wide bound in milliseconds: it shows that the search was cut off without making slow
    // machines fail.
    EXPECT_LT(timer.elapsed(), 30000);

    // A smaller limit applies to the patterns already compiled and to the enumerations.
    const int32_t defaultLimit = rkl_regexTimeLimit();
    rkl_setRegexTimeLimit(20);
    EXPECT_EQ(raised([&] { isMatchedByRegex(text, "(a+)+$"); }).name(), RKLICURegexException);
    EXPECT_EQ(raised([&] { rangesOfComponentsMatchedByRegex(text, "(a+)+$"); }).name(),
        RKLICURegexException);
    EXPECT_EQ(
        raised([&] { componentsSeparatedByRegex(text, "(a+)+$"); }).name(), RKLICURegexException);
    // The limit is shared by the whole program, so later tests would otherwise run with 20.
    rkl_setRegexTimeLimit(defaultLimit);
    // The cache is still sound afterwards.
    EXPECT_EQ(rangeOfRegex(text, "a+!"), (Range { 0, 31 }));
}

TEST(RegexCache, CompilesOncePerPattern)
{
    clearStringCache();
    const QString regex = fresh("b+c");
    // Compiles are compared with this starting value, because the counter also includes those of
    // earlier tests.
    const quint64 before = rkl_compileCount();
    EXPECT_TRUE(isMatchedByRegex("abbc", regex));
    EXPECT_TRUE(isMatchedByRegex("bc", regex));
    EXPECT_EQ(rkl_compileCount(), before + 1);
    // An equal pattern in another string object is found without compiling.
    EXPECT_EQ(componentsMatchedByRegex("bc bbc", fresh("b+c")), (QStringList { "bc", "bbc" }));
    EXPECT_EQ(rkl_compileCount(), before + 1);
    // Other options are another compiled pattern.
    EXPECT_TRUE(isMatchedByRegex("BC", regex, UREGEX_CASE_INSENSITIVE));
    EXPECT_EQ(rkl_compileCount(), before + 2);
    clearStringCache();
    EXPECT_TRUE(isMatchedByRegex("bc", regex));
    EXPECT_EQ(rkl_compileCount(), before + 3);
}

TEST(RegexCache, LeastRecentlyUsedWayIsEvicted)
{
    // Five patterns of one set: the fifth evicts the least recently used of the four before.
    QStringList patterns;
    // The set index depends on pattern and options, so patterns that share a set have to be
    // searched for. "p0" is the first one found, as it trivially falls into its own set.
    const int set = rkl_cacheSetIndex("p0", 0);
    for (int i = 0; patterns.size() < 5; ++i) {
        const QString p = QStringLiteral("p%1").arg(i);
        if (rkl_cacheSetIndex(p, 0) == set)
            patterns.append(p);
    }
    // Clearing comes after the search and right before the filling, so that the four ways hold
    // exactly the first four patterns.
    clearStringCache();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(isRegexValid(patterns[i]));
    EXPECT_TRUE(isRegexValid(patterns[0])); // patterns[1] is now the least recently used
    const quint64 before = rkl_compileCount();
    EXPECT_TRUE(isRegexValid(patterns[4]));
    EXPECT_EQ(rkl_compileCount(), before + 1);
    EXPECT_FALSE(rkl_isRegexCached(patterns[1], 0));
    // Asking whether a pattern is cached must not count as a use. If it did, these checks would
    // leave patterns[0] as the oldest, and it would be evicted next in place of patterns[2].
    for (int i : { 0, 2, 3, 4 })
        EXPECT_TRUE(rkl_isRegexCached(patterns[i], 0)) << i;
    // Use order now: 4, 0, 3, 2. Compiling patterns[1] again evicts patterns[2].
    EXPECT_TRUE(isRegexValid(patterns[1]));
    EXPECT_EQ(rkl_compileCount(), before + 2);
    EXPECT_FALSE(rkl_isRegexCached(patterns[2], 0));
    EXPECT_TRUE(rkl_isRegexCached(patterns[0], 0));
}

TEST(RegexCache, TwoThreadsShareTheCache)
{
    // Both threads use the same patterns on their own texts; every answer must be right.
    const QStringList patterns { "\\d+", "[a-z]+", "(\\w)\\1", "x|y", "\\s+" };
    // The workers only count wrong answers, and the main thread checks the sum after both have
    // ended.
    std::atomic<int> wrong { 0 };
    auto worker = [&](int seed) {
        for (int i = 0; i < 3000; ++i) {
            const QString text = QStringLiteral("aa %1 bb%2").arg(seed * 100000 + i).arg(seed);
            // The seed shifts the choice, so at the same i the two threads use neighbouring
            // patterns and keep changing what the cache has in use.
            const QString &p = patterns[(i + seed) % patterns.size()];
            // Ranges and strings come from two separate calls between which the other thread may
            // run. Cutting the text at the ranges must still give the strings.
            const QList<Range> ranges = rangesOfComponentsMatchedByRegex(text, p);
            const QStringList strings = componentsMatchedByRegex(text, p);
            if (strings.size() != ranges.size())
                ++wrong;
            for (qsizetype k = 0; k < strings.size() && k < ranges.size(); ++k) {
                if (text.mid(ranges[k].location, ranges[k].length) != strings[k])
                    ++wrong;
            }
            // The group is the seed's digit at the very end of the text, as in "aa 100000 bb1".
            // This holds only while the seed has one digit.
            if (rangeOfRegex(text, "bb(\\d)", 0, RKLWholeRange, 1) != Range { text.size() - 1, 1 })
                ++wrong;
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    // Both threads use patterns and wrong by reference, so they must have ended before the count
    // is read and the locals go away.
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}
