#include "common/foundation/attributedstringutilities.h"
#include "platform/core/error.h"
#include "tests/common/foundation/styledtext.h"

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace attributedstringutilities_cases
{

using namespace AttributedStringUtilities;
using StyledText::markup;
using StyledText::styled;

namespace
{

    QStringList marked(const QList<vx::AttributedString> &pieces)
    {
        QStringList out;
        for (const vx::AttributedString &piece : pieces)
            out.append(markup(piece));
        return out;
    }

} // namespace

TEST(AttributedStringUtilities, ComponentsSeparatedByString)
{
    EXPECT_EQ(marked(componentsSeparatedByString(styled("*a*,,b"), ",")),
        (QStringList { "*a*", "", "b" }));
    EXPECT_EQ(marked(componentsSeparatedByString(styled("a*b*c"), ",")), (QStringList { "a*b*c" }));
    EXPECT_EQ(
        marked(componentsSeparatedByString(styled(",x,"), ",")), (QStringList { "", "x", "" }));
    EXPECT_EQ(marked(componentsSeparatedByString(styled("a,b"), "")), (QStringList { "a,b" }));
}

TEST(AttributedStringUtilities, LinesAndJoin)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        { "*a*\nb\n", { "*a*", "b" } },
        { "*a*\nb", { "*a*", "b" } },
        { "a\r\n\r*b*\u2028c\u2029d\u0085e", { "a", "", "*b*", "c", "d", "e" } },
        { "\n", { "" } },
        { "", {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(marked(mutableLineArray(styled(c.text))), c.lines) << c.text.toStdString();

    // Splitting into lines and joining puts a line feed after the last line, whether or not
    // the text had one.
    for (const QString text : { "*a*\nb", "*a*\nb\n" })
        EXPECT_EQ(
            markup(attributedStringByJoiningArray(mutableLineArray(styled(text)))), "*a*\nb\n");
    // The separator carries no attributes; "" joins without one.
    EXPECT_EQ(markup(mutableAttributedStringByJoiningArray({ styled("*a*"), styled("*b*") }, "-")),
        "*a*-*b*-");
    EXPECT_EQ(markup(attributedStringByJoiningArray({ styled("a"), styled("b") }, "")), "ab");
    EXPECT_TRUE(attributedStringByJoiningArray({}).isEmpty());
}

TEST(AttributedStringUtilities, AppendStringTakesTheLastCharactersStyle)
{
    vx::AttributedString text = styled("a*b*");
    appendString(text, "c");
    EXPECT_EQ(markup(text), "a*bc*");
    vx::AttributedString empty;
    appendString(empty, "x");
    EXPECT_EQ(markup(empty), "x");
    EXPECT_THROW(appendString(text, QString()), vx::Exception);
    EXPECT_EQ(markup(text), "a*bc*");
}

TEST(AttributedStringUtilities, FindReplaceWorksFromTheEndAndKeepsEachMatchsStyle)
{
    struct Case {
        QString text, target, replacement;
        quint64 options;
        QString want;
    };
    const Case cases[] = {
        { "ABC abc Abc", "abc", "x", 1, "x x x" },
        { "ABC abc Abc", "abc", "x", 0, "ABC x Abc" },
        { "*a*b ab", "ab", "XY", 0, "*XY* XY" },
        { "aa", "a", "aa", 0, "aaaa" }, // the replacement is not searched again
        { "aaa", "aa", "b", 0, "ab" }, // the last occurrence first
        { "caf\u00e9", "e\u0301", "x", 0, "caf\u00e9" }, // literal comparison
        { "abc", "", "x", 0, "abc" },
    };
    for (const Case &c : cases) {
        vx::AttributedString text = styled(c.text);
        findReplaceWithOptions(text, c.target, c.replacement, c.options);
        EXPECT_EQ(markup(text), c.want) << c.text.toStdString();
    }
    const vx::AttributedString original = styled("*a*-a");
    EXPECT_EQ(markup(attributedStringByReplacing(original, "a", "b")), "*b*-b");
    EXPECT_EQ(markup(original), "*a*-a");
}

} // namespace attributedstringutilities_cases
