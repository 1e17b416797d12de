#include "common/foundation/textfinding.h"

#include "platform/core/error.h"

#include <gtest/gtest.h>

using vx::Range;

TEST(TextFinding, DoubleClickSelectsTheRunAroundTheIndex)
{
    struct Case {
        QString text;
        qsizetype index;
        Range want;
    };
    const Case cases[] = {
        { "ab_cd", 1, { 0, 2 } }, { "ab_cd", 2, { 2, 1 } }, // underscore is a word of its own
        { "one  two", 4, { 3, 2 } }, // the run of spaces
        { "a \t b", 2, { 1, 3 } }, // tabs are white space too
        { "a\nb", 1, { 1, 1 } }, // a line feed alone
        { "x \n y", 1, { 1, 1 } }, // white space stops at a line break
        { "don't", 3, { 3, 1 } }, // apostrophe alone
        { "caf\u00e9s 12", 2, { 0, 5 } }, // letters of any script
        { "e\u0301t\u00e9", 0, { 0, 4 } }, // combining marks belong to the word
        { "x\u0661\u0662y-z", 2, { 0, 4 } }, // digits of any script
        { QString::fromUtf16(u"a\U0001D400b c"), 2, { 0, 4 } }, // a letter outside the BMP
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextFinding::doubleClickAtIndex(c.text, c.index), c.want)
            << c.text.toStdString() << " @" << c.index;
}

TEST(TextFinding, IndexPastTheEndFails)
{
    try {
        TextFinding::doubleClickAtIndex("abc", 3);
        FAIL() << "no exception";
    } catch (const vx::Exception &e) {
        EXPECT_EQ(e.name(), vx::InternalInconsistencyException);
        EXPECT_EQ(e.reason(), "location exceeds length");
    }
}

TEST(TextFinding, ContainsIgnoresCase)
{
    EXPECT_TRUE(TextFinding::contains("xabcx", "ABC"));
    EXPECT_TRUE(TextFinding::contains("Stra\u00dfe", "STRA\u00dfE"));
    EXPECT_FALSE(TextFinding::contains("xabcx", "abd"));
    EXPECT_FALSE(TextFinding::contains("xabcx", ""));
}
