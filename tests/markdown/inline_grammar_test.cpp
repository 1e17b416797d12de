// Inline and table grammar: input text against the dumped element tree.

#include "tests/markdown/conversion_support.h"
#include "tests/markdown/grammar_fixture.h"

#include <gtest/gtest.h>

namespace vxmd
{

namespace
{
    // Stays empty because the parser state depends on the row's extension bits; each test body
    // builds its own grammar_fixture from the parameter instead.
    class InlineGrammar : public testing::TestWithParam<text_case>
    {
    };

    TEST_P(InlineGrammar, ParsesToTree)
    {
        // A new fixture for each row, so nothing carries over between cases. It also provides the
        // definitions that the inputs use without containing them: "[a][r]" resolves to "/r" with
        // a title and a width, "[^1]" to a note, "[#key]" to a citation and "[Intro][]" to a
        // heading label. A change to those definitions in the fixture changes the expected trees
        // here.
        grammar_fixture g(GetParam().extensions);
        // Compares the complete dump, so an additional, missing or differently nested element
        // fails the case even when its text is right.
        EXPECT_EQ(g.inlines(GetParam().input), GetParam().expected);
    }

    // The trees have one element per line, indented by two spaces for each level, with its text in
    // quotes. Text that fails to form a construct is kept: an unclosed "`a" gives the backquote
    // and the "a" as two STR elements. A star between spaces is taken together with the space
    // before it, hence " *". A filtered tag leaves an empty LIST in its place. A single line end
    // inside a run becomes a SPACE holding the line feed, but one that ends the input, or stands
    // before a blank line, a quote or a setext heading, ends the run and is dropped.
    const text_case kInlineCases[] = {
        { "emphasis", kApp, "a *b* c",
            "STR \"a\"\nSPACE \" \"\nEMPHASIS\n  STR \"b\"\nSPACE \" \"\nSTR \"c\"\n" },
        { "stars_between_spaces_stay_text", kApp, "a * b * c",
            "STR \"a\"\nSTR \" *\"\nSPACE \" \"\nSTR \"b\"\nSTR \" *\"\nSPACE \" \"\nSTR \"c\"\n" },
        { "emphasis_inside_word", kApp, "2*3*4", "STR \"2\"\nEMPHASIS\n  STR \"3\"\nSTR \"4\"\n" },
        { "underscores_inside_word", kApp, "snake_case_name",
            "LIST\n  STR \"snake\"\n  STR \"_case_name\"\n" },
        { "strong", kApp, "**strong**", "STRONG\n  STR \"strong\"\n" },
        { "strong_underscore_not_before_letter", kApp, "__x__y",
            "STR \"_\"\nSTR \"_\"\nLIST\n  STR \"x\"\n  STR \"__y\"\n" },
        { "strong_underscore", kApp, "__x__ y", "STRONG\n  STR \"x\"\nSPACE \" \"\nSTR \"y\"\n" },
        { "four_stars_are_text", kApp, "a **** b",
            "STR \"a\"\nSTR \" ****\"\nSPACE \" \"\nSTR \"b\"\n" },
        { "emphasis_inside_strong", kApp, "**a *b***",
            "STRONG\n  STR \"a\"\n  SPACE \" \"\n  EMPHASIS\n    STR \"b\"\n" },
        { "explicit_link", kApp, "[a b](/u \"T\")",
            "LINK \"/u\" title=\"T\"\n  STR \"a\"\n  SPACE \" \"\n  STR \"b\"\n" },
        { "explicit_link_parenthesised_source", kApp, "[a](<x(1)>)",
            "LINK \"x(1)\"\n  STR \"a\"\n" },
        { "explicit_link_balanced_parentheses", kApp, "[a](f(x)) z",
            "LINK \"f(x)\"\n  STR \"a\"\nSPACE \" \"\nSTR \"z\"\n" },
        { "title_holds_its_quote", kApp, "[a](/u 'it's')",
            "LINK \"/u\" title=\"it's\"\n  STR \"a\"\n" },
        { "reference_two_labels", kApp, "[a][r]",
            "LINK \"/r\" title=\"T\" id=\"r\"\n  STR \"a\"\n  ATTRIBUTE_KEY \"width\"\n"
            "    ATTRIBUTE_VALUE \"20\"\n" },
        { "reference_label_ignores_case", kApp, "[R]",
            "LINK \"/r\" title=\"T\" id=\"r\"\n  STR \"R\"\n"
            "  ATTRIBUTE_KEY \"width\"\n"
            "    ATTRIBUTE_VALUE \"20\"\n" },
        { "reference_undefined_two_labels", kApp, "[a] [x]",
            "LIST\n  STR \"[\"\n  LIST\n    STR \"a\"\n  STR \"]\"\n  STR \"[\"\n  LIST\n    STR "
            "\"x\"\n"
            "  STR \"]\"\n" },
        { "reference_undefined_one_label", kApp, "[x] []",
            "LIST\n  STR \"[\"\n  LIST\n    STR \"x\"\n  STR \"]\"\n  STR \" []\"\n" },
        { "heading_label_link", kApp, "[Intro][]",
            "LINK \"#intro\" id=\"intro\"\n  STR \"Intro\"\n" },
        { "heading_label_link_off_in_compatibility", kApp | ext_compatibility, "[Intro][]",
            "LIST\n  STR \"[\"\n  LIST\n    STR \"Intro\"\n  STR \"]\"\n  STR \"[]\"\n" },
        { "image", kApp, "![alt](p.png)", "IMAGE \"p.png\"\n  STR \"alt\"\n" },
        { "image_of_unknown_reference_stays_text", kApp, "![x]",
            "LIST\n  STR \"!\"\n  STR \"[\"\n  LIST\n    STR \"x\"\n  STR \"]\"\n  STR \"\"\n" },
        { "note_reference", kApp, "[^1]", "NOTE\n  RAW \"Note one.\"\n  NOTE_LABEL \"1\"\n" },
        { "note_reference_unknown", kApp, "[^9]", "STR \"[^9]\"\n" },
        { "note_reference_off_without_notes", ext_smart, "[^1]",
            "LIST\n  STR \"[\"\n  LIST\n    STR \"^1\"\n  STR \"]\"\n  STR \"\"\n" },
        { "citation_with_locator", kApp, "[p. 5][#key]",
            "CITATION \"key\"\n  LOCATOR\n    STR \"p\"\n    STR \".\"\n    SPACE \" \"\n    STR "
            "\"5\"\n"
            "  RAW \"A book.\"\n  NOTE_LABEL \"key\"\n" },
        { "citation_not_cited", kApp, "[notcited][#key]",
            "CITATION_UNCITED \"key\"\n  LOCATOR\n    STR \"notcited\"\n  RAW \"A book.\"\n"
            "  NOTE_LABEL \"key\"\n" },
        { "citation_single", kApp, "[#key]",
            "CITATION \"key\"\n  RAW \"A book.\"\n  NOTE_LABEL \"key\"\n" },
        { "citation_unknown_key", kApp, "[#nokey][]", "CITATION \"[#nokey]\"\n" },
        { "code_span_holds_backquote", kApp, "`` a`b ``", "CODE_SPAN \"a`b\"\n" },
        { "code_span_unclosed", kApp, "`a", "STR \"`\"\nSTR \"a\"\n" },
        { "auto_link_url", kApp, "<http://x.org/a>",
            "LINK \"http://x.org/a\"\n  STR \"http://x.org/a\"\n" },
        { "auto_link_email", kApp, "<me@x.org>", "LINK \"mailto:me@x.org\"\n  STR \"me@x.org\"\n" },
        { "auto_link_mailto", kApp, "<mailto:me@x.org>",
            "LINK \"mailto:me@x.org\"\n  STR \"me@x.org\"\n" },
        { "entities", kApp, "&amp;&#x41;&#65;",
            "INLINE_HTML \"&amp;\"\nINLINE_HTML \"&#x41;\"\n"
            "INLINE_HTML \"&#65;\"\n" },
        { "not_an_entity", kApp, "&x", "STR \"&\"\nSTR \"x\"\n" },
        { "escaped_star", kApp, "\\*", "STR \"*\"\n" },
        { "raw_html", kApp, "<b class=\"x\">t</b>",
            "INLINE_HTML \"<b class=\\\"x\\\">\"\nSTR \"t\"\nINLINE_HTML \"</b>\"\n" },
        { "raw_html_filtered", kApp | ext_filter_html, "<b>t</b>", "LIST\nSTR \"t\"\nLIST\n" },
        { "html_comment", kApp, "<!-- c -->", "INLINE_HTML \"<!-- c -->\"\n" },
        { "markdown_open_tag", kApp, "<div markdown=\"1\" class=\"c\">",
            "INLINE_HTML \"<div class=\\\"c\\\">\"\n" },
        { "math_span", kApp, "\\\\[x\\\\]", "MATH_SPAN \"\\\\[x\\\\\\\\]\"\n" },
        { "math_span_off_in_compatibility", kApp | ext_compatibility, "\\\\(x\\\\)",
            "STR \"\\\\\"\nSTR \"(\"\nSTR \"x\"\nSTR \"\\\\\"\nSTR \")\"\n" },
        { "apostrophe", kApp, "don't", "LIST\n  STR \"don\"\n  APOSTROPHE\n  STR \"t\"\n" },
        { "apostrophe_plain_without_smart", ext_notes, "don't",
            "STR \"don\"\nSTR \"'\"\nSTR \"t\"\n" },
        { "en_dash_before_digit", kApp, "1-2", "STR \"1\"\nEN_DASH\nSTR \"2\"\n" },
        { "dashes_and_ellipsis", kApp, "a---b--c...",
            "STR \"a\"\nEM_DASH\nSTR \"b\"\nEN_DASH\n"
            "STR \"c\"\nELLIPSIS\n" },
        { "single_quoted", kApp, "'quoted'", "SINGLE_QUOTED\n  STR \"quoted\"\n" },
        { "double_quoted", kApp, "\"a b\"",
            "DOUBLE_QUOTED\n  STR \"a\"\n  SPACE \" \"\n  STR \"b\"\n" },
        { "line_break", kApp, "a  \nb", "STR \"a\"\nLINE_BREAK\nSTR \"b\"\n" },
        { "soft_line_end", kApp, "a \nb", "STR \"a\"\nSPACE \"\\n\"\nSTR \"b\"\n" },
        { "final_line_end_dropped", kApp, "a\n", "STR \"a\"\n" },
        { "line_end_before_blank_line_ends_run", kApp, "a\n\nb", "STR \"a\"\n" },
        { "line_end_before_setext_heading_ends_run", kApp, "a\nB\n===\n", "STR \"a\"\n" },
        { "line_end_before_quote_ends_run", kApp, "a\n> b", "STR \"a\"\n" },
    };

    // The row's name ends up in the test's name through case_name(), so names have to be unique
    // within this table.
    INSTANTIATE_TEST_SUITE_P(Cases, InlineGrammar, testing::ValuesIn(kInlineCases), case_name());

    // A suite of its own because its rows go through the table rule instead of the inline rule. As
    // above, the fixture holds no state.
    class TableGrammar : public testing::TestWithParam<text_case>
    {
    };

    TEST_P(TableGrammar, ParsesToTree)
    {
        // The cells hold inline text, so the row's extension bits also decide how their contents
        // are parsed, not just whether the block is taken as a table.
        grammar_fixture g(GetParam().extensions);
        // When the table rule rejects the input, the result is the text "(no match)" with a line
        // feed, so a rejected input is an ordinary expected value and needs no separate test.
        EXPECT_EQ(g.table(GetParam().input), GetParam().expected);
    }

    // TABLE_SEPARATOR holds one letter per column: l, c or r for left, centre or right, in upper
    // case when the column has a plus sign. So "|:-+:|-:+|-+|" gives "CRL", and a plain "---"
    // counts as left. The separator comes before the head in the tree although it follows the head
    // in the input. An additional bar, as in "a ||", adds a CELL_SPAN to the cell in front of it,
    // so two cells cover three columns. One blank line between rows starts another TABLE_BODY.
    // Every input ends in a blank line, which the rule needs in order to match.
    const text_case kTableCases[] = {
        { "head_separator_body", kApp, "| a | b |\n|---|:-:|\n| 1 | 2 |\n\n",
            "TABLE\n  TABLE_SEPARATOR \"lc\"\n  TABLE_HEAD\n    TABLE_ROW\n      TABLE_CELL\n"
            "        STR \"a\"\n      TABLE_CELL\n        STR \"b\"\n  TABLE_BODY\n    TABLE_ROW\n"
            "      TABLE_CELL\n        STR \"1\"\n      TABLE_CELL\n        STR \"2\"\n" },
        { "needs_blank_line_after", kApp, "| a |\n|---|\n| 1 |\ntext\n\n", "(no match)\n" },
        { "two_body_groups", kApp, "a | b\n--|--\n1 | 2\n\n3 | 4\n\n",
            "TABLE\n  TABLE_SEPARATOR \"ll\"\n  TABLE_HEAD\n    TABLE_ROW\n      TABLE_CELL\n"
            "        STR \"a\"\n      TABLE_CELL\n        STR \"b\"\n  TABLE_BODY\n    TABLE_ROW\n"
            "      TABLE_CELL\n        STR \"1\"\n      TABLE_CELL\n        STR \"2\"\n  "
            "TABLE_BODY\n"
            "    TABLE_ROW\n      TABLE_CELL\n        STR \"3\"\n      TABLE_CELL\n        STR "
            "\"4\"\n" },
        { "column_span", kApp, "| a || b |\n|---|---|---|\n| 1 | 2 | 3 |\n\n",
            "TABLE\n  TABLE_SEPARATOR \"lll\"\n  TABLE_HEAD\n    TABLE_ROW\n      TABLE_CELL\n"
            "        CELL_SPAN \"|\"\n        STR \"a\"\n      TABLE_CELL\n        STR \"b\"\n"
            "  TABLE_BODY\n    TABLE_ROW\n      TABLE_CELL\n        STR \"1\"\n      TABLE_CELL\n"
            "        STR \"2\"\n      TABLE_CELL\n        STR \"3\"\n" },
        { "caption_with_label_comes_first", kApp, "[Results][tab1]\n| a |\n|--:|\n| 1 |\n\n",
            "TABLE\n  TABLE_CAPTION\n    TABLE_LABEL\n      STR \"tab1\"\n    STR \"Results\"\n"
            "  TABLE_SEPARATOR \"r\"\n  TABLE_HEAD\n    TABLE_ROW\n      TABLE_CELL\n        STR "
            "\"a\"\n"
            "  TABLE_BODY\n    TABLE_ROW\n      TABLE_CELL\n        STR \"1\"\n" },
        { "extended_alignments", kApp, "|a|b|c|\n|:-+:|-:+|-+|\n|1|2|3|\n\n",
            "TABLE\n  TABLE_SEPARATOR \"CRL\"\n  TABLE_HEAD\n    TABLE_ROW\n      TABLE_CELL\n"
            "        STR \"a\"\n      TABLE_CELL\n        STR \"b\"\n      TABLE_CELL\n        STR "
            "\"c\"\n"
            "  TABLE_BODY\n    TABLE_ROW\n      TABLE_CELL\n        STR \"1\"\n      TABLE_CELL\n"
            "        STR \"2\"\n      TABLE_CELL\n        STR \"3\"\n" },
        // A bar ends the cell inside an unclosed emphasis; a code span takes its bar along.
        { "bar_in_emphasis_and_code_span", kApp, "| *a | `b|c` |\n|---|---|\n| 1 | 2 |\n\n",
            "TABLE\n  TABLE_SEPARATOR \"ll\"\n  TABLE_HEAD\n    TABLE_ROW\n      TABLE_CELL\n"
            "        STR \"*\"\n        STR \"a\"\n      TABLE_CELL\n        CODE_SPAN \"b|c\"\n"
            "  TABLE_BODY\n    TABLE_ROW\n      TABLE_CELL\n        STR \"1\"\n      TABLE_CELL\n"
            "        STR \"2\"\n" },
        { "paragraph_text_is_no_table", kApp, "a b\nc d\n\n", "(no match)\n" },
    };

    // Can reuse the prefix Cases, since GoogleTest requires the prefix to be unique only within
    // one suite; the full test names still differ in the suite part.
    INSTANTIATE_TEST_SUITE_P(Cases, TableGrammar, testing::ValuesIn(kTableCases), case_name());
}

} // namespace vxmd
