#pragma once
// The conversion's pieces below the public entry points, for the writers and the library's
// tests: conversion into a buffer, pre-formatting, the raw-block pass, metadata look-ups and the
// fatal hook's caller.

#include "markdown/buffer.h"
#include "markdown/element.h"
#include "markdown/markdown.h"
#include "markdown/parser.h"

#include <cstdint>
#include <string_view>

namespace vxmd
{

// Conversion into a new buffer; release it with buffer_free.
markdown_buffer *markdown_convert_to_buffer(const char *text, uint32_t extensions, uint32_t format);
markdown_buffer *markdown_convert_to_buffer(
    std::string_view text, uint32_t extensions, uint32_t format);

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

// Hands a caller-contract fault to the fatal hook (see markdown_set_fatal_hook).
[[noreturn]] void markdown_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace vxmd
