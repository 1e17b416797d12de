#pragma once
// Pieces the writers share: the line-break counter, the heading and quotes settings read
// from metadata, note numbering, and typography in HTML and LaTeX.

#include "markdown/markdown.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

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

// Writes the typographic elements (ellipsis, dashes, apostrophe, quotes) through the writer's
// `typography(character)`, and a quotation's children through `children()` between its marks.
// False, writing nothing, for any other element.
template <class Typography, class Children>
bool write_typography_element(const element *e, Typography &&typography, Children &&children)
{
    switch (e->key) {
    case ELLIPSIS:
        typography(typo_ellipsis);
        return true;
    case EM_DASH:
        typography(typo_em_dash);
        return true;
    case EN_DASH:
        typography(typo_en_dash);
        return true;
    case APOSTROPHE:
        typography(typo_apostrophe);
        return true;
    case SINGLE_QUOTED:
        typography(typo_left_single);
        children();
        typography(typo_right_single);
        return true;
    case DOUBLE_QUOTED:
        typography(typo_left_double);
        children();
        typography(typo_right_double);
        return true;
    default:
        return false;
    }
}

// Writes one typographic character; output 0 is HTML, 1 is LaTeX.
void markdown_localize_typography(markdown_buffer *buffer, int character, int language, int output);

// The state every writer starts a conversion with.
class markdown_writer_state
{
public:
    markdown_writer_state(markdown_buffer *out, uint32_t extensions)
        : out(out)
        , extensions(extensions)
    {
    }

    void append(const char *text) { buffer_append(out, text); }
    // The line-break rule: at least n line feeds end the output, counting those written.
    void pad(int n);
    // Applies a heading-level or quotes-language key; true when the key was one of them.
    // heading_level_keys lists the keys this writer reads as the base heading level.
    bool apply_setting(
        const element *meta_key, std::initializer_list<const char *> heading_level_keys);
    // Keeps a number text alive as long as the writer (it is stored into the tree).
    char *store(const std::string &text);

    markdown_buffer *out;
    uint32_t extensions;
    int p = 2;
    int note_counter = 0;
    int base_heading_level = 1;
    int quotes_language = 1;
    bool full_document = false;

private:
    std::vector<std::unique_ptr<char[]>> numbers_;
};

// The writers of the formats other than HTML; each writes a whole element list.
void markdown_write_latex(
    markdown_buffer *buffer, element *elements, uint32_t format, uint32_t extensions);
void markdown_write_groff(markdown_buffer *buffer, element *elements, uint32_t extensions);
void markdown_write_opml(markdown_buffer *buffer, element *elements, uint32_t extensions);
void markdown_write_odf(
    markdown_buffer *buffer, element *elements, uint32_t format, uint32_t extensions);
