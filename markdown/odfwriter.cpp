// The OpenDocument writer: one flat XML text document, or its body elements alone.

#include "markdown/writers.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace vxmd
{

namespace
{
    // Walks a parsed element tree and appends OpenDocument XML to the caller's buffer.
    // markdown_write_odf makes a writer for one call, and write_document lays down the fixed head,
    // metadata and styles before the body, because the XML needs them in that order. Elements with
    // a fixed opening and closing text come from the wrap table in the constructor, while
    // write_own handles those that depend on state or on their contents. That state is the current
    // paragraph style, the figure and table counters, and the table and note fields of the base
    // class, so elements have to be written in document order.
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

    // The style names here are the ones the writer puts into its elements, so renaming one means
    // changing both places. A space in a style name is encoded as _20_, and the readable form goes
    // into style:display-name. Table has Figure as its parent, so both kinds of caption come out
    // italic. Body-only output leaves this block out and relies on the receiving document to
    // define the same names.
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
          "<style:style style:name=\"Preformatted_20_Text\" style:display-name=\"Preformatted "
          "Text\" "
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

    // The wrap table in the constructor serves elements whose surrounding markup never changes;
    // anything that needs a counter, an attribute or the surrounding style goes through write_own
    // instead. One object writes one document, since its counters are never reset.
    class odf_writer : public markdown_writer
    {
    public:
        // Elements this writer has no use for (markup of another language, definitions, labels and
        // settings) write nothing.
        odf_writer(markdown_buffer *out, uint32_t extensions, bool body_only)
            : markdown_writer(out, extensions, nullptr, 0, { "baseheaderlevel", "odfheaderlevel" },
                {
                    wrap(LINE_BREAK, "<text:line-break/>", body_none, nullptr),
                    wrap(CODE_SPAN, "<text:span text:style-name=\"Source_20_Text\">",
                        body_escaped_text, "</text:span>"),
                    wrap(EMPHASIS, "<text:span text:style-name=\"Italic\">", body_children,
                        "</text:span>"),
                    wrap(STRONG, "<text:span text:style-name=\"Bold\">", body_children,
                        "</text:span>"),
                    wrap(BULLET_LIST, "<text:list text:style-name=\"Bullets\">\n", body_children,
                        "</text:list>\n"),
                    wrap(ORDERED_LIST, "<text:list text:style-name=\"Numbers\">\n", body_children,
                        "</text:list>\n"),
                    wrap(HORIZONTAL_RULE, "<text:p text:style-name=\"Horizontal_20_Line\"/>\n",
                        body_none, nullptr),
                    wrap(TERM,
                        "<text:p text:style-name=\"Text_20_body\"><text:span "
                        "text:style-name=\"Bold\">",
                        body_children, "</text:span></text:p>\n"),
                    wrap(TABLE_ROW, "<table:table-row>\n", body_cells, "</table:table-row>\n"),
                })
            , body_only_(body_only)
        {
        }

        // Takes the head of the top-level sibling list; a null list gives no output in body-only
        // mode and an empty office:text in a full document.
        void write_document(element *elements)
        {
            // Only paragraphs at the top level lose their text:p here. One inside a quotation or a
            // list item still goes through write_own and keeps its element, and two top-level
            // paragraphs in a row are joined with nothing between them.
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
            // Metadata counts only as the very first element. It is written now because
            // office:meta has to precede the fonts and styles, and because its settings must be in
            // force before the body is written. Stepping to the next element keeps it from being
            // handed to print_list a second time.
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
        // Returns true once the element is completely written, children included. False means that
        // nothing was written and leaves the element to the caller.
        bool write_own(element *e) override
        {
            switch (e->key) {
            case LINK:
                append("<text:a xlink:type=\"simple\" xlink:href=\"");
                // The address goes through print_string so that an ampersand in a query becomes an
                // entity; written raw it would make the XML malformed.
                print_string(e->contents.link->url);
                append("\">");
                print_list(e->contents.link->label);
                append("</text:a>");
                return true;
            case IMAGE:
                print_image(e);
                return true;
            case IMAGE_BLOCK:
                print_image_block(e);
                return true;
            case PLAIN:
            case PARAGRAPH:
                // A style set by an enclosing element wins. Without one, PARAGRAPH gets the spaced
                // body style and PLAIN gets Standard, which adds no margins: a PLAIN inside a
                // quotation is written as Quotations, the same element at top level as Standard.
                buffer_append_printf(out, "<text:p text:style-name=\"%s\">",
                    paragraph_style_          ? paragraph_style_
                        : e->key == PARAGRAPH ? "Text_20_body"
                                              : "Standard");
                print_list(e->children);
                append("</text:p>\n");
                return true;
            case LIST_ITEM:
                append("<text:list-item>\n");
                // A style already in force is kept, so a list inside a quotation or a note still
                // looks like its surroundings; List_Paragraph applies when no enclosing element
                // has set one.
                with_paragraph_style(
                    paragraph_style_ ? paragraph_style_ : "List_Paragraph", e->children);
                append("</text:list-item>\n");
                return true;
            case BLOCK_QUOTE:
                // A quotation has no element of its own in the output. It shows only through the
                // style of the paragraphs in it, and unlike a list item it replaces whatever style
                // was in force.
                with_paragraph_style("Quotations", e->children);
                return true;
            case CODE_BLOCK:
                // The whole block is a single paragraph, so its lines stay apart only because
                // print_text turns each line feed into a line-break element when its code flag is
                // true.
                append("<text:p text:style-name=\"Preformatted_20_Text\">");
                print_text(e->contents.str, true);
                append("</text:p>\n");
                return true;
            case DEFINITION:
                with_paragraph_style("Definition", e->children);
                return true;
            case TABLE:
                print_table(e);
                return true;
            case TABLE_HEAD:
                // print_table_cell reads this flag to make header cells bold. It has to be cleared
                // after the children, or the body rows that follow would be bold too.
                in_table_head = true;
                append("<table:table-header-rows>\n");
                print_list(e->children);
                append("</table:table-header-rows>\n");
                in_table_head = false;
                return true;
            case TABLE_CELL:
                print_table_cell(e);
                return true;
            default:
                return false;
            }
        }

        // Sets the style for every paragraph printed below children and then restores the previous
        // one, so nesting works like a stack: a quotation inside a list item switches to
        // Quotations, and the rest of the item returns to List_Paragraph. The pointer is kept, not
        // the characters, so style must outlive the call; the callers pass string literals or the
        // style already in force.
        void with_paragraph_style(const char *style, element *children)
        {
            const char *saved = paragraph_style_;
            paragraph_style_ = style;
            print_list(children);
            paragraph_style_ = saved;
        }

        void print_string(const char *text) override { print_text(text, false); }

        // XML text: the markup characters as entities, a line feed after two spaces as a line
        // break and four spaces as a tab. In code every line feed breaks the line, spaces keep
        // their count, and the line feed that ends the block is dropped.
        void print_text(const char *text, bool code)
        {
            // Null text writes nothing, so callers can pass an optional string without a test of
            // their own.
            if (!text)
                return;
            std::size_t length = std::strlen(text);
            // Kept, this last line feed would become a line-break element and show as an empty
            // line at the foot of the block.
            if (code && length && text[length - 1] == '\n')
                --length;
            // The order of the branches matters: the longer patterns of spaces are tried before
            // the single space, and each branch moves i past what it consumed, less the one the
            // loop adds. The comparisons with length keep the look-ahead inside the text, whose
            // end may already have been moved back by one.
            for (std::size_t i = 0; i < length; ++i) {
                char c = text[i];
                // In "end", two spaces, line feed, "next", the match starts at the first space and
                // all three characters become one line break. With three spaces the first is
                // written as it stands and the match starts at the second.
                if (c == ' ' && i + 2 < length && text[i + 1] == ' ' && text[i + 2] == '\n') {
                    append("<text:line-break/>");
                    i += 2;
                } else if (c == ' ' && i + 3 < length && std::strncmp(text + i, "    ", 4) == 0) {
                    append("<text:tab/>");
                    i += 3;
                } else if (c == ' ' && code) {
                    // Runs of spaces and a space that starts a line would collapse in the text.
                    std::size_t run = 1;
                    // The run stops at three because four spaces have already been taken as a tab.
                    // Six spaces within a code line therefore give one tab and then a text:s with
                    // a count of 2.
                    while (i + run < length && text[i + run] == ' ' && run < 3)
                        ++run;
                    bool line_start = i == 0 || text[i - 1] == '\n';
                    // A lone space between two words survives as it is, so it needs no element. At
                    // the start of a line even one space is written as text:s with a count of 1.
                    if (run == 1 && !line_start)
                        append(" ");
                    else
                        buffer_append_printf(out, "<text:s text:c=\"%zu\"/>", run);
                    // The loop adds the last step itself, so a run of three moves i by two here.
                    i += run - 1;
                } else if (c == '\n' && code) {
                    append("<text:line-break/>");
                } else if (!append_xml_entity(c)) {
                    // Reached when append_xml_entity reports that the character needs no entity.
                    // Bytes of a multi-byte UTF-8 character pass through one at a time and come
                    // out in the same order, and outside code a single line feed stays as ordinary
                    // white space.
                    append_char(c);
                }
            }
        }

        void write_heading(element *e) override
        {
            int level = heading_level(e);
            // The level is held between 1 and 6 whatever heading_level computes: a result of 0 is
            // written as 1, and a result of 8 as 6.
            level = level < 1 ? 1 : level > 6 ? 6 : level;
            std::string label = heading_label(e);
            buffer_append_printf(out, "<text:h text:outline-level=\"%d\">", level);
            // The bookmark sits inside the heading and ahead of its text, which makes the heading
            // itself the target of a link to that name. An empty label writes none, as a bookmark
            // without a name could not be referred to.
            if (!label.empty()) {
                append("<text:bookmark text:name=\"");
                print_string(label.c_str());
                append("\"/>");
            }
            print_list(heading_text(e));
            append("</text:h>\n");
        }

        // Writes one size attribute into a start tag that is still open, so it must be called
        // before the closing bracket is appended. A null key, meaning the attribute was not given,
        // writes nothing.
        void print_dimension(const char *svg_name, const char *relative_name, const element *key)
        {
            if (!key)
                return;
            std::string value = points_dimension(attribute_value(key));
            // Relative sizes have an attribute of their own in OpenDocument. A value of "50%" for
            // the width goes out as style:rel-width, one of "72pt" as svg:width. The test for an
            // empty value must come first, because back() is undefined on an empty string.
            buffer_append_printf(
                out, " %s=\"", !value.empty() && value.back() == '%' ? relative_name : svg_name);
            print_string(value.c_str());
            append("\"");
        }

        // Writes the frame without a paragraph around it. The frame is anchored as a character, so
        // it flows with the text of whichever paragraph is open, and a caller outside a paragraph
        // has to open one first.
        void print_image(element *e)
        {
            link_record *link = e->contents.link;
            append("<draw:frame draw:style-name=\"Image_Frame\" text:anchor-type=\"as-char\"");
            print_dimension(
                "svg:width", "style:rel-width", find_attribute("width", link->attributes));
            print_dimension(
                "svg:height", "style:rel-height", find_attribute("height", link->attributes));
            append("><draw:image xlink:href=\"");
            print_string(link->url);
            append("\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/>");
            // The title is dereferenced without a null test, so a link record must carry at least
            // an empty string here. The svg:title element belongs inside the frame, after the
            // image.
            if (*link->title) {
                append("<svg:title>");
                print_string(link->title);
                append("</svg:title>");
            }
            append("</draw:frame>");
        }

        void print_image_block(element *e)
        {
            append("<text:p text:style-name=\"Standard\">");
            print_image(e);
            append("</text:p>\n");
            // An image without a label gets no caption and uses up no number: of three images
            // where the second has no label, the others become Figure 1 and Figure 2.
            if (!e->contents.link->label)
                return;
            write_numbered_caption("Figure", ++figure_counter_, e->contents.link->label);
        }

        // "Figure 1: caption" or "Table 1: caption", in a paragraph of that style.
        void write_numbered_caption(const char *kind, int number, element *caption)
        {
            // kind serves four times: as paragraph style, as visible word, as sequence name and
            // inside the formula. It must therefore match a style in kStyles. The number is the
            // text shown at first, while the formula lets an office program count the sequence
            // again after an edit.
            buffer_append_printf(out,
                "<text:p text:style-name=\"%s\">%s <text:sequence text:name=\"%s\" "
                "text:formula=\"ooow:%s+1\" style:num-format=\"1\">%d</text:sequence>: ",
                kind, kind, kind, kind, number);
            print_list(caption);
            append("</text:p>\n");
        }

        // OpenDocument keeps a note's text at the place of its first reference, so the body is
        // written here in the middle of the open paragraph. note_counter must already hold this
        // note's number, since it is read and not advanced.
        void first_note_reference(element *body) override
        {
            buffer_append_printf(out,
                "<text:note text:id=\"note%d\" text:note-class=\"footnote\">"
                "<text:note-citation>%d</text:note-citation><text:note-body>\n",
                note_counter, note_counter);
            // The note's paragraphs take the Footnote style even when the reference stands in a
            // quotation or a list item, and the surrounding style is back in force for the rest of
            // the sentence.
            with_paragraph_style("Footnote", body);
            append("</text:note-body></text:note>");
        }

        void later_note_reference(const char *number) override
        {
            // The name is "note" followed by the number, the same form as the id given at the
            // first reference, so number must hold the same plain digits: "3" points to note3.
            buffer_append_printf(out,
                "<text:note-ref text:note-class=\"footnote\" text:reference-format=\"text\" "
                "text:ref-name=\"note%s\">%s</text:note-ref>",
                number, number);
        }

        void print_table(element *e)
        {
            element *caption = nullptr;
            // The children are scanned before anything is written, because the column count comes
            // ahead of the rows and the caption after the table, wherever the two stand in the
            // list. If there are several captions, the last one is used.
            for (element *c = e->children; c; c = c->next) {
                if (c->key == TABLE_SEPARATOR)
                    table_alignment = c->contents.str;
                else if (c->key == TABLE_CAPTION)
                    caption = c;
            }
            append("<table:table>\n");
            // The alignment text holds one character per column, so its length is the column
            // count: "lcr" declares three columns. An empty one still declares one column, since a
            // repeat count of 0 is not valid.
            buffer_append_printf(out,
                "<table:table-column table:number-columns-repeated=\"%zu\"/>\n",
                table_alignment.empty() ? std::size_t(1) : table_alignment.size());
            print_list(e->children);
            append("</table:table>\n");
            // The caption is a paragraph and so has to follow the closed table. The counter moves
            // only for tables with a caption, which keeps the visible numbers free of gaps.
            if (caption) {
                element *first = caption->children;
                write_numbered_caption("Table", ++table_counter_,
                    first && first->key == TABLE_LABEL ? first->children : first);
            }
        }

        void print_table_cell(element *e)
        {
            // The alignment is looked up before table_column moves on at the end of the method.
            // Characters other than 'r' and 'c' give the plain style.
            const char align = column_alignment();
            const char *style = align == 'r' ? "Table_Right"
                : align == 'c'               ? "Table_Centered"
                                             : "Table_Plain";
            append("<table:table-cell office:value-type=\"string\"");
            // The span marker is the cell's first child, and each character in it stands for one
            // further column: a marker of two characters gives a span of 3. The attribute has to
            // be written while the start tag is still open.
            if (e->children && e->children->key == CELL_SPAN)
                buffer_append_printf(out, " table:number-columns-spanned=\"%zu\"",
                    std::strlen(e->children->contents.str) + 1);
            buffer_append_printf(out, ">\n<text:p text:style-name=\"%s\">", style);
            if (in_table_head)
                append("<text:span text:style-name=\"Bold\">");
            print_list(e->children);
            if (in_table_head)
                append("</text:span>");
            append("</text:p>\n</table:table-cell>\n");
            ++table_column;
        }

        // The document's metadata: title and author in their own elements, the other keys as
        // user-defined fields; the settings keys only change how the text is written.
        void print_metadata(const element *metadata)
        {
            // A first pass over all keys puts every setting in force before any field is written,
            // wherever it stands in the block.
            for (const element *k = metadata->children; k; k = k->next)
                apply_setting(k);
            append("<office:meta>\n");
            for (const element *k = metadata->children; k; k = k->next) {
                const char *key = element_text(k);
                // Here apply_setting serves as the test for a settings key, which is left out of
                // the output. It is the second call for the same key, so applying a setting twice
                // must have the same effect as applying it once.
                if (!key || apply_setting(k))
                    continue;
                // The value is gathered as plain text first and escaped as a whole afterwards,
                // because these fields hold text and not inline elements such as spans.
                std::string value;
                for (const element *v = k->children; v; v = v->next)
                    markdown_plain_text(value, v);
                // Keys are compared exactly, including case, so any other spelling ends up as a
                // user-defined field under its own name.
                if (std::strcmp(key, "title") == 0) {
                    append("  <dc:title>");
                    print_string(value.c_str());
                    append("</dc:title>\n");
                } else if (std::strcmp(key, "author") == 0) {
                    append("  <meta:initial-creator>");
                    print_string(value.c_str());
                    append("</meta:initial-creator>\n");
                } else {
                    append("  <meta:user-defined meta:name=\"");
                    print_string(key);
                    append("\">");
                    print_string(value.c_str());
                    append("</meta:user-defined>\n");
                }
            }
            append("</office:meta>\n");
        }

        bool body_only_;
        // Null while no enclosing element has set a style; changed only by with_paragraph_style,
        // which puts the old value back.
        const char *paragraph_style_ = nullptr;
        // Both counters are raised before use, so numbering starts at 1, and figures and tables
        // are counted separately.
        int figure_counter_ = 0;
        int table_counter_ = 0;
    };
}

// The writer is a temporary that lives for this one call, so numbering and styles start afresh for
// each document. The elements are read and not released here.
void markdown_write_odf(
    markdown_buffer *buffer, element *elements, uint32_t format, uint32_t extensions)
{
    // Any format other than format_odf_body gives the full document, so choosing this writer for
    // the right formats is up to the caller.
    odf_writer(buffer, extensions, format == format_odf_body).write_document(elements);
}

} // namespace vxmd
