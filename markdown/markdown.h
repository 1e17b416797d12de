#pragma once
// The Markdown processor's public face: Markdown text (UTF-8) in, converted text out.

#include "markdown/buffer.h"
#include "markdown/element.h"
#include "markdown/parser.h"

#include <cstdint>
#include <string_view>

enum markdown_format : uint32_t {
    format_html = 0,
    format_latex = 1,
    format_memoir = 2,
    format_beamer = 3,
    format_opml = 4,
    format_groff = 5,
    format_odf = 6,
    format_odf_body = 7,
};

// Converts text and returns a new NUL-terminated text; release it with free(). Never null.
char *markdown_convert_text(const char *text, uint32_t extensions, uint32_t format);
// The same conversion into a new buffer; release it with buffer_free.
markdown_buffer *markdown_convert_to_buffer(const char *text, uint32_t extensions, uint32_t format);
// The same for a text of a given length, which may hold NUL bytes: every NUL and 0xFF byte of
// the text is read as the replacement character U+FFFD.
char *markdown_convert_text(std::string_view text, uint32_t extensions, uint32_t format);
markdown_buffer *markdown_convert_to_buffer(
    std::string_view text, uint32_t extensions, uint32_t format);
// The same conversion, handed to write in pieces as it is made rather than held whole: HTML
// goes out every few hundred kilobytes, the other formats once at the end. After write returns
// false it is not called again. True when every piece was written.
bool markdown_convert_to_writer(std::string_view text, uint32_t extensions, uint32_t format,
    bool (*write)(void *context, const char *bytes, std::size_t length), void *context);
// The value of one key of the metadata block at the head of text, newly allocated (free()), or
// null when there is none.
char *markdown_extract_metadata(const char *text, uint32_t extensions, const char *key);

// Writes an element list in one format into buffer.
void markdown_write_elements(
    markdown_buffer *buffer, element *elements, uint32_t format, uint32_t extensions);
// Tabs expanded to a four-column grid, NUL and 0xFF bytes replaced by U+FFFD, "\n\n" appended.
markdown_buffer *markdown_preformat_input(const char *text);
markdown_buffer *markdown_preformat_input(std::string_view text);
// Parses every RAW element of the list again as blocks, in place, and returns the list.
element *markdown_process_raw_blocks(markdown_context &cx, element *list);

// Metadata look-ups over the first METADATA element of a list (keys compared as labels).
char *markdown_metadata_value(const char *key, const element *elements);
const element *markdown_find_metadata_key(const char *key, const element *elements);
bool markdown_tree_contains_key(const element *elements, int key);
// True when a METADATA element holds a key other than the heading-level and quotes settings,
// which makes the HTML output a whole document.
bool markdown_is_full_document(const element *metadata);

// A caller-contract fault (an unknown output format, an element the writer cannot write) goes to
// the fatal hook with a one-line message. The default hook writes the message to standard error
// and ends the process with status 1. A replacement must not return (it may exit or throw); if it
// returns, the process aborts.
using markdown_fatal_hook = void (*)(const char *message);
markdown_fatal_hook markdown_set_fatal_hook(markdown_fatal_hook hook);
[[noreturn]] void markdown_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
