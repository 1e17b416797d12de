/*
 * Runs the built-in cleaners that rest on find and replace by their token and compares the result
 * with a table of inputs and expected outputs. The table feeds one parameterised test, which also
 * requires the result to keep the single style the input was given. A separate test covers text of
 * two styles, where the replacement has to take the style of the characters it replaces.
 */
#include "engine_test_support.h"

#include "platform/core/log.h"
#include "src/engine/core/actionengine.h"

#include <gtest/gtest.h>

#include <string_view>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace findbuiltins_cases
{

using namespace std::literals;

namespace
{

    // One row of the table. The views carry their length, so an input may hold NUL characters;
    // this works because the literals end in "sv", whereas a plain literal would be cut at its
    // first NUL.
    struct BuiltInCase {
        const char *token;
        std::u16string_view input;
        std::u16string_view expected;
    };

    // Empty on purpose: it just ties the parameter type to the suite name.
    class FindBasedBuiltIns : public ::testing::TestWithParam<BuiltInCase>
    {
    };

    TEST_P(FindBasedBuiltIns, RunThroughTheDispatcher)
    {
        const BuiltInCase &c = GetParam();
        const vx::AttributedString text
            = expectBuiltInResult(c.token, c.input, c.expected, underlineStyle);
        // An empty text has no runs to compare, as in the last row of the table, so the style
        // check is left out for it.
        if (!text.isEmpty()) {
            EXPECT_EQ(runsOf(text), QList<StyledRun>({ { text.string(), underlineStyle } }));
        }
    }

    // Rows worth knowing before a change: the STRIP_GT tokens leave runs up to their limit alone
    // and reduce longer ones to a single character, so with a limit of 2 four spaces become one,
    // not two. Replacements go from left to right without overlap: "a...." gives an ellipsis plus
    // the leftover full stop, and "a---b" a dash plus one hyphen. REMOVE_CONTROL_CHARS keeps
    // U+007F. The list tokens wrap just lines that have text, and a blank line between two items
    // stays blank. A new row needs the "sv" suffix on both texts.
    INSTANTIATE_TEST_SUITE_P(Catalogue, FindBasedBuiltIns,
        ::testing::Values(
            BuiltInCase { "#REMOVE_EXTRA_SPACES", u"  a \u00A0b \n   c  d"sv, u"a b\nc d"sv },
            BuiltInCase { "#REMOVE_ALL_TABS", u"\ta\tb\t"sv, u"ab"sv },
            // Tab, line feed, form feed and carriage return stay; so does "|".
            BuiltInCase { "#REMOVE_CONTROL_CHARS", u"a\0b\x01\x08|\x0B\t\n\x0C\r\x0E\x1F\x7F"sv,
                u"ab|\t\n\x0C\r\x7F"sv },
            BuiltInCase { "#REMOVE_EXTRA_RETURNS", u"\n\na\n\n\n\nb\n\nc\n"sv, u"a\n\nb\n\nc\n"sv },
            BuiltInCase { "#CONVERT_BULLETS", u"\u2022 one \u00A55 \u0E28\u2022"sv,
                u"- one \u00A55 \u0E28-"sv },
            BuiltInCase { "#STRAIGHTEN_QUOTES",
                u"\u201CHi\u201D \u201Elow\u201F \u2018a\u2019 \u201Ab\u201B \u00D2\u00D3\u00D4\u00D5"sv,
                u"\"Hi\" \"low\" 'a' 'b' \u00D2\u00D3\u00D4\u00D5"sv },
            BuiltInCase { "#EXPAND_TABS", u"a\tb\t"sv, u"a    b    "sv },
            BuiltInCase { "#1CR_TO_2CR", u"a\nb\n"sv, u"a\n\nb\n\n"sv },
            BuiltInCase { "#1CR_TO_SPACE", u"a\nb\n"sv, u"a b "sv },
            BuiltInCase { "#STRIP_GT_1CR", u"a\n\nb\n\n\nc\nd"sv, u"a\nb\nc\nd"sv },
            BuiltInCase { "#STRIP_GT_1SPACE", u"a  b   c d"sv, u"a b c d"sv },
            BuiltInCase { "#STRIP_GT_1TAB", u"a\t\tb\tc"sv, u"a\tb\tc"sv },
            // Three or more line feeds become ONE.
            BuiltInCase { "#STRIP_GT_2CR", u"a\n\nb\n\n\nc"sv, u"a\n\nb\nc"sv },
            BuiltInCase { "#STRIP_GT_2SPACE", u"a  b   c"sv, u"a  b c"sv },
            BuiltInCase { "#STRIP_GT_2TAB", u"a\t\tb\t\t\tc"sv, u"a\t\tb\tc"sv },
            BuiltInCase { "#STRIP_GT_3CR", u"a\n\n\nb\n\n\n\nc"sv, u"a\n\n\nb\nc"sv },
            BuiltInCase { "#STRIP_GT_3SPACE", u"a   b    c"sv, u"a   b c"sv },
            BuiltInCase { "#STRIP_GT_3TAB", u"a\t\t\tb\t\t\t\t\tc"sv, u"a\t\t\tb\tc"sv },
            BuiltInCase { "#MULTIPLE_CR_TO_1CR", u"\n\na\n\n\nb\nc"sv, u"a\nb\nc"sv },
            BuiltInCase { "#MULTIPLE_CR_TO_2CR", u"\na\n\n\n\nb\n\nc"sv, u"a\n\nb\n\nc"sv },
            BuiltInCase { "#STRIP_NULL", u"\0a\0\0b"sv, u"ab"sv },
            BuiltInCase { "#ELLIPSIS_TO_3PERIODS", u"wait\u2026\u2026"sv, u"wait......"sv },
            BuiltInCase { "#EM_DASH_TO_2HYPHENS", u"a\u2014b"sv, u"a--b"sv },
            BuiltInCase { "#EN_DASH_TO_SPACE_DASH_SPACE", u"1\u20132"sv, u"1 - 2"sv },
            BuiltInCase { "#3PERIODS_TO_ELLIPSIS", u"a.... b"sv, u"a\u2026. b"sv },
            BuiltInCase { "#2HYPHENS_TO_EM_DASH", u"a---b"sv, u"a\u2014-b"sv },
            BuiltInCase { "#SPACE_DASH_SPACE_TO_EN_DASH", u"1 - 2 -3"sv, u"1\u20132 -3"sv },
            BuiltInCase { "#TRIM_BEGINNING_OF_LINES", u"  a \n b \n"sv, u"a \nb \n"sv },
            BuiltInCase { "#TRIM_END_OF_LINES", u"  a \n b  "sv, u"  a\n b"sv },
            BuiltInCase { "#TRIM_LINES", u"  a \n b  \n"sv, u"a\nb\n"sv },
            BuiltInCase { "#CONVERT_NON_BREAKING_SPACES", u"a\u00A0\u00A0b"sv, u"a  b"sv },
            BuiltInCase { "#REMOVE_EXTRA_SPACES_ORIG", u" a  \u00A0b \nc"sv, u" a b\nc"sv },
            BuiltInCase {
                "#REPLACE_AT_SIGN", u"me@example.org, @you"sv, u"me(AT)example.org, (AT)you"sv },
            BuiltInCase {
                "#HTML_CREATE_OL", u"one\ntwo"sv, u"<ol>\n<li>one</li>\n<li>two</li>\n</ol>\n"sv },
            BuiltInCase { "#HTML_CREATE_UL", u"one\n\ntwo"sv,
                u"<ul>\n<li>one</li>\n\n<li>two</li>\n</ul>\n"sv },
            BuiltInCase { "#NOTHING", u"  as\tis  "sv, u"  as\tis  "sv },
            BuiltInCase { "#STRIP_GT_1SPACE", u""sv, u""sv }));

    // The parameterised cases are registered under the prefix "Catalogue/", so this plain test can
    // share their suite name.
    TEST(FindBasedBuiltIns, ReplacementsTakeTheAttributesOfWhatTheyReplace)
    {
        // The first dash is the last character of its run and the second lies inside one. The two
        // hyphens of the first must stay underlined and not pick up the link style that begins
        // right after them.
        vx::AttributedString text
            = textOfRuns({ { "a\u2014", underlineStyle }, { "b\u2014c", linkStyle } });
        ActionEngine::doAction("#EM_DASH_TO_2HYPHENS", text);
        EXPECT_EQ(
            runsOf(text), QList<StyledRun>({ { "a--", underlineStyle }, { "b--c", linkStyle } }));
    }

} // namespace

} // namespace findbuiltins_cases
