// The parser runtime: input windows, backtracking, captures and the limits that keep
// pathological input linear.

#include "tests/markdown/grammar_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace vxmd
{

namespace
{
    constexpr uint32_t kApp = ext_smart | ext_notes;
}

TEST(MarkdownParser, ByteFfEndsTheInput)
{
    EXPECT_EQ(markdown_input_window("ab\xff"
                                    "cd"),
        "ab");
    EXPECT_EQ(markdown_input_window("abc"), "abc");
    EXPECT_EQ(markdown_input_window(nullptr), "");
}

TEST(MarkdownParser, LongCaptureIsCopiedWhole)
{
    grammar_fixture g(kApp);
    std::string word(5000, 'w');
    EXPECT_EQ(g.inlines(word), "STR \"" + word + "\"\n");
}

TEST(MarkdownParser, FailedPathLeavesNoTrace)
{
    // The link attempt reads a label and a source before failing at the missing ")": nothing of
    // it reaches the result, which holds the literal pieces.
    grammar_fixture g(kApp);
    EXPECT_EQ(g.inlines("[a](b"),
        "LIST\n  STR \"[\"\n  LIST\n    STR \"a\"\n  STR \"]\"\n  STR \"\"\n"
        "STR \"(\"\nSTR \"b\"\n");
}

TEST(MarkdownParser, EachParseStartsWithItsOwnInput)
{
    grammar_fixture g(kApp);
    markdown_parser first(g.cx, "*unfinished");
    element *a = first.inlines();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(first.position(), 11u);
    markdown_parser second(g.cx, "x");
    element *b = second.inlines();
    EXPECT_EQ(dump_elements(b->children), "STR \"x\"\n");
}

// Inputs that make a naive backtracking parser exponential or quadratic, or recurse without
// bound. Each must parse, and its text stays literal where nothing closes.
struct pathological_case {
    const char *name;
    std::string unit;
    int count;
    std::string tail;
};

class PathologicalInlines : public testing::TestWithParam<pathological_case>
{
};

TEST_P(PathologicalInlines, ParsesToTheEnd)
{
    const auto &c = GetParam();
    std::string input;
    for (int i = 0; i < c.count; ++i)
        input += c.unit;
    input += c.tail;
    grammar_fixture g(kApp);
    markdown_parser parser(g.cx, input);
    element *list = parser.inlines();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(parser.position(), input.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, PathologicalInlines,
    testing::Values(pathological_case { "unclosed_brackets", "[", 5000, "" },
        pathological_case { "unclosed_image_brackets", "![", 5000, "" },
        pathological_case { "bracket_words", "[a ", 5000, "" },
        pathological_case { "star_run", "*", 100000, "a" },
        pathological_case { "unclosed_emphasis", "*a ", 100000, "" },
        pathological_case { "unclosed_strong", "**a ", 100000, "" },
        pathological_case { "unclosed_underscores", "_a ", 100000, "" },
        pathological_case { "nested_emphasis_closed", "*a ", 3000, std::string(3000, '*') },
        pathological_case { "nested_quotes", "\"'a ", 50000, "" },
        pathological_case { "unclosed_code", "`a ", 100000, "" },
        pathological_case { "unclosed_comments", "<!-- ", 50000, "" },
        pathological_case { "nested_parentheses", "[a](", 2000, std::string(50000, '(') }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace vxmd
