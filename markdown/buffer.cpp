/*
 * Grows a heap text buffer whose content stays NUL-terminated after each append, so it can be read
 * as a C string between calls. Appending and prepending first reserve room, then write, then
 * advance the length. Reserving is the step that may move the text, so a pointer into it must be
 * fetched again afterwards. Capacity counts the terminator and length does not, hence the + 1 in
 * the size checks.
 */
#include "markdown/buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace vxmd
{

namespace
{
    constexpr int64_t kInitialCapacity = 1024;

    // A buffer of many megabytes (the text of a long document, or its output) is filled from one
    // end to the other: in pages of 2 MB it costs a few hundred page faults less per 10 MB.
    void advise_huge_pages(char *memory, int64_t size)
    {
        constexpr uintptr_t kHuge = uintptr_t(2) << 20;
        if (size < int64_t(2 * kHuge))
            return;
        // Start is rounded up and end down, so only whole 2 MB pages inside the allocation are
        // advised: 4 MB at address 5 MB gives the range from 6 MB to 8 MB.
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + kHuge - 1) & ~(kHuge - 1);
        const uintptr_t end
            = (reinterpret_cast<uintptr_t>(memory) + uintptr_t(size)) & ~(kHuge - 1);
        if (end > begin)
            madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }

    void *checked(void *p)
    {
        if (!p)
            throw std::bad_alloc();
        return p;
    }
}

markdown_buffer *buffer_new(const char *text)
{
    int64_t length = text ? static_cast<int64_t>(std::strlen(text)) : 0;
    auto *buffer = new markdown_buffer { nullptr, kInitialCapacity, 0 };
    // 1023 bytes still fit in 1024 with the terminator; 1024 bytes need 2048.
    while (length + 1 > buffer->capacity)
        buffer->capacity *= 2;
    buffer->text = static_cast<char *>(checked(std::malloc(buffer->capacity)));
    if (length)
        std::memcpy(buffer->text, text, length);
    buffer->text[length] = '\0';
    buffer->length = length;
    return buffer;
}

void buffer_reserve(markdown_buffer *buffer, int64_t needed_length)
{
    if (needed_length + 1 <= buffer->capacity)
        return;
    int64_t capacity = buffer->capacity;
    while (needed_length + 1 > capacity)
        capacity *= 2;
    // On failure this throws before either field is assigned, so the record still describes the
    // old block.
    buffer->text = static_cast<char *>(checked(std::realloc(buffer->text, capacity)));
    buffer->capacity = capacity;
    advise_huge_pages(buffer->text, capacity);
}

void buffer_append_bytes(markdown_buffer *buffer, const char *bytes, int64_t count)
{
    if (!bytes || count <= 0)
        return;
    buffer_reserve(buffer, buffer->length + count);
    std::memcpy(buffer->text + buffer->length, bytes, count);
    buffer->length += count;
    buffer->text[buffer->length] = '\0';
}

void buffer_append(markdown_buffer *buffer, const char *text)
{
    if (text)
        buffer_append_bytes(buffer, text, static_cast<int64_t>(std::strlen(text)));
}

void buffer_append_char(markdown_buffer *buffer, char byte)
{
    buffer_reserve(buffer, buffer->length + 1);
    buffer->text[buffer->length++] = byte;
    buffer->text[buffer->length] = '\0';
}

void buffer_append_printf(markdown_buffer *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Most texts are short: formatted once on the stack, and only a longer one twice.
    char local[256];
    // The first pass consumes its va_list, so it works on the copy and leaves args for a second
    // pass.
    int needed = std::vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    // 255 bytes fit beside the terminator; 256 take the second branch. An empty result or a
    // formatting error appends nothing.
    if (needed > 0 && needed < static_cast<int>(sizeof local)) {
        buffer_append_bytes(buffer, local, needed);
    } else if (needed > 0) {
        buffer_reserve(buffer, buffer->length + needed);
        std::vsnprintf(buffer->text + buffer->length, needed + 1, format, args);
        buffer->length += needed;
    }
    va_end(args);
}

void buffer_prepend(markdown_buffer *buffer, const char *text)
{
    if (!text || !*text)
        return;
    int64_t count = static_cast<int64_t>(std::strlen(text));
    buffer_reserve(buffer, buffer->length + count);
    // The ranges can overlap, hence memmove; the extra byte carries the terminator along.
    std::memmove(buffer->text + count, buffer->text, buffer->length + 1);
    std::memcpy(buffer->text, text, count);
    buffer->length += count;
}

char *buffer_free(markdown_buffer *buffer, bool free_text)
{
    char *text = buffer->text;
    delete buffer;
    if (free_text) {
        std::free(text);
        return nullptr;
    }
    return text;
}

} // namespace vxmd
