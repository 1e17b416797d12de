// Conversion to HTML: input Markdown against the exact output of markdown_convert_text.

#include "markdown/conversion.h"
#include "tests/markdown/conversion_support.h"
#include "tests/markdown/treedump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The frames the HTML writer puts around a document with metadata and around the endnotes.
#define DOCUMENT_HEAD                                                                              \
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"                             \
    "<!DOCTYPE html>\n"                                                                            \
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"                                              \
    "<head>\n"
// Closes the head opened by DOCUMENT_HEAD. Expected strings put the title, meta and link lines
// between the two macros, and adjacent literals join into one. Not every metadata key brings the
// frame: the cases that set only Base Header Level or Quotes Language expect the bare blocks,
// while Title, Author or CSS expect the frame.
#define DOCUMENT_BODY "</head>\n<body>\n"
// Ends without a line feed, so the expected text in front of it has to supply one: a framed
// paragraph is written as "<p>Text</p>\n" before this macro, while the last paragraph of an
// unframed document ends right after its closing tag.
#define DOCUMENT_END "</body>\n</html>"
// Ends in an empty line, which is what the cases with notes after a paragraph or heading expect
// before the first item. The note_in_table_cell case can't use it: after a table the first <li>
// follows <ol> directly, so that case spells the opening out.
#define NOTES_BEGIN "<div class=\"footnotes\">\n<hr />\n<ol>\n\n"
// Starts with a line feed. Each item already ends in one, so together they make the empty line
// before </ol>; the same empty line separates two items in note_cycle.
#define NOTES_END "\n</ol>\n</div>\n"

namespace vxmd
{

namespace
{
    // The conversion as the passes describe it: the whole document tree, then the writer.
    std::string convert_whole_tree(const std::string &input, uint32_t extensions)
    {
        // All the passes below read this one preformatted text, in which tabs are expanded and two
        // line feeds are appended even to empty input. The buffer belongs to this function and is
        // freed at the end.
        markdown_buffer *formatted = markdown_preformat_input(input.c_str());
        markdown_context cx;
        // The extension bits have to be in the context before the first pass, because the parsers
        // consult them: without the notes bit, for instance, markdown_parse_notes returns null.
        cx.extensions = extensions;
        // References, notes and labels are collected in passes of their own before the document is
        // parsed, since a use may come before its definition. In "A[^1] and B[^1].\n\n[^1]: The
        // note.\n" both uses precede the note, and parsing the document first would find nothing
        // to resolve them with.
        cx.references = markdown_parse_references(cx, formatted->text);
        cx.notes = markdown_parse_notes(cx, formatted->text);
        // Either bit alone is enough to skip the label pass. With extensions 0 both are clear and
        // labels are still collected.
        if (!(extensions & (ext_compatibility | ext_no_labels)))
            cx.labels = markdown_parse_labels(cx, formatted->text);
        element *document = markdown_parse_document(cx, formatted->text);
        // Has to run between parsing and writing. The parser leaves the text of some blocks
        // unparsed in RAW elements, and this pass replaces them in place with the elements parsed
        // from that text.
        markdown_process_raw_blocks(cx, document);
        markdown_buffer *out = buffer_new("");
        // The writer appends to out, which therefore starts empty. It gets the same extension bits
        // as the parser, so both halves of the conversion agree on the options.
        markdown_write_elements(out, document, format_html, extensions);
        // Copies the text out before the buffer is freed, so the returned string doesn't depend on
        // out.
        std::string result = out->text;
        buffer_free(out, true);
        buffer_free(formatted, true);
        return result;
    }

    // Holds no state. It only ties the row type to the suite, so that GoogleTest runs every TEST_P
    // body below once for each row of kGolden and a new row is covered by both tests.
    class HtmlGolden : public testing::TestWithParam<text_case>
    {
    };

    TEST_P(HtmlGolden, ConvertsExactly)
    {
        // Compares whole strings, so every line feed counts, including a missing one at the end.
        // Many rows differ in nothing else: the "image_block" output ends in a line feed, while
        // "atx_closed" stops at </h1>.
        EXPECT_EQ(convert(GetParam().input, GetParam().extensions), GetParam().expected);
    }

    // The conversion writes HTML block by block and releases each block's tree: the same text as
    // writing the whole tree at once.
    TEST_P(HtmlGolden, BlockByBlockEqualsTheWholeTree)
    {
        // Some state has to survive from one block to the next, such as line feeds still owed
        // after an image and the numbers already given to notes. If the block-wise path lost any
        // of it, this comparison would fail, even for a row whose expected text had been adjusted
        // to match.
        EXPECT_EQ(convert(GetParam().input, GetParam().extensions),
            convert_whole_tree(GetParam().input, GetParam().extensions));
    }

    // Each row holds a name, the extension bits, the input and the exact output. Some results need
    // working out. In "h7" six of the seven marks set the level and the seventh stays in the text.
    // A base level is added to the heading's own level less one: base 2 with "# A" gives h2, while
    // base 5 with "### C" gives 7, which is held at h6. Ids keep letters and drop spaces and
    // punctuation, so "Hello, World!" becomes "helloworld". The second use of a note is a plain
    // link in brackets without an id, because the return link needs a single target.
    const text_case kGolden[] = {
        { "empty", kApp, "", "" },
        { "metadata_doc", kApp, "Title: A\nAuthor: B\n\nText\n\n",
            DOCUMENT_HEAD "\t<title>A</title>\n"
                          "\t<meta name=\"author\" content=\"B\"/>\n" DOCUMENT_BODY
                          "<p>Text</p>\n" DOCUMENT_END },
        { "metadata_compat", kApp | ext_compatibility, "Title: A\nAuthor: B\n\nText\n\n",
            "<p>Title: A\n"
            "Author: B</p>\n"
            "\n"
            "<p>Text</p>" },
        { "metadata_no_value", kApp, "Title:\n\nText",
            "<p>Title:</p>\n"
            "\n"
            "<p>Text</p>" },
        { "metadata_url", kApp, "http://x.org: y\n\nText",
            "<p>http://x.org: y</p>\n"
            "\n"
            "<p>Text</p>" },
        { "atx_closed", kApp, "# Head #\n", "<h1 id=\"head\">Head</h1>" },
        { "setext", kApp, "Head\n===\n", "<h1 id=\"head\">Head</h1>" },
        { "h6", kApp, "###### x", "<h6 id=\"x\">x</h6>" },
        { "h7", kApp, "####### x", "<h6 id=\"x\"># x</h6>" },
        { "heading_label", kApp, "## Intro [intro]\n", "<h2 id=\"intro\">Intro</h2>" },
        { "heading_link_not_label", kApp, "## See [x](y)",
            "<h2 id=\"seex\">See <a href=\"y\">x</a></h2>" },
        { "sections", kApp, "# A\n\np1\n\np2\n\n# B\n",
            "<h1 id=\"a\">A</h1>\n"
            "\n"
            "<p>p1</p>\n"
            "\n"
            "<p>p2</p>\n"
            "\n"
            "<h1 id=\"b\">B</h1>" },
        { "image_block", kApp, "![alt](pic.png)\n\n",
            "<figure>\n"
            "<img src=\"pic.png\" alt=\"alt\" />\n"
            "<figcaption>alt</figcaption></figure>\n" },
        { "image_compat", kApp | ext_compatibility, "![alt](pic.png)\n\n",
            "<p><img src=\"pic.png\" alt=\"alt\" /></p>" },
        // An image block does not reset the line-break counter: the pad before it leaves the
        // counter below zero, and the next block pays the line feeds owed.
        { "image_block_after_paragraph", kApp, "Intro\n\n![alt](pic.png)\n\nAfter\n",
            "<p>Intro</p>\n"
            "\n"
            "<figure>\n"
            "<img src=\"pic.png\" alt=\"alt\" />\n"
            "<figcaption>alt</figcaption></figure>\n"
            "\n"
            "\n"
            "\n"
            "<p>After</p>" },
        { "image_blocks_in_a_row", kApp, "Intro\n\n![a](p.png)\n\n![b](q.png)\n\n# H\n",
            "<p>Intro</p>\n"
            "\n"
            "<figure>\n"
            "<img src=\"p.png\" alt=\"a\" />\n"
            "<figcaption>a</figcaption></figure>\n"
            "\n"
            "\n"
            "\n"
            "<figure>\n"
            "<img src=\"q.png\" alt=\"b\" />\n"
            "<figcaption>b</figcaption></figure>\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "<h1 id=\"h\">H</h1>" },
        { "image_block_first", kApp, "![alt](pic.png)\n\nAfter\n",
            "<figure>\n"
            "<img src=\"pic.png\" alt=\"alt\" />\n"
            "<figcaption>alt</figcaption></figure>\n"
            "\n"
            "<p>After</p>" },
        { "div", kApp, "<div>\nx\n</div>\n\n",
            "<div>\n"
            "x\n"
            "</div>" },
        { "div_process", kApp | ext_process_html, "<div>\nx\n</div>\n\n",
            "<div>\n"
            "x\n"
            "</div>" },
        { "div_filter", kApp | ext_filter_html, "<div>\nx\n</div>\n\npara", "<p>para</p>" },
        { "style_filter", kApp | ext_filter_styles, "<style>p{}</style>\n\npara", "<p>para</p>" },
        { "nested_div", kApp, "<div>\n<div>\nx\n</div>\ny\n</div>\n\n",
            "<div>\n"
            "<div>\n"
            "x\n"
            "</div>\n"
            "y\n"
            "</div>" },
        { "mixed_case_div", kApp, "<Div>\nx\n</Div>\n\n",
            "<p><Div>\n"
            "x\n"
            "</Div></p>" },
        { "loose_list", kApp, "- a\n\n- b\n",
            "<ul>\n"
            "<li><p>a</p></li>\n"
            "<li><p>b</p></li>\n"
            "</ul>" },
        { "tight_list", kApp, "- a\n- b\n",
            "<ul>\n"
            "<li>a</li>\n"
            "<li>b</li>\n"
            "</ul>" },
        { "nested_list", kApp, "- a\n    - b\n- c\n",
            "<ul>\n"
            "<li>a\n"
            "\n"
            "<ul>\n"
            "<li>b</li>\n"
            "</ul></li>\n"
            "<li>c</li>\n"
            "</ul>" },
        { "ordered", kApp, "1. a\n2. b\n",
            "<ol>\n"
            "<li>a</li>\n"
            "<li>b</li>\n"
            "</ol>" },
        { "rule", kApp, "* * *\n\nafter",
            "<hr />\n"
            "\n"
            "<p>after</p>" },
        { "reference", kApp, "[Id]: http://x.org \"T\" width=20\n\n[Id] and ![pic][Id]\n",
            "<p><a href=\"http://x.org\" title=\"T\">Id</a> and <img src=\"http://x.org\" "
            "alt=\"pic\" "
            "id=\"id\" title=\"T\" style=\"width:20;\" /></p>" },
        { "note_twice", kApp, "A[^1] and B[^1].\n\n[^1]: The note.\n",
            "<p>A<sup id=\"fnref:1\"><a href=\"#fn:1\" title=\"see footnote\" "
            "class=\"footnote\">1</a></sup> and B<a href=\"#fn:1\" title=\"see footnote\" "
            "class=\"footnote\">[1]</a>.</p>\n"
            "\n" NOTES_BEGIN "<li id=\"fn:1\">\n"
            "<p>The note. <a href=\"#fnref:1\" title=\"return to article\" "
            "class=\"reversefootnote\">&#8617;</a></p>\n"
            "</li>\n" NOTES_END },
        { "self_note", kApp, "A[^1].\n\n[^1]: Self[^1].\n",
            "<p>A<sup id=\"fnref:1\"><a href=\"#fn:1\" title=\"see footnote\" "
            "class=\"footnote\">1</a></sup>.</p>\n"
            "\n" NOTES_BEGIN "<li id=\"fn:1\">\n"
            "<p>Self<a href=\"#fn:1\" title=\"see footnote\" class=\"footnote\">[1]</a>. <a "
            "href=\"#fnref:1\" title=\"return to article\" "
            "class=\"reversefootnote\">&#8617;</a></p>\n"
            "</li>\n" NOTES_END },
        { "note_cycle", kApp, "A[^1].\n\n[^1]: One[^2].\n\n[^2]: Two[^1].\n",
            "<p>A<sup id=\"fnref:1\"><a href=\"#fn:1\" title=\"see footnote\" "
            "class=\"footnote\">1</a></sup>.</p>\n"
            "\n" NOTES_BEGIN "<li id=\"fn:1\">\n"
            "<p>One<sup id=\"fnref:2\"><a href=\"#fn:2\" title=\"see footnote\" "
            "class=\"footnote\">2</a></sup>. <a href=\"#fnref:1\" title=\"return to article\" "
            "class=\"reversefootnote\">&#8617;</a></p>\n"
            "</li>\n"
            "\n"
            "<li id=\"fn:2\">\n"
            "<p>Two<a href=\"#fn:1\" title=\"see footnote\" class=\"footnote\">[1]</a>. <a "
            "href=\"#fnref:2\" title=\"return to article\" "
            "class=\"reversefootnote\">&#8617;</a></p>\n"
            "</li>\n" NOTES_END },
        { "citation", kApp, "See [p. 5][#key].\n\n[#key]: A Book.\n",
            "<p>See <a class=\"citation\" href=\"#fn:1\" title=\"Jump to citation\">[<span "
            "class=\"locator\">p. 5</span>, 1]<span class=\"citekey\" "
            "style=\"display:none\">key</span></a>.</p>\n"
            "\n" NOTES_BEGIN "<li id=\"fn:1\" class=\"citation\"><span class=\"citekey\" "
            "style=\"display:none\">key</span><p>A Book.</p>\n"
            "</li>\n" NOTES_END },
        // The citation in the note's own text shares the note's body after its locator.
        { "citation_citing_itself", kApp, "[p. 1][#k]\n\n[#k]: Book [p. 2][#k].\n",
            "<p><a class=\"citation\" href=\"#fn:1\" title=\"Jump to citation\">[<span "
            "class=\"locator\">p. 1</span>, 1]<span class=\"citekey\" "
            "style=\"display:none\">k</span></a></p>\n"
            "\n" NOTES_BEGIN "<li id=\"fn:1\" class=\"citation\"><span class=\"citekey\" "
            "style=\"display:none\">k</span><p>Book <a class=\"citation\" href=\"#fn:1\" "
            "title=\"Jump to citation\">[<span class=\"locator\">p. 2</span>, 1]<span "
            "class=\"citekey\" style=\"display:none\">k</span></a>.</p>\n"
            "</li>\n" NOTES_END },
        { "citation_unmatched", kApp, "See [#nokey].\n",
            "<p>See <span class=\"externalcitation\">[#nokey]</span>.</p>" },
        { "notcited", kApp, "[notcited][#key]\n\n[#key]: A Book.\n",
            "<p><span class=\"notcited\" id=\"1\"><span class=\"citekey\" "
            "style=\"display:none\">key</span></span></p>\n"
            "\n" NOTES_BEGIN "<li id=\"fn:1\" class=\"citation\"><span class=\"citekey\" "
            "style=\"display:none\">key</span><p>A Book.</p>\n"
            "</li>\n" NOTES_END },
        { "glossary", kApp, "Use [^g].\n\n[^g]: glossary: Term (sort)\n    The meaning.\n",
            "<p>Use <sup id=\"fnref:1\"><a href=\"#fn:1\" title=\"see footnote\" class=\"footnote "
            "glossary\">1</a></sup>.</p>\n"
            "\n" NOTES_BEGIN "<li id=\"fn:1\">\n"
            "<span class=\"glossary name\">Term</span><span class=\"glossary sort\" "
            "style=\"display:none\">sort</span>: <p>The meaning. <a href=\"#fnref:1\" "
            "title=\"return "
            "to article\" class=\"reversefootnote\">&#8617;</a></p>\n"
            "</li>\n" NOTES_END },
        { "deflist", kApp, "Apple\n: A fruit.\n\nPear\n: Another.\n",
            "<dl>\n"
            "<dt>Apple</dt>\n"
            "<dd>\n"
            "<p>A fruit.</p></dd>\n"
            "\n"
            "<dt>Pear</dt>\n"
            "<dd>\n"
            "<p>Another.</p></dd>\n"
            "</dl>\n" },
        { "quote", kApp, "> a\n> > b\n",
            "<blockquote>\n"
            "<p>a</p>\n"
            "\n"
            "<blockquote>\n"
            "<p>b</p>\n"
            "</blockquote>\n"
            "</blockquote>" },
        { "code", kApp, "    x < y\n\n    z\n",
            "<pre><code>x &lt; y\n"
            "\n"
            "z\n"
            "</code></pre>" },
        { "base_level", kApp, "Base Header Level: 2\n\n# A\n", "<h2 id=\"a\">A</h2>" },
        { "base_level_cap", kApp, "Base Header Level: 5\nTitle: T\n\n### C\n",
            DOCUMENT_HEAD "\t<title>T</title>\n" DOCUMENT_BODY
                          "<h6 id=\"c\">C</h6>\n" DOCUMENT_END },
        { "hello_id", kApp, "# Hello, World!\n", "<h1 id=\"helloworld\">Hello, World!</h1>" },
        { "french", kApp, "Quotes Language: french\n\n\"mot\"\n", "<p>&#171;mot&#187;</p>" },
        { "german", kApp, "Quotes Language: german\n\n'a' \"b\"\n",
            "<p>&#8218;a&#8216; &#8222;b&#8220;</p>" },
        { "table_lcR", kApp, "| a | b | c |\n|---|:-:|-:+|\n| 1 | 2 | 3 |\n",
            "\n"
            "\n"
            "<table>\n"
            "<colgroup>\n"
            "<col style=\"text-align:left;\"/>\n"
            "<col style=\"text-align:center;\"/>\n"
            "<col style=\"text-align:right;\" class=\"extended\"/>\n"
            "</colgroup>\n"
            "\n"
            "<thead>\n"
            "<tr>\n"
            "\t<th style=\"text-align:left;\">a</th>\n"
            "\t<th style=\"text-align:center;\">b</th>\n"
            "\t<th style=\"text-align:right;\">c</th>\n"
            "</tr>\n"
            "</thead>\n"
            "\n"
            "<tbody>\n"
            "<tr>\n"
            "\t<td style=\"text-align:left;\">1</td>\n"
            "\t<td style=\"text-align:center;\">2</td>\n"
            "\t<td style=\"text-align:right;\">3</td>\n"
            "</tr>\n"
            "</tbody>\n"
            "</table>\n" },
        { "table_caption", kApp, "[Results][tab1]\n| a |\n|---|\n| 1 |\n\nSee [tab1][].\n",
            "\n"
            "\n"
            "<table>\n"
            "<caption id=\"tab1\">Results</caption>\n"
            "<colgroup>\n"
            "<col style=\"text-align:left;\"/>\n"
            "</colgroup>\n"
            "\n"
            "<thead>\n"
            "<tr>\n"
            "\t<th style=\"text-align:left;\">a</th>\n"
            "</tr>\n"
            "</thead>\n"
            "\n"
            "<tbody>\n"
            "<tr>\n"
            "\t<td style=\"text-align:left;\">1</td>\n"
            "</tr>\n"
            "</tbody>\n"
            "</table>\n"
            "<p>See <a href=\"#tab1\">tab1</a>.</p>" },
        { "mailto", kApp, "[Mail me](mailto:me@x.org \"Me\")",
            "<p><a "
            "href=\"&#x6d;&#97;&#105;&#x6c;&#x74;&#x6f;&#x3a;&#x6d;&#x65;&#x40;&#x78;&#x2e;&#x6f;&#"
            "x72;"
            "&#x67;\" title=\"&#x4d;&#x65;\">&#77;&#x61;&#x69;&#108; &#x6d;&#101;</a></p>" },
        { "autolink_mail", kApp, "<me@x.org>",
            "<p><a "
            "href=\"&#x6d;&#97;&#105;&#x6c;&#x74;&#x6f;&#x3a;&#x6d;&#x65;&#x40;&#x78;&#x2e;&#x6f;&#"
            "x72;"
            "&#x67;\">&#x6d;&#x65;&#64;&#x78;&#x2e;&#111;&#x72;&#103;</a></p>" },
        { "tab_letter", kApp, "a\tb", "<p>a b</p>" },
        { "tab_four", kApp, "abcd\tb", "<p>abcd b</p>" },
        { "tab_after_newline", kApp, "x\n\ty",
            "<p>x\n"
            " y</p>" },
        { "math", kApp, "\\\\[x\\\\]", "<p><span class=\"math\">\\[x\\]</span></p>" },
        { "css", kApp, "CSS: s.css\n\nx",
            DOCUMENT_HEAD
            "\t<link type=\"text/css\" rel=\"stylesheet\" href=\"s.css\"/>\n" DOCUMENT_BODY
            "<p>x</p>\n" DOCUMENT_END },
        { "smart", kApp, "\"Don't\" -- a...b---c 1-2",
            "<p>&#8220;Don&#8217;t&#8221; &#8211; a&#8230;b&#8212;c 1&#8211;2</p>" },
        { "compat_table", kApp | ext_compatibility, "| a |\n|---|\n| 1 |\n",
            "<p>| a |\n"
            "|&#8212;|\n"
            "| 1 |</p>" },
        { "alt_escaped", kApp, "![a \"b\" <c> &amp;](p.png)",
            "<figure>\n"
            "<img src=\"p.png\" alt=\"a b &lt;c&gt; &amp;\" />\n"
            "<figcaption>a &#8220;b&#8221; <c> &amp;</figcaption></figure>\n" },
        { "hr_then_bullet", kApp, "* * *\nfoo\n",
            "<ul>\n"
            "<li><ul>\n"
            "<li>*\n"
            "foo</li>\n"
            "</ul></li>\n"
            "</ul>" },
        { "line_break", kApp, "a  \nb\n",
            "<p>a<br/>\n"
            "b</p>" },
        { "reference_no_attributes", kApp, "[Id]: /u\n\n![x][Id]\n",
            "<figure>\n"
            "<img src=\"/u\" alt=\"x\" id=\"id\" />\n"
            "<figcaption>x</figcaption></figure>\n" },
        { "note_in_table_cell", kApp, "| a[^1] |\n|---|\n| b |\n\n[^1]: N.\n",
            "\n"
            "\n"
            "<table>\n"
            "<colgroup>\n"
            "<col style=\"text-align:left;\"/>\n"
            "</colgroup>\n"
            "\n"
            "<thead>\n"
            "<tr>\n"
            "\t<th style=\"text-align:left;\">a<sup id=\"fnref:1\"><a href=\"#fn:1\" title=\"see "
            "footnote\" class=\"footnote\">1</a></sup></th>\n"
            "</tr>\n"
            "</thead>\n"
            "\n"
            "<tbody>\n"
            "<tr>\n"
            "\t<td style=\"text-align:left;\">b</td>\n"
            "</tr>\n"
            "</tbody>\n"
            "</table>\n"
            "<div class=\"footnotes\">\n"
            "<hr />\n"
            "<ol><li id=\"fn:1\">\n"
            "<p>N. <a href=\"#fnref:1\" title=\"return to article\" "
            "class=\"reversefootnote\">&#8617;</a></p>\n"
            "</li>\n" NOTES_END },
        { "external_citation_locator", kApp, "[p. 2][#none]\n",
            "<p><span class=\"externalcitation\">[p. 2][#none]</span></p>" },
        { "html_comment_block", kApp, "<!-- c -->\n\npara\n",
            "<!-- c -->\n"
            "\n"
            "<p>para</p>" },
    };

    // ValuesIn makes one test instance per row for each TEST_P of the suite. case_name() supplies
    // the suffix of the instance names, which GoogleTest requires to be unique within the suite,
    // so two rows can't share a name.
    INSTANTIATE_TEST_SUITE_P(Cases, HtmlGolden, testing::ValuesIn(kGolden), case_name());
}

// The rows above mostly exercise one construct each. These documents chain many of them, so that
// spacing, heading labels and note numbers have to carry over block borders of different kinds.
TEST(MarkdownConvert, BlockByBlockEqualsTheWholeTreeForMixedDocuments)
{
    // The first document opens with metadata, has notes 1 and 2 refer to each other, and uses
    // notes from a heading, a paragraph, a quote inside a list and a definition. The definitions
    // stand in the middle, so blocks that follow them are covered too. The second has neither
    // metadata nor notes, and its reference is defined just before its use.
    const char *documents[] = {
        "Title: T\nQuotes Language: german\n\n# Head[^1] with \"quotes\"\n\nText[^2] and "
        "[#c].\n\n## Sub [sub]\n\n- item[^1]\n\n    > quoted[^g]\n\n- [See][sub]\n\n"
        "[^1]: One[^2].\n\n    Two paragraphs.\n\n[^2]: Two[^1].\n[#c]: Cited.\n"
        "[^g]: glossary: Term (t)\n    Meaning.\n\n| a | b |\n|--|-:|\n| 1 | 2 |\n\n"
        "Apple\n: Fruit[^2].\n\n<div>\n*x*\n</div>\n\n![pic](p.png)\n\nEnd.\n",
        "Plain\n\n    code\n\n* * *\n\n1. a\n2. b\n\n    - c\n\n[r]: /u \"T\"\n\n[x][r] "
        "<me@x.org>\n",
    };
    // Two documents under four settings give eight comparisons. The compatibility setting takes
    // the path without the label pass, and 0u switches every extension off. The message prints the
    // bits and the document, since neither is part of the test's name.
    for (const char *document : documents)
        for (uint32_t extensions : { kApp, kApp | ext_process_html, kApp | ext_compatibility, 0u })
            EXPECT_EQ(convert(document, extensions), convert_whole_tree(document, extensions))
                << extensions << "\n"
                << document;
}

// Output handed on in pieces while the parse goes on is the same output, endnotes included,
// in every format; a writer that fails is not called again and the conversion says so.
TEST(MarkdownConvert, PiecewiseOutputEqualsTheWholeOutput)
{
    // Builds 4000 sections of roughly 100 bytes each, about 420,000 bytes in all, so that the
    // output is long enough to be handed on in more than one piece. Every section has its own
    // note, which leaves 4000 endnotes to be written after the last block.
    std::string long_document;
    for (int i = 0; i < 4000; ++i)
        long_document += "## Part " + std::to_string(i) + "\n\nText with a note[^n"
            + std::to_string(i) + "] and *emphasis*.\n\n| a | b |\n|--|--|\n| 1 | 2 |\n\n[^n"
            + std::to_string(i) + "]: The note.\n\n";
    // What the callback knows between calls. It travels through the untyped context pointer, so
    // the object passed to the conversion has to be of exactly this type.
    struct collected {
        std::string text;
        int pieces = 0;
        // A negative value means no limit, because the callback lowers only positive values and
        // refuses only at zero.
        int calls_left = -1; // fails once this reaches 0
    };
    // Captures nothing, so it can convert to a plain function pointer; all of its state comes
    // through context.
    const auto write = [](void *context, const char *bytes, std::size_t length) {
        auto *c = static_cast<collected *>(context);
        // Tested before the count is lowered, so a limit of n accepts n calls. With 1, the first
        // call lowers it to 0 and succeeds, and the next is refused. A refused call stores nothing
        // and isn't counted, so pieces is the number of accepted calls.
        if (c->calls_left == 0)
            return false;
        if (c->calls_left > 0)
            --c->calls_left;
        // Takes the length as given and doesn't look for a terminating null. The bytes are copied,
        // so nothing points into the caller's memory after the return.
        c->text.append(bytes, length);
        ++c->pieces;
        return true;
    };
    for (uint32_t format :
        { uint32_t(format_html), uint32_t(format_latex), uint32_t(format_odf) }) {
        // A fresh collector for each format, since text and pieces add up over calls and the
        // output of one format would otherwise run into the next.
        collected out;
        EXPECT_TRUE(markdown_convert_to_writer(long_document, kApp, format, write, &out));
        // The joined pieces have to match the one-string conversion byte for byte, so a piece that
        // is lost, repeated or out of order shows up here.
        EXPECT_EQ(out.text, convert(long_document, kApp, format)) << format;
        // Guards the comparison above: output delivered in one piece would match trivially. The
        // failing run below also needs a second HTML piece to refuse. For the other two formats
        // only the joined text is checked.
        if (format == format_html) {
            EXPECT_GT(out.pieces, 1);
        }
    }
    collected failing;
    // Allows one call. The first piece is taken and the second refused, which gives the false
    // result and the single counted piece expected below.
    failing.calls_left = 1;
    EXPECT_FALSE(markdown_convert_to_writer(long_document, kApp, format_html, write, &failing));
    EXPECT_EQ(failing.pieces, 1);
}

TEST(MarkdownConvert, UnknownFormatEndsTheProcessWithItsMessage)
{
    // EXPECT_EXIT runs the conversion in a child process, so the exit doesn't end the test
    // program. The pattern is matched against what the child writes to standard error, and its
    // anchors allow no output before or after the message.
    EXPECT_EXIT(convert("x", kApp, 8), testing::ExitedWithCode(1),
        "^print_element - unknown format = 8\n$");
}

TEST(MarkdownConvert, NoteNumbersAreNotCapped)
{
    // All 10001 uses stand in a single paragraph, with the definitions after it. Notes are
    // numbered in order of first use, so the note labelled 10001 also gets the number 10001, and
    // the searches below can rely on that.
    std::string input;
    for (int i = 1; i <= 10001; ++i)
        input += "[^" + std::to_string(i) + "]";
    // The blank line ends the paragraph of uses, so that the first definition starts a block of
    // its own.
    input += "\n\n";
    for (int i = 1; i <= 10001; ++i)
        input += "[^" + std::to_string(i) + "]: n\n\n";
    std::string html = convert(input, kApp);
    // The first search looks for the use in the text and the second for the entry in the endnotes.
    // Both numbers have to be written in full, as the patterns include the closing quotes.
    EXPECT_NE(html.find("<sup id=\"fnref:10001\"><a href=\"#fn:10001\""), std::string::npos);
    EXPECT_NE(html.find("<li id=\"fn:10001\">"), std::string::npos);
}

// Deep nesting of block quotes and lists stops at the nesting limit; the rest stays text.
TEST(MarkdownConvert, DeeplyNestedBlocksConvert)
{
    // Covers both quote spellings and both list kinds. The loop variable is a std::string, not a
    // pointer to the literal, because its length is needed below.
    for (const std::string unit : { ">", "> ", "* ", "1. " }) {
        std::string input;
        // Dividing by the marker's length keeps each input near 100,000 bytes: 100,000 levels for
        // ">", 50,000 for the two-byte markers and 33,333 for "1. ".
        for (int i = 0; i < 100000 / int(unit.size()); ++i)
            input += unit;
        input += "x\n";
        std::string html = convert(input, kApp);
        // Checks only that the conversion returns and the innermost text survives. The depth at
        // which markers turn into text is left open, so changing the limit doesn't break this
        // test.
        EXPECT_NE(html.find("x"), std::string::npos) << unit;
    }
}

TEST(MarkdownConvert, PreformattingExpandsTabsToFourColumns)
{
    // A tab fills up to the next multiple of four columns. After "a" that takes three spaces,
    // while after "abcd" the column is already 4 and a full four are added. A line feed starts the
    // count again. The count is in bytes: the two-byte letter in the last case leaves room for two
    // spaces. Each result ends in two added line feeds, even for empty input.
    struct {
        const char *input;
        const char *expected;
    } cases[] = { { "", "\n\n" }, { "a\tb", "a   b\n\n" }, { "abcd\tb", "abcd    b\n\n" },
        { "x\n\ty", "x\n    y\n\n" }, { "\xc3\xa9\tz", "\xc3\xa9  z\n\n" } };
    for (const auto &c : cases) {
        // The caller owns the returned buffer. The check below is an EXPECT, which lets the loop
        // go on after a mismatch, so the buffer is freed either way.
        markdown_buffer *b = markdown_preformat_input(c.input);
        EXPECT_STREQ(b->text, c.expected) << c.input;
        buffer_free(b, true);
    }
}

TEST(MarkdownConvert, RawBlockPiecesParseInOrder)
{
    markdown_context cx;
    cx.extensions = kApp;
    // The byte \x01 separates the pieces of a raw block. The literal is split in two because a hex
    // escape takes in every hex digit that follows, and the "b" would otherwise become part of it.
    // The doubled separator encloses an empty piece, which leaves no element in the result.
    element *raw = cx.arena.mk_str_key("a\n\x01\x01"
                                       "b\n\n\x01",
        RAW);
    // Rewrites the element in place: raw goes in as RAW and comes out as a LIST of its parsed
    // pieces. The piece ending in one line feed becomes PLAIN, and the one ending in a blank line
    // becomes PARAGRAPH.
    markdown_process_raw_blocks(cx, raw);
    EXPECT_EQ(dump_elements(raw), "LIST\n  PLAIN\n    STR \"a\"\n  PARAGRAPH\n    STR \"b\"\n");
}

TEST(MarkdownConvert, DocumentTree)
{
    markdown_context cx;
    cx.extensions = kApp;
    // Calls the parser without preformatting, so the input has to bring its own closing blank
    // line. Metadata keys are stored in lower case while the values keep theirs, and DOCUMENT_END
    // closes the list of blocks.
    element *doc = markdown_parse_document(cx, "Title: A\nAuthor: B\n\nText\n\n");
    EXPECT_EQ(dump_elements(doc),
        "METADATA\n  META_KEY \"title\"\n    META_VALUE \"A\"\n"
        "  META_KEY \"author\"\n    META_VALUE \"B\"\n"
        "PARAGRAPH\n  STR \"Text\"\nDOCUMENT_END\n");
    // A note's body stays RAW at this stage and ends in one line feed more than the input has. The
    // label is kept twice, as the text of the NOTE and in its NOTE_LABEL child.
    element *note = markdown_parse_notes(cx, "[^n]: Body.\n\n");
    EXPECT_EQ(dump_elements(note), "NOTE \"n\"\n  RAW \"Body.\\n\\n\\n\"\n  NOTE_LABEL \"n\"\n");
    // Leaves only the smart bit set. Without the notes bit the same text yields no notes at all,
    // which is a null list.
    cx.extensions = ext_smart;
    EXPECT_EQ(markdown_parse_notes(cx, "[^n]: Body.\n\n"), nullptr);
}

TEST(MarkdownConvert, MetadataLookups)
{
    const char *text = "title: My Doc\nQuotes Language: German Guillemets\n\nBody\n";
    // The key matches whatever its case: "Title" finds "title:". The result is a separate C string
    // which the caller has to release with free.
    char *title = markdown_extract_metadata(text, kApp, "Title");
    // An ASSERT, so that the test stops here on a missing value.
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "My Doc");
    std::free(title);
    // Unlike the title, the value of this key comes back normalized, in lower case and without
    // spaces: "German Guillemets" gives "germanguillemets".
    char *language = markdown_extract_metadata(text, kApp, "quotes language");
    EXPECT_STREQ(language, "germanguillemets");
    std::free(language);
    // A key that is absent and a text without metadata give the same null result, so a caller
    // can't tell the two apart.
    EXPECT_EQ(markdown_extract_metadata(text, kApp, "author"), nullptr);
    EXPECT_EQ(markdown_extract_metadata("no metadata\n", kApp, "title"), nullptr);

    markdown_context cx;
    cx.extensions = kApp;
    element *doc = markdown_parse_document(cx, "A: b\n\n# H\n\n");
    // This lookup goes by element kind, not by metadata key, and it descends into children:
    // META_VALUE sits two levels down, below METADATA and META_KEY.
    EXPECT_TRUE(markdown_tree_contains_key(doc, META_VALUE));
    EXPECT_TRUE(markdown_tree_contains_key(doc, HEADING_1));
    EXPECT_FALSE(markdown_tree_contains_key(doc, TABLE));
    // The name is given in the lower-case form in which the parser stores it, although the
    // document spells it "A".
    EXPECT_NE(markdown_find_metadata_key("a", doc), nullptr);
}

} // namespace vxmd
