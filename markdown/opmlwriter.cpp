// The OPML writer: heading sections become nested outlines with their text as notes.

#include "markdown/writers.h"

#include <string>

namespace vxmd
{

namespace
{
    bool is_heading(const element *e)
    {
        return e && e->key >= HEADING_1 && e->key <= HEADING_6;
    }

    // The heading level of a section, or 0 for an element that is not a heading section.
    int section_level(const element *e)
    {
        return e->key == HEADING_SECTION && is_heading(e->children) ? e->children->key : 0;
    }

    class opml_writer : public markdown_writer
    {
    public:
        opml_writer(markdown_buffer *out, uint32_t extensions)
            : markdown_writer(out, extensions, "print_opml_element", 0, {}, {})
        {
        }

        void write_document(element *elements)
        {
            append("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<opml version=\"1.0\">\n");
            append("<body>\n");
            print_outline(elements);
            if (full_document && elements) {
                append("<outline text=\"Metadata\">\n");
                print_outline(elements->children);
                append("</outline>");
            }
            append("</body>\n</opml>");
        }

    private:
        // Writes a list; a heading section takes the deeper sections after it as its children.
        void print_outline(element *list)
        {
            for (element *e = list; e;)
                e = print_outline_element(e);
        }

        // Writes one element and returns the next one still to write.
        element *print_outline_element(element *e)
        {
            switch (e->key) {
            case HEADING_SECTION:
                return print_section(e);
            case PLAIN:
                // Text before the first heading: an outline without a title keeps it.
                append("<outline text=\"\" _note=\"");
                print_string(block_text(e).c_str());
                append("\"></outline>\n");
                break;
            case METADATA:
                full_document = markdown_is_full_document(e);
                break;
            case META_KEY: {
                append("<outline text=\"");
                print_string(e->contents.str);
                append("\" _note=\"");
                std::string value;
                for (const element *v = e->children; v; v = v->next)
                    markdown_plain_text(value, v);
                print_string(value.c_str());
                append("\"/>\n");
                break;
            }
            default:
                unknown_element(e);
            }
            return e->next;
        }

        element *print_section(element *section)
        {
            int level = section_level(section);
            element *heading = section->children;
            append("<outline text=\"");
            if (is_heading(heading)) {
                print_string(heading->contents.str ? heading->contents.str : "");
                heading = heading->next;
            }
            append("\" _note=\"");
            std::string note;
            for (const element *block = heading; block; block = block->next) {
                if (!note.empty())
                    note += "\n\n";
                note += block_text(block);
            }
            print_string(note.c_str());
            append("\">");
            element *next = section->next;
            if (level) {
                bool opened = false;
                while (next && section_level(next) > level) {
                    if (!opened)
                        append("\n");
                    opened = true;
                    next = print_section(next);
                }
            }
            append("</outline>\n");
            return next;
        }

        // The lines of a text block, without the line feed that ends the last one.
        static std::string block_text(const element *block)
        {
            std::string text;
            markdown_plain_text(text, block);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            return text;
        }

        // Attribute text: line feeds as character references, the markup characters as entities.
        void print_string(const char *text) override
        {
            if (!text)
                return;
            for (const char *c = text; *c; ++c) {
                if (*c == '\n')
                    append("&#10;");
                else if (!append_xml_entity(*c))
                    append_char(*c);
            }
        }
    };
}

void markdown_write_opml(markdown_buffer *buffer, element *elements, uint32_t extensions)
{
    opml_writer(buffer, extensions).write_document(elements);
}

} // namespace vxmd
