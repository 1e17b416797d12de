/*
 * Turns an element list into indented text that tests can compare. A recursive walk appends
 * everything to one string passed down by reference: each element writes its key name and quoted
 * contents, then its nested lists one level deeper. Text goes through an escaping step, so a line
 * break inside an element can't be mistaken for the end of its line in the dump.
 */
#include "tests/markdown/treedump.h"

#include <cstdio>

namespace vxmd
{

const char *element_key_name(int key)
{
    // The macro makes the returned name from the enumerator's own spelling, so KEY(STR) gives
    // "STR" and the two can't drift apart. A key without a case falls through to "?".
    switch (key) {
// One case per element key, named as the key.
#define KEY(k)                                                                                     \
    case k:                                                                                        \
        return #k
        KEY(LIST);
        KEY(RAW);
        KEY(SPACE);
        KEY(LINE_BREAK);
        KEY(ELLIPSIS);
        KEY(EM_DASH);
        KEY(EN_DASH);
        KEY(APOSTROPHE);
        KEY(SINGLE_QUOTED);
        KEY(DOUBLE_QUOTED);
        KEY(STR);
        KEY(LINK);
        KEY(IMAGE);
        KEY(IMAGE_BLOCK);
        KEY(CODE_SPAN);
        KEY(INLINE_HTML);
        KEY(EMPHASIS);
        KEY(STRONG);
        KEY(PLAIN);
        KEY(PARAGRAPH);
        KEY(LIST_ITEM);
        KEY(BULLET_LIST);
        KEY(ORDERED_LIST);
        KEY(HEADING_1);
        KEY(HEADING_2);
        KEY(HEADING_3);
        KEY(HEADING_4);
        KEY(HEADING_5);
        KEY(HEADING_6);
        KEY(HEADING_7);
        KEY(BLOCK_QUOTE);
        KEY(CODE_BLOCK);
        KEY(HTML_BLOCK);
        KEY(HORIZONTAL_RULE);
        KEY(REFERENCE);
        KEY(NOTE);
        KEY(CITATION);
        KEY(CITATION_UNCITED);
        KEY(LOCATOR);
        KEY(NOTE_LABEL);
        KEY(DEFINITION_LIST);
        KEY(TERM);
        KEY(DEFINITION);
        KEY(META_KEY);
        KEY(META_VALUE);
        KEY(METADATA);
        KEY(DOCUMENT_END);
        KEY(HEADING_SECTION);
        KEY(TABLE);
        KEY(TABLE_HEAD);
        KEY(TABLE_BODY);
        KEY(TABLE_ROW);
        KEY(TABLE_CELL);
        KEY(CELL_SPAN);
        KEY(TABLE_CAPTION);
        KEY(TABLE_LABEL);
        KEY(TABLE_SEPARATOR);
        KEY(HEADING_LABEL);
        KEY(ATTRIBUTE_KEY);
        KEY(ATTRIBUTE_VALUE);
        KEY(GLOSSARY);
        KEY(GLOSSARY_TERM);
        KEY(GLOSSARY_SORT_KEY);
        KEY(MATH_SPAN);
#undef KEY
    }
    return "?";
}

namespace
{
    void quote(std::string &out, const char *text)
    {
        out += '"';
        for (const char *p = text; *p; ++p) {
            // Unsigned, so that UTF-8 bytes of 128 and above don't count as negative, pass the
            // test for control characters below 32 and come out as hex.
            unsigned char c = *p;
            if (c == '\n')
                out += "\\n";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\r')
                out += "\\r";
            else if (c == '"' || c == '\\')
                (out += '\\') += static_cast<char>(c);
            else if (c < 32) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else
                out += static_cast<char>(c);
        }
        out += '"';
    }

    void dump(std::string &out, const element *list, int depth)
    {
        // Siblings are walked in a loop and only nesting recurses, so stack use follows the depth
        // of the tree, not its length. A null list writes nothing.
        for (const element *e = list; e; e = e->next) {
            out.append(2 * depth, ' ');
            out += element_key_name(e->key);
            if (element_has_link(e)) {
                const link_record *link = e->contents.link;
                out += ' ';
                quote(out, link->url);
                // Title and identifier are read without a null check, so a link record must hold
                // strings here; empty ones are left out.
                if (*link->title) {
                    out += " title=";
                    quote(out, link->title);
                }
                if (*link->identifier) {
                    out += " id=";
                    quote(out, link->identifier);
                }
                out += '\n';
                dump(out, link->label, depth + 1);
                dump(out, link->attributes, depth + 1);
            } else {
                // A null string prints the bare key name, while an empty one still prints a pair
                // of quotes, as in STR "".
                if (e->contents.str) {
                    out += ' ';
                    quote(out, e->contents.str);
                }
                out += '\n';
            }
            dump(out, e->children, depth + 1);
        }
    }
}

std::string dump_elements(const element *list)
{
    std::string out;
    dump(out, list, 0);
    return out;
}

} // namespace vxmd
