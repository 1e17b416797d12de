// The OpenDocument writer: one flat XML text document, or its body elements alone.

#include "markdown/writers.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char kDocumentStart[]
    = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"\n"
      "     xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"\n"
      "     xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"\n"
      "     xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"\n"
      "     xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"\n"
      "     xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"\n"
      "     xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n"
      "     xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "     xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"\n"
      "     xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\"\n"
      "     xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\"\n"
      "     xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\"\n"
      "     office:version=\"1.2\"\n"
      "     office:mimetype=\"application/vnd.oasis.opendocument.text\">\n";

const char kStyles[]
    = "<office:font-face-decls>\n"
      "  <style:font-face style:name=\"Courier New\" svg:font-family=\"'Courier New'\"\n"
      "     style:font-adornments=\"Regular\" style:font-family-generic=\"modern\"\n"
      "     style:font-pitch=\"fixed\"/>\n"
      "</office:font-face-decls>\n"
      "<office:styles>\n"
      "<style:style style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\"/>\n"
      "<style:style style:name=\"Heading\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Standard\" style:next-style-name=\"Text_20_body\" "
      "style:class=\"text\">\n"
      "  <style:text-properties fo:font-weight=\"bold\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"Text_20_body\" style:display-name=\"Text body\" "
      "style:family=\"paragraph\" style:parent-style-name=\"Standard\" style:class=\"text\">\n"
      "  <style:paragraph-properties fo:margin-top=\"0in\" fo:margin-bottom=\"0.0835in\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"Quotations\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Standard\" style:class=\"html\">\n"
      "  <style:paragraph-properties fo:margin-left=\"0.3937in\" fo:margin-right=\"0.3937in\" "
      "fo:margin-top=\"0in\" fo:margin-bottom=\"0.1965in\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"Definition\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Standard\" style:class=\"text\">\n"
      "  <style:paragraph-properties fo:margin-left=\"0.3937in\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"Footnote\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Standard\" style:class=\"extra\">\n"
      "  <style:text-properties fo:font-size=\"10pt\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"Preformatted_20_Text\" style:display-name=\"Preformatted Text\" "
      "style:family=\"paragraph\" style:parent-style-name=\"Standard\" style:class=\"html\">\n"
      "  <style:paragraph-properties fo:margin-top=\"0in\" fo:margin-bottom=\"0in\"/>\n"
      "  <style:text-properties style:font-name=\"Courier New\" fo:font-size=\"11pt\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"Horizontal_20_Line\" style:display-name=\"Horizontal Line\" "
      "style:family=\"paragraph\" style:parent-style-name=\"Standard\" style:class=\"html\">\n"
      "  <style:paragraph-properties fo:margin-top=\"0in\" fo:margin-bottom=\"0.1965in\" "
      "fo:border-bottom=\"0.0008in solid #000000\" fo:padding=\"0in\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"Figure\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Standard\" style:class=\"extra\">\n"
      "  <style:text-properties fo:font-style=\"italic\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"Table\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Figure\" style:class=\"extra\"/>\n"
      "<style:style style:name=\"Source_20_Text\" style:display-name=\"Source Text\" "
      "style:family=\"text\">\n"
      "  <style:text-properties style:font-name=\"Courier New\"/>\n"
      "</style:style>\n"
      "<text:list-style style:name=\"Bullets\">\n"
      "  <text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"\xE2\x80\xA2\">\n"
      "    <style:list-level-properties text:space-before=\"0.25in\" "
      "text:min-label-width=\"0.25in\"/>\n"
      "  </text:list-level-style-bullet>\n"
      "</text:list-style>\n"
      "<text:list-style style:name=\"Numbers\">\n"
      "  <text:list-level-style-number text:level=\"1\" style:num-suffix=\".\" "
      "style:num-format=\"1\">\n"
      "    <style:list-level-properties text:space-before=\"0.25in\" "
      "text:min-label-width=\"0.25in\"/>\n"
      "  </text:list-level-style-number>\n"
      "</text:list-style>\n"
      "</office:styles>\n"
      "<office:automatic-styles>\n"
      "<style:style style:name=\"Italic\" style:family=\"text\">\n"
      "  <style:text-properties fo:font-style=\"italic\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"Bold\" style:family=\"text\">\n"
      "  <style:text-properties fo:font-weight=\"bold\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"Table_Plain\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Standard\"/>\n"
      "<style:style style:name=\"Table_Centered\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Standard\">\n"
      "  <style:paragraph-properties fo:text-align=\"center\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"Table_Right\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Standard\">\n"
      "  <style:paragraph-properties fo:text-align=\"end\"/>\n"
      "</style:style>\n"
      "<style:style style:name=\"List_Paragraph\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Standard\"/>\n"
      "<style:style style:name=\"Image_Frame\" style:family=\"graphic\">\n"
      "  <style:graphic-properties style:wrap=\"none\" style:vertical-pos=\"top\" "
      "style:vertical-rel=\"paragraph\" style:horizontal-pos=\"center\" "
      "style:horizontal-rel=\"paragraph\"/>\n"
      "</style:style>\n"
      "</office:automatic-styles>\n";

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

class odf_writer
{
public:
    odf_writer(markdown_buffer *out, uint32_t extensions, bool body_only)
        : w_(out, extensions)
        , body_only_(body_only)
    {
    }

    void write_document(element *elements)
    {
        if (body_only_) {
            for (element *e = elements; e; e = e->next) {
                // The body alone is meant to be set into a paragraph of its own.
                if (e->key == PARAGRAPH)
                    print_list(e->children);
                else
                    print_element(e);
            }
            return;
        }
        append(kDocumentStart);
        if (elements && elements->key == METADATA) {
            print_metadata(elements);
            elements = elements->next;
        }
        append(kStyles);
        append("<office:body>\n<office:text>\n");
        print_list(elements);
        append("</office:text>\n</office:body>\n</office:document>");
    }

private:
    void append(const char *text) { w_.append(text); }

    void print_list(element *list)
    {
        for (element *e = list; e; e = e->next)
            print_element(e);
    }

    void print_element(element *e)
    {
        switch (e->key) {
        case LIST:
        case HEADING_SECTION:
        case LOCATOR:
            print_list(e->children);
            break;
        case SPACE:
        case STR:
        case META_VALUE:
            print_string(e->contents.str, false);
            break;
        case LINE_BREAK:
            append("<text:line-break/>");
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
        case LINK:
            append("<text:a xlink:type=\"simple\" xlink:href=\"");
            print_string(e->contents.link->url, false);
            append("\">");
            print_list(e->contents.link->label);
            append("</text:a>");
            break;
        case IMAGE:
            print_image(e);
            break;
        case IMAGE_BLOCK:
            print_image_block(e);
            break;
        case CODE_SPAN:
            append("<text:span text:style-name=\"Source_20_Text\">");
            print_string(e->contents.str, false);
            append("</text:span>");
            break;
        case EMPHASIS:
            append("<text:span text:style-name=\"Italic\">");
            print_list(e->children);
            append("</text:span>");
            break;
        case STRONG:
            append("<text:span text:style-name=\"Bold\">");
            print_list(e->children);
            append("</text:span>");
            break;
        case PLAIN:
        case PARAGRAPH:
            buffer_append_printf(w_.out, "<text:p text:style-name=\"%s\">",
                paragraph_style_          ? paragraph_style_
                    : e->key == PARAGRAPH ? "Text_20_body"
                                          : "Standard");
            print_list(e->children);
            append("</text:p>\n");
            break;
        case LIST_ITEM: {
            append("<text:list-item>\n");
            const char *saved = paragraph_style_;
            if (!saved)
                paragraph_style_ = "List_Paragraph";
            print_list(e->children);
            paragraph_style_ = saved;
            append("</text:list-item>\n");
            break;
        }
        case BULLET_LIST:
        case ORDERED_LIST:
            buffer_append_printf(w_.out, "<text:list text:style-name=\"%s\">\n",
                e->key == BULLET_LIST ? "Bullets" : "Numbers");
            print_list(e->children);
            append("</text:list>\n");
            break;
        case HEADING_1:
        case HEADING_2:
        case HEADING_3:
        case HEADING_4:
        case HEADING_5:
        case HEADING_6:
            print_heading(e);
            break;
        case BLOCK_QUOTE:
            with_paragraph_style("Quotations", e->children);
            break;
        case CODE_BLOCK:
            append("<text:p text:style-name=\"Preformatted_20_Text\">");
            print_string(e->contents.str, true);
            append("</text:p>\n");
            break;
        case HORIZONTAL_RULE:
            append("<text:p text:style-name=\"Horizontal_20_Line\"/>\n");
            break;
        case NOTE:
            print_note(e);
            break;
        case CITATION:
        case CITATION_UNCITED:
            print_citation(e);
            break;
        case DEFINITION_LIST:
            print_list(e->children);
            break;
        case TERM:
            append("<text:p text:style-name=\"Text_20_body\"><text:span text:style-name=\"Bold\">");
            print_list(e->children);
            append("</text:span></text:p>\n");
            break;
        case DEFINITION:
            with_paragraph_style("Definition", e->children);
            break;
        case METADATA:
            // Inside the body metadata only carries settings.
            apply_settings(e);
            break;
        case TABLE:
            print_table(e);
            break;
        case TABLE_HEAD:
            in_table_head_ = true;
            append("<table:table-header-rows>\n");
            print_list(e->children);
            append("</table:table-header-rows>\n");
            in_table_head_ = false;
            break;
        case TABLE_BODY:
            print_list(e->children);
            break;
        case TABLE_ROW:
            append("<table:table-row>\n");
            table_column_ = 0;
            print_list(e->children);
            append("</table:table-row>\n");
            break;
        case TABLE_CELL:
            print_table_cell(e);
            break;
        case GLOSSARY_TERM:
            if (e->children)
                print_string(element_text(e->children), false);
            append(": ");
            break;
        case MATH_SPAN:
            print_string(e->contents.str, false);
            break;
        default:
            // Markup of another language, definitions, labels and settings write nothing.
            break;
        }
    }

    void typography(int character)
    {
        markdown_localize_typography(w_.out, character, w_.quotes_language, 0);
    }

    void with_paragraph_style(const char *style, element *children)
    {
        const char *saved = paragraph_style_;
        paragraph_style_ = style;
        print_list(children);
        paragraph_style_ = saved;
    }

    // XML text: the markup characters as entities, a line feed after two spaces as a line
    // break and four spaces as a tab. In code every line feed breaks the line, spaces keep
    // their count, and the line feed that ends the block is dropped.
    void print_string(const char *text, bool code)
    {
        if (!text)
            return;
        std::size_t length = std::strlen(text);
        if (code && length && text[length - 1] == '\n')
            --length;
        for (std::size_t i = 0; i < length; ++i) {
            char c = text[i];
            if (c == ' ' && i + 2 < length && text[i + 1] == ' ' && text[i + 2] == '\n') {
                append("<text:line-break/>");
                i += 2;
            } else if (c == ' ' && i + 3 < length && std::strncmp(text + i, "    ", 4) == 0) {
                append("<text:tab/>");
                i += 3;
            } else if (c == ' ' && code) {
                // Runs of spaces and a space that starts a line would collapse in the text.
                std::size_t run = 1;
                while (i + run < length && text[i + run] == ' ' && run < 3)
                    ++run;
                bool line_start = i == 0 || text[i - 1] == '\n';
                if (run == 1 && !line_start)
                    append(" ");
                else
                    buffer_append_printf(w_.out, "<text:s text:c=\"%zu\"/>", run);
                i += run - 1;
            } else if (c == '\n' && code) {
                append("<text:line-break/>");
            } else if (c == '&') {
                append("&amp;");
            } else if (c == '<') {
                append("&lt;");
            } else if (c == '>') {
                append("&gt;");
            } else if (c == '"') {
                append("&quot;");
            } else {
                buffer_append_char(w_.out, c);
            }
        }
    }

    void print_heading(element *e)
    {
        int level = e->key - 23 + w_.base_heading_level;
        level = level < 1 ? 1 : level > 6 ? 6 : level;
        element *text = e->children;
        std::string label;
        if (text && text->key == HEADING_LABEL) {
            label = text->contents.str;
            text = text->next;
        } else {
            label = markdown_label_of_elements(text);
        }
        buffer_append_printf(w_.out, "<text:h text:outline-level=\"%d\">", level);
        if (!label.empty()) {
            append("<text:bookmark text:name=\"");
            print_string(label.c_str(), false);
            append("\"/>");
        }
        print_list(text);
        append("</text:h>\n");
    }

    // An image dimension: pixels read as points, a bare number taken as points.
    static std::string odf_dimension(const char *value)
    {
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

    void print_dimension(const char *svg_name, const char *relative_name, const element *key)
    {
        if (!key)
            return;
        std::string value = odf_dimension(attribute_value(key));
        buffer_append_printf(
            w_.out, " %s=\"", !value.empty() && value.back() == '%' ? relative_name : svg_name);
        print_string(value.c_str(), false);
        append("\"");
    }

    void print_image(element *e)
    {
        link_record *link = e->contents.link;
        append("<draw:frame draw:style-name=\"Image_Frame\" text:anchor-type=\"as-char\"");
        print_dimension("svg:width", "style:rel-width", find_attribute("width", link->attributes));
        print_dimension(
            "svg:height", "style:rel-height", find_attribute("height", link->attributes));
        append("><draw:image xlink:href=\"");
        print_string(link->url, false);
        append("\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/>");
        if (*link->title) {
            append("<svg:title>");
            print_string(link->title, false);
            append("</svg:title>");
        }
        append("</draw:frame>");
    }

    void print_image_block(element *e)
    {
        append("<text:p text:style-name=\"Standard\">");
        print_image(e);
        append("</text:p>\n");
        if (!e->contents.link->label)
            return;
        ++figure_counter_;
        buffer_append_printf(w_.out,
            "<text:p text:style-name=\"Figure\">Figure <text:sequence text:name=\"Figure\" "
            "text:formula=\"ooow:Figure+1\" style:num-format=\"1\">%d</text:sequence>: ",
            figure_counter_);
        print_list(e->contents.link->label);
        append("</text:p>\n");
    }

    void print_note(element *e)
    {
        if (!e->contents.str && e->children && !element_has_link(e->children)) {
            element *first = e->children;
            if (!first->contents.str) {
                ++w_.note_counter;
                first->contents.str = w_.store(std::to_string(w_.note_counter));
                buffer_append_printf(w_.out,
                    "<text:note text:id=\"note%d\" text:note-class=\"footnote\">"
                    "<text:note-citation>%d</text:note-citation><text:note-body>\n",
                    w_.note_counter, w_.note_counter);
                with_paragraph_style("Footnote", first);
                append("</text:note-body></text:note>");
            } else {
                buffer_append_printf(w_.out,
                    "<text:note-ref text:note-class=\"footnote\" text:reference-format=\"text\" "
                    "text:ref-name=\"note%s\">%s</text:note-ref>",
                    first->contents.str, first->contents.str);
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
        print_string(key.c_str(), false);
        append("]");
    }

    void print_table(element *e)
    {
        element *caption = nullptr;
        for (element *c = e->children; c; c = c->next) {
            if (c->key == TABLE_SEPARATOR)
                table_alignment_ = c->contents.str;
            else if (c->key == TABLE_CAPTION)
                caption = c;
        }
        append("<table:table>\n");
        buffer_append_printf(w_.out,
            "<table:table-column table:number-columns-repeated=\"%zu\"/>\n",
            table_alignment_.empty() ? std::size_t(1) : table_alignment_.size());
        print_list(e->children);
        append("</table:table>\n");
        if (caption) {
            ++table_counter_;
            buffer_append_printf(w_.out,
                "<text:p text:style-name=\"Table\">Table <text:sequence text:name=\"Table\" "
                "text:formula=\"ooow:Table+1\" style:num-format=\"1\">%d</text:sequence>: ",
                table_counter_);
            element *first = caption->children;
            print_list(first && first->key == TABLE_LABEL ? first->children : first);
            append("</text:p>\n");
        }
    }

    void print_table_cell(element *e)
    {
        char align = table_column_ < table_alignment_.size() ? table_alignment_[table_column_] : 0;
        const char *style = (align == 'r' || align == 'R') ? "Table_Right"
            : (align == 'c' || align == 'C')               ? "Table_Centered"
                                                           : "Table_Plain";
        append("<table:table-cell office:value-type=\"string\"");
        if (e->children && e->children->key == CELL_SPAN)
            buffer_append_printf(w_.out, " table:number-columns-spanned=\"%zu\"",
                std::strlen(e->children->contents.str) + 1);
        buffer_append_printf(w_.out, ">\n<text:p text:style-name=\"%s\">", style);
        if (in_table_head_)
            append("<text:span text:style-name=\"Bold\">");
        print_list(e->children);
        if (in_table_head_)
            append("</text:span>");
        append("</text:p>\n</table:table-cell>\n");
        ++table_column_;
    }

    void apply_settings(const element *metadata)
    {
        for (const element *k = metadata->children; k; k = k->next)
            w_.apply_setting(k, { "baseheaderlevel", "odfheaderlevel" });
    }

    // The document's metadata: title and author in their own elements, the other keys as
    // user-defined fields; the settings keys only change how the text is written.
    void print_metadata(const element *metadata)
    {
        apply_settings(metadata);
        append("<office:meta>\n");
        for (const element *k = metadata->children; k; k = k->next) {
            const char *key = element_text(k);
            if (!key || w_.apply_setting(k, {}) || std::strcmp(key, "baseheaderlevel") == 0
                || std::strcmp(key, "odfheaderlevel") == 0)
                continue;
            std::string value;
            for (const element *v = k->children; v; v = v->next)
                markdown_plain_text(value, v);
            if (std::strcmp(key, "title") == 0) {
                append("  <dc:title>");
                print_string(value.c_str(), false);
                append("</dc:title>\n");
            } else if (std::strcmp(key, "author") == 0) {
                append("  <meta:initial-creator>");
                print_string(value.c_str(), false);
                append("</meta:initial-creator>\n");
            } else {
                append("  <meta:user-defined meta:name=\"");
                print_string(key, false);
                append("\">");
                print_string(value.c_str(), false);
                append("</meta:user-defined>\n");
            }
        }
        append("</office:meta>\n");
    }

    markdown_writer_state w_;
    bool body_only_;
    const char *paragraph_style_ = nullptr;
    std::string table_alignment_;
    std::size_t table_column_ = 0;
    bool in_table_head_ = false;
    int figure_counter_ = 0;
    int table_counter_ = 0;
};
}

void markdown_write_odf(
    markdown_buffer *buffer, element *elements, uint32_t format, uint32_t extensions)
{
    odf_writer(buffer, extensions, format == format_odf_body).write_document(elements);
}
