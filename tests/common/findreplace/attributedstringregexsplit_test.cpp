#include "common/findreplace/attributedstringregexsplit.h"
#include "tests/common/foundation/styledtext.h"

#include <gtest/gtest.h>

using StyledText::markup;
using StyledText::styled;

TEST(AttributedStringRegexSplit, PiecesKeepTheirAttributes)
{
    struct Case {
        QString text, regex;
        QStringList want;
    };
    const Case cases[] = {
        { "*a*1b22*c*", "[0-9]+", { "*a*", "b", "*c*" } },
        { "1a2", "[0-9]", { "a" } }, // empty pieces are left out
        { "a-*b*", "(-)", { "a", "-", "*b*" } }, // group texts follow the piece before them
        { "abc", "x", { "abc" } }, { "", "x", {} },
        { "abc", "(", {} }, // a pattern that does not compile
    };
    for (const Case &c : cases) {
        QStringList got;
        for (const vx::AttributedString &piece :
            AttributedStringUtilities::splitWithRegex(styled(c.text), c.regex))
            got.append(markup(piece));
        EXPECT_EQ(got, c.want) << c.text.toStdString();
    }
}
