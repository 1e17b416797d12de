#pragma once
// Parses Markdown fragments with hand-built reference, note and label lists and dumps the tree.

#include "markdown/parser.h"
#include "tests/markdown/treedump.h"

#include <string>

namespace vxmd
{

class grammar_fixture
{
public:
    explicit grammar_fixture(uint32_t extensions)
    {
        cx.extensions = extensions;
        element_arena &a = cx.arena;
        // A reference "r" to "/r" titled "T", with a width attribute.
        element *width = a.mk_str_key("width", ATTRIBUTE_KEY);
        width->children = a.mk_str_key("20", ATTRIBUTE_VALUE);
        element *ref = a.make_link(a.mk_str("r"), "/r", "T", width, "r");
        ref->key = REFERENCE;
        cx.references = ref;
        // Notes "1" and "key", each a raw body and its label.
        cx.notes = cons(note("1", "Note one."), note("key", "A book."));
        // A heading anchor "intro".
        cx.labels = a.mk_str("intro");
    }

    std::string inlines(const std::string &text)
    {
        markdown_parser parser(cx, text);
        element *list = parser.inlines();
        return list ? dump_elements(list->children) : "(no match)\n";
    }

    std::string table(const std::string &text)
    {
        markdown_parser parser(cx, text);
        element *table = parser.table_block();
        return table ? dump_elements(table) : "(no match)\n";
    }

    markdown_context cx;

private:
    element *note(const char *label, const char *body)
    {
        element *n = cx.arena.mk_str_key(label, NOTE);
        n->children = cons(cx.arena.mk_str_key(body, RAW), cx.arena.mk_str_key(label, NOTE_LABEL));
        return n;
    }
};

} // namespace vxmd
