/*
 * Checks a search that compares text by canonical equivalence, optionally ignoring case, and works
 * from the end of the text. Each table row gives the ranges expected in the original text, listed
 * from front to back.
 */
#include "common/foundation/canonicalsearch.h"

#include <gtest/gtest.h>

using vx::Range;

TEST(CanonicalSearch, FindsCanonicallyEquivalentTextFromTheEnd)
{
    struct Case {
        const char *why;
        QString text, find;
        bool ignoreCase;
        std::vector<Range> want;
    };
    // In "aaa" the search takes { 1, 2 } first, and the single "a" left over cannot match. Folding
    // turns the six units of "Straße" into the seven of "strasse", yet the range counts the
    // original six. A match may not begin or end inside a character's folded or decomposed form.
    const Case cases[] = {
        { "plain text", "abcabc", "bc", false, { { 1, 2 }, { 4, 2 } } },
        { "from the end, never overlapping", "aaa", "aa", false, { { 1, 2 } } },
        { "four in two pairs", "aaaa", "aa", false, { { 0, 2 }, { 2, 2 } } },
        { "precomposed by decomposed", "x\u00e9y", "e\u0301", false, { { 1, 1 } } },
        { "decomposed by precomposed", "xe\u0301y", "\u00e9", false, { { 1, 2 } } },
        { "marks in another order", "a\u0301\u0323", "a\u0323\u0301", false, { { 0, 3 } } },
        { "not the base of a sequence", "e\u0301", "e", false, {} },
        { "not a mark alone", "\u00e9", "\u0301", false, {} },
        { "a singleton decomposition", "\u212a", "K", false, { { 0, 1 } } }, // Kelvin sign
        { "case differs", "Abc", "abc", false, {} },
        { "case ignored", "Abc ABC", "abc", true, { { 0, 3 }, { 4, 3 } } },
        { "full case folding", "Stra\u00dfe", "STRASSE", true, { { 0, 6 } } },
        { "folding never splits a character", "\u00df", "s", true, {} },
        { "case and composition", "\u00c9", "e\u0301", true, { { 0, 1 } } },
        { "outside the BMP", "a\U0001D400b\U0001D400", "\U0001D400", false,
            { { 1, 2 }, { 4, 2 } } },
        { "empty find text", "abc", "", false, {} },
        { "empty text", "", "a", true, {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(CanonicalSearch::backwardOccurrences(c.text, c.find, c.ignoreCase), c.want)
            << c.why;
}
