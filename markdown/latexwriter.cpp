// The LaTeX writer and its memoir and beamer variants.

#include "markdown/writers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vxmd
{

namespace
{
    // LaTeX lengths: lower case, pixels read as points, a bare number taken as points. A
    // percentage becomes that share of the text block, since '%' would start a LaTeX comment and
    // swallow the rest of the line.
    std::string latex_dimension(const char *value, const char *whole)
    {
        std::size_t length = std::strlen(value);
        if (length > 1 && value[length - 1] == '%') {
            char *end = nullptr;
            double percent = std::strtod(value, &end);
            // Only a string that is wholly a number before its final percent sign counts as a
            // percentage. For "50%" strtod stops at index 2, just before the sign, and the test
            // holds. For "5x%" it stops at the x, so the value goes to points_dimension like any
            // other length.
            if (end == value + length - 1) {
                char share[64];
                // With "\\textwidth" as whole, "50%" becomes 0.5\textwidth. %g drops trailing
                // zeros, so "100%" gives 1\textwidth.
                std::snprintf(share, sizeof share, "%g%s", percent / 100, whole);
                return share;
            }
        }
        return points_dimension(value);
    }

    // Elements with fixed markup are described by the constructor's table, and write_own handles
    // the ones that need code. The memoir and beamer writers change the output by overriding the
    // virtual methods, so a change here reaches all three formats unless they override it.
    class latex_writer : public markdown_writer
    {
    public:
        // Code spans are escaped because \texttt still interprets special characters, while code
        // blocks are copied raw because verbatim shows every character as it stands, backslashes
        // included. A table row ends with \\, and the head adds \hline after its rows.
        latex_writer(markdown_buffer *out, uint32_t extensions)
            : markdown_writer(out, extensions, "print_latex_element", 1,
                { "baseheaderlevel", "latexheaderlevel" },
                {
                    wrap(SPACE, nullptr, body_raw_text, nullptr),
                    wrap(LINE_BREAK, "\\\\\n", body_none, nullptr),
                    wrap(CODE_SPAN, "\\texttt{", body_escaped_text, "}"),
                    wrap(EMPHASIS, "\\emph{", body_children, "}"),
                    wrap(STRONG, "\\textbf{", body_children, "}"),
                    { PLAIN, 1, nullptr, -1, body_children, -1, nullptr, 0 },
                    { PARAGRAPH, 2, nullptr, -1, body_children, -1, nullptr, 0 },
                    { BULLET_LIST, 2, "\\begin{itemize}", 0, body_children, 1, "\\end{itemize}",
                        0 },
                    { ORDERED_LIST, 2, "\\begin{enumerate}", 0, body_children, 1,
                        "\\end{enumerate}", 0 },
                    { BLOCK_QUOTE, 2, "\\begin{quote}\n", 2, body_children, 1, "\\end{quote}", 0 },
                    { CODE_BLOCK, 2, "\\begin{verbatim}\n", -1, body_raw_text, -1,
                        "\\end{verbatim}", 0 },
                    { HORIZONTAL_RULE, 2, "\\begin{center}\\rule{3in}{0.4pt}\\end{center}\n", -1,
                        body_none, -1, nullptr, 1 },
                    { DEFINITION_LIST, 2, "\\begin{description}", 0, body_children, 1,
                        "\\end{description}", 0 },
                    { TERM, 1, "\\item[", -1, body_children, -1, "]\n", 2 },
                    { DEFINITION, -1, nullptr, -1, body_children, -1, nullptr, 0 },
                    wrap(TABLE_HEAD, nullptr, body_children, "\\hline\n"),
                    wrap(TABLE_ROW, nullptr, body_cells, " \\\\\n"),
                    { TABLE_CELL, -1, nullptr, 2, body_children, -1, nullptr, -1 },
                })
        {
        }

        void write_document(element *elements)
        {
            // The body goes first because write_closing tests endnotes, and the citations in the
            // body call number_cited_entry as they are printed.
            print_list(elements);
            write_closing(elements);
        }

    protected:
        bool write_own(element *e) override
        {
            // True means the element has been written completely; false leaves it to the caller.
            // Derived writers test their own cases first and then pass the rest to this method.
            switch (e->key) {
            case LINK:
                print_link(e);
                return true;
            case IMAGE:
            case IMAGE_BLOCK:
                print_image(e);
                return true;
            case LIST_ITEM:
                pad(1);
                // item_command is virtual, so beamer can add its overlay specification without
                // repeating the list item code.
                append(item_command());
                p = 2;
                print_list(e->children);
                p = 0;
                return true;
            case TABLE:
                print_table(e);
                return true;
            case MATH_SPAN: {
                const char *closing;
                // The closing pointer has no value until this call fills it in, so the opening
                // part must be fetched before closing is appended.
                append(math_span_body(e, &closing));
                append(closing);
                return true;
            }
            default:
                return false;
            }
        }

        // In LaTeX this moves to the next column. A literal ampersand in cell text is escaped by
        // print_string and so does not start a new cell.
        const char *cell_separator() const override { return " & "; }
        virtual const char *item_command() const { return "\\item "; }
        // Lines written after the last element.
        virtual void write_closing(element *elements)
        {
            (void)elements;
            // LaTeX complains about a bibliography environment with no items, so nothing is
            // written when there are no entries. Beamer replaces this method but uses the same
            // item loop.
            if (endnotes.empty())
                return;
            pad(2);
            append("\\begin{thebibliography}{0}");
            write_bibliography_items();
            append("\\end{thebibliography}");
            p = 0;
        }

        void write_bibliography_items()
        {
            p = 0;
            // The caller must already have opened the thebibliography environment and must close
            // it afterwards. LaTeX pairs each \bibitem key with the key of a \cite, so the keys
            // printed here have to agree with those from write_citation.
            for (element *entry : endnotes) {
                pad(1);
                append("\\bibitem{");
                print_entry_keys(entry);
                append("}\n");
                print_entry_body(entry);
            }
        }

        void print_string(const char *text) override
        {
            if (!text)
                return;
            // Null text prints nothing. The loop variable hides the member of the same name that
            // other methods assign, so advancing it here does not touch the writer's state.
            for (const char *p = text; *p; ++p) {
                char c = *p;
                switch (c) {
                case '{':
                case '}':
                case '#':
                case '$':
                case '%':
                case '&':
                case '_':
                    // These characters have a LaTeX meaning but print as themselves after a
                    // backslash: "50%" becomes 50\%.
                    append_char('\\');
                    append_char(c);
                    break;
                case '|':
                    // The empty braces end the command name, so a following space is not
                    // swallowed.
                    append("\\textbar{}");
                    break;
                case '~':
                    append("\\ensuremath{\\sim}");
                    break;
                case '/':
                    // The break hint goes once, after the last slash of a run.
                    while (p[1] == '/') {
                        append("/");
                        ++p;
                    }
                    // "a//b" comes out as a/\slash b. The space after \slash ends the command name
                    // and is dropped by TeX, so it does not show in the text.
                    append("\\slash ");
                    break;
                case '<':
                    // Math mode is used because the default LaTeX text encoding prints other
                    // glyphs for the angle characters.
                    append("$<$");
                    break;
                case '>':
                    append("$>$");
                    break;
                case '\\':
                    append("$\\backslash$");
                    break;
                case '^':
                    // A bare \^ would put its accent on the next letter, so it is given an empty
                    // group instead.
                    append("\\^{}");
                    break;
                case ' ':
                    // Two spaces before a newline are Markdown's hard line break. Testing p[1]
                    // before p[2] keeps the look-ahead within the string, since a terminator at
                    // p[1] ends the test.
                    if (p[1] == ' ' && p[2] == '\n') {
                        append("\\\\\n");
                        // This lands on the newline, and the loop's own step then moves past it.
                        // With three spaces, the first is printed and the other two form the
                        // break.
                        p += 2;
                    } else {
                        append_char(c);
                    }
                    break;
                default:
                    append_char(c);
                }
            }
        }

        void write_heading(element *e) override
        {
            static const char *const kCommands[] = { "\\part{", "\\chapter{", "\\section{",
                "\\subsection{", "\\subsubsection{", "\\paragraph{", "\\subparagraph{" };
            int level = heading_level(e);
            // Clamping keeps the index within the seven commands: level 0 gives \part and level 9
            // gives \subparagraph.
            level = level < 1 ? 1 : level > 7 ? 7 : level;
            pad(2);
            append(kCommands[level - 1]);
            write_heading_rest(e);
        }

        // The heading's text, then its label.
        void write_heading_rest(element *e)
        {
            // The caller must have written a sectioning command with its brace still open; the
            // brace is closed here, before the label.
            print_list(heading_text(e));
            buffer_append_printf(out, "}\n\\label{%s}\n", heading_label(e).c_str());
            p = 1;
        }

        void print_link(element *e)
        {
            link_record *link = e->contents.link;
            // \autoref produces its own text, such as a section name and number, so the link's
            // label is not printed in this case.
            if (link->url[0] == '#') {
                // A link within the document refers to the heading or anchor it names.
                buffer_append_printf(out, "\\autoref{%s}", label_from_text(link->url + 1).c_str());
                return;
            }
            append("\\href{");
            print_url(link->url);
            append("}{");
            print_list(link->label);
            append("}");
        }

        // URLs keep their characters; only those that break the argument are escaped.
        void print_url(const char *url)
        {
            for (const char *p = url; *p; ++p) {
                // Unlike print_string, this leaves characters such as the slash, underscore and
                // ampersand alone. "a%20b#c" becomes a\%20b\#c. The image path goes through here
                // too.
                if (*p == '#' || *p == '%' || *p == '{' || *p == '}' || *p == '\\')
                    append_char('\\');
                append_char(*p);
            }
        }

        void print_image(element *e)
        {
            link_record *link = e->contents.link;
            pad(2);
            append("\\begin{figure}[htbp]\n\\centering\n\\includegraphics[");
            const element *height = find_attribute("height", link->attributes);
            const element *width = find_attribute("width", link->attributes);
            if (height)
                buffer_append_printf(out, "height=%s",
                    latex_dimension(attribute_value(height), "\\textheight").c_str());
            // The comma is needed only between two options. A width of "50%" alone gives
            // width=0.5\textwidth.
            if (height && width)
                append(",");
            if (width)
                buffer_append_printf(out, "width=%s",
                    latex_dimension(attribute_value(width), "\\textwidth").c_str());
            // With no size given, the image is scaled to the width of the text block.
            if (!height && !width)
                append("keepaspectratio,width=\\textwidth");
            append("]{");
            print_url(link->url);
            append("}\n");
            // The caption has to precede the label, because \label picks up the number that
            // \caption has just set.
            if (link->label) {
                append("\\caption{");
                print_list(link->label);
                append("}\n");
            }
            // Only label characters are safe inside the command's argument.
            if (std::string label = label_from_text(link->identifier); !label.empty())
                buffer_append_printf(out, "\\label{%s}\n", label.c_str());
            append("\\end{figure}\n");
            p = 1;
        }

        void first_note_reference(element *body) override
        {
            // The note's body is printed in place, inside the command's braces, so LaTeX itself
            // sets it at the foot of the page.
            append("\\footnote{");
            p = 2;
            print_list(body);
            append("}");
            p = 0;
        }

        void later_note_reference(const char *number) override
        {
            // \footnotemark prints a mark without a note text. Giving the number explicitly
            // repeats an earlier mark and leaves LaTeX's footnote counter alone.
            buffer_append_printf(out, "\\footnotemark[%s]", number);
        }

        void write_citation(element *e) override
        {
            // The locator is taken out first, because the element's children are dropped below
            // while the locator's own children are still printed afterwards.
            element *locator = take_locator(e);
            // A null string is treated as empty before the comparison. Citations whose text starts
            // with "[#" skip the numbering.
            if (std::strncmp(e->contents.str ? e->contents.str : "", "[#", 2) != 0)
                number_cited_entry(e->children);
            std::string key = citation_key(e);
            // This changes the tree: anything that visits this element later finds no children.
            // The numbering and the key lookup therefore come before it.
            e->children = nullptr;
            if (e->key == CITATION_UNCITED) {
                // \nocite lists the entry in the bibliography without a mark in the text, so a
                // locator has no place here.
                append("~\\nocite{");
                print_string(key.c_str());
                append("}");
                return;
            }
            // The tie keeps the citation on the same line as the word before it. With a locator of
            // "p. 4" and the key doe the result is ~\cite[p. 4]{doe}.
            append("~\\cite");
            if (locator) {
                append("[");
                print_list(locator->children);
                append("]");
            }
            append("{");
            print_string(key.c_str());
            append("}");
        }

        void print_table(element *e)
        {
            element *caption = nullptr;
            std::string alignment;
            // A first pass is needed because the column specification comes before the rows and
            // the caption after them, wherever these elements stand among the children. If there
            // are several of either, the last one wins.
            for (element *c = e->children; c; c = c->next) {
                if (c->key == TABLE_SEPARATOR)
                    alignment = c->contents.str;
                else if (c->key == TABLE_CAPTION)
                    caption = c;
            }
            pad(2);
            append("\\begin{table}[htbp]\n\\centering\n\\begin{tabular}{");
            // Each character of the separator's string yields one column letter in the tabular
            // argument.
            for (char a : alignment)
                append_char(alignment_class(a));
            append("}\n\\hline\n");
            print_list(e->children);
            append("\\hline\n\\end{tabular}\n");
            if (caption) {
                element *first = caption->children;
                // A label element at the start of the caption decides the label; otherwise it is
                // made from the caption's own elements. An empty caption leaves first null, which
                // the test allows for.
                std::string label = first && first->key == TABLE_LABEL
                    ? markdown_label_of_elements(first->children)
                    : markdown_label_of_elements(first);
                append("\\caption{");
                print_list(caption->children);
                buffer_append_printf(out, "}\n\\label{%s}\n", label.c_str());
            }
            append("\\end{table}\n");
            p = 1;
        }
    };

    // The memoir class indents verbatim code blocks between margins.
    class memoir_writer : public latex_writer
    {
    public:
        using latex_writer::latex_writer;

    protected:
        bool write_own(element *e) override
        {
            // This replaces the plain verbatim entry from the base table. The closing text ends
            // the environments in the reverse of the order in which they were opened.
            static constexpr element_markup kCode
                = { CODE_BLOCK, 1, "\n\\begin{adjustwidth}{2.5em}{2.5em}\n\\begin{verbatim}\n\n",
                      -1, body_raw_text, -1, "\n\\end{verbatim}\n\\end{adjustwidth}", 0 };
            if (e->key != CODE_BLOCK)
                return latex_writer::write_own(e);
            write_markup(kCode, e);
            return true;
        }
    };

    // Slides: level-three headings open frames, which stay open until the next heading of level
    // three or higher.
    class beamer_writer : public latex_writer
    {
    public:
        using latex_writer::latex_writer;

    protected:
        bool write_own(element *e) override
        {
            // For headings of levels 2, 3, 4 and 3, the first level three opens a frame, the level
            // four section goes to the base class and stays inside it, and the second level three
            // closes that frame and opens another.
            if (e->key == HEADING_SECTION && e->children && is_heading(e->children)
                && heading_level(e->children) <= 3) {
                // Frames cannot nest, so the open one is ended before the new heading writes
                // anything.
                close_frame();
                if (heading_level(e->children) == 3) {
                    pad(2);
                    append("\\begin{frame}");
                    // Beamer reads a frame's body as an argument, which breaks verbatim text
                    // unless the frame is marked fragile. The option has to be known before the
                    // content is printed, hence the search of the section's elements.
                    if (markdown_tree_contains_key(e->children, CODE_BLOCK))
                        append("[fragile]");
                    in_frame_ = true;
                    p = 0;
                }
                // The heading is itself the first child, so its \frametitle lands inside the frame
                // just opened.
                print_list(e->children);
                return true;
            }
            return latex_writer::write_own(e);
        }

        // The overlay specification reveals list items one after another, each staying visible
        // once shown.
        const char *item_command() const override { return "\\item<+-> "; }

        void write_heading(element *e) override
        {
            int level = heading_level(e);
            pad(level == 3 ? 1 : 2);
            // Level three only titles the frame, which write_own has opened. Deeper headings
            // become emphasised text, since they stay inside a frame.
            append(level <= 1    ? "\\part{"
                    : level == 2 ? "\\section{"
                    : level == 3 ? "\\frametitle{"
                                 : "\\emph{");
            write_heading_rest(e);
        }

        void write_closing(element *elements) override
        {
            // The last frame has no following heading to end it, and the bibliography needs a
            // frame of its own.
            close_frame();
            if (!endnotes.empty()) {
                pad(2);
                // allowframebreaks lets a long list run over several slides. \newblock is defined
                // as empty, so entries that use it add nothing at that point.
                append("\\part{Bibliography}\n\\begin{frame}[allowframebreaks]\n"
                       "\\frametitle{Bibliography}\n\\def\\newblock{}\n"
                       "\\begin{thebibliography}{0}");
                write_bibliography_items();
                append("\\end{thebibliography}\n\\end{frame}\n\n");
                p = 2;
            }
            // A footer file, when the metadata names one, ends the presentation.
            if (char *footer = markdown_metadata_value("latexfooter", elements)) {
                append("\\mode<all>\n");
                buffer_append_printf(out, "\\input{%s}\n", footer);
                // The end of the document is written only when the metadata has this key.
                append("\n\\end{document}");
                // The metadata value is owned by the caller and is released once it has been
                // written.
                std::free(footer);
            }
        }

    private:
        static bool is_heading(const element *e)
        {
            // The range test relies on the heading keys being consecutive, from HEADING_1 up to
            // HEADING_6.
            return e->key >= HEADING_1 && e->key <= HEADING_6;
        }

        void close_frame()
        {
            // Calling this with no frame open does nothing, so callers need not check first.
            if (!in_frame_)
                return;
            append("\n\n\\end{frame}\n\n");
            in_frame_ = false;
            p = 2;
        }

        // True from the moment write_own writes \begin{frame} until close_frame writes the
        // matching end. Setting it anywhere else would unbalance the frames.
        bool in_frame_ = false;
    };
}

void markdown_write_latex(
    markdown_buffer *buffer, element *elements, uint32_t format, uint32_t extensions)
{
    // Each call builds a new writer, so frame state does not carry over between documents. Formats
    // other than memoir and beamer get plain LaTeX.
    if (format == format_memoir)
        memoir_writer(buffer, extensions).write_document(elements);
    else if (format == format_beamer)
        beamer_writer(buffer, extensions).write_document(elements);
    else
        latex_writer(buffer, extensions).write_document(elements);
}

} // namespace vxmd
