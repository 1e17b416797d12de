// The HTML writer and the selection of a writer by output format.

#include "markdown/conversion.h"
#include "markdown/writers.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vxmd
{

namespace
{

    // Compares exactly as many bytes as the prefix has, so a shorter text fails at its terminator.
    // With "mail" against "mailto:" the fifth byte compares '\0' with 't'. The match is
    // case-sensitive.
    bool starts_with(const char *text, const char *prefix)
    {
        return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
    }

    // Exact, case-sensitive match against keys that tune the conversion. markdown_is_full_document
    // ignores these, so a name added here stops counting as document metadata.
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
        // The lead byte gives the length: 0xE2 means 3 bytes, while a continuation byte (0x80 to
        // 0xBF) gives 0 and is refused. The byte is read before left is looked at, so left must be
        // at least 1.
        int length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
        // The length is checked against left before the loop below touches the following bytes.
        // Lead bytes above 0xF4 could only encode values past U+10FFFF.
        if (!length || p[0] > 0xF4 || std::size_t(length) > left)
            return 0;
        // The shifted mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. For E2 82 AC it leaves 0x2, and the loop then yields 0x82 and
        // finally 0x20AC.
        uint32_t cp = p[0] & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return 0;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Smallest code point for each length, indexed by the length itself. It rejects overlong
        // forms: C0 80 decodes to 0, below the 0x80 that two bytes require. Surrogates and values
        // above U+10FFFF are refused as well.
        static const uint32_t kMinimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        *code_point = cp;
        return length;
    }
}

// One key that is not a setting is enough for a full document. Keys without text are passed over,
// and empty metadata gives false. The metadata pointer itself must not be null.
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
    // Writes HTML from the element tree. The constructor's table describes the kinds with a fixed
    // pattern, and write_own handles those that need code. Note bodies collect in endnotes while
    // the text is written and are output by finish, so one instance carries the state of one
    // conversion.
    class html_writer : public markdown_writer, public html_block_writer
    {
    public:
        // No kind in this table also has a case in write_own, so a new kind belongs in one place
        // or the other. Code spans and code blocks use the escaping body, whereas HTML elements
        // use the raw one, since their text already is markup.
        html_writer(markdown_buffer *out, uint32_t extensions)
            : markdown_writer(out, extensions, "print_html_element", 0,
                { "baseheaderlevel", "xhtmlheaderlevel", "htmlheaderlevel" },
                {
                    wrap(SPACE, nullptr, body_raw_text, nullptr),
                    wrap(INLINE_HTML, nullptr, body_raw_text, nullptr),
                    wrap(LINE_BREAK, "<br/>\n", body_none, nullptr),
                    wrap(CODE_SPAN, "<code>", body_escaped_text, "</code>"),
                    wrap(EMPHASIS, "<em>", body_children, "</em>"),
                    wrap(STRONG, "<strong>", body_children, "</strong>"),
                    { PLAIN, 1, nullptr, -1, body_children, -1, nullptr, 0 },
                    { LIST_ITEM, 1, "<li>", 2, body_children, -1, "</li>", 0 },
                    { BULLET_LIST, 2, "<ul>", 0, body_children, 1, "</ul>", 0 },
                    { ORDERED_LIST, 2, "<ol>", 0, body_children, 1, "</ol>", 0 },
                    { BLOCK_QUOTE, 2, "<blockquote>\n", 2, body_children, 1, "</blockquote>", 0 },
                    { CODE_BLOCK, 2, "<pre><code>", -1, body_escaped_text, -1, "</code></pre>", 0 },
                    { HTML_BLOCK, 2, nullptr, -1, body_raw_text, -1, nullptr, 0 },
                    { HORIZONTAL_RULE, 2, "<hr />", -1, body_none, -1, nullptr, 0 },
                    { DEFINITION_LIST, 1, "<dl>\n", 1, body_children, -1, "</dl>\n", 0 },
                    { TERM, 1, "<dt>", -1, body_children, -1, "</dt>\n", 1 },
                    { DEFINITION, 1, "<dd>", 1, body_children, -1, "</dd>\n", 0 },
                    wrap(TABLE, "\n\n<table>\n", body_children, "</table>\n"),
                    wrap(TABLE_BODY, "\n<tbody>\n", body_children, "</tbody>\n"),
                    wrap(TABLE_ROW, "<tr>\n", body_cells, "</tr>\n"),
                })
        {
        }

        // The tree has to be written before finish, because writing it fills endnotes and, through
        // the METADATA case, sets full_document.
        void write_document(element *elements)
        {
            print_list(elements);
            finish();
        }

        // Writes one block and keeps notes and spacing for the next call. The caller must call
        // finish after the last block, or the collected endnotes are lost.
        void write(element *block) override { print_element(block); }

        // The endnotes, then the end of a whole document.
        void finish() override
        {
            // Without a note reference no footnotes container is written at all.
            if (!endnotes.empty()) {
                pad(2);
                append("<div class=\"footnotes\">\n<hr />\n<ol>");
                // References first made inside an endnote add entries while this loop runs.
                for (std::size_t i = 0; i < endnotes.size(); ++i) {
                    // The pointer is taken out of endnotes before anything is printed, because
                    // printing the entry may append to endnotes. Indexing and rereading the size
                    // keep the loop valid while it grows.
                    element *entry = endnotes[i];
                    pad(1);
                    if (entry->key == CITATION) {
                        append("<li id=\"fn:");
                        // The entry's text completes the anchor that write_citation links to with
                        // the same label, so both must use the same string.
                        append(entry->contents.str);
                        append("\" class=\"citation\"><span class=\"citekey\" "
                               "style=\"display:none\">");
                        print_entry_keys(entry);
                        append("</span>");
                        print_entry_body(entry);
                    } else {
                        // The list position is the anchor number: the entry at index 2 gets
                        // "fn:3". It has to agree with the note_counter that first_note_reference
                        // puts in its link.
                        buffer_append_printf(out, "<li id=\"fn:%zu\">\n", i + 1);
                        // Presets the spacing state after the opening tag and its newline, so that
                        // the note's first block does not add blank lines of its own.
                        p = 2;
                        // Arms the return link. The PARAGRAPH case writes it with note_number_ and
                        // clears the flag, so a note receives at most one.
                        in_note_ = true;
                        note_number_ = i + 1;
                        print_list(entry);
                        // The flag may still be set here if the note had no paragraph that could
                        // take the link. Clearing it keeps it from leaking into a later entry.
                        in_note_ = false;
                        note_number_ = 0;
                        pad(1);
                    }
                    append("</li>");
                }
                pad(1);
                append("</ol>\n</div>\n");
            }
            // Closes the elements that the METADATA case opened, so it depends on the same
            // full_document flag.
            if (full_document)
                append("\n</body>\n</html>");
        }

    private:
        // Mail addresses are written as numeric character references, all of a link's text along.
        void print_string(const char *text) override
        {
            if (!text)
                return;
            if (!obfuscate_) {
                // Runs between the characters that need an entity go out whole.
                const char *run = text;
                for (const char *c = text;; ++c) {
                    if (*c != '\0' && *c != '"' && *c != '&' && *c != '<' && *c != '>')
                        continue;
                    // Flushes the text since the last entity, which may be empty. For "a&b" this
                    // writes "a", then the entity, and the terminator finally flushes "b".
                    buffer_append_bytes(out, run, c - run);
                    if (*c == '\0')
                        return;
                    append_xml_entity(*c);
                    run = c + 1;
                }
            }
            // Unsigned bytes are needed for the comparison with 0x80 below, since plain char may
            // be signed.
            const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
            std::size_t left = std::strlen(text);
            while (left) {
                unsigned char c = *p;
                int used = 1;
                // Markup characters get their entity even inside a mail address. Only the
                // remaining characters become numeric references.
                if (!append_xml_entity(static_cast<char>(c))) {
                    uint32_t code_point = c;
                    // A multi-byte character is decoded as a whole so that it becomes one
                    // reference. C3 A9 gives code point 233, written in decimal or as hexadecimal
                    // e9, and the loop then advances by two bytes.
                    if (c >= 0x80)
                        used = utf8_sequence(p, left, &code_point);
                    if (!used) {
                        // Not UTF-8: the byte goes out as it is.
                        buffer_append_char(out, static_cast<char>(c));
                        used = 1;
                    } else if (random_() & 1) {
                        buffer_append_printf(out, "&#x%x;", code_point);
                    } else {
                        buffer_append_printf(out, "&#%u;", code_point);
                    }
                }
                p += used;
                left -= used;
            }
        }

        // Image alt text: the plain text of the label, escaped for the attribute. Entities are
        // already escaped text and are kept as they are. A note in the label adds its text, and a
        // note that refers back to itself adds it once.
        void print_alt_text(const element *list)
        {
            auto text = [&](const element *e, std::string_view t) {
                // An entity is recognized by its leading ampersand. Passing it to print_string
                // would escape that ampersand again and show the entity's source in the alt text.
                if (e->key == INLINE_HTML && !t.empty() && t[0] == '&')
                    append(e->contents.str);
                else
                    print_string(e->contents.str);
                return true;
            };
            for (const element *e = list; e; e = e->next)
                markdown_detail::walk_plain_text(e, text);
        }

        // Serves both inline images and image blocks. URL, title and identifier must be non-null
        // strings; an empty title or identifier leaves its attribute out.
        void print_image(element *e)
        {
            link_record *link = e->contents.link;
            append("<img src=\"");
            print_string(link->url);
            append("\" alt=\"");
            print_alt_text(link->label);
            if (!(extensions & ext_compatibility) && *link->identifier) {
                append("\" id=\"");
                print_plain(link->identifier);
                append("\"");
            } else {
                append("\"");
            }
            if (*link->title) {
                append(" title=\"");
                print_string(link->title);
                append("\"");
            }
            // Height and width are merged into one style attribute. The ATTRIBUTE_KEY case skips
            // these two names, so the print_list call below does not write them a second time.
            const element *height = find_attribute("height", link->attributes);
            const element *width = find_attribute("width", link->attributes);
            if (height || width) {
                append(" style=\"");
                if (height)
                    buffer_append_printf(out, "height:%s;", attribute_value(height));
                if (width)
                    buffer_append_printf(out, "width:%s;", attribute_value(width));
                append("\"");
            }
            print_list(link->attributes);
            append(" />");
        }

        // Escaped text that is never obfuscated (identifiers and keys).
        void print_plain(const char *text)
        {
            const bool saved = obfuscate_;
            obfuscate_ = false;
            print_string(text);
            obfuscate_ = saved;
        }

        void print_link(element *e)
        {
            link_record *link = e->contents.link;
            const bool saved = obfuscate_;
            obfuscate_ = obfuscate_ || starts_with(link->url, "mailto:");
            append("<a href=\"");
            print_string(link->url);
            append("\"");
            if (*link->title) {
                append(" title=\"");
                print_string(link->title);
                append("\"");
            }
            print_list(link->attributes);
            append(">");
            print_list(link->label);
            append("</a>");
            obfuscate_ = saved;
        }

        void write_heading(element *e) override
        {
            pad(2);
            int level = heading_level(e);
            // HTML has six heading elements, so deeper levels share the last one: level 8 is
            // written as h6.
            if (level > 6)
                level = 6;
            // Compatibility mode writes the bare heading with its children unchanged. Otherwise
            // the heading gets an id, which gives links inside the document a target.
            if (extensions & ext_compatibility) {
                append("<h");
                append_number(level);
                append(">");
                print_list(e->children);
            } else {
                append("<h");
                append_number(level);
                append(" id=\"");
                append(heading_label(e));
                append("\">");
                print_list(heading_text(e));
            }
            append("</h");
            append_number(level);
            append(">");
            // The closing tag leaves the output in the middle of a line. Zero tells the next pad
            // call that no line end has been written yet.
            p = 0;
        }

        // Single digits, the usual heading levels, bypass the formatted print. Negative and larger
        // numbers take the general path.
        void append_number(int n)
        {
            if (n >= 0 && n <= 9)
                append_char(static_cast<char>('0' + n));
            else
                buffer_append_printf(out, "%d", n);
        }

        // note_counter must already hold this note's number on entry. For note 3 the reference
        // gets id "fnref:3" and points to "#fn:3", while finish writes the body and a link back.
        // Glossary terms differ only in their class.
        void first_note_reference(element *body) override
        {
            endnotes.push_back(body);
            const char *kind = body->key == GLOSSARY_TERM ? "footnote glossary" : "footnote";
            buffer_append_printf(out,
                "<sup id=\"fnref:%d\"><a href=\"#fn:%d\" title=\"see "
                "footnote\" class=\"%s\">%d</a></sup>",
                note_counter, note_counter, kind, note_counter);
        }

        // Carries no id, because ids must be unique and the endnote's return link leads to the
        // first reference. The number arrives as text and is used for both the target and the
        // visible label.
        void later_note_reference(const char *number) override
        {
            buffer_append_printf(out,
                "<a href=\"#fn:%s\" title=\"see footnote\" "
                "class=\"footnote\">[%s]</a>",
                number, number);
        }

        // Writes the two shapes that citation_value builds. A key without a note keeps its
        // brackets in the text and is written in place, while a found key becomes a link to a
        // numbered entry that finish prints later.
        void write_citation(element *e) override
        {
            // The parser puts the locator ahead of the entry in the child list. It must be taken
            // off before e->children is read as the entry below.
            element *locator = take_locator(e);
            const char *text = e->contents.str ? e->contents.str : "";
            bool uncited = e->key == CITATION_UNCITED;
            // The parser stores "[#key]" as the text when no note has that key and the bare key
            // otherwise, so this prefix separates the two cases.
            if (starts_with(text, "[#")) {
                if (uncited) {
                    append("<span class=\"notcited\" id=\"");
                    print_plain(text);
                    append("\"/>");
                } else {
                    append("<span class=\"externalcitation\">");
                    if (locator) {
                        append("[");
                        print_element(locator);
                        append("]");
                    }
                    append(text);
                    append("</span>");
                }
                return;
            }
            element *entry = e->children;
            // When the entry cannot be numbered the citation writes nothing. The label is read
            // after this call and is the string finish puts into the entry's anchor.
            if (!number_cited_entry(entry))
                return;
            const char *label = entry->contents.str;
            if (locator) {
                if (!uncited) {
                    buffer_append_printf(out,
                        "<a class=\"citation\" href=\"#fn:%s\" title=\"Jump to "
                        "citation\">[<span class=\"locator\">",
                        label);
                    print_element(locator);
                    buffer_append_printf(out, "</span>, %s]", label);
                } else {
                    buffer_append_printf(out, "<span class=\"notcited\" id=\"%s\">", label);
                }
                // The entry body is shared with the note and printed by finish. Detaching it keeps
                // a later walk over this citation from running into that body.
                e->children = nullptr;
                buffer_append_printf(
                    out, "<span class=\"citekey\" style=\"display:none\">%s</span>", text);
                // The uncited form opened a span instead of a link, so it closes the span and
                // returns before the shared end of the link at the bottom.
                if (uncited) {
                    append("</span>");
                    return;
                }
            } else {
                buffer_append_printf(out,
                    "<a class=\"citation\" href=\"#fn:%s\" title=\"Jump to "
                    "citation\">[%s]",
                    label, label);
                e->children = nullptr;
                buffer_append_printf(
                    out, "<span class=\"citekey\" style=\"display:none\">%s</span>", text);
            }
            append("</a>");
        }

        void print_meta_key(element *e)
        {
            const char *key = e->contents.str;
            element *value = e->children;
            // Settings are consumed here without output. This must come first, or they would fall
            // through to the generic meta element.
            if (apply_setting(e))
                return;
            if (std::strcmp(key, "title") == 0) {
                append("\t<title>");
                print_value(value);
                append("</title>\n");
            } else if (std::strcmp(key, "css") == 0) {
                append("\t<link type=\"text/css\" rel=\"stylesheet\" href=\"");
                print_value(value);
                append("\"/>\n");
            } else if (std::strcmp(key, "xhtmlheader") == 0
                || std::strcmp(key, "htmlheader") == 0) {
                // Header text is appended without escaping so that it can carry markup for the
                // head element. A key without a value still writes its line end.
                std::string text;
                if (value)
                    markdown_plain_text(text, value);
                append(text);
                append("\n");
            } else {
                append("\t<meta name=\"");
                print_string(key);
                append("\" content=\"");
                print_value(value);
                append("\"/>\n");
            }
        }

        // A metadata key may have no value; the element around it is then written empty.
        void print_value(element *value)
        {
            if (value)
                print_element(value);
        }

        void print_table_cell(element *e)
        {
            const char align = column_alignment();
            // Kept in a local so that the opening and the closing tag of the cell agree even
            // though the content is printed between them.
            const bool head = in_table_head;
            append(head ? "\t<th style=\"text-align:" : "\t<td style=\"text-align:");
            append(align == 'r' ? "right;\"" : align == 'c' ? "center;\"" : "left;\"");
            // The span marker holds one character for every additional column, hence the plus one:
            // a marker of two characters gives a colspan of 3.
            if (e->children && e->children->key == CELL_SPAN)
                buffer_append_printf(
                    out, " colspan=\"%zu\"", std::strlen(e->children->contents.str) + 1);
            append(">");
            // Keeps block content in the cell from starting with blank lines.
            p = 2;
            print_list(e->children);
            append(head ? "</th>\n" : "</td>\n");
            ++table_column;
        }

        // Writes one column element per letter of table_alignment before the header rows. The
        // separator's letters must therefore have been stored by the time this runs.
        void print_table_head(element *e)
        {
            append("<colgroup>\n");
            table_column = 0;
            for (char letter : table_alignment) {
                const char align = alignment_class(letter);
                append(align == 'r'    ? "<col style=\"text-align:right;\""
                        : align == 'c' ? "<col style=\"text-align:center;\""
                                       : "<col style=\"text-align:left;\"");
                // Upper-case letters mark extended columns, which get a class besides their
                // alignment.
                append(letter == 'C' || letter == 'R' || letter == 'L' ? " class=\"extended\"/>\n"
                                                                       : "/>\n");
                ++table_column;
            }
            append("</colgroup>\n");
            // Stays set while the rows are printed so that print_table_cell writes header cells,
            // and is cleared before the table body follows.
            in_table_head = true;
            append("\n<thead>\n");
            print_list(e->children);
            append("</thead>\n");
            in_table_head = false;
        }

        // Returns true once the element is completely written. False means that the kind has no
        // case here and is left to the constructor's table.
        bool write_own(element *e) override
        {
            switch (e->key) {
            // Raw text has to be parsed into other elements before writing. This case relies on
            // markdown_fatal not returning, since nothing stops it from running on into LINK.
            case RAW:
                markdown_fatal("print_html_element: assertion \"elt->key != RAW\" failed\n");
            case LINK:
                print_link(e);
                return true;
            case IMAGE:
                print_image(e);
                return true;
            case IMAGE_BLOCK:
                pad(2);
                append("<figure>\n");
                print_image(e);
                // The label serves twice, as alt text inside the image and as the visible caption.
                // An image without a label gets no caption element.
                if (e->contents.link->label) {
                    append("\n<figcaption>");
                    print_list(e->contents.link->label);
                    append("</figcaption>");
                }
                append("</figure>\n");
                return true;
            case PARAGRAPH:
                pad(2);
                append("<p>");
                print_list(e->children);
                // The return link goes into the first paragraph written that has no following
                // sibling. In a note of two paragraphs the first has a successor and is passed
                // over, and the second takes the link and clears the flag.
                if (in_note_ && !e->next) {
                    buffer_append_printf(out,
                        " <a href=\"#fnref:%zu\" title=\"return to article\" "
                        "class=\"reversefootnote\">&#8617;</a>",
                        note_number_);
                    in_note_ = false;
                }
                append("</p>");
                p = 0;
                return true;
            case META_KEY:
                print_meta_key(e);
                return true;
            case METADATA:
                // Stored in the writer because finish needs it to close the body and html elements
                // opened here.
                full_document = markdown_is_full_document(e);
                if (full_document) {
                    append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                           "<!DOCTYPE html>\n"
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
                           "<head>\n");
                    print_list(e->children);
                    append("</head>\n<body>\n");
                } else {
                    // A fragment has no head, but its keys must still be visited: print_meta_key
                    // is where settings such as the header level take effect.
                    print_list(e->children);
                }
                return true;
            case TABLE_HEAD:
                print_table_head(e);
                return true;
            case TABLE_CELL:
                print_table_cell(e);
                return true;
            case TABLE_CAPTION: {
                // An explicit label, when it is the first child, supplies the id. Otherwise the id
                // is derived from the caption's own text.
                element *first = e->children;
                std::string label = first && first->key == TABLE_LABEL
                    ? markdown_label_of_elements(first->children)
                    : markdown_label_of_elements(first);
                buffer_append_printf(out, "<caption id=\"%s\">", label.c_str());
                print_list(e->children);
                append("</caption>\n");
                return true;
            }
            // Produces no output. Its text has one alignment letter per column and is kept for the
            // column elements and the cells.
            case TABLE_SEPARATOR:
                table_alignment = e->contents.str;
                return true;
            case ATTRIBUTE_KEY: {
                const char *key = e->contents.str;
                // These two were already written into the style attribute by print_image.
                if (std::strcmp(key, "height") != 0 && std::strcmp(key, "width") != 0)
                    buffer_append_printf(out, " %s=\"%s\"", key, attribute_value(e));
                return true;
            }
            case GLOSSARY_TERM:
                append("<span class=\"glossary name\">");
                if (e->children)
                    print_string(element_text(e->children));
                append("</span>");
                // The sort key is the sibling after the term, not a child. It goes into a hidden
                // span so that scripts can order entries without readers seeing it.
                if (e->next && e->next->key == GLOSSARY_SORT_KEY) {
                    append("<span class=\"glossary sort\" style=\"display:none\">");
                    print_string(e->next->contents.str);
                    append("</span>");
                }
                append(": ");
                return true;
            case MATH_SPAN: {
                const char *closing;
                // Fills in both the body and the closing delimiter, so closing must not be read
                // before this call.
                std::string body = math_span_body(e, &closing);
                append("<span class=\"math\">");
                append(body);
                append(closing);
                append("</span>");
                return true;
            }
            default:
                return false;
            }
        }

        // True from the start of a footnote body until its return link has been written.
        bool in_note_ = false;
        // One-based number for the return link, and 0 outside a footnote body.
        std::size_t note_number_ = 0;
        // Set while the text of a mail link is written.
        bool obfuscate_ = false;
        // Obfuscated mail addresses pick decimal or hexadecimal references at random; each
        // conversion starts the sequence afresh, so equal input gives equal output.
        std::minstd_rand random_ { 1 };
    };
}

// The caller owns the returned writer, but the buffer is only borrowed and must outlive it. Blocks
// go in through write, and finish ends the output.
std::unique_ptr<html_block_writer> markdown_html_block_writer(
    markdown_buffer *buffer, uint32_t extensions)
{
    return std::make_unique<html_writer>(buffer, extensions);
}

void markdown_write_elements(
    markdown_buffer *buffer, element *elements, uint32_t format, uint32_t extensions)
{
    // Must run before the switch, whose default branch sends every remaining value to the ODF
    // writer.
    if (format > format_odf_body)
        markdown_fatal("print_element - unknown format = %d\n", static_cast<int>(format));
    // Metadata can turn plain LaTeX into the beamer or memoir variant. A caller that asks for one
    // of these directly skips the lookup, and other values of latexmode leave the format as it
    // was.
    if (format == format_latex && markdown_tree_contains_key(elements, META_KEY)) {
        char *mode = markdown_metadata_value("latexmode", elements);
        if (mode && std::strcmp(mode, "beamer") == 0)
            format = format_beamer;
        else if (mode && std::strcmp(mode, "memoir") == 0)
            format = format_memoir;
        // The looked-up value belongs to this function. It may be null here, which free accepts.
        std::free(mode);
    }
    switch (format) {
    case format_html:
        // A fresh writer per call, so note numbers, table state and the random sequence start anew
        // with each conversion.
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

} // namespace vxmd
