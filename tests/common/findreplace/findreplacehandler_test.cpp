/*
 * Tests find and replace of plain texts on attributed and plain strings. Replacing and listing
 * follow different rules, and both are pinned here: replaceAll works from the end, accepts
 * canonically equivalent spellings and judges words on the text as edited so far, while
 * calcAllMatchesInString runs forwards and compares literally. Tables fix chosen cases, and a
 * random test holds replaceAll against a slow model that makes one edit at a time. Styled texts
 * are written as markup, turned into attributed strings by styled and back by markup.
 */
#include "common/findreplace/findreplacehandler.h"
#include "common/foundation/canonicalsearch.h"
#include "common/foundation/stringutilities.h"
#include "tests/common/foundation/styledtext.h"

#include <gtest/gtest.h>

#include <unicode/ubrk.h>

#include <optional>
#include <random>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace findreplacehandler_cases
{

using StyledText::markup;
using StyledText::styled;
using vx::Range;

namespace
{

    // The word a double click at the index selects, on the real text.
    Range icuWordAt(const QString &text, qsizetype index)
    {
        // There is no boundary after the end of the text. The empty range equals the candidate {
        // 0, 0 } of an empty find text in an empty text, so granularities 1 to 3 accept it too.
        if (index >= text.size())
            return { index, 0 };
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator *words = ubrk_open(UBRK_WORD, "",
            reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
        // Goes forward first, then back from there, so an index that is itself a boundary gets the
        // word it starts. In "cat concat" both index 4 and index 5 give end 10 and start 4.
        const int32_t end = ubrk_following(words, int32_t(index));
        const int32_t start = ubrk_preceding(words, end);
        ubrk_close(words);
        return Range::fromBounds(start, end);
    }

    // Replace-all done the slow way: find the last candidate, judge it on the text as it stands,
    // replace it, search again before it.
    vx::AttributedString replacedOneByOne(vx::AttributedString text, const QString &findText,
        const QString &replaceText, bool ignoreCase, qint64 granularity)
    {
        // Escapes are resolved before searching, so a typed \t finds a tab. This happens once,
        // ahead of the loop, and the loop works on the resolved texts.
        const QString find = StringUtilities::stringByProcessingLiteralCharacters(findText);
        const QString replacement
            = StringUtilities::stringByProcessingLiteralCharacters(replaceText);
        // Searches nothing but the text left of the limit, so a candidate cannot overlap one
        // already judged. For "aa" in "aaa" the first candidate is { 1, 2 }; the one character
        // left is too short for another, which gives "aX".
        const auto lastBefore = [&](qsizetype limit) -> std::optional<Range> {
            const auto found
                = CanonicalSearch::backwardOccurrences(text.string().left(limit), find, ignoreCase);
            if (found.empty())
                return std::nullopt;
            return found.back();
        };
        // An empty find text makes the whole text the single candidate, and the loop stops after
        // it.
        std::optional<Range> candidate = find.isEmpty()
            ? std::optional<Range>(Range { 0, text.length() })
            : lastBefore(text.length());
        while (candidate) {
            const Range c = *candidate;
            // The word is looked up in the current text, so edits already made further right can
            // change where it ends.
            const Range w = granularity == 0 ? c : icuWordAt(text.string(), c.location);
            // Granularity 0 takes any match, 1 one that starts a word, 2 a whole word, 3 one that
            // ends a word; other values take none. For "cat" at 7 in "cat concat" the word is { 4,
            // 6 }: both end at 10, so 3 accepts it, while 1 and 2 do not.
            const bool accepted = granularity == 0 || (granularity == 1 && c.location == w.location)
                || (granularity == 2 && c == w) || (granularity == 3 && c.end() == w.end());
            if (accepted)
                text.replaceCharacters(c, replacement);
            if (find.isEmpty())
                break;
            // Continues left of the candidate even when it was rejected. The edit changed nothing
            // before c.location, so that offset still holds.
            candidate = lastBefore(c.location);
        }
        return text;
    }

    // Returns markup rather than bare characters, so the expected values cover the styles too.
    QString replaced(const QString &text, const QString &find, const QString &replace,
        bool ignoreCase = false, qint64 granularity = 0)
    {
        FindReplaceHandler handler(find, replace, ignoreCase, granularity);
        vx::AttributedString attributed = styled(text);
        handler.replaceAll(attributed);
        return markup(attributed);
    }

} // namespace

TEST(FindReplaceHandler, ReplaceAll)
{
    struct Case {
        const char *why;
        QString text, find, replace;
        bool ignoreCase;
        qint64 granularity;
        QString want;
    };
    // The row with "aa" and granularity 3 shows why order matters. The second a ends the word and
    // becomes a blank; now the first a ends a word as well and is replaced. Judged on the original
    // text, the first would have stayed.
    const Case cases[] = {
        { "every match", "aaa", "a", "b", false, 0, "bbb" },
        { "from the end: the last pair wins", "aaa", "aa", "X", false, 0, "aX" },
        { "whole word", "cat concat cat.", "cat", "X", false, 2, "X concat X." },
        { "ends a word", "cat concat cat.", "cat", "X", false, 3, "X conX X." },
        { "starts a word", "cat concat cat.", "con", "X", false, 1, "cat Xcat cat." },
        { "a word with an apostrophe is one word", "don't", "don", "X", false, 2, "don't" },
        { "underscores join words", "ab_cd ab", "ab", "X", false, 2, "ab_cd X" },
        { "judged on the text as already edited", "aa", "a", " ", false, 3, "  " },
        { "unknown granularity replaces nothing", "aaa", "a", "b", false, 7, "aaa" },
        { "empty find text replaces the whole text", "abc", "", "R", false, 0, "R" },
        { "and inserts into an empty text", "", "", "R", false, 0, "R" },
        { "escapes in both texts", "a\tb", "\\t", "\\n", false, 0, "a\nb" },
        { "precomposed found by decomposed", "caf\u00e9!", "cafe\u0301", "X", false, 0, "X!" },
        { "decomposed found by precomposed", "cafe\u0301!", "caf\u00e9", "X", false, 0, "X!" },
        { "combining marks in either order", "a\u0323\u0301", "a\u0301\u0323", "X", false, 0, "X" },
        { "never half a combining sequence", "e\u0301 \u00e9", "e", "X", false, 0,
            "e\u0301 \u00e9" },
        { "case differs", "ABC abc", "abc", "x", false, 0, "ABC x" },
        { "ignoring case", "ABC abc", "abc", "x", true, 0, "x x" },
        { "full case folding", "STRASSE", "stra\u00dfe", "x", true, 0, "x" },
        { "ignoring case and composition", "\u00c9t\u00e9", "e\u0301te\u0301", "x", true, 0, "x" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(replaced(c.text, c.find, c.replace, c.ignoreCase, c.granularity), c.want)
            << c.why;
}

TEST(FindReplaceHandler, EachReplacementTakesTheAttributesOfItsFirstCharacter)
{
    // Asterisks enclose the styled stretch. In the first "ab" the a alone is styled, in the last
    // the b alone, yet the replacement is styled throughout in one and plain throughout in the
    // other.
    EXPECT_EQ(replaced("*a*b ab a*b*", "ab", "XYZ"), "*XYZ* XYZ XYZ");
    EXPECT_EQ(replaced("*\u00e9*t\u00e9", "e\u0301", "E"), "*E*tE");
}

TEST(FindReplaceHandler, ReplaceAllEqualsReplacingOneByOneFromTheEnd)
{
    // Short texts over a small alphabet make words meet, merge and split around the edits.
    const QStringList alphabet { "a", "b", " ", ".", "'", "_", "\u00e9", "e", "\u0301", "1", "A" };
    const QStringList finds { "a", "ab", "b a", "e\u0301", "\u00e9", "'", "a.", "A", "" };
    // The replacements shrink, keep or lengthen the text, and some bring in new word boundaries,
    // as "b.b" does, or a combining mark that attaches to the character before it.
    const QStringList replacements { "", "x", "a", " ", "ab", "b.b", "\u0301" };
    std::mt19937 random(7);
    const auto pick = [&](const QStringList &list) {
        return list[std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random)];
    };
    for (int round = 0; round < 2000; ++round) {
        // About one piece in five is an asterisk, so styles can also change inside a match. A
        // length of 0 is possible, which covers empty texts.
        QString markupText;
        const int length = std::uniform_int_distribution<int>(0, 12)(random);
        for (int i = 0; i < length; ++i)
            markupText += random() % 5 == 0 ? QStringLiteral("*") : pick(alphabet);
        const vx::AttributedString text = styled(markupText);
        const QString find = pick(finds);
        const QString replacement = pick(replacements);
        const bool ignoreCase = random() % 2;
        // Draws the four defined granularities; an undefined one has its row in the table above.
        const qint64 granularity = qint64(random() % 4);

        // Edits a copy, because the slow model has to start from the same unedited text.
        vx::AttributedString onePass = text;
        FindReplaceHandler(find, replacement, ignoreCase, granularity).replaceAll(onePass);
        const vx::AttributedString want
            = replacedOneByOne(text, find, replacement, ignoreCase, granularity);
        // The markup is compared first because it gives a readable message; the comparison of the
        // objects after it catches differences that markup does not show.
        ASSERT_EQ(markup(onePass), markup(want))
            << "text " << markup(text).toStdString() << " find " << find.toStdString()
            << " replace " << replacement.toStdString() << " ignoreCase " << ignoreCase
            << " granularity " << granularity;
        ASSERT_TRUE(onePass == want);
    }
}

TEST(FindReplaceHandler, ListingComparesLiterallyWithItsOwnWordFinder)
{
    struct Case {
        QString text, find;
        bool ignoreCase;
        qint64 granularity;
        QList<Range> want;
    };
    // Several rows contrast with ReplaceAll: the decomposed spelling does not find the precomposed
    // one, "ab" in "ab_cd" counts as a whole word, and an empty find text lists nothing although
    // replaceAll would replace the whole text.
    const Case cases[] = {
        { "cat concat cat.", "cat", false, 2, { { 0, 3 }, { 11, 3 } } },
        { "cat concat cat.", "cat", false, 3, { { 0, 3 }, { 7, 3 }, { 11, 3 } } },
        { "aaaa", "aa", false, 0, { { 0, 2 }, { 2, 2 } } }, // forwards, no overlap
        { "ABC abc", "abc", true, 0, { { 0, 3 }, { 4, 3 } } },
        { "caf\u00e9", "cafe\u0301", false, 0, {} }, // literal: no canonical equivalence
        { "ab_cd", "ab", false, 2, { { 0, 2 } } }, // the underscore is a word of its own here
        { "abc", "", false, 0, {} },
        { "", "a", false, 0, {} },
        { "aaa", "a", false, 7, {} },
    };
    for (const Case &c : cases) {
        FindReplaceHandler handler(c.find, "", c.ignoreCase, c.granularity);
        // The return value has to agree with the list: true exactly when at least one match is
        // expected.
        EXPECT_EQ(handler.calcAllMatchesInString(c.text), !c.want.isEmpty())
            << c.text.toStdString();
        EXPECT_EQ(handler.matchArray(), c.want) << c.text.toStdString();
        EXPECT_EQ(handler.matchCount(), c.want.size());
    }
}

TEST(FindReplaceHandler, MatchAccessorsAnswerNotFoundOutsideTheList)
{
    FindReplaceHandler handler("b", QString(), false, 0);
    EXPECT_EQ(handler.replaceString(), "");
    EXPECT_FALSE(handler.isRegex());
    EXPECT_TRUE(handler.valid());
    ASSERT_TRUE(handler.calcAllMatchesInString("abcb"));
    EXPECT_EQ(handler.rangeOfMatchedStringAtIndex(1), (Range { 3, 1 }));
    // The list holds two matches, so -1 and 2 lie just outside it. A plain find text has no
    // groups, so capture 1 is not found even for a valid index.
    for (const auto &[index, capture] : { std::pair { -1, 0 }, { 2, 0 }, { 0, 1 } })
        EXPECT_EQ(handler.rangeOfMatchedStringAtIndex(index, capture), (Range { vx::NotFound, 0 }));
    EXPECT_TRUE(handler.matchArrayForCapture(1).isEmpty());

    // A new search on the same handler discards the old list: the count goes from 2 to 0.
    ASSERT_FALSE(handler.calcAllMatchesInString("xyz"));
    EXPECT_EQ(handler.matchCount(), 0);
}

TEST(FindReplaceHandler, ReplaceAllTextWorksOnPlainStrings)
{
    QString text = "one two one";
    FindReplaceHandler("one", "1", false, 2).replaceAllText(text);
    EXPECT_EQ(text, "1 two 1");
}

} // namespace findreplacehandler_cases
