// The HTML writer and the selection of a writer by output format.

#include "markdown/markdown.h"
#include "markdown/writers.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

bool starts_with(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_setting_key(const char *key)
{
    for (const char *setting : { "baseheaderlevel", "xhtmlheaderlevel", "htmlheaderlevel",
             "latexheaderlevel", "odfheaderlevel", "quoteslanguage" })
        if (std::strcmp(key, setting) == 0)
            return true;
    return false;
}

// Decodes one well-formed UTF-8 sequence at p (at most left bytes); 0 when there is none.
int utf8_sequence(const unsigned char *p, std::size_t left, uint32_t *code_point)
{
    int length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
    if (!length || p[0] > 0xF4 || std::size_t(length) > left)
        return 0;
    uint32_t cp = p[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    static const uint32_t kMinimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *code_point = cp;
    return length;
}
}

bool markdown_is_full_document(const element *metadata)
{
    for (const element *k = metadata->children; k; k = k->next) {
        const char *key = element_text(k);
        if (key && !is_setting_key(key))
            return true;
    }
    return false;
}

namespace
{
class html_writer
{
public:
    html_writer(markdown_buffer *out, uint32_t extensions)
        : out_(out)
        , extensions_(extensions)
    {
    }

    void write_document(element *elements)
    {
        print_list(elements, false);
        if (!endnotes_.empty()) {
            pad(2);
            append("<div class=\"footnotes\">\n<hr />\n<ol>");
            // References first made inside an endnote add entries while this loop runs.
            for (std::size_t i = 0; i < endnotes_.size(); ++i) {
                element *entry = endnotes_[i];
                pad(1);
                if (entry->key == CITATION) {
                    append("<li id=\"fn:");
                    append(entry->contents.str);
                    append("\" class=\"citation\"><span class=\"citekey\" style=\"display:none\">");
                    for (element *e = entry; e; e = e->next)
                        if (e->key == NOTE_LABEL)
                            print_string(e->contents.str, false);
                    append("</span>");
                    p_ = 2;
                    print_list(entry->children, false);
                    pad(1);
                } else {
                    buffer_append_printf(out_, "<li id=\"fn:%zu\">\n", i + 1);
                    p_ = 2;
                    in_note_ = true;
                    note_number_ = i + 1;
                    print_list(entry, false);
                    in_note_ = false;
                    note_number_ = 0;
                    pad(1);
                }
                append("</li>");
            }
            pad(1);
            append("</ol>\n</div>\n");
        }
        if (full_document_)
            append("\n</body>\n</html>");
    }

private:
    void append(const char *text) { buffer_append(out_, text); }

    void pad(int n)
    {
        while (p_ < n) {
            buffer_append_char(out_, '\n');
            ++p_;
        }
        // The counter ends one below the smaller of n and what it was.
        p_ = std::min(n, p_) - 1;
    }

    void print_string(const char *text, bool obfuscate)
    {
        if (!text)
            return;
        const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
        std::size_t left = std::strlen(text);
        while (left) {
            unsigned char c = *p;
            int used = 1;
            switch (c) {
            case '"':
                append("&quot;");
                break;
            case '&':
                append("&amp;");
                break;
            case '<':
                append("&lt;");
                break;
            case '>':
                append("&gt;");
                break;
            default:
                if (!obfuscate) {
                    buffer_append_char(out_, static_cast<char>(c));
                } else {
                    uint32_t code_point = c;
                    if (c >= 0x80) {
                        used = utf8_sequence(p, left, &code_point);
                        if (!used) {
                            // Not UTF-8: the byte goes out as it is.
                            buffer_append_char(out_, static_cast<char>(c));
                            used = 1;
                            break;
                        }
                    }
                    if (random_() & 1)
                        buffer_append_printf(out_, "&#x%x;", code_point);
                    else
                        buffer_append_printf(out_, "&#%u;", code_point);
                }
            }
            p += used;
            left -= used;
        }
    }

    void typography(int character)
    {
        markdown_localize_typography(out_, character, quotes_language_, 0);
    }

    void print_list(element *list, bool obfuscate)
    {
        for (element *e = list; e; e = e->next)
            print_element(e, obfuscate);
    }

    // Image alt text: the plain text of the label, escaped for the attribute. Entities are
    // already escaped text and are kept as they are.
    void print_alt_text(const element *list)
    {
        for (const element *e = list; e; e = e->next) {
            if (e->key == INLINE_HTML && e->contents.str[0] == '&')
                append(e->contents.str);
            else if (e->key == LINK || e->key == IMAGE || e->key == IMAGE_BLOCK)
                print_alt_text(e->contents.link->label);
            else if (const char *t = element_text(e))
                print_string(t, false);
            else
                print_alt_text(e->children);
        }
    }

    void print_image(element *e, bool obfuscate)
    {
        link_record *link = e->contents.link;
        append("<img src=\"");
        print_string(link->url, obfuscate);
        append("\" alt=\"");
        print_alt_text(link->label);
        if (!(extensions_ & ext_compatibility) && *link->identifier) {
            append("\" id=\"");
            print_string(link->identifier, false);
            append("\"");
        } else {
            append("\"");
        }
        if (*link->title) {
            append(" title=\"");
            print_string(link->title, obfuscate);
            append("\"");
        }
        const element *height = find_attribute("height", link->attributes);
        const element *width = find_attribute("width", link->attributes);
        if (height || width) {
            append(" style=\"");
            if (height)
                buffer_append_printf(out_, "height:%s;", attribute_value(height));
            if (width)
                buffer_append_printf(out_, "width:%s;", attribute_value(width));
            append("\"");
        }
        print_list(link->attributes, obfuscate);
        append(" />");
    }

    static const element *find_attribute(const char *name, const element *attributes)
    {
        std::string label = label_from_text(name);
        for (; attributes; attributes = attributes->next)
            if (attributes->key == ATTRIBUTE_KEY && label == attributes->contents.str)
                return attributes;
        return nullptr;
    }

    static const char *attribute_value(const element *key)
    {
        return key->children && key->children->contents.str ? key->children->contents.str : "";
    }

    void print_heading(element *e, bool obfuscate)
    {
        pad(2);
        int level = e->key - 23 + base_heading_level_;
        if (level > 6)
            level = 6;
        if (extensions_ & ext_compatibility) {
            buffer_append_printf(out_, "<h%1d>", level);
            print_list(e->children, obfuscate);
        } else if (e->children && e->children->key == HEADING_LABEL) {
            buffer_append_printf(out_, "<h%d id=\"%s\">", level, e->children->contents.str);
            print_list(e->children->next, obfuscate);
        } else {
            buffer_append_printf(
                out_, "<h%d id=\"%s\">", level, markdown_label_of_elements(e->children).c_str());
            print_list(e->children, obfuscate);
        }
        buffer_append_printf(out_, "</h%1d>", level);
        p_ = 0;
    }

    void print_note(element *e, bool obfuscate)
    {
        (void)obfuscate;
        if (!e->contents.str && e->children) {
            element *first = e->children;
            if (element_has_link(first)) {
                // Not a note body: nothing to number.
            } else if (!first->contents.str) {
                endnotes_.push_back(first);
                ++note_counter_;
                first->contents.str = store(std::to_string(note_counter_));
                const char *kind = first->key == GLOSSARY_TERM ? "footnote glossary" : "footnote";
                buffer_append_printf(out_,
                    "<sup id=\"fnref:%d\"><a href=\"#fn:%d\" title=\"see "
                    "footnote\" class=\"%s\">%d</a></sup>",
                    note_counter_, note_counter_, kind, note_counter_);
            } else {
                buffer_append_printf(out_,
                    "<a href=\"#fn:%s\" title=\"see footnote\" "
                    "class=\"footnote\">[%s]</a>",
                    first->contents.str, first->contents.str);
            }
        }
        e->children = nullptr;
    }

    void print_citation(element *e, bool obfuscate)
    {
        element *locator = nullptr;
        if (e->children && e->children->key == LOCATOR) {
            locator = e->children;
            e->children = locator->next;
        }
        const char *text = e->contents.str ? e->contents.str : "";
        bool uncited = e->key == CITATION_UNCITED;
        if (starts_with(text, "[#")) {
            if (uncited) {
                append("<span class=\"notcited\" id=\"");
                print_string(text, false);
                append("\"/>");
            } else {
                append("<span class=\"externalcitation\">");
                if (locator) {
                    append("[");
                    print_element(locator, obfuscate);
                    append("]");
                }
                append(text);
                append("</span>");
            }
            return;
        }
        element *entry = e->children;
        if (!entry || element_has_link(entry))
            return;
        if (!entry->contents.str) {
            entry->key = CITATION;
            endnotes_.push_back(entry);
            ++note_counter_;
            entry->contents.str = store(std::to_string(note_counter_));
        }
        const char *label = entry->contents.str;
        if (locator) {
            if (!uncited) {
                buffer_append_printf(out_,
                    "<a class=\"citation\" href=\"#fn:%s\" title=\"Jump to "
                    "citation\">[<span class=\"locator\">",
                    label);
                print_element(locator, obfuscate);
                buffer_append_printf(out_, "</span>, %s]", label);
            } else {
                buffer_append_printf(out_, "<span class=\"notcited\" id=\"%s\">", label);
            }
            e->children = nullptr;
            buffer_append_printf(
                out_, "<span class=\"citekey\" style=\"display:none\">%s</span>", text);
            if (uncited) {
                append("</span>");
                return;
            }
        } else {
            buffer_append_printf(out_,
                "<a class=\"citation\" href=\"#fn:%s\" title=\"Jump to "
                "citation\">[%s]",
                label, label);
            e->children = nullptr;
            buffer_append_printf(
                out_, "<span class=\"citekey\" style=\"display:none\">%s</span>", text);
        }
        append("</a>");
    }

    void print_meta_key(element *e, bool obfuscate)
    {
        const char *key = e->contents.str;
        element *value = e->children;
        if (std::strcmp(key, "title") == 0) {
            append("\t<title>");
            print_value(value, obfuscate);
            append("</title>\n");
        } else if (std::strcmp(key, "css") == 0) {
            append("\t<link type=\"text/css\" rel=\"stylesheet\" href=\"");
            print_value(value, obfuscate);
            append("\"/>\n");
        } else if (std::strcmp(key, "xhtmlheader") == 0 || std::strcmp(key, "htmlheader") == 0) {
            std::string text;
            if (value)
                markdown_plain_text(text, value);
            append(text.c_str());
            append("\n");
        } else if (std::strcmp(key, "baseheaderlevel") == 0
            || std::strcmp(key, "xhtmlheaderlevel") == 0
            || std::strcmp(key, "htmlheaderlevel") == 0) {
            base_heading_level_ = value && value->contents.str ? std::atoi(value->contents.str) : 0;
        } else if (std::strcmp(key, "quoteslanguage") == 0) {
            std::string language = value && value->contents.str
                ? label_from_text(value->contents.str)
                : std::string();
            if (language == "dutch")
                quotes_language_ = 0;
            else if (language == "german")
                quotes_language_ = 3;
            else if (language == "germanguillemets")
                quotes_language_ = 5;
            else if (language == "french")
                quotes_language_ = 2;
            else if (language == "swedish")
                quotes_language_ = 4;
        } else {
            append("\t<meta name=\"");
            print_string(key, obfuscate);
            append("\" content=\"");
            print_value(value, obfuscate);
            append("\"/>\n");
        }
    }

    void print_value(element *value, bool obfuscate)
    {
        if (value)
            print_element(value, obfuscate);
    }

    void print_table_cell(element *e, bool obfuscate)
    {
        char align = table_column_ < table_alignment_.size() ? table_alignment_[table_column_] : 0;
        char cell = in_table_head_ ? 'h' : 'd';
        const char *style = (align == 'r' || align == 'R') ? "right"
            : (align == 'c' || align == 'C')               ? "center"
                                                           : "left";
        buffer_append_printf(out_, "\t<t%c style=\"text-align:%s;\"", cell, style);
        if (e->children && e->children->key == CELL_SPAN)
            buffer_append_printf(
                out_, " colspan=\"%zu\"", std::strlen(e->children->contents.str) + 1);
        append(">");
        p_ = 2;
        print_list(e->children, obfuscate);
        buffer_append_printf(out_, "</t%c>\n", cell);
        ++table_column_;
    }

    void print_table_head(element *e, bool obfuscate)
    {
        append("<colgroup>\n");
        table_column_ = 0;
        for (char align : table_alignment_) {
            switch (align) {
            case 'c':
                append("<col style=\"text-align:center;\"/>\n");
                break;
            case 'C':
                append("<col style=\"text-align:center;\" class=\"extended\"/>\n");
                break;
            case 'r':
                append("<col style=\"text-align:right;\"/>\n");
                break;
            case 'R':
                append("<col style=\"text-align:right;\" class=\"extended\"/>\n");
                break;
            case 'L':
                append("<col style=\"text-align:left;\" class=\"extended\"/>\n");
                break;
            default:
                append("<col style=\"text-align:left;\"/>\n");
            }
            ++table_column_;
        }
        append("</colgroup>\n");
        in_table_head_ = true;
        append("\n<thead>\n");
        print_list(e->children, obfuscate);
        append("</thead>\n");
        in_table_head_ = false;
    }

    void print_element(element *e, bool obfuscate)
    {
        switch (e->key) {
        case LIST:
        case HEADING_SECTION:
        case LOCATOR:
            print_list(e->children, obfuscate);
            break;
        case RAW:
            markdown_fatal("print_html_element: assertion \"elt->key != RAW\" failed\n");
        case SPACE:
        case INLINE_HTML:
            append(e->contents.str);
            break;
        case LINE_BREAK:
            append("<br/>\n");
            break;
        case ELLIPSIS:
        case EM_DASH:
        case EN_DASH:
        case APOSTROPHE:
        case SINGLE_QUOTED:
        case DOUBLE_QUOTED:
            write_typography_element(
                e, [&](int c) { typography(c); }, [&] { print_list(e->children, obfuscate); });
            break;
        case STR:
        case META_VALUE:
            print_string(e->contents.str, obfuscate);
            break;
        case LINK: {
            link_record *link = e->contents.link;
            bool hide = obfuscate || starts_with(link->url, "mailto:");
            append("<a href=\"");
            print_string(link->url, hide);
            append("\"");
            if (*link->title) {
                append(" title=\"");
                print_string(link->title, hide);
                append("\"");
            }
            print_list(link->attributes, hide);
            append(">");
            print_list(link->label, hide);
            append("</a>");
            break;
        }
        case IMAGE:
            print_image(e, obfuscate);
            break;
        case IMAGE_BLOCK:
            pad(2);
            append("<figure>\n");
            print_image(e, obfuscate);
            if (e->contents.link->label) {
                append("\n<figcaption>");
                print_list(e->contents.link->label, obfuscate);
                append("</figcaption>");
            }
            append("</figure>\n");
            break;
        case CODE_SPAN:
            append("<code>");
            print_string(e->contents.str, obfuscate);
            append("</code>");
            break;
        case EMPHASIS:
            append("<em>");
            print_list(e->children, obfuscate);
            append("</em>");
            break;
        case STRONG:
            append("<strong>");
            print_list(e->children, obfuscate);
            append("</strong>");
            break;
        case PLAIN:
            pad(1);
            print_list(e->children, obfuscate);
            p_ = 0;
            break;
        case PARAGRAPH:
            pad(2);
            append("<p>");
            print_list(e->children, obfuscate);
            if (in_note_ && !e->next) {
                buffer_append_printf(out_,
                    " <a href=\"#fnref:%zu\" title=\"return to article\" "
                    "class=\"reversefootnote\">&#8617;</a>",
                    note_number_);
                in_note_ = false;
            }
            append("</p>");
            p_ = 0;
            break;
        case LIST_ITEM:
            pad(1);
            append("<li>");
            p_ = 2;
            print_list(e->children, obfuscate);
            append("</li>");
            p_ = 0;
            break;
        case BULLET_LIST:
        case ORDERED_LIST: {
            const bool bullet = e->key == BULLET_LIST;
            pad(2);
            append(bullet ? "<ul>" : "<ol>");
            p_ = 0;
            print_list(e->children, obfuscate);
            pad(1);
            append(bullet ? "</ul>" : "</ol>");
            p_ = 0;
            break;
        }
        case HEADING_1:
        case HEADING_2:
        case HEADING_3:
        case HEADING_4:
        case HEADING_5:
        case HEADING_6:
            print_heading(e, obfuscate);
            break;
        case BLOCK_QUOTE:
            pad(2);
            append("<blockquote>\n");
            p_ = 2;
            print_list(e->children, obfuscate);
            pad(1);
            append("</blockquote>");
            p_ = 0;
            break;
        case CODE_BLOCK:
            pad(2);
            append("<pre><code>");
            print_string(e->contents.str, obfuscate);
            append("</code></pre>");
            p_ = 0;
            break;
        case HTML_BLOCK:
            pad(2);
            append(e->contents.str);
            p_ = 0;
            break;
        case HORIZONTAL_RULE:
            pad(2);
            append("<hr />");
            p_ = 0;
            break;
        case REFERENCE:
        case NOTE_LABEL:
        case DOCUMENT_END:
        case CELL_SPAN:
        case TABLE_LABEL:
        case GLOSSARY:
        case GLOSSARY_SORT_KEY:
            break;
        case NOTE:
            print_note(e, obfuscate);
            break;
        case CITATION:
        case CITATION_UNCITED:
            print_citation(e, obfuscate);
            break;
        case DEFINITION_LIST:
            pad(1);
            p_ = 1;
            append("<dl>\n");
            print_list(e->children, obfuscate);
            append("</dl>\n");
            p_ = 0;
            break;
        case TERM:
            pad(1);
            append("<dt>");
            print_list(e->children, obfuscate);
            append("</dt>\n");
            p_ = 1;
            break;
        case DEFINITION:
            pad(1);
            p_ = 1;
            append("<dd>");
            print_list(e->children, obfuscate);
            append("</dd>\n");
            p_ = 0;
            break;
        case META_KEY:
            print_meta_key(e, obfuscate);
            break;
        case METADATA:
            full_document_ = markdown_is_full_document(e);
            if (full_document_) {
                append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                       "<!DOCTYPE html>\n"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
                       "<head>\n");
                print_list(e->children, obfuscate);
                append("</head>\n<body>\n");
            } else {
                print_list(e->children, obfuscate);
            }
            break;
        case TABLE:
            append("\n\n<table>\n");
            print_list(e->children, obfuscate);
            append("</table>\n");
            break;
        case TABLE_HEAD:
            print_table_head(e, obfuscate);
            break;
        case TABLE_BODY:
            append("\n<tbody>\n");
            print_list(e->children, obfuscate);
            append("</tbody>\n");
            break;
        case TABLE_ROW:
            append("<tr>\n");
            table_column_ = 0;
            print_list(e->children, obfuscate);
            append("</tr>\n");
            break;
        case TABLE_CELL:
            print_table_cell(e, obfuscate);
            break;
        case TABLE_CAPTION: {
            element *first = e->children;
            std::string label = first && first->key == TABLE_LABEL
                ? markdown_label_of_elements(first->children)
                : markdown_label_of_elements(first);
            buffer_append_printf(out_, "<caption id=\"%s\">", label.c_str());
            print_list(e->children, obfuscate);
            append("</caption>\n");
            break;
        }
        case TABLE_SEPARATOR:
            table_alignment_ = e->contents.str;
            break;
        case ATTRIBUTE_KEY: {
            const char *key = e->contents.str;
            if (std::strcmp(key, "height") != 0 && std::strcmp(key, "width") != 0)
                buffer_append_printf(out_, " %s=\"%s\"", key, attribute_value(e));
            break;
        }
        case GLOSSARY_TERM:
            append("<span class=\"glossary name\">");
            if (e->children)
                print_string(element_text(e->children), obfuscate);
            append("</span>");
            if (e->next && e->next->key == GLOSSARY_SORT_KEY) {
                append("<span class=\"glossary sort\" style=\"display:none\">");
                print_string(e->next->contents.str, obfuscate);
                append("</span>");
            }
            append(": ");
            break;
        case MATH_SPAN: {
            std::string text = e->contents.str;
            char last = text.empty() ? 0 : text.back();
            text.resize(text.size() >= 3 ? text.size() - 3 : 0);
            buffer_append_printf(out_,
                last == ']' ? "<span class=\"math\">%s\\]</span>"
                            : "<span class=\"math\">%s\\)</span>",
                text.c_str());
            break;
        }
        default:
            markdown_fatal("print_html_element encountered unknown element key = %d\n", e->key);
        }
    }

    char *store(const std::string &text)
    {
        numbers_.push_back(std::make_unique<char[]>(text.size() + 1));
        std::memcpy(numbers_.back().get(), text.c_str(), text.size() + 1);
        return numbers_.back().get();
    }

    markdown_buffer *out_;
    uint32_t extensions_;
    int p_ = 2;
    std::vector<element *> endnotes_;
    int note_counter_ = 0;
    int base_heading_level_ = 1;
    int quotes_language_ = 1;
    bool full_document_ = false;
    bool in_note_ = false;
    std::size_t note_number_ = 0;
    std::string table_alignment_;
    std::size_t table_column_ = 0;
    bool in_table_head_ = false;
    // Obfuscated mail addresses pick decimal or hexadecimal references at random; each
    // conversion starts the sequence afresh, so equal input gives equal output.
    std::minstd_rand random_ { 1 };
    // Note numbers written into the tree; they live as long as the writer, which outlives
    // the writing of the tree.
    std::vector<std::unique_ptr<char[]>> numbers_;
};
}

void markdown_write_elements(
    markdown_buffer *buffer, element *elements, uint32_t format, uint32_t extensions)
{
    if (format > format_odf_body)
        markdown_fatal("print_element - unknown format = %d\n", static_cast<int>(format));
    if (format == format_latex && markdown_tree_contains_key(elements, META_KEY)) {
        char *mode = markdown_metadata_value("latexmode", elements);
        if (mode && std::strcmp(mode, "beamer") == 0)
            format = format_beamer;
        else if (mode && std::strcmp(mode, "memoir") == 0)
            format = format_memoir;
        std::free(mode);
    }
    switch (format) {
    case format_html:
        html_writer(buffer, extensions).write_document(elements);
        break;
    case format_latex:
    case format_memoir:
    case format_beamer:
        markdown_write_latex(buffer, elements, format, extensions);
        break;
    case format_opml:
        markdown_write_opml(buffer, elements, extensions);
        break;
    case format_groff:
        markdown_write_groff(buffer, elements, extensions);
        break;
    default:
        markdown_write_odf(buffer, elements, format, extensions);
    }
}
