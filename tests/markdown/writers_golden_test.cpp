// The non-HTML writers: input Markdown against the exact output of markdown_convert_text, and
// the fatal exits of the writers that meet an element they cannot write.

#include "markdown/conversion.h"
#include "tests/markdown/conversion_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vxmd
{

namespace
{
    // Each row gives a name, a format number, the Markdown input and the expected text. The number
    // picks the writer, as the expected texts show: 1 is LaTeX, 2 memoir, 4 OPML, 5 groff and 7
    // the ODF body. Metadata can still change what format 1 writes: "LaTeX Mode: memoir" gives the
    // adjustwidth code block of format 2, and "LaTeX Mode: beamer" turns third-level headings into
    // frames.
    class WriterGolden : public testing::TestWithParam<format_case>
    {
    };

    // The whole string is compared, so a line break at the very end counts. latex_inline ends
    // without one after "next", while latex_table ends with one after its closing \end. A change
    // in how a writer separates blocks can therefore break many rows at once.
    TEST_P(WriterGolden, ConvertsExactly)
    {
        // The same extension flags apply to every row, so smart punctuation is part of what is
        // expected. A typed "--" stays as two hyphens in LaTeX, becomes \[en] in groff and &#8211;
        // in ODF.
        EXPECT_EQ(convert(GetParam().input, kApp, GetParam().format), GetParam().expected);
    }

    // Some expected values have to be worked out. In latex_image_dimensions, 2IN becomes 2in, 40px
    // becomes 40pt, a bare 3 becomes 3pt and 50% becomes 0.5\textwidth. In latex_settings a base
    // level of 3 moves "# H" from \part down to \section. A note's text is written at its first
    // use and later uses refer back to it: \footnote{N.} and then \footnotemark[1] in LaTeX, an
    // .FS block and then [1] in groff. A text line that starts with a dot gets \& in front in
    // groff, which would otherwise read it as a request.
    const format_case kCases[] = {
        { "latex_inline", 1,
            "# Head\n"
            "\n"
            "A *b* **c** `d_e` -- \"q\" 's' it's... 100% {x} #$&_ a/b //c ~ ^ | \\\\ z  \n"
            "next\n",
            "\\part{Head}\n"
            "\\label{head}\n"
            "\n"
            "A \\emph{b} \\textbf{c} \\texttt{d\\_e} -- ``q'' `s' it's{\\ldots} 100\\% \\{x\\} "
            "\\#\\$\\&\\_ a\\slash b /\\slash c \\ensuremath{\\sim} \\^{} \\textbar{} "
            "$\\backslash$ "
            "z\\\\\n"
            "next" },
        { "latex_blocks", 1,
            "## Two\n"
            "\n"
            "* one\n"
            "* two\n"
            "\n"
            "1. a\n"
            "2. b\n"
            "\n"
            "> quote\n"
            "\n"
            "    code {x}\n"
            "\n"
            "---\n"
            "\n"
            "after\n",
            "\\chapter{Two}\n"
            "\\label{two}\n"
            "\n"
            "\\begin{itemize}\n"
            "\\item one\n"
            "\\item two\n"
            "\\end{itemize}\n"
            "\n"
            "\\begin{enumerate}\n"
            "\\item a\n"
            "\\item b\n"
            "\\end{enumerate}\n"
            "\n"
            "\\begin{quote}\n"
            "quote\n"
            "\\end{quote}\n"
            "\n"
            "\\begin{verbatim}\n"
            "code {x}\n"
            "\\end{verbatim}\n"
            "\n"
            "\\begin{center}\\rule{3in}{0.4pt}\\end{center}\n"
            "\n"
            "after" },
        { "latex_links_notes", 1,
            "See [site](http://x.org/a#b) and [Two][].\n"
            "\n"
            "## Two\n"
            "\n"
            "x[^1] y[^1]\n"
            "\n"
            "[^1]: N.\n",
            "See \\href{http://x.org/a\\#b}{site} and \\autoref{two}.\n"
            "\n"
            "\\chapter{Two}\n"
            "\\label{two}\n"
            "\n"
            "x\\footnote{N.} y\\footnotemark[1]" },
        { "latex_image_dimensions", 1,
            "Pics ![a][p] ![b][q]\n"
            "\n"
            "[p]: a.png height=2IN width=40px\n"
            "[q]: b.png height=3 width=\"50%\"\n",
            "Pics \n"
            "\\begin{figure}[htbp]\n"
            "\\centering\n"
            "\\includegraphics[height=2in,width=40pt]{a.png}\n"
            "\\caption{a}\n"
            "\\label{p}\n"
            "\\end{figure}\n"
            " \n"
            "\\begin{figure}[htbp]\n"
            "\\centering\n"
            "\\includegraphics[height=3pt,width=0.5\\textwidth]{b.png}\n"
            "\\caption{b}\n"
            "\\label{q}\n"
            "\\end{figure}\n" },
        { "latex_image_block", 1,
            "![A *cat*](c.png \"t\")\n"
            "\n"
            "next\n",
            "\\begin{figure}[htbp]\n"
            "\\centering\n"
            "\\includegraphics[keepaspectratio,width=\\textwidth]{c.png}\n"
            "\\caption{A \\emph{cat}}\n"
            "\\end{figure}\n"
            "\n"
            "next" },
        { "latex_table", 1,
            "| A | B | C |\n"
            "|:--|:-:|--:|\n"
            "| 1 | 2 | 3 |\n"
            "[Cap]\n",
            "\\begin{table}[htbp]\n"
            "\\centering\n"
            "\\begin{tabular}{lcr}\n"
            "\\hline\n"
            "A & B & C \\\\\n"
            "\\hline\n"
            "1 & 2 & 3 \\\\\n"
            "\\hline\n"
            "\\end{tabular}\n"
            "\\caption{Cap}\n"
            "\\label{cap}\n"
            "\\end{table}\n" },
        { "latex_definitions", 1,
            "Term\n"
            ":   Def one\n",
            "\\begin{description}\n"
            "\\item[Term]\n"
            "Def one\n"
            "\\end{description}" },
        { "latex_settings", 1,
            "Base Header Level: 3\n"
            "Quotes Language: german\n"
            "\n"
            "# H\n"
            "\n"
            "\"q\" 's'\n",
            "\\section{H}\n"
            "\\label{h}\n"
            "\n"
            "„q“ ‚s‘" },
        { "latex_citation", 1,
            "As said[p. 4][#k] and[#missing].\n"
            "\n"
            "[#k]: The book.\n",
            "As said~\\cite[p. 4]{k} and~\\cite{missing}.\n"
            "\n"
            "\\begin{thebibliography}{0}\n"
            "\\bibitem{k}\n"
            "The book.\n"
            "\\end{thebibliography}" },
        { "memoir", 2,
            "# H\n"
            "\n"
            "    a\\b\n"
            "\n"
            "Term\n"
            ":   Def\n",
            "\\part{H}\n"
            "\\label{h}\n"
            "\n"
            "\\begin{adjustwidth}{2.5em}{2.5em}\n"
            "\\begin{verbatim}\n"
            "\n"
            "a\\b\n"
            "\n"
            "\\end{verbatim}\n"
            "\\end{adjustwidth}\n"
            "\n"
            "\\begin{description}\n"
            "\\item[Term]\n"
            "Def\n"
            "\\end{description}" },
        { "memoir_by_metadata", 1,
            "LaTeX Mode: memoir\n"
            "\n"
            "    code\n",
            "\n"
            "\\begin{adjustwidth}{2.5em}{2.5em}\n"
            "\\begin{verbatim}\n"
            "\n"
            "code\n"
            "\n"
            "\\end{verbatim}\n"
            "\\end{adjustwidth}" },
        { "beamer", 1,
            "LaTeX Mode: beamer\n"
            "LaTeX Footer: foot\n"
            "\n"
            "# Talk\n"
            "\n"
            "## Part\n"
            "\n"
            "### Slide\n"
            "\n"
            "* a\n"
            "* b\n"
            "\n"
            "#### Sub\n"
            "\n"
            "text\n"
            "\n"
            "### Code\n"
            "\n"
            "    x\n",
            "\\part{Talk}\n"
            "\\label{talk}\n"
            "\n"
            "\\section{Part}\n"
            "\\label{part}\n"
            "\n"
            "\\begin{frame}\n"
            "\\frametitle{Slide}\n"
            "\\label{slide}\n"
            "\n"
            "\\begin{itemize}\n"
            "\\item<+-> a\n"
            "\\item<+-> b\n"
            "\\end{itemize}\n"
            "\n"
            "\\emph{Sub}\n"
            "\\label{sub}\n"
            "\n"
            "text\n"
            "\n"
            "\\end{frame}\n"
            "\n"
            "\\begin{frame}[fragile]\n"
            "\\frametitle{Code}\n"
            "\\label{code}\n"
            "\n"
            "\\begin{verbatim}\n"
            "x\n"
            "\\end{verbatim}\n"
            "\n"
            "\\end{frame}\n"
            "\n"
            "\\mode<all>\n"
            "\\input{foot}\n"
            "\n"
            "\\end{document}" },
        { "groff_inline", 5,
            "# Say \"hi\"\n"
            "\n"
            "A *b* **c** `d` -- --- \"q\" 's' it's... \\\\ end  \n"
            ".next [x](http://x.org) ![pic](p.png)\n",
            ".H 1 \"Say \\[lq]hi\\[rq]\"\n"
            ".P\n"
            "A \\fIb\\fR \\fBc\\fR \\fCd\\fR \\[en] \\[em] \\[lq]q\\[rq] `s' it's... \\e end\n"
            ".br\n"
            "\\&.next x (http://x.org) [IMAGE: pic]" },
        { "groff_blocks", 5,
            "* one\n"
            "* two\n"
            "\n"
            "1. a\n"
            "2. b\n"
            "\n"
            "> quote\n"
            "\n"
            "    a\\b\n"
            "    .c\n"
            "\n"
            "---\n"
            "\n"
            "Term\n"
            ":   Def\n",
            ".BL\n"
            ".LI\n"
            ".P\n"
            "one\n"
            ".LI\n"
            ".P\n"
            "two\n"
            ".LE 1\n"
            ".AL\n"
            ".LI\n"
            "a\n"
            ".LI\n"
            "b\n"
            ".LE 1\n"
            ".DS I\n"
            ".P\n"
            "quote\n"
            ".DE\n"
            ".VERBON 2\n"
            "a\\eb\n"
            "\\&.c\n"
            ".VERBOFF\n"
            ".br\n"
            "\\l'\\n(.lu'\n"
            ".VL 1i\n"
            ".LI \"Term\"\n"
            ".P\n"
            "Def\n"
            ".LE 1\n" },
        { "groff_notes_table", 5,
            "Base Header Level: 2\n"
            "\n"
            "# H\n"
            "\n"
            "x[^1] y[^1]\n"
            "\n"
            "[^1]: N.\n"
            "\n"
            "| A | B |\n"
            "|:--|--:|\n"
            "| 1 | 2 |\n",
            ".H 2 \"H\"\n"
            ".P\n"
            "x\\*F\n"
            ".FS\n"
            ".P\n"
            "N.\n"
            ".FE\n"
            " y[1]\n"
            ".TS\n"
            "allbox tab(\t);\n"
            "l r .\n"
            "A\tB\n"
            "1\t2\n"
            ".TE\n" },
        { "opml_outline", 4,
            "Title: T\n"
            "Author: <me>\n"
            "\n"
            "Intro \"line\"\n"
            "second & more\n"
            "\n"
            "# One\n"
            "\n"
            "Body one\n"
            "line 2\n"
            "\n"
            "para 2\n"
            "\n"
            "## Sub\n"
            "\n"
            "sub body\n"
            "\n"
            "### Deep\n"
            "\n"
            "## Sub2\n"
            "\n"
            "# Two\n",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<opml version=\"1.0\">\n"
            "<body>\n"
            "<outline text=\"\" _note=\"Intro &quot;line&quot;&#10;second &amp; more\"></outline>\n"
            "<outline text=\"One\" _note=\"Body one&#10;line 2&#10;&#10;para 2\">\n"
            "<outline text=\"Sub\" _note=\"sub body\">\n"
            "<outline text=\"Deep\" _note=\"\"></outline>\n"
            "</outline>\n"
            "<outline text=\"Sub2\" _note=\"\"></outline>\n"
            "</outline>\n"
            "<outline text=\"Two\" _note=\"\"></outline>\n"
            "<outline text=\"Metadata\">\n"
            "<outline text=\"title\" _note=\"T\"/>\n"
            "<outline text=\"author\" _note=\"&lt;me&gt;\"/>\n"
            "</outline></body>\n"
            "</opml>" },
        { "opml_settings_only_metadata", 4,
            "Base Header Level: 2\n"
            "\n"
            "# One\n"
            "\n"
            "text\n",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<opml version=\"1.0\">\n"
            "<body>\n"
            "<outline text=\"One\" _note=\"text\"></outline>\n"
            "</body>\n"
            "</opml>" },
        { "opml_empty", 4, "",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<opml version=\"1.0\">\n"
            "<body>\n"
            "</body>\n"
            "</opml>" },
        { "odf_body_top_paragraph_unwrapped", 7,
            "Just *text* & more\n"
            "\n"
            "## H\n"
            "\n"
            "kept\n",
            "Just <text:span text:style-name=\"Italic\">text</text:span> &amp; more<text:h "
            "text:outline-level=\"2\"><text:bookmark text:name=\"h\"/>H</text:h>\n"
            "<text:p text:style-name=\"Text_20_body\">kept</text:p>\n" },
        { "odf_body_inline", 7,
            "# Head\n"
            "\n"
            "A *b* **c** `d<e>` -- \"q\" it's x  \n"
            "y [l](http://x.org?a=1&b=2)\n",
            "<text:h text:outline-level=\"1\"><text:bookmark text:name=\"head\"/>Head</text:h>\n"
            "<text:p text:style-name=\"Text_20_body\">A <text:span "
            "text:style-name=\"Italic\">b</text:span> <text:span "
            "text:style-name=\"Bold\">c</text:span> <text:span "
            "text:style-name=\"Source_20_Text\">d&lt;e&gt;</text:span> &#8211; &#8220;q&#8221; "
            "it&#8217;s x<text:line-break/>y <text:a xlink:type=\"simple\" "
            "xlink:href=\"http://x.org?a=1&amp;b=2\">l</text:a></text:p>\n" },
        { "odf_body_blocks", 7,
            "* one\n"
            "* two\n"
            "\n"
            "1. a\n"
            "\n"
            "> quote\n"
            "\n"
            "    code\n"
            "      more\n"
            "\n"
            "---\n"
            "\n"
            "Term\n"
            ":   Def\n",
            "<text:list text:style-name=\"Bullets\">\n"
            "<text:list-item>\n"
            "<text:p text:style-name=\"List_Paragraph\">one</text:p>\n"
            "</text:list-item>\n"
            "<text:list-item>\n"
            "<text:p text:style-name=\"List_Paragraph\">two</text:p>\n"
            "</text:list-item>\n"
            "</text:list>\n"
            "<text:list text:style-name=\"Numbers\">\n"
            "<text:list-item>\n"
            "<text:p text:style-name=\"List_Paragraph\">a</text:p>\n"
            "</text:list-item>\n"
            "</text:list>\n"
            "<text:p text:style-name=\"Quotations\">quote</text:p>\n"
            "<text:p text:style-name=\"Preformatted_20_Text\">code<text:line-break/><text:s "
            "text:c=\"2\"/>more</text:p>\n"
            "<text:p text:style-name=\"Horizontal_20_Line\"/>\n"
            "<text:p text:style-name=\"Text_20_body\"><text:span "
            "text:style-name=\"Bold\">Term</text:span></text:p>\n"
            "<text:p text:style-name=\"Definition\">Def</text:p>\n" },
        { "odf_body_notes_images", 7,
            "Quotes Language: german\n"
            "Base Header Level: 2\n"
            "\n"
            "# H\n"
            "\n"
            "\"q\"[^1] again[^1]\n"
            "\n"
            "[^1]: N.\n"
            "\n"
            "![Cap *x*](p.png \"t\")\n"
            "\n"
            "Inline ![i][r]\n"
            "\n"
            "[r]: q.png width=40px height=\"50%\"\n",
            "<text:h text:outline-level=\"2\"><text:bookmark text:name=\"h\"/>H</text:h>\n"
            "<text:p text:style-name=\"Text_20_body\">&#8222;q&#8220;<text:note text:id=\"note1\" "
            "text:note-class=\"footnote\"><text:note-citation>1</"
            "text:note-citation><text:note-body>\n"
            "<text:p text:style-name=\"Footnote\">N.</text:p>\n"
            "</text:note-body></text:note> again<text:note-ref text:note-class=\"footnote\" "
            "text:reference-format=\"text\" text:ref-name=\"note1\">1</text:note-ref></text:p>\n"
            "<text:p text:style-name=\"Standard\"><draw:frame draw:style-name=\"Image_Frame\" "
            "text:anchor-type=\"as-char\"><draw:image xlink:href=\"p.png\" xlink:type=\"simple\" "
            "xlink:show=\"embed\" "
            "xlink:actuate=\"onLoad\"/><svg:title>t</svg:title></draw:frame></text:p>\n"
            "<text:p text:style-name=\"Figure\">Figure <text:sequence text:name=\"Figure\" "
            "text:formula=\"ooow:Figure+1\" style:num-format=\"1\">1</text:sequence>: Cap "
            "<text:span "
            "text:style-name=\"Italic\">x</text:span></text:p>\n"
            "<text:p text:style-name=\"Text_20_body\">Inline <draw:frame "
            "draw:style-name=\"Image_Frame\" text:anchor-type=\"as-char\" svg:width=\"40pt\" "
            "style:rel-height=\"50%\"><draw:image xlink:href=\"q.png\" xlink:type=\"simple\" "
            "xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>\n" },
        { "odf_body_table", 7,
            "| A | B | C |\n"
            "|:--|:-:|--:|\n"
            "| 1 | 2 | 3 |\n"
            "[Cap]\n",
            "<table:table>\n"
            "<table:table-column table:number-columns-repeated=\"3\"/>\n"
            "<table:table-header-rows>\n"
            "<table:table-row>\n"
            "<table:table-cell office:value-type=\"string\">\n"
            "<text:p text:style-name=\"Table_Plain\"><text:span "
            "text:style-name=\"Bold\">A</text:span></text:p>\n"
            "</table:table-cell>\n"
            "<table:table-cell office:value-type=\"string\">\n"
            "<text:p text:style-name=\"Table_Centered\"><text:span "
            "text:style-name=\"Bold\">B</text:span></text:p>\n"
            "</table:table-cell>\n"
            "<table:table-cell office:value-type=\"string\">\n"
            "<text:p text:style-name=\"Table_Right\"><text:span "
            "text:style-name=\"Bold\">C</text:span></text:p>\n"
            "</table:table-cell>\n"
            "</table:table-row>\n"
            "</table:table-header-rows>\n"
            "<table:table-row>\n"
            "<table:table-cell office:value-type=\"string\">\n"
            "<text:p text:style-name=\"Table_Plain\">1</text:p>\n"
            "</table:table-cell>\n"
            "<table:table-cell office:value-type=\"string\">\n"
            "<text:p text:style-name=\"Table_Centered\">2</text:p>\n"
            "</table:table-cell>\n"
            "<table:table-cell office:value-type=\"string\">\n"
            "<text:p text:style-name=\"Table_Right\">3</text:p>\n"
            "</table:table-cell>\n"
            "</table:table-row>\n"
            "</table:table>\n"
            "<text:p text:style-name=\"Table\">Table <text:sequence text:name=\"Table\" "
            "text:formula=\"ooow:Table+1\" style:num-format=\"1\">1</text:sequence>: "
            "Cap</text:p>\n" },
    };

    // ValuesIn takes every element of the array, so a row added to kCases becomes a test without
    // further registration. GoogleTest wants test names that are unique within the suite and made
    // of letters, digits and underscores, so keep the first field of a new row in that form.
    INSTANTIATE_TEST_SUITE_P(Cases, WriterGolden, testing::ValuesIn(kCases), case_name());

    // Converts one input twice, as a full ODF document and as the bare body, and checks that the
    // document is a fixed frame around exactly that body. The frame is checked from the front: XML
    // header, metadata, fonts, styles and then the text section.
    TEST(MarkdownWriters, OdfDocumentWrapsTheBodyWithMetadataBeforeTheStyles)
    {
        // The blank line ends the metadata. The ampersand in the title checks escaping in the
        // header, and the base level of 2 has to reach the body, where "# H" becomes outline level
        // 2.
        const std::string input = "Title: A & B\nAuthor: Me\nBase Header Level: 2\n\n# H\n\ntext\n";
        const std::string document = convert(input, kApp, format_odf);
        const std::string body = convert(input, kApp, format_odf_body);

        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test: the result is 0 or npos. Nothing, not even white space, may come before the XML
        // declaration.
        EXPECT_EQ(
            document.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<office:document ", 0), 0u);
        EXPECT_NE(document.find("office:version=\"1.2\""), std::string::npos);
        // The block is matched in one piece, from the opening to the closing tag. That fixes the
        // order of title and author and shows that the base header level, a setting for the
        // writer, isn't listed as document metadata.
        const std::size_t meta = document.find("<office:meta>\n  <dc:title>A &amp; B</dc:title>\n"
                                               "  <meta:initial-creator>Me</meta:initial-creator>\n"
                                               "</office:meta>\n");
        // The first font declaration serves as the marker for where the fonts and styles begin.
        const std::size_t fonts = document.find("<style:font-face style:name=\"Courier New\"");
        // Both positions must be real before they are compared. npos is the largest size_t, so if
        // the font marker were missing, "meta < fonts" would hold for any metadata position and
        // the order check would prove nothing.
        ASSERT_NE(meta, std::string::npos);
        ASSERT_NE(fonts, std::string::npos);
        EXPECT_LT(meta, fonts);
        // These are names that the body writer puts into its text:style-name and draw:style-name
        // attributes, as the ODF rows above show. A document that refers to a style without
        // defining it would lose that formatting. The quotes belong to the search text, so a
        // longer name with the same beginning doesn't count.
        for (const char *style :
            { "\"Source_20_Text\"", "\"Italic\"", "\"Bold\"", "\"Table_Plain\"",
                "\"Table_Centered\"", "\"Table_Right\"", "\"List_Paragraph\"", "\"Image_Frame\"" })
            EXPECT_NE(document.find(std::string("style:name=") + style), std::string::npos)
                << style;

        // The line break after the opening tags belongs to the frame, not to the body. The closing
        // text has no line break in front, because the body brings its own, and none at the end,
        // because the document stops there.
        const std::string opening = "<office:body>\n<office:text>\n";
        const std::string closing = "</office:text>\n</office:body>\n</office:document>";
        const std::size_t start = document.find(opening);
        ASSERT_NE(start, std::string::npos);
        // Keeps the subtraction below from wrapping around, since sizes are unsigned.
        ASSERT_GE(document.size(), closing.size());
        EXPECT_EQ(document.substr(document.size() - closing.size()), closing);
        // Cuts out what lies between the two frame pieces. The opening text has 28 bytes and the
        // closing text 48, so in a document of 1000 bytes with the opening at 700 the body starts
        // at 728 and has 1000 - 48 - 700 - 28 = 224 bytes, ending at 952 where the closing text
        // begins.
        EXPECT_EQ(document.substr(start + opening.size(),
                      document.size() - closing.size() - start - opening.size()),
            body);
        // Pins the body itself, since the comparison above would also hold if both conversions
        // went wrong in the same way. The paragraph is wrapped in text:p here because a heading
        // comes first; in odf_body_top_paragraph_unwrapped the opening paragraph is written
        // without it.
        EXPECT_EQ(body,
            "<text:h text:outline-level=\"2\"><text:bookmark text:name=\"h\"/>H</text:h>\n"
            "<text:p text:style-name=\"Text_20_body\">text</text:p>\n");
    }

    // A smoke test for each writer, including formats with no row of their own in kCases. It looks
    // for the word anywhere, because what surrounds it differs from format to format.
    TEST(MarkdownWriters, EveryFormatUpToSevenWritesTheText)
    {
        // Counting up from one enumerator to another relies on the format values being
        // consecutive. A format added after format_odf_body isn't covered until the bound is
        // moved.
        for (uint32_t format = format_latex; format <= format_odf_body; ++format)
            EXPECT_NE(convert("word\n", kApp, format).find("word"), std::string::npos) << format;
    }

    // A note or bibliography entry that refers to itself makes the tree lead back into itself; the
    // label of a heading holding such a reference and the look-up of metadata keys must still end.
    TEST(MarkdownWriters, SelfReferringNotesAndCitationsEndInEveryFormat)
    {
        // In the first input the text of note 1 is a reference to note 1, and the heading "#[^1])"
        // uses that note, so building the heading's label walks into the loop. In the second, the
        // bibliography entry k cites itself. A walk that followed such references without a stop
        // would never return or would exhaust the stack, so reaching the check is already most of
        // the test. The expected pieces are plain text next to the reference, which each format
        // can be asked for.
        const struct {
            const char *input;
            const char *expected;
        } cases[] = {
            { "[^1]:[^1]\n\n#[^1])", ")" },
            { "As said[#k]\n\n[#k]: The book.[#k]\n", "said" },
        };
        // Starts at format_html, unlike the test above, so that the HTML writer has to end on
        // these inputs too.
        for (const auto &c : cases)
            for (uint32_t format = format_html; format <= format_odf_body; ++format)
                EXPECT_NE(convert(c.input, kApp, format).find(c.expected), std::string::npos)
                    << c.input << " in format " << format;
    }

    // Writes one element of the given key, which no writer knows, in the given format.
    void write_unknown_key(uint32_t format)
    {
        element unknown;
        // The grammar has a name for this key, yet the LaTeX, OPML and groff writers treat it as
        // unknown. A writer that learns to handle it needs another key here, or the exit test
        // below fails.
        unknown.key = HEADING_7;
        markdown_buffer *buffer = buffer_new("");
        // The lone element acts as a list of one. In the formats tested below the process exits
        // inside this call, so the buffer is freed just in case a writer returns.
        markdown_write_elements(buffer, &unknown, format, kApp);
        buffer_free(buffer, true);
    }

    // EXPECT_EXIT runs the call in a child process, so the exit doesn't end the test program. It
    // then checks both the exit code and what the child wrote to standard error.
    TEST(MarkdownWriters, UnknownElementKeyEndsTheProcessNamingTheWriter)
    {
        // LaTeX, memoir and beamer expect the same function name, so an unknown key in any of the
        // three has to end up in the shared LaTeX code. HTML and the ODF formats aren't part of
        // this check.
        const struct {
            uint32_t format;
            const char *function;
        } cases[] = {
            { format_latex, "print_latex_element" },
            { format_memoir, "print_latex_element" },
            { format_beamer, "print_latex_element" },
            { format_opml, "print_opml_element" },
            { format_groff, "print_groff_element" },
        };
        // The pattern is anchored at both ends, so the message must be all that appears on
        // standard error. 29 is the numeric value of HEADING_7; inserting an element key ahead of
        // it in the enumeration would shift the number and this text has to follow.
        for (const auto &c : cases)
            EXPECT_EXIT(write_unknown_key(c.format), testing::ExitedWithCode(1),
                std::string("^") + c.function + " encountered unknown element key = 29\n$")
                << c.format;
    }
}

} // namespace vxmd
