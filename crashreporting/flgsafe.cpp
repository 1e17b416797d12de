/*
 * Provides the string, number, file and memory helpers for code that cannot rely on the heap or on
 * its pointers. Results go into buffers of the caller or the stack, and output goes straight to
 * write(). Pointers that may be bad are read through FLGReadMemory, on which the string copy and
 * the UUID formatting build. The other helpers dereference their arguments directly, so those must
 * be readable. Log lines are assembled in a fixed-size FLGSafeLine, initialised before the first
 * append and written at the end.
 */
#include "crashreporting/flgsafe.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

void FLGSafeLogToStderr(const char *text)
{
    if (!text)
        text = "(NULL)";
    const ssize_t ignored = write(STDERR_FILENO, text, FLGSafeStringLength(text));
    (void)ignored;
}

// The kernel does the copying, so an unmapped source gives an error where a plain read would raise
// a signal. A partial copy counts as failure, though the destination may already hold some bytes.
// Length 0 succeeds even with null pointers.
bool FLGReadMemory(const void *source, void *destination, size_t length)
{
    if (length == 0)
        return true;
    if (!source || !destination)
        return false;
    iovec local { destination, length };
    iovec remote { const_cast<void *>(source), length };
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

// Checks that a terminator can be reached within `maximum` bytes, terminator included: with 4,
// "abc" passes and "abcd" does not. Nothing is copied; `out` receives the original pointer, and
// only on success.
bool FLGReadString(const char *source, const char **out, size_t maximum)
{
    if (!source)
        return false;
    for (size_t i = 0; i < maximum; ++i) {
        char byte = 0;
        if (!FLGReadMemory(source + i, &byte, 1))
            return false;
        if (byte == 0) {
            if (out)
                *out = source;
            return true;
        }
    }
    return false;
}

// True only when the whole string and its terminator fit. A truncated or partly unreadable string
// gives false but leaves the part that was read, terminated, in the buffer.
bool FLGSafeCopyString(const char *source, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = 0;
    if (!source)
        return false;
    // Whole pages at a time would be faster, but a string may end just before an
    // unreadable page; reading in small steps keeps every readable byte.
    size_t copied = 0;
    while (copied < size) {
        char chunk[64];
        size_t want = sizeof(chunk);
        if (want > size - copied)
            want = size - copied;
        // A chunk may cross into an unreadable page: fall back to single bytes there.
        if (!FLGReadMemory(source + copied, chunk, want)) {
            // Only this step shrinks to one byte; the next round tries a full chunk again. Three
            // readable bytes before a bad page thus arrive one by one.
            want = 1;
            if (!FLGReadMemory(source + copied, chunk, 1)) {
                buffer[copied < size ? copied : size - 1] = 0;
                return false;
            }
        }
        for (size_t i = 0; i < want; ++i) {
            buffer[copied + i] = chunk[i];
            if (chunk[i] == 0)
                return true;
        }
        copied += want;
    }
    // No terminator came within `size` bytes, so the last copied byte gives way to one.
    buffer[size - 1] = 0;
    return false;
}

// `out` needs 2 * length + 1 bytes; the byte 0x3f becomes "3f".
void FLGSafeHexToString(const uint8_t *bytes, size_t length, char *out)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0xf];
    }
    out[2 * length] = 0;
}

// `out` needs 33 bytes: 32 digits without dashes, and the terminator.
void FLGSafeUUIDToString(const uint8_t *uuid, char *out)
{
    uint8_t copy[16];
    if (!uuid || !FLGReadMemory(uuid, copy, sizeof(copy))) {
        const char invalid[] = "(invalid)";
        for (size_t i = 0; i < sizeof(invalid); ++i)
            out[i] = invalid[i];
        return;
    }
    FLGSafeHexToString(copy, sizeof(copy), out);
}

size_t FLGSafeFormatUInt64(uint64_t value, char *buffer)
{
    char reversed[21];
    size_t count = 0;
    // Digits come out lowest first and are reversed below. Testing at the end makes 0 print as
    // "0"; the largest value has 20 digits, so callers provide at least 21 bytes.
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < count; ++i)
        buffer[i] = reversed[count - 1 - i];
    buffer[count] = 0;
    return count;
}

void FLGSafeLineInit(FLGSafeLine *line)
{
    line->length = 0;
    line->text[0] = 0;
}

void FLGSafeLineAppend(FLGSafeLine *line, const char *text)
{
    if (!text)
        text = "(NULL)";
    // Text that does not fit is cut off silently, with one byte kept for the terminator.
    while (*text && line->length + 1 < sizeof(line->text))
        line->text[line->length++] = *text++;
    line->text[line->length] = 0;
}

void FLGSafeLineAppendInt(FLGSafeLine *line, int64_t value)
{
    char digits[22];
    // The magnitude of the most negative value still fits an unsigned 64-bit number.
    const uint64_t magnitude
        = value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
    if (value < 0)
        FLGSafeLineAppend(line, "-");
    FLGSafeFormatUInt64(magnitude, digits);
    FLGSafeLineAppend(line, digits);
}

void FLGSafeLineAppendHex(FLGSafeLine *line, uint64_t value)
{
    static const char hex[] = "0123456789abcdef";
    char digits[19] = { '0', 'x' };
    char reversed[16];
    size_t count = 0;
    do {
        reversed[count++] = hex[value & 0xf];
        value >>= 4;
    } while (value != 0);
    for (size_t i = 0; i < count; ++i)
        digits[2 + i] = reversed[count - 1 - i];
    digits[2 + count] = 0;
    FLGSafeLineAppend(line, digits);
}

void FLGSafeLineWriteToStderr(const FLGSafeLine *line)
{
    const ssize_t ignored = write(STDERR_FILENO, line->text, line->length);
    (void)ignored;
}

// Text "send", subject 42 and error 3 give "send 42: errno 3"; a negative subject is left out. The
// line goes out in a single write.
void FLGSafeLogErrno(const char *text, int64_t subject, int error)
{
    FLGSafeLine line;
    FLGSafeLineInit(&line);
    FLGSafeLineAppend(&line, text);
    if (subject >= 0) {
        FLGSafeLineAppend(&line, " ");
        FLGSafeLineAppendInt(&line, subject);
    }
    FLGSafeLineAppend(&line, ": errno ");
    FLGSafeLineAppendInt(&line, error);
    FLGSafeLineAppend(&line, "\n");
    FLGSafeLineWriteToStderr(&line);
}

size_t FLGSafeStringLength(const char *text)
{
    size_t length = 0;
    if (text)
        while (text[length])
            ++length;
    return length;
}

bool FLGSafeStringEqual(const char *a, const char *b)
{
    // Two null pointers are equal; null and an empty string are not.
    if (!a || !b)
        return a == b;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool FLGSafeHasPrefix(const char *text, const char *prefix)
{
    while (*prefix)
        if (*text++ != *prefix++)
            return false;
    return true;
}

long FLGSafeReadSmallFile(const char *path, char *buffer, size_t size)
{
    if (size == 0)
        return -1;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        buffer[0] = 0;
        return -1;
    }
    size_t total = 0;
    // One byte stays free for the terminator, so a longer file is cut to size - 1 bytes. A read
    // error ends the loop like the end of the file, and what was read so far is returned.
    while (total + 1 < size) {
        const ssize_t n = read(fd, buffer + total, size - 1 - total);
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    close(fd);
    buffer[total] = 0;
    return static_cast<long>(total);
}

// Moves the cursor past the digits. With no digit there it stays put and the result is 0, so only
// the cursor tells that from a real "0".
uint64_t FLGSafeParseUInt64(const char **cursor)
{
    uint64_t value = 0;
    const char *p = *cursor;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + static_cast<uint64_t>(*p++ - '0');
    *cursor = p;
    return value;
}

bool FLGSafeIsValidUTF8(const char *text, size_t length)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    size_t i = 0;
    while (i < length) {
        const unsigned char c = s[i];
        size_t extra;
        uint32_t minimum;
        uint32_t value;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            minimum = 0x80;
            value = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            minimum = 0x800;
            value = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            minimum = 0x10000;
            value = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte, at i + extra, must lie inside the text; a sequence cut off
        // at the end is invalid.
        if (i + extra >= length)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (s[i + k] & 0x3f);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range. C3 A9 decodes to
        // 0xe9 and passes, C0 AF gives 0x2f, below the two-byte minimum 0x80, and ED A0 80 gives
        // the surrogate 0xd800.
        if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}
