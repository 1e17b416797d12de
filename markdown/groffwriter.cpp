// The groff writer: the memorandum macros, one request per line.

#include "markdown/writers.h"

#include <cstring>
#include <string>

namespace
{
class groff_writer
{
public:
    groff_writer(markdown_buffer *out, uint32_t extensions)
        : w_(out, extensions)
    {
    }

    void write_document(element *elements)
    {
        for (element *e = elements; e; e = e->next)
            print_element(e);
    }

private:
    void print_element(element *e)
    {
        switch (e->key) {
        case LIST:
        case HEADING_SECTION:
        case LOCATOR:
            print_list(e->children);
            break;
        case SPACE:
            print_string(e->contents.str);
            break;
        case LINE_BREAK:
            append("\n.br\n");
            break;
        case ELLIPSIS:
            append("...");
            break;
        case EM_DASH:
            append("\\[em]");
            break;
        case EN_DASH:
            append("\\[en]");
            break;
        case APOSTROPHE:
            append("'");
            break;
        case SINGLE_QUOTED:
            append("`");
            print_list(e->children);
            append("'");
            break;
        case DOUBLE_QUOTED:
            append("\\[lq]");
            print_list(e->children);
            append("\\[rq]");
            break;
        case STR:
        case META_VALUE:
            print_string(e->contents.str);
            break;
        case LINK: {
            link_record *link = e->contents.link;
            print_list(link->label);
            if (link->url[0] != '#') {
                append(" (");
                print_string(link->url);
                append(")");
            }
            break;
        }
        case IMAGE:
        case IMAGE_BLOCK: {
            std::string label;
            for (const element *l = e->contents.link->label; l; l = l->next)
                markdown_plain_text(label, l);
            append("[IMAGE: ");
            print_string(label.c_str());
            append("]");
            break;
        }
        case CODE_SPAN:
            append("\\fC");
            print_string(e->contents.str);
            append("\\fR");
            break;
        case EMPHASIS:
            append("\\fI");
            print_list(e->children);
            append("\\fR");
            break;
        case STRONG:
            append("\\fB");
            print_list(e->children);
            append("\\fR");
            break;
        case PLAIN:
            new_line();
            print_list(e->children);
            break;
        case PARAGRAPH:
            new_line();
            append(".P\n");
            print_list(e->children);
            break;
        case LIST_ITEM:
            new_line();
            append(".LI\n");
            print_list(e->children);
            break;
        case BULLET_LIST:
        case ORDERED_LIST:
            new_line();
            append(e->key == BULLET_LIST ? ".BL\n" : ".AL\n");
            print_list(e->children);
            new_line();
            append(".LE 1\n");
            break;
        case HEADING_1:
        case HEADING_2:
        case HEADING_3:
        case HEADING_4:
        case HEADING_5:
        case HEADING_6: {
            int level = e->key - 23 + w_.base_heading_level;
            level = level < 1 ? 1 : level > 7 ? 7 : level;
            new_line();
            buffer_append_printf(w_.out, ".H %d \"", level);
            element *text = e->children;
            if (text && text->key == HEADING_LABEL)
                text = text->next;
            in_argument_ = true;
            print_list(text);
            in_argument_ = false;
            append("\"\n");
            break;
        }
        case BLOCK_QUOTE:
            new_line();
            append(".DS I\n");
            print_list(e->children);
            new_line();
            append(".DE\n");
            break;
        case CODE_BLOCK: {
            new_line();
            append(".VERBON 2\n");
            print_string(e->contents.str);
            std::size_t length = std::strlen(e->contents.str);
            if (length && e->contents.str[length - 1] != '\n')
                append("\n");
            append(".VERBOFF\n");
            break;
        }
        case HORIZONTAL_RULE:
            new_line();
            append(".br\n\\l'\\n(.lu'\n");
            break;
        case INLINE_HTML:
        case HTML_BLOCK:
            // Markup for another language has no meaning here.
            break;
        case REFERENCE:
        case NOTE_LABEL:
        case DOCUMENT_END:
        case CELL_SPAN:
        case TABLE_LABEL:
        case GLOSSARY:
        case GLOSSARY_SORT_KEY:
        case ATTRIBUTE_KEY:
        case META_KEY:
        case TABLE_SEPARATOR:
        case TABLE_CAPTION:
            break;
        case METADATA:
            for (const element *k = e->children; k; k = k->next)
                w_.apply_setting(k, { "baseheaderlevel" });
            break;
        case NOTE:
            print_note(e);
            break;
        case CITATION:
        case CITATION_UNCITED:
            print_citation(e);
            break;
        case DEFINITION_LIST:
            new_line();
            append(".VL 1i\n");
            print_list(e->children);
            new_line();
            append(".LE 1\n");
            break;
        case TERM:
            new_line();
            append(".LI \"");
            in_argument_ = true;
            print_list(e->children);
            in_argument_ = false;
            append("\"\n");
            break;
        case DEFINITION:
            print_list(e->children);
            break;
        case TABLE:
            print_table(e);
            break;
        case TABLE_HEAD:
        case TABLE_BODY:
            print_list(e->children);
            break;
        case TABLE_ROW:
            for (element *cell = e->children; cell; cell = cell->next) {
                if (cell != e->children)
                    append("\t");
                print_list(cell->children);
            }
            append("\n");
            break;
        case TABLE_CELL:
            print_list(e->children);
            break;
        case GLOSSARY_TERM:
            if (e->children)
                print_string(element_text(e->children));
            append(": ");
            break;
        case MATH_SPAN:
            print_string(e->contents.str);
            break;
        default:
            markdown_fatal("print_groff_element encountered unknown element key = %d\n", e->key);
        }
    }

    void print_list(element *list)
    {
        for (element *e = list; e; e = e->next)
            print_element(e);
    }

    void append(const char *text) { w_.append(text); }

    // Requests must start a line; blank lines would add vertical space, so none are written.
    void new_line()
    {
        if (w_.out->length && w_.out->text[w_.out->length - 1] != '\n')
            append("\n");
    }

    // Backslashes are written as the escape character. A line must not begin with a control
    // character, or the text would run as a request; inside a quoted macro argument a double
    // quote would end the argument.
    void print_string(const char *text)
    {
        if (!text)
            return;
        const bool line_start = w_.out->length == 0 || w_.out->text[w_.out->length - 1] == '\n';
        for (const char *p = text; *p; ++p) {
            bool at_line_start = p == text ? line_start : p[-1] == '\n';
            if (at_line_start && (*p == '.' || *p == '\''))
                append("\\&");
            if (*p == '\\')
                append("\\e");
            else if (*p == '"' && in_argument_)
                append("\\[dq]");
            else if (*p == '\n' && in_argument_)
                append(" ");
            else
                buffer_append_char(w_.out, *p);
        }
    }

    void print_note(element *e)
    {
        if (!e->contents.str && e->children && !element_has_link(e->children)) {
            element *first = e->children;
            if (!first->contents.str) {
                ++w_.note_counter;
                first->contents.str = w_.store(std::to_string(w_.note_counter));
                append("\\*F\n.FS\n");
                print_list(first);
                new_line();
                append(".FE\n");
            } else {
                buffer_append_printf(w_.out, "[%s]", first->contents.str);
            }
        }
        e->children = nullptr;
    }

    void print_citation(element *e)
    {
        element *locator = nullptr;
        if (e->children && e->children->key == LOCATOR) {
            locator = e->children;
            e->children = locator->next;
        }
        e->children = nullptr;
        if (e->key == CITATION_UNCITED)
            return;
        std::string key = e->contents.str ? e->contents.str : "";
        if (key.rfind("[#", 0) == 0) {
            key = key.substr(2);
            if (!key.empty() && key.back() == ']')
                key.pop_back();
        }
        append("[");
        if (locator) {
            print_list(locator->children);
            append(", ");
        }
        print_string(key.c_str());
        append("]");
    }

    void print_table(element *e)
    {
        std::string alignment;
        for (element *c = e->children; c; c = c->next)
            if (c->key == TABLE_SEPARATOR)
                alignment = c->contents.str;
        new_line();
        append(".TS\nallbox tab(\t);\n");
        for (char a : alignment) {
            append(a == 'c' || a == 'C' ? "c" : a == 'r' || a == 'R' ? "r" : "l");
            append(" ");
        }
        append(".\n");
        print_list(e->children);
        append(".TE\n");
    }

    markdown_writer_state w_;
    bool in_argument_ = false;
};
}

void markdown_write_groff(markdown_buffer *buffer, element *elements, uint32_t extensions)
{
    groff_writer(buffer, extensions).write_document(elements);
}
