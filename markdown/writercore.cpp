// The writer core: the shared walk, the writer state and the pieces several formats share.

#include "markdown/writers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace vxmd
{

namespace
{
    // The quote marks by character (left/right single, left/right double) and quotes language
    // (dutch, English, french, german, swedish, germanguillemets).
    const char *const kHtmlQuotes[4][6] = {
        { "&#8216;", "&#8216;", "&#39;", "&#8218;", "&#8217;", "&#8250;" },
        { "&#8217;", "&#8217;", "&#8217;", "&#8216;", "&#8217;", "&#8249;" },
        { "&#8222;", "&#8220;", "&#171;", "&#8222;", "&#8221;", "&#187;" },
        { "&#8221;", "&#8221;", "&#187;", "&#8220;", "&#8221;", "&#171;" },
    };
    // The same marks as UTF-8 characters; English uses TeX's backquote ligatures instead.
    const char *const kUtf8Quotes[4][6] = {
        { "\u2018", "`", "'", "\u201A", "\u2019", "\u203A" },
        { "\u2019", "'", "\u2019", "\u2018", "\u2019", "\u2039" },
        { "\u201E", "``", "\u00AB", "\u201E", "\u201D", "\u00BB" },
        { "\u201D", "''", "\u00BB", "\u201C", "\u201D", "\u00AB" },
    };
}

// Appends the mark for one typographic character, as LaTeX when output is 1 and as HTML entities
// for any other value. The quote tables are indexed directly, so the values 0 to 3 must stay the
// four quote marks in the order of the table rows; an unknown character appends nothing.
void markdown_localize_typography(markdown_buffer *buffer, int character, int language, int output)
{
    // A language outside 0 to 5 would index past the table columns, so it falls back to 1,
    // English.
    if (language < 0 || language > 5)
        language = 1;
    const bool latex = output == 1;
    switch (character) {
    case typo_en_dash:
        buffer_append(buffer, latex ? "--" : "&#8211;");
        break;
    case typo_em_dash:
        buffer_append(buffer, latex ? "---" : "&#8212;");
        break;
    case typo_ellipsis:
        buffer_append(buffer, latex ? "{\\ldots}" : "&#8230;");
        break;
    case typo_apostrophe:
        buffer_append(buffer, latex ? "'" : "&#8217;");
        break;
    default:
        if (character >= 0 && character < 4)
            buffer_append(buffer, (latex ? kUtf8Quotes : kHtmlQuotes)[character][language]);
    }
}

// markup_ points into the member markup_rows_, so those rows must not be moved or changed
// afterwards. If two rows share a key, the later one wins. The heading level keys are kept as
// pointers, so their strings must outlive the writer.
markdown_writer::markdown_writer(markdown_buffer *out, uint32_t extensions,
    const char *element_writer, int typography_output,
    std::initializer_list<const char *> heading_level_keys,
    std::initializer_list<element_markup> markup)
    : out(out)
    , extensions(extensions)
    , element_writer_(element_writer)
    , typography_output_(typography_output)
    , heading_level_keys_(heading_level_keys)
    , markup_rows_(markup)
{
    for (const element_markup &m : markup_rows_)
        markup_[m.key] = &m;
}

void markdown_writer::print_list(element *list)
{
    // The next link is read after the element has been written, so code that writes an element
    // must leave that link intact.
    for (element *e = list; e; e = e->next)
        print_element(e);
}

// Offers the element to the format's write_own first, then to its markup table, and only then to
// the shared defaults below. A true result from write_own means that nothing more is written for
// it.
void markdown_writer::print_element(element *e)
{
    if (write_own(e))
        return;
    // The range check protects the array index; keys beyond MATH_SPAN go straight to the switch.
    if (e->key >= 0 && e->key <= MATH_SPAN && markup_[e->key]) {
        write_markup(*markup_[e->key], e);
        return;
    }
    switch (e->key) {
    case LIST:
    case HEADING_SECTION:
    case LOCATOR:
    case DEFINITION_LIST:
    case DEFINITION:
    case TABLE_HEAD:
    case TABLE_BODY:
    case TABLE_CELL:
        print_list(e->children);
        break;
    case SPACE:
    case STR:
    case META_VALUE:
    case MATH_SPAN:
        print_string(e->contents.str);
        break;
    case HEADING_1:
    case HEADING_2:
    case HEADING_3:
    case HEADING_4:
    case HEADING_5:
    case HEADING_6:
        write_heading(e);
        break;
    case NOTE:
        write_note_reference(e);
        break;
    case CITATION:
    case CITATION_UNCITED:
        write_citation(e);
        break;
    case METADATA:
        // Settings produce no output here. They change the writer's state, so they affect only
        // elements written later.
        for (const element *k = e->children; k; k = k->next)
            apply_setting(k);
        break;
    case ELLIPSIS:
        typography(typo_ellipsis);
        break;
    case EM_DASH:
        typography(typo_em_dash);
        break;
    case EN_DASH:
        typography(typo_en_dash);
        break;
    case APOSTROPHE:
        typography(typo_apostrophe);
        break;
    case SINGLE_QUOTED:
        typography(typo_left_single);
        print_list(e->children);
        typography(typo_right_single);
        break;
    case DOUBLE_QUOTED:
        typography(typo_left_double);
        print_list(e->children);
        typography(typo_right_double);
        break;
    // Definitions, labels, settings and the markup of other languages write nothing unless
    // the format says otherwise.
    case REFERENCE:
    case NOTE_LABEL:
    case DOCUMENT_END:
    case CELL_SPAN:
    case TABLE_LABEL:
    case GLOSSARY:
    case GLOSSARY_SORT_KEY:
    case ATTRIBUTE_KEY:
    case META_KEY:
    case TABLE_SEPARATOR:
    case TABLE_CAPTION:
    case INLINE_HTML:
    case HTML_BLOCK:
        break;
    case GLOSSARY_TERM:
        if (e->children)
            print_string(element_text(e->children));
        append(": ");
        break;
    default:
        unknown_element(e);
    }
}

// With a null element_writer_ unknown keys are passed over silently; otherwise the name and the
// key are reported.
void markdown_writer::unknown_element(const element *e)
{
    if (element_writer_)
        markdown_fatal("%s encountered unknown element key = %d\n", element_writer_, e->key);
}

// Works through a table row in a fixed order: padding, opening text, body, padding, closing text.
// Negative numbers and null strings mean that the step is skipped.
void markdown_writer::write_markup(const element_markup &m, element *e)
{
    if (m.pad_before >= 0)
        pad(m.pad_before);
    if (m.open)
        append(m.open);
    // Set before the body is written, since the first pad inside the body uses this value to
    // decide how many line feeds it still has to write.
    if (m.p_open >= 0)
        p = m.p_open;
    switch (m.body) {
    case body_none:
        break;
    case body_children:
        print_list(e->children);
        break;
    case body_escaped_text:
        print_string(e->contents.str);
        break;
    case body_raw_text:
        append(e->contents.str);
        break;
    case body_cells:
        // Each row starts again at column 0. This loop does not advance the column, so that is
        // left to the code that writes a cell.
        table_column = 0;
        for (element *cell = e->children; cell; cell = cell->next) {
            if (cell != e->children)
                append(cell_separator());
            print_element(cell);
        }
        break;
    }
    if (m.pad_close >= 0)
        pad(m.pad_close);
    if (m.close)
        append(m.close);
    if (m.p_after >= 0)
        p = m.p_after;
}

void markdown_writer::typography(int character)
{
    markdown_localize_typography(out, character, quotes_language, typography_output_);
}

void markdown_writer::pad(int n)
{
    // The counter may go below zero: a block that does not reset it (an image block, the
    // endnotes) leaves the next pad to write the extra line feeds it owes.
    for (int i = p; i < n; ++i)
        append_char('\n');
    // With p at 0, pad(2) writes two line feeds and leaves p at -1; with p at 2 it writes none and
    // leaves 1. Code that writes text after a pad therefore has to set p anew to state how much
    // space is already there.
    p = std::min(n, p) - 1;
}

// False means that nothing was written and the caller has to output the character itself. The
// single quote is among the characters not handled here.
bool markdown_writer::append_xml_entity(char c)
{
    switch (c) {
    case '"':
        append("&quot;");
        return true;
    case '&':
        append("&amp;");
        return true;
    case '<':
        append("&lt;");
        return true;
    case '>':
        append("&gt;");
        return true;
    default:
        return false;
    }
}

// The body's contents.str holds the note number and stays null until the first reference. Three
// references to notes A, B and A are thus numbered 1, 2 and 1, if the counter starts at 0.
// References with a text of their own, no body or a link in the body write nothing.
void markdown_writer::write_note_reference(element *e)
{
    if (!e->contents.str && e->children && !element_has_link(e->children)) {
        element *body = e->children;
        if (!body->contents.str) {
            ++note_counter;
            // The number must be stored before the body is written: a note that refers to itself
            // then takes the later-reference branch instead of recursing.
            body->contents.str = store(std::to_string(note_counter));
            // A format that writes the body where the note is referenced would nest note in
            // note for a chain of notes that refer to each other: beyond the nesting limit the
            // body is referred to only.
            if (notes_inside_ < kMaxNesting) {
                ++notes_inside_;
                first_note_reference(body);
                --notes_inside_;
            } else {
                later_note_reference(body->contents.str);
            }
        } else {
            later_note_reference(body->contents.str);
        }
    }
    // References to the same note share one body, so this one lets go of it. Writing the same
    // reference a second time has no effect.
    e->children = nullptr;
}

// Unhooks the locator if it is the first child and returns it, or null. Its next link still leads
// to the former siblings, so callers should print its children and not the locator as a list.
element *markdown_writer::take_locator(element *e)
{
    if (!e->children || e->children->key != LOCATOR)
        return nullptr;
    element *locator = e->children;
    e->children = locator->next;
    return locator;
}

// Strips the wrapping from a raw key: "[#Doe]" becomes "Doe". A key without the leading "[#" is
// returned unchanged, and a null one as an empty string.
std::string markdown_writer::citation_key(const element *e)
{
    std::string key = e->contents.str ? e->contents.str : "";
    if (key.rfind("[#", 0) == 0) {
        key = key.substr(2);
        if (!key.empty() && key.back() == ']')
            key.pop_back();
    }
    return key;
}

// Gives an entry its number on the first citation and adds it to endnotes just once, the stored
// number serving as the mark. Numbers come from note_counter, so notes and cited entries share one
// sequence. False means that there is no entry or that it contains a link.
bool markdown_writer::number_cited_entry(element *entry)
{
    if (!entry || element_has_link(entry))
        return false;
    if (!entry->contents.str) {
        entry->key = CITATION;
        endnotes.push_back(entry);
        ++note_counter;
        entry->contents.str = store(std::to_string(note_counter));
    }
    return true;
}

void markdown_writer::write_bracketed_citation(element *e)
{
    // The locator has to be taken before the children are dropped. With locator "p. 3" and key
    // "[#Doe]" the output is "[p. 3, Doe]"; an uncited entry loses its children too but writes
    // nothing.
    element *locator = take_locator(e);
    e->children = nullptr;
    if (e->key == CITATION_UNCITED)
        return;
    append("[");
    if (locator) {
        print_list(locator->children);
        append(", ");
    }
    print_string(citation_key(e).c_str());
    append("]");
}

void markdown_writer::print_entry_keys(element *entry)
{
    for (element *e = entry; e; e = e->next)
        if (e->key == NOTE_LABEL)
            print_string(e->contents.str);
}

void markdown_writer::print_entry_body(element *entry)
{
    // Pretends that two line feeds are already out, so a first block that asks for pad(2) does not
    // open the entry with empty lines.
    p = 2;
    print_list(entry->children);
    pad(1);
}

// A label given in the heading counts only as its first child; otherwise one is built from the
// heading's elements. heading_text uses the same test to leave that label out of the visible text.
std::string markdown_writer::heading_label(const element *e)
{
    if (e->children && e->children->key == HEADING_LABEL)
        return e->children->contents.str;
    return markdown_label_of_elements(e->children);
}

element *markdown_writer::heading_text(element *e)
{
    return e->children && e->children->key == HEADING_LABEL ? e->children->next : e->children;
}

// Returns true when the key is one the writer knows, even if its value changes nothing. The key is
// compared exactly as it stands, while the language name first goes through label_from_text.
bool markdown_writer::apply_setting(const element *meta_key)
{
    const char *key = element_text(meta_key);
    const element *value = meta_key->children;
    const char *text = value ? element_text(value) : nullptr;
    if (!key)
        return false;
    for (const char *level_key : heading_level_keys_) {
        if (std::strcmp(key, level_key) == 0) {
            // A missing value or one that does not start with a number sets the level to 0.
            base_heading_level = text ? std::atoi(text) : 0;
            return true;
        }
    }
    if (std::strcmp(key, "quoteslanguage") != 0)
        return false;
    std::string language = text ? label_from_text(text) : std::string();
    if (language == "dutch")
        quotes_language = 0;
    else if (language == "german")
        quotes_language = 3;
    else if (language == "germanguillemets")
        quotes_language = 5;
    else if (language == "french")
        quotes_language = 2;
    else if (language == "swedish")
        quotes_language = 4;
    // A language name not listed above leaves quotes_language as it was.
    return true;
}

// Copies the text, terminator included, into memory owned by the writer. The characters stay in
// place as numbers_ grows, but elements that hold such a pointer must not have it read after the
// writer is gone.
char *markdown_writer::store(const std::string &text)
{
    numbers_.push_back(std::make_unique<char[]>(text.size() + 1));
    std::memcpy(numbers_.back().get(), text.c_str(), text.size() + 1);
    return numbers_.back().get();
}

// Folds the capital letters, which the alignment line yields for forms with a plus, into the small
// ones. Any other value, 0 included, counts as left.
char markdown_writer::alignment_class(char letter)
{
    return letter == 'r' || letter == 'R' ? 'r' : letter == 'c' || letter == 'C' ? 'c' : 'l';
}

char markdown_writer::column_alignment() const
{
    // Columns beyond the alignment line pass 0 and so come out left-aligned: with "lr", column 2
    // gives l.
    return alignment_class(
        table_column < table_alignment.size() ? table_alignment[table_column] : 0);
}

// Only the searched name is normalised, so the stored keys must already be in label form, and none
// may have a null string. With duplicates the first one wins.
const element *find_attribute(const char *name, const element *attributes)
{
    std::string label = label_from_text(name);
    for (; attributes; attributes = attributes->next)
        if (attributes->key == ATTRIBUTE_KEY && label == attributes->contents.str)
            return attributes;
    return nullptr;
}

// Never returns null: a missing value reads as an empty string, so the result can go directly to
// points_dimension.
const char *attribute_value(const element *key)
{
    return key->children && key->children->contents.str ? key->children->contents.str : "";
}

// Turns a size into lower case with a unit: "200" and "200PX" both become "200pt", while "80%" and
// "10em" keep theirs. The value must not be null.
std::string points_dimension(const char *value)
{
    std::string result;
    bool has_letter = false;
    for (const char *p = value; *p; ++p) {
        // The cast is needed because isalpha and tolower are undefined for negative character
        // values, which bytes above 127 can have.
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

std::string math_span_body(const element *e, const char **closing)
{
    std::string text = e->contents.str;
    // The last character picks the closing delimiter, so it must be read before the text is cut.
    char last = text.empty() ? 0 : text.back();
    // Drops the last three characters, so 7 leave 4. A shorter text gives an empty body, as the
    // unsigned subtraction would otherwise wrap around.
    text.resize(text.size() >= 3 ? text.size() - 3 : 0);
    *closing = last == ']' ? "\\]" : "\\)";
    return text;
}

} // namespace vxmd
