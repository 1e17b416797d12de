// Input that no writer can be blamed for: bytes that are no text, brackets, references and
// blocks nested or repeated far beyond any document. The conversion must stay complete and
// correct (how fast and how small it stays is measured in bench/markdown).

#include "markdown/conversion.h"
#include "tests/markdown/conversion_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <pthread.h>
#include <string>

namespace vxmd
{

namespace
{
    const std::string kReplacement = "\xEF\xBF\xBD";

    std::string repeat(const std::string &unit, int times)
    {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += unit;
        return s;
    }
}

TEST(MarkdownHostileInput, NulAndFfBytesBecomeReplacementCharacters)
{
    const std::string expected = "<p>a</p>\n\n<p>b " + kReplacement + " c</p>\n\n<p>d</p>";
    EXPECT_EQ(convert(std::string_view("a\n\nb \xff c\n\nd\n")), expected);
    const char with_nul[] = "a\n\nb \0 c\n\nd\n";
    EXPECT_EQ(convert(std::string_view(with_nul, sizeof with_nul - 1)), expected);
    // The C-string entry reads up to its NUL, but a 0xFF byte no longer ends the text there.
    char *html = markdown_convert_text("a\n\nb \xff c\n\nd\n", kApp, format_html);
    EXPECT_EQ(std::string(html), expected);
    std::free(html);

    // The replacement counts its three bytes toward the tab stops, as if written in the text.
    markdown_buffer *b = markdown_preformat_input(std::string_view("\0\t|", 3));
    EXPECT_EQ(std::string(b->text), kReplacement + " |\n\n");
    buffer_free(b, true);
}

// Brackets nested deeper than spans may nest stay text, all of them, and what follows too.
TEST(MarkdownHostileInput, DeeplyNestedBracketsStayComplete)
{
    EXPECT_EQ(convert("[[[a]]](x)"), "<p><a href=\"x\">[[a]]</a></p>");
    const int depth = 3 * kMaxNesting;
    const std::string html = convert(repeat("[", depth) + "b" + repeat("]", depth) + "(x) end");
    EXPECT_EQ(count(html, "["), std::size_t(depth));
    EXPECT_EQ(count(html, "]"), std::size_t(depth));
    EXPECT_NE(html.find("b"), std::string::npos);
    EXPECT_NE(html.find("end</p>"), std::string::npos);
}

// Openers left unclosed at the nesting limit stay text; what follows them at a shallower depth
// is still parsed as usual.
TEST(MarkdownHostileInput, SpansAfterOpenersAtTheNestingLimitStillRender)
{
    for (int openers : { kMaxNesting - 1, kMaxNesting, kMaxNesting + 1, 3 * kMaxNesting }) {
        const std::string html = convert(repeat("[", openers) + "*a* b **strong** c\n");
        EXPECT_NE(html.find("<em>a</em>"), std::string::npos) << openers << ": " << html;
        EXPECT_NE(html.find("<strong>strong</strong>"), std::string::npos) << openers;
        EXPECT_EQ(count(html, "["), std::size_t(openers)) << openers;
    }
}

// Openers repeated up to and past the nesting limit, some closed by spans the parse looks ahead
// for: every letter stays in the output once, every tag opened is closed, and a paragraph after
// them converts as it does alone.
TEST(MarkdownHostileInput, EmphasisOpenersPastTheNestingLimitKeepTheirText)
{
    const std::string after = "\n\n*x* and **y** and `z`\n";
    const std::string alone = convert(after);
    const std::string tail = alone.substr(alone.find("<p>"));
    for (const std::string unit :
        { "**a ", "*a ", "_a *a ", "*a **a ", "**a *a **b** a* ", "[a *a " }) {
        for (int times : { kMaxNesting - 1, kMaxNesting + 1, 3 * kMaxNesting }) {
            const std::string input = repeat(unit, times) + "b" + after;
            const std::string html = convert(input);
            const std::string where = unit + " x" + std::to_string(times);
            EXPECT_EQ(count(html, "a"), count(input, "a")) << where;
            EXPECT_EQ(count(html, "b"), count(input, "b")) << where;
            EXPECT_EQ(count(html, "<em>"), count(html, "</em>")) << where;
            EXPECT_EQ(count(html, "<strong>"), count(html, "</strong>")) << where;
            EXPECT_NE(html.find(tail), std::string::npos) << where;
        }
    }
}

TEST(MarkdownHostileInput, ThousandsOfReferencesAllResolve)
{
    const int n = 5000;
    std::string input;
    for (int i = 0; i < n; ++i)
        input += "[r" + std::to_string(i) + "]: /u" + std::to_string(i) + "\n";
    input += "\n";
    for (int i = n - 1; i >= 0; --i)
        input += "[x][R" + std::to_string(i) + "] ";
    const std::string html = convert(input);
    EXPECT_EQ(count(html, "<a href="), std::size_t(n));
    EXPECT_NE(html.find("<a href=\"/u0\">x</a>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"/u4999\">x</a>"), std::string::npos);
}

// How deep the elements opened by `open` and closed by `close` nest in html.
int nesting_depth(const std::string &html, const std::string &open, const std::string &close)
{
    int depth = 0, deepest = 0;
    for (std::size_t at = 0; at < html.size(); ++at) {
        if (html.compare(at, open.size(), open) == 0)
            deepest = std::max(deepest, ++depth);
        else if (html.compare(at, close.size(), close) == 0)
            --depth;
    }
    return deepest;
}

// Quotes and lists nest up to the block nesting limit; the markers beyond it and the text
// inside are kept as text, on one line and over several.
TEST(MarkdownHostileInput, BlocksNestedBeyondTheLimitKeepTheirText)
{
    struct {
        const char *unit;
        const char *open;
        const char *close;
        const char *literal;
    } cases[] = { { "> ", "<blockquote>", "</blockquote>", "&gt;" }, { "* ", "<ul>", "</ul>", "*" },
        { "1. ", "<ol>", "</ol>", "1." } };
    const int depth = 4 * kMaxBlockNesting;
    for (const auto &c : cases) {
        const std::string line = repeat(c.unit, depth) + "x";
        for (int lines : { 1, 3 }) {
            const std::string html = convert(repeat(line + "\n", lines));
            EXPECT_EQ(nesting_depth(html, c.open, c.close), kMaxBlockNesting) << c.unit;
            EXPECT_EQ(count(html, "x"), std::size_t(lines)) << c.unit;
            EXPECT_GE(count(html, c.literal), std::size_t(lines * (depth - kMaxBlockNesting)))
                << c.unit;
        }
    }
}

// Spans opened again and again without a close stay text, every one of them (a single star
// may still close on the next one).
TEST(MarkdownHostileInput, UnclosedSpansStayText)
{
    const int n = 2000;
    for (const std::string unit : { "**a ", "*a ", "_a ", "\"'a ", "`a " }) {
        const std::string html = convert(repeat(unit, n));
        EXPECT_EQ(count(html, "a"), std::size_t(n)) << unit;
        EXPECT_EQ(html.find("<strong>"), std::string::npos) << unit;
    }
}

// Carriage returns end lines like line feeds, also where a definition list is looked for.
TEST(MarkdownHostileInput, DefinitionListsWithCarriageReturns)
{
    for (const char *input : { "Apple\r: A fruit.\r\rPear\r: Another.\r",
             "Apple\r\n: A fruit.\r\n\r\nPear\r\n: Another.\r\n" }) {
        const std::string html = convert(input);
        EXPECT_NE(html.find("<dt>Apple</dt>"), std::string::npos) << html;
        EXPECT_NE(html.find("<dt>Pear</dt>"), std::string::npos) << html;
    }
}

namespace
{
    // Runs f on a thread with a stack of the given size: a walk that recurses once per note of a
    // chain would run out of it.
    template <class F> void on_small_stack(std::size_t stack_size, F f)
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stack_size);
        pthread_t thread;
        auto run = [](void *arg) -> void * {
            (*static_cast<F *>(arg))();
            return nullptr;
        };
        ASSERT_EQ(pthread_create(&thread, &attributes, run, &f), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }
}

// Notes that refer to each other in a long chain, from the text and from a heading and an image
// whose plain text takes in the notes' text, in every format.
TEST(MarkdownHostileInput, LongChainsOfNotesNeedNoDeepStack)
{
    const int n = 10000;
    std::string notes;
    for (int i = 1; i < n; ++i)
        notes += "[^" + std::to_string(i) + "]: Note " + std::to_string(i) + " and [^"
            + std::to_string(i + 1) + "].\n\n";
    notes += "[^" + std::to_string(n) + "]: Last.\n";
    const std::string input = "# Head[^1]\n\n![pic[^1]](p.png)\n\nText[^1].\n\n" + notes;
    on_small_stack(256 << 10, [&] {
        // HTML lists every note at the end; the formats that write a note's text where it is
        // referenced stop nesting notes in notes at the nesting limit.
        for (uint32_t format : { format_html, format_latex, format_groff, format_odf }) {
            char *output = markdown_convert_text(input, kApp, format);
            const std::string text = output;
            std::free(output);
            EXPECT_NE(text.find("Note 1 "), std::string::npos) << format;
            if (format == format_html) {
                EXPECT_NE(text.find("Last."), std::string::npos);
            }
        }
    });
}

TEST(MarkdownHostileInput, ImageAltTextWithANoteReferringToItself)
{
    EXPECT_EQ(convert("![alt[^1]](p.png)\n\n[^1]: img note[^1].\n"),
        "<figure>\n"
        "<img src=\"p.png\" alt=\"altimg note1.1\" />\n"
        "<figcaption>alt<sup id=\"fnref:1\"><a href=\"#fn:1\" title=\"see footnote\" "
        "class=\"footnote\">1</a></sup></figcaption></figure>\n"
        "\n"
        "<div class=\"footnotes\">\n"
        "<hr />\n"
        "<ol>\n"
        "<li id=\"fn:1\">\n"
        "<p>img note<a href=\"#fn:1\" title=\"see footnote\" class=\"footnote\">[1]</a>. <a "
        "href=\"#fnref:1\" title=\"return to article\" class=\"reversefootnote\">&#8617;</a></p>\n"
        "</li>\n"
        "\n"
        "</ol>\n"
        "</div>\n");
}

} // namespace vxmd
