#pragma once
// The core every output writer is built on: one walk over the element tree, the writer state
// of a conversion (line-break counter, note numbering, heading and quotes settings, table
// alignment) and the pieces that several formats share. A writer adds a table of the elements
// it writes as fixed markup around their children or text, and the elements that need more.

#include "markdown/conversion.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vxmd
{

// Typography characters, in the order markdown_localize_typography numbers them.
enum markdown_typography {
    typo_left_single = 0,
    typo_right_single = 1,
    typo_left_double = 2,
    typo_right_double = 3,
    typo_en_dash = 4,
    typo_em_dash = 5,
    typo_ellipsis = 6,
    typo_apostrophe = 7,
};

// Writes one typographic character; output 0 is HTML, 1 is LaTeX.
void markdown_localize_typography(markdown_buffer *buffer, int character, int language, int output);

// What an element of fixed markup writes between its opening and closing strings.
enum markup_body {
    body_none,
    body_children,
    body_escaped_text, // the element's text through the format's escaping
    body_raw_text, // the element's text as it is
    body_cells, // a table row's cells, counting the columns, with the format's cell separator
};

// An element written as: line breaks before (the line-break rule with pad_before, when not
// negative), the opening string, the counter set to p_open (when not negative), the body, line
// breaks before the closing string (pad_close), the closing string and the counter set to
// p_after.
struct element_markup {
    int key;
    int pad_before;
    const char *open;
    int p_open;
    markup_body body;
    int pad_close;
    const char *close;
    int p_after;
};

// Markup that leaves the line-break counter alone.
constexpr element_markup wrap(int key, const char *open, markup_body body, const char *close)
{
    return { key, -1, open, -1, body, -1, close, -1 };
}

class markdown_writer
{
public:
    markdown_writer(const markdown_writer &) = delete;
    markdown_writer &operator=(const markdown_writer &) = delete;
    virtual ~markdown_writer() = default;

protected:
    // element_writer names the writer in the message for an element it cannot write; null makes
    // such elements write nothing. typography_output chooses the typography of
    // markdown_localize_typography; heading_level_keys are the metadata keys the format reads as
    // the base heading level; markup lists the format's elements of fixed markup.
    markdown_writer(markdown_buffer *out, uint32_t extensions, const char *element_writer,
        int typography_output, std::initializer_list<const char *> heading_level_keys,
        std::initializer_list<element_markup> markup);

    // The walk: the format's own elements first, then its markup, then what every format
    // writes alike (element lists, text, typography, notes, settings, the structure of tables
    // and definitions, the elements that never write anything).
    void print_element(element *e);
    void print_list(element *list);
    // An element the writer cannot write: fatal, or nothing for a writer without a name.
    void unknown_element(const element *e);
    // Writes e as the element of fixed markup m.
    void write_markup(const element_markup &m, element *e);
    // The elements the format writes in its own way; false leaves e to the shared walk.
    virtual bool write_own(element *e)
    {
        (void)e;
        return false;
    }
    // Text escaped for the format.
    virtual void print_string(const char *text) = 0;
    virtual void write_heading(element *e) { unknown_element(e); }
    // A citation; by default "[locator, key]", and nothing for an uncited one.
    virtual void write_citation(element *e) { write_bracketed_citation(e); }
    // What stands between the cells of a table row.
    virtual const char *cell_separator() const { return ""; }
    virtual void typography(int character);
    // The line-break rule: at least n line feeds end the output, counting those written.
    virtual void pad(int n);

    void append(const char *text) { buffer_append(out, text); }
    void append(const std::string &text) { buffer_append_bytes(out, text.data(), text.size()); }
    void append_char(char c) { buffer_append_char(out, c); }
    // Writes one of the characters that XML escapes as an entity; false for any other.
    bool append_xml_entity(char c);

    // Note references. The first reference to a note numbers it and calls first_note_reference
    // with the note's body; a later one calls later_note_reference with the number text. Either
    // way the reference then loses its children, so that the body is written only once.
    void write_note_reference(element *e);
    virtual void first_note_reference(element *body) { (void)body; }
    virtual void later_note_reference(const char *number) { (void)number; }
    // Citations: detaches a leading LOCATOR from the children and returns it (or null).
    static element *take_locator(element *e);
    // The key of a citation, without the "[#" and "]" that an unmatched key is written with.
    static std::string citation_key(const element *e);
    // Numbers a cited entry at its first citation (its key becomes CITATION and it joins the
    // endnotes); false when the entry is no note body at all.
    bool number_cited_entry(element *entry);
    // A citation as "[locator, key]"; an uncited one writes nothing.
    void write_bracketed_citation(element *e);
    // The citation keys of a cited entry (the labels of its definition), then its body.
    void print_entry_keys(element *entry);
    void print_entry_body(element *entry);

    // Headings: level before any cap, the label (explicit or made from the text) and the
    // inlines that follow an explicit label.
    int heading_level(const element *e) const { return e->key - 23 + base_heading_level; }
    static std::string heading_label(const element *e);
    static element *heading_text(element *e);

    // Applies a heading-level or quotes-language key; true when the key was one of them.
    bool apply_setting(const element *meta_key);
    // Keeps a number text alive as long as the writer (it is stored into the tree).
    char *store(const std::string &text);

    // The alignment of the current table column: 'r', 'c' or 'l'.
    char column_alignment() const;
    static char alignment_class(char letter);

    markdown_buffer *out;
    uint32_t extensions;
    int p = 2;
    int note_counter = 0;
    int base_heading_level = 1;
    int quotes_language = 1;
    bool full_document = false;
    // Notes and cited entries in the order of their first reference.
    std::vector<element *> endnotes;
    std::string table_alignment;
    std::size_t table_column = 0;
    bool in_table_head = false;

private:
    const char *element_writer_;
    int typography_output_;
    int notes_inside_ = 0; // note bodies being written where they are referenced
    std::vector<const char *> heading_level_keys_;
    const element_markup *markup_[MATH_SPAN + 1] = {};
    std::vector<element_markup> markup_rows_;
    std::vector<std::unique_ptr<char[]>> numbers_;
};

// Image attributes of a reference definition.
const element *find_attribute(const char *name, const element *attributes);
const char *attribute_value(const element *key);
// An image length in points: lower case, pixels read as points, a bare number taken as points.
std::string points_dimension(const char *value);
// A math span's text without its closing delimiter, and that delimiter ("\\]" or "\\)").
std::string math_span_body(const element *e, const char **closing);

// Writes HTML one top-level element at a time, for a conversion that releases each element's
// tree once it is written; finish writes the endnotes and the end of a whole document.
class html_block_writer
{
public:
    virtual ~html_block_writer() = default;
    virtual void write(element *block) = 0;
    virtual void finish() = 0;
};
std::unique_ptr<html_block_writer> markdown_html_block_writer(
    markdown_buffer *buffer, uint32_t extensions);

// The writers of the formats other than HTML; each writes a whole element list.
void markdown_write_latex(
    markdown_buffer *buffer, element *elements, uint32_t format, uint32_t extensions);
void markdown_write_groff(markdown_buffer *buffer, element *elements, uint32_t extensions);
void markdown_write_opml(markdown_buffer *buffer, element *elements, uint32_t extensions);
void markdown_write_odf(
    markdown_buffer *buffer, element *elements, uint32_t format, uint32_t extensions);

} // namespace vxmd
