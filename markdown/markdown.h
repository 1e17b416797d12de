#pragma once
// The Markdown processor's public face: Markdown text (UTF-8) in, converted text out. The parse
// tree, the writers and their helpers are the library's own (markdown/conversion.h and the
// headers it includes); everything of the library lives in namespace vxmd.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vxmd
{

// Extension bits of a conversion.
enum markdown_extensions : uint32_t {
    ext_smart = 1, // typographic quotes, dashes, ellipses and apostrophes
    ext_notes = 2, // notes, citations and glossary entries
    ext_filter_html = 4, // raw HTML dropped
    ext_filter_styles = 8, // style blocks dropped
    ext_compatibility = 16, // the extended rules switched off
    ext_process_html = 32, // Markdown inside HTML blocks parsed
    ext_no_labels = 64, // heading and table labels are not collected
};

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
// The same for a text of a given length, which may hold NUL bytes: every NUL and 0xFF byte of
// the text is read as the replacement character U+FFFD.
char *markdown_convert_text(std::string_view text, uint32_t extensions, uint32_t format);
// The same conversion, handed to write in pieces as it is made rather than held whole: HTML
// goes out every few hundred kilobytes, the other formats once at the end. After write returns
// false it is not called again. True when every piece was written.
bool markdown_convert_to_writer(std::string_view text, uint32_t extensions, uint32_t format,
    bool (*write)(void *context, const char *bytes, std::size_t length), void *context);
// The value of one key of the metadata block at the head of text, newly allocated (free()), or
// null when there is none.
char *markdown_extract_metadata(const char *text, uint32_t extensions, const char *key);

// A caller-contract fault (an unknown output format, an element the writer cannot write) goes to
// the fatal hook with a one-line message. The default hook writes the message to standard error
// and ends the process with status 1. A replacement must not return (it may exit or throw); if it
// returns, the process aborts.
using markdown_fatal_hook = void (*)(const char *message);
markdown_fatal_hook markdown_set_fatal_hook(markdown_fatal_hook hook);

} // namespace vxmd
