// The LaTeX writer and its memoir and beamer variants.

#include "markdown/writers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool starts_with(const char *text, const char *prefix)
{
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// LaTeX lengths: lower case, pixels read as points, a bare number taken as points. A
// percentage becomes that share of the text block, since '%' would start a LaTeX comment and
// swallow the rest of the line.
std::string latex_dimension(const char *value, const char *whole)
{
    std::size_t length = std::strlen(value);
    if (length > 1 && value[length - 1] == '%') {
        char *end = nullptr;
        double percent = std::strtod(value, &end);
        if (end == value + length - 1) {
            char share[64];
            std::snprintf(share, sizeof share, "%g%s", percent / 100, whole);
            return share;
        }
    }
    std::string result;
    bool has_letter = false;
    for (const char *p = value; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        has_letter = has_letter || std::isalpha(c);
        result += static_cast<char>(std::tolower(c));
    }
    if (result.size() >= 2 && result.compare(result.size() - 2, 2, "px") == 0)
        result.replace(result.size() - 2, 2, "pt");
    if (!has_letter && (result.empty() || result.back() != '%'))
        result += "pt";
    return result;
}

const char *attribute_value(const element *key)
{
    return key->children && key->children->contents.str ? key->children->contents.str : "";
}

const element *find_attribute(const char *name, const element *attributes)
{
    std::string label = label_from_text(name);
    for (; attributes; attributes = attributes->next)
        if (attributes->key == ATTRIBUTE_KEY && label == attributes->contents.str)
            return attributes;
    return nullptr;
}

class latex_writer
{
public:
    latex_writer(markdown_buffer *out, uint32_t extensions)
        : w_(out, extensions)
    {
    }
    virtual ~latex_writer() = default;

    void write_document(element *elements)
    {
        for (element *e = elements; e; e = e->next)
            print_element(e);
        write_closing(elements);
    }

protected:
    virtual void print_element(element *e)
    {
        switch (e->key) {
        case LIST:
        case HEADING_SECTION:
        case LOCATOR:
            print_list(e->children);
            break;
        case SPACE:
            append(e->contents.str);
            break;
        case LINE_BREAK:
            append("\\\\\n");
            break;
        case ELLIPSIS:
        case EM_DASH:
        case EN_DASH:
        case APOSTROPHE:
        case SINGLE_QUOTED:
        case DOUBLE_QUOTED:
            write_typography_element(
                e, [&](int c) { typography(c); }, [&] { print_list(e->children); });
            break;
        case STR:
        case META_VALUE:
            print_string(e->contents.str);
            break;
        case LINK:
            print_link(e);
            break;
        case IMAGE:
        case IMAGE_BLOCK:
            print_image(e);
            break;
        case CODE_SPAN:
            append("\\texttt{");
            print_string(e->contents.str);
            append("}");
            break;
        case EMPHASIS:
            append("\\emph{");
            print_list(e->children);
            append("}");
            break;
        case STRONG:
            append("\\textbf{");
            print_list(e->children);
            append("}");
            break;
        case PLAIN:
            w_.pad(1);
            print_list(e->children);
            w_.p = 0;
            break;
        case PARAGRAPH:
            w_.pad(2);
            print_list(e->children);
            w_.p = 0;
            break;
        case LIST_ITEM:
            w_.pad(1);
            append(item_command());
            w_.p = 2;
            print_list(e->children);
            w_.p = 0;
            break;
        case BULLET_LIST:
        case ORDERED_LIST: {
            const char *environment = e->key == BULLET_LIST ? "itemize" : "enumerate";
            w_.pad(2);
            buffer_append_printf(w_.out, "\\begin{%s}", environment);
            w_.p = 0;
            print_list(e->children);
            w_.pad(1);
            buffer_append_printf(w_.out, "\\end{%s}", environment);
            w_.p = 0;
            break;
        }
        case HEADING_1:
        case HEADING_2:
        case HEADING_3:
        case HEADING_4:
        case HEADING_5:
        case HEADING_6:
            print_heading(e);
            break;
        case BLOCK_QUOTE:
            w_.pad(2);
            append("\\begin{quote}\n");
            w_.p = 2;
            print_list(e->children);
            w_.pad(1);
            append("\\end{quote}");
            w_.p = 0;
            break;
        case CODE_BLOCK:
            w_.pad(2);
            append("\\begin{verbatim}\n");
            append(e->contents.str);
            append("\\end{verbatim}");
            w_.p = 0;
            break;
        case HORIZONTAL_RULE:
            w_.pad(2);
            append("\\begin{center}\\rule{3in}{0.4pt}\\end{center}\n");
            w_.p = 1;
            break;
        case INLINE_HTML:
        case HTML_BLOCK:
            // Markup for another language has no LaTeX meaning.
            break;
        case REFERENCE:
        case NOTE_LABEL:
        case DOCUMENT_END:
        case CELL_SPAN:
        case TABLE_LABEL:
        case GLOSSARY:
        case GLOSSARY_SORT_KEY:
        case ATTRIBUTE_KEY:
        case TABLE_SEPARATOR:
            break;
        case NOTE:
            print_note(e);
            break;
        case CITATION:
        case CITATION_UNCITED:
            print_citation(e);
            break;
        case DEFINITION_LIST:
            w_.pad(2);
            append("\\begin{description}");
            w_.p = 0;
            print_list(e->children);
            w_.pad(1);
            append("\\end{description}");
            w_.p = 0;
            break;
        case TERM:
            w_.pad(1);
            append("\\item[");
            print_list(e->children);
            append("]\n");
            w_.p = 2;
            break;
        case DEFINITION:
            print_list(e->children);
            w_.p = 0;
            break;
        case METADATA:
            for (const element *k = e->children; k; k = k->next)
                w_.apply_setting(k, { "baseheaderlevel", "latexheaderlevel" });
            break;
        case META_KEY:
            break;
        case TABLE:
            print_table(e);
            break;
        case TABLE_HEAD:
            print_list(e->children);
            append("\\hline\n");
            break;
        case TABLE_BODY:
            print_list(e->children);
            break;
        case TABLE_ROW:
            for (element *cell = e->children; cell; cell = cell->next) {
                if (cell != e->children)
                    append(" & ");
                print_element(cell);
            }
            append(" \\\\\n");
            break;
        case TABLE_CELL:
            w_.p = 2;
            print_list(e->children);
            break;
        case TABLE_CAPTION:
            break;
        case GLOSSARY_TERM:
            if (e->children)
                print_string(element_text(e->children));
            append(": ");
            break;
        case MATH_SPAN: {
            std::string text = e->contents.str;
            char last = text.empty() ? 0 : text.back();
            text.resize(text.size() >= 3 ? text.size() - 3 : 0);
            append(text.c_str());
            append(last == ']' ? "\\]" : "\\)");
            break;
        }
        default:
            markdown_fatal("print_latex_element encountered unknown element key = %d\n", e->key);
        }
    }

    virtual const char *item_command() const { return "\\item "; }
    // Lines written after the last element.
    virtual void write_closing(element *elements)
    {
        (void)elements;
        if (bibliography_.empty())
            return;
        w_.pad(2);
        append("\\begin{thebibliography}{0}");
        write_bibliography_items();
        append("\\end{thebibliography}");
        w_.p = 0;
    }

    void write_bibliography_items()
    {
        w_.p = 0;
        for (element *entry : bibliography_) {
            w_.pad(1);
            append("\\bibitem{");
            for (element *e = entry; e; e = e->next)
                if (e->key == NOTE_LABEL)
                    print_string(e->contents.str);
            append("}\n");
            w_.p = 2;
            print_list(entry->children);
            w_.pad(1);
        }
    }

    void print_list(element *list)
    {
        for (element *e = list; e; e = e->next)
            print_element(e);
    }

    void append(const char *text) { w_.append(text); }

    void typography(int character)
    {
        markdown_localize_typography(w_.out, character, w_.quotes_language, 1);
    }

    void print_string(const char *text)
    {
        if (!text)
            return;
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
                buffer_append_char(w_.out, '\\');
                buffer_append_char(w_.out, c);
                break;
            case '|':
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
                append("\\slash ");
                break;
            case '<':
                append("$<$");
                break;
            case '>':
                append("$>$");
                break;
            case '\\':
                append("$\\backslash$");
                break;
            case '^':
                append("\\^{}");
                break;
            case ' ':
                if (p[1] == ' ' && p[2] == '\n') {
                    append("\\\\\n");
                    p += 2;
                } else {
                    buffer_append_char(w_.out, c);
                }
                break;
            default:
                buffer_append_char(w_.out, c);
            }
        }
    }

    int heading_level(const element *e) const { return e->key - 23 + w_.base_heading_level; }

    // The heading's label: its explicit label, or one made from its text.
    static std::string heading_label(const element *e)
    {
        if (e->children && e->children->key == HEADING_LABEL)
            return e->children->contents.str;
        return markdown_label_of_elements(e->children);
    }

    static element *heading_text(element *e)
    {
        return e->children && e->children->key == HEADING_LABEL ? e->children->next : e->children;
    }

    virtual void print_heading(element *e)
    {
        static const char *const kCommands[] = { "\\part{", "\\chapter{", "\\section{",
            "\\subsection{", "\\subsubsection{", "\\paragraph{", "\\subparagraph{" };
        int level = heading_level(e);
        level = level < 1 ? 1 : level > 7 ? 7 : level;
        w_.pad(2);
        append(kCommands[level - 1]);
        print_list(heading_text(e));
        buffer_append_printf(w_.out, "}\n\\label{%s}\n", heading_label(e).c_str());
        w_.p = 1;
    }

    void print_link(element *e)
    {
        link_record *link = e->contents.link;
        if (link->url[0] == '#') {
            // A link within the document refers to the heading or anchor it names.
            buffer_append_printf(w_.out, "\\autoref{%s}", label_from_text(link->url + 1).c_str());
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
            if (*p == '#' || *p == '%' || *p == '{' || *p == '}' || *p == '\\')
                buffer_append_char(w_.out, '\\');
            buffer_append_char(w_.out, *p);
        }
    }

    void print_image(element *e)
    {
        link_record *link = e->contents.link;
        w_.pad(2);
        append("\\begin{figure}[htbp]\n\\centering\n\\includegraphics[");
        const element *height = find_attribute("height", link->attributes);
        const element *width = find_attribute("width", link->attributes);
        if (height)
            buffer_append_printf(w_.out, "height=%s",
                latex_dimension(attribute_value(height), "\\textheight").c_str());
        if (height && width)
            append(",");
        if (width)
            buffer_append_printf(
                w_.out, "width=%s", latex_dimension(attribute_value(width), "\\textwidth").c_str());
        if (!height && !width)
            append("keepaspectratio,width=\\textwidth");
        append("]{");
        print_url(link->url);
        append("}\n");
        if (link->label) {
            append("\\caption{");
            print_list(link->label);
            append("}\n");
        }
        // Only label characters are safe inside the command's argument.
        if (std::string label = label_from_text(link->identifier); !label.empty())
            buffer_append_printf(w_.out, "\\label{%s}\n", label.c_str());
        append("\\end{figure}\n");
        w_.p = 1;
    }

    void print_note(element *e)
    {
        if (!e->contents.str && e->children && !element_has_link(e->children)) {
            element *first = e->children;
            if (!first->contents.str) {
                ++w_.note_counter;
                first->contents.str = w_.store(std::to_string(w_.note_counter));
                append("\\footnote{");
                w_.p = 2;
                print_list(first);
                append("}");
                w_.p = 0;
            } else {
                buffer_append_printf(w_.out, "\\footnotemark[%s]", first->contents.str);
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
        std::string key = e->contents.str ? e->contents.str : "";
        if (starts_with(key.c_str(), "[#")) {
            key = key.substr(2);
            if (!key.empty() && key.back() == ']')
                key.pop_back();
        } else if (element *entry = e->children; entry && !element_has_link(entry)) {
            if (!entry->contents.str) {
                entry->key = CITATION;
                bibliography_.push_back(entry);
                ++w_.note_counter;
                entry->contents.str = w_.store(std::to_string(w_.note_counter));
            }
        }
        e->children = nullptr;
        if (e->key == CITATION_UNCITED) {
            append("~\\nocite{");
            print_string(key.c_str());
            append("}");
            return;
        }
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
        std::string alignment;
        element *caption = nullptr;
        for (element *c = e->children; c; c = c->next) {
            if (c->key == TABLE_SEPARATOR)
                alignment = c->contents.str;
            else if (c->key == TABLE_CAPTION)
                caption = c;
        }
        w_.pad(2);
        append("\\begin{table}[htbp]\n\\centering\n\\begin{tabular}{");
        for (char a : alignment)
            append(a == 'c' || a == 'C' ? "c" : a == 'r' || a == 'R' ? "r" : "l");
        append("}\n\\hline\n");
        print_list(e->children);
        append("\\hline\n\\end{tabular}\n");
        if (caption) {
            element *first = caption->children;
            std::string label = first && first->key == TABLE_LABEL
                ? markdown_label_of_elements(first->children)
                : markdown_label_of_elements(first);
            append("\\caption{");
            print_list(caption->children);
            buffer_append_printf(w_.out, "}\n\\label{%s}\n", label.c_str());
        }
        append("\\end{table}\n");
        w_.p = 1;
    }

    markdown_writer_state w_;
    std::vector<element *> bibliography_;
};

// The memoir class indents verbatim code blocks between margins.
class memoir_writer : public latex_writer
{
public:
    using latex_writer::latex_writer;

protected:
    void print_element(element *e) override
    {
        if (e->key != CODE_BLOCK) {
            latex_writer::print_element(e);
            return;
        }
        w_.pad(1);
        append("\n\\begin{adjustwidth}{2.5em}{2.5em}\n\\begin{verbatim}\n\n");
        append(e->contents.str);
        append("\n\\end{verbatim}\n\\end{adjustwidth}");
        w_.p = 0;
    }
};

// Slides: level-three headings open frames, which stay open until the next heading of level
// three or higher.
class beamer_writer : public latex_writer
{
public:
    using latex_writer::latex_writer;

protected:
    void print_element(element *e) override
    {
        if (e->key == HEADING_SECTION && e->children && is_heading(e->children)
            && heading_level(e->children) <= 3) {
            close_frame();
            if (heading_level(e->children) == 3) {
                w_.pad(2);
                append("\\begin{frame}");
                if (markdown_tree_contains_key(e->children, CODE_BLOCK))
                    append("[fragile]");
                in_frame_ = true;
                w_.p = 0;
            }
            print_list(e->children);
            return;
        }
        latex_writer::print_element(e);
    }

    const char *item_command() const override { return "\\item<+-> "; }

    void print_heading(element *e) override
    {
        int level = heading_level(e);
        w_.pad(level == 3 ? 1 : 2);
        append(level <= 1    ? "\\part{"
                : level == 2 ? "\\section{"
                : level == 3 ? "\\frametitle{"
                             : "\\emph{");
        print_list(heading_text(e));
        buffer_append_printf(w_.out, "}\n\\label{%s}\n", heading_label(e).c_str());
        w_.p = 1;
    }

    void write_closing(element *elements) override
    {
        close_frame();
        if (!bibliography_.empty()) {
            w_.pad(2);
            append("\\part{Bibliography}\n\\begin{frame}[allowframebreaks]\n"
                   "\\frametitle{Bibliography}\n\\def\\newblock{}\n"
                   "\\begin{thebibliography}{0}");
            write_bibliography_items();
            append("\\end{thebibliography}\n\\end{frame}\n\n");
            w_.p = 2;
        }
        // A footer file, when the metadata names one, ends the presentation.
        if (char *footer = markdown_metadata_value("latexfooter", elements)) {
            append("\\mode<all>\n");
            buffer_append_printf(w_.out, "\\input{%s}\n", footer);
            append("\n\\end{document}");
            std::free(footer);
        }
    }

private:
    static bool is_heading(const element *e) { return e->key >= HEADING_1 && e->key <= HEADING_6; }

    void close_frame()
    {
        if (!in_frame_)
            return;
        append("\n\n\\end{frame}\n\n");
        in_frame_ = false;
        w_.p = 2;
    }

    bool in_frame_ = false;
};
}

void markdown_write_latex(
    markdown_buffer *buffer, element *elements, uint32_t format, uint32_t extensions)
{
    if (format == format_memoir)
        memoir_writer(buffer, extensions).write_document(elements);
    else if (format == format_beamer)
        beamer_writer(buffer, extensions).write_document(elements);
    else
        latex_writer(buffer, extensions).write_document(elements);
}
