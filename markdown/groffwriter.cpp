// The groff writer: the memorandum macros, one request per line.

#include "markdown/writers.h"

#include <cstring>
#include <string>

namespace vxmd
{

namespace
{
    // Combines two ways of writing an element: the table passed to the base class covers keys with
    // fixed text around their body, and the overrides handle what depends on content. Text from
    // the document goes through print_string, which escapes it, while append writes the writer's
    // own requests and escapes unchanged. Code that emits a request has to make sure that it
    // begins a line, mostly by calling pad first.
    class groff_writer : public markdown_writer
    {
    public:
        // Every block request starts a line; the line-break rule of the other formats does not
        // apply here (see pad).
        groff_writer(markdown_buffer *out, uint32_t extensions)
            : markdown_writer(out, extensions, "print_groff_element", 0, { "baseheaderlevel" },
                {
                    wrap(LINE_BREAK, "\n.br\n", body_none, nullptr),
                    wrap(CODE_SPAN, "\\fC", body_escaped_text, "\\fR"),
                    wrap(EMPHASIS, "\\fI", body_children, "\\fR"),
                    wrap(STRONG, "\\fB", body_children, "\\fR"),
                    { PLAIN, 1, nullptr, -1, body_children, -1, nullptr, -1 },
                    { PARAGRAPH, 1, ".P\n", -1, body_children, -1, nullptr, -1 },
                    { LIST_ITEM, 1, ".LI\n", -1, body_children, -1, nullptr, -1 },
                    { BULLET_LIST, 1, ".BL\n", -1, body_children, 1, ".LE 1\n", -1 },
                    { ORDERED_LIST, 1, ".AL\n", -1, body_children, 1, ".LE 1\n", -1 },
                    { BLOCK_QUOTE, 1, ".DS I\n", -1, body_children, 1, ".DE\n", -1 },
                    { HORIZONTAL_RULE, 1, ".br\n\\l'\\n(.lu'\n", -1, body_none, -1, nullptr, -1 },
                    { DEFINITION_LIST, 1, ".VL 1i\n", -1, body_children, 1, ".LE 1\n", -1 },
                    wrap(TABLE_ROW, nullptr, body_cells, "\n"),
                })
        {
        }

        void write_document(element *elements) { print_list(elements); }

    private:
        // Returns true for the keys written here in full and false for the rest.
        bool write_own(element *e) override
        {
            switch (e->key) {
            case LINK: {
                link_record *link = e->contents.link;
                print_list(link->label);
                // Paper cannot follow a jump within the document, so a target such as "#intro"
                // leaves just the label. A label "docs" with the target "a.html" becomes "docs
                // (a.html)".
                if (link->url[0] != '#') {
                    append(" (");
                    print_string(link->url);
                    append(")");
                }
                return true;
            }
            case IMAGE:
            case IMAGE_BLOCK: {
                // The label is flattened to plain text first, so emphasis inside it leaves no font
                // changes between the brackets.
                std::string label;
                for (const element *l = e->contents.link->label; l; l = l->next)
                    markdown_plain_text(label, l);
                append("[IMAGE: ");
                print_string(label.c_str());
                append("]");
                return true;
            }
            case CODE_BLOCK: {
                pad(1);
                append(".VERBON 2\n");
                // print_string also guards code lines that start with a dot, so a line reading
                // ".VERBOFF" is printed instead of ending the block.
                print_string(e->contents.str);
                std::size_t length = std::strlen(e->contents.str);
                // The closing request must start a line. The length test keeps an empty text from
                // being indexed at -1.
                if (length && e->contents.str[length - 1] != '\n')
                    append("\n");
                append(".VERBOFF\n");
                return true;
            }
            case TERM:
                pad(1);
                append(".LI \"");
                // The term stands between double quotes, so its own quotes and newlines need the
                // argument form.
                print_argument(e->children);
                append("\"\n");
                return true;
            case TABLE:
                print_table(e);
                return true;
            default:
                return false;
            }
        }

        void write_heading(element *e) override
        {
            int level = heading_level(e);
            // The .H macro takes levels 1 to 7; a level of 0 becomes 1 and a level of 9 becomes 7.
            level = level < 1 ? 1 : level > 7 ? 7 : level;
            pad(1);
            buffer_append_printf(out, ".H %d \"", level);
            print_argument(heading_text(e));
            append("\"\n");
        }

        const char *cell_separator() const override { return "\t"; }

        void typography(int character) override
        {
            // The character is used directly as an index, so it must lie in 0 to 7 and the order
            // of the entries is the mapping. Double quotes are named glyphs because a plain one
            // would end a quoted argument.
            static const char *const kMarks[]
                = { "`", "'", "\\[lq]", "\\[rq]", "\\[en]", "\\[em]", "...", "'" };
            append(kMarks[character]);
        }

        // Requests must start a line; blank lines would add vertical space, so none are written.
        void pad(int n) override
        {
            (void)n;
            // The count is ignored: one newline is added if a line is open, and nothing at the
            // start of the output.
            if (out->length && out->text[out->length - 1] != '\n')
                append("\n");
        }

        // The inlines of a quoted macro argument.
        void print_argument(element *list)
        {
            // The flag reaches every print_string call made below print_list. It must be cleared
            // afterwards, or newlines in later text would turn into spaces.
            in_argument_ = true;
            print_list(list);
            in_argument_ = false;
        }

        // Backslashes are written as the escape character. A line must not begin with a control
        // character, or the text would run as a request; inside a quoted macro argument a double
        // quote would end the argument.
        void print_string(const char *text) override
        {
            if (!text)
                return;
            // Taken before the loop because the output grows with each character; after the first
            // one, the preceding character of the text decides.
            const bool line_start = out->length == 0 || out->text[out->length - 1] == '\n';
            for (const char *p = text; *p; ++p) {
                bool at_line_start = p == text ? line_start : p[-1] == '\n';
                // The zero-width \& hides the control character from groff without showing in
                // print: ".5" at a line start is written as "\&.5".
                if (at_line_start && (*p == '.' || *p == '\''))
                    append("\\&");
                // In an argument, say "hi" becomes say \[dq]hi\[dq], and a newline becomes a space
                // because the request ends with its line.
                if (*p == '\\')
                    append("\\e");
                else if (*p == '"' && in_argument_)
                    append("\\[dq]");
                else if (*p == '\n' && in_argument_)
                    append(" ");
                else
                    append_char(*p);
            }
        }

        void first_note_reference(element *body) override
        {
            // The note's body is written right at its first reference, between .FS and .FE, and
            // \*F prints the automatic number. The pad below closes the body's last line so that
            // .FE is read as a request.
            append("\\*F\n.FS\n");
            print_list(body);
            pad(1);
            append(".FE\n");
        }

        void later_note_reference(const char *number) override
        {
            buffer_append_printf(out, "[%s]", number);
        }

        void print_table(element *e)
        {
            // tbl wants the column formats before the rows, so the separator is looked up ahead of
            // printing the children. If there are several, the last one counts.
            std::string alignment;
            for (element *c = e->children; c; c = c->next)
                if (c->key == TABLE_SEPARATOR)
                    alignment = c->contents.str;
            pad(1);
            // The tab declared here must match what cell_separator returns, or the cells would not
            // be split.
            append(".TS\nallbox tab(\t);\n");
            // Each alignment character yields one column entry, and the dot after the loop ends
            // the format section.
            for (char a : alignment) {
                append_char(alignment_class(a));
                append(" ");
            }
            append(".\n");
            print_list(e->children);
            append(".TE\n");
        }

        bool in_argument_ = false;
    };
}

void markdown_write_groff(markdown_buffer *buffer, element *elements, uint32_t extensions)
{
    // A fresh writer for each call means that no argument state carries over between documents.
    groff_writer(buffer, extensions).write_document(elements);
}

} // namespace vxmd
