#pragma once
// The growable, NUL-terminated byte buffer that pre-formatting and the writers append to.

#include <cstdint>

namespace vxmd
{

struct markdown_buffer {
    char *text; // NUL-terminated content, allocated with the C allocator
    int64_t capacity; // bytes allocated: 1024, doubled as often as needed
    int64_t length; // bytes in use, not counting the NUL
};

markdown_buffer *buffer_new(const char *text);
void buffer_append(markdown_buffer *buffer, const char *text);
void buffer_append_bytes(markdown_buffer *buffer, const char *bytes, int64_t count);
void buffer_append_char(markdown_buffer *buffer, char byte);
void buffer_append_printf(markdown_buffer *buffer, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void buffer_prepend(markdown_buffer *buffer, const char *text);
void buffer_reserve(markdown_buffer *buffer, int64_t needed_length);
// Releases the record. With free_text the text goes too and null is returned; otherwise the
// text is returned and belongs to the caller (release it with free()).
char *buffer_free(markdown_buffer *buffer, bool free_text);

} // namespace vxmd
