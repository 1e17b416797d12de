#pragma once

// Primitives the crash path uses while the process dies: they allocate nothing, take no
// locks and format nothing, so they may run inside a signal handler.

#include <cstddef>
#include <cstdint>

// Writes the text unchanged to standard error in one write ("(NULL)" for a null text).
void FLGSafeLogToStderr(const char *text);
// Writes "<text>: errno <error>" and a line break in one write; with a subject of zero or
// more, "<text> <subject>: errno <error>".
void FLGSafeLogErrno(const char *text, int64_t subject, int error);

// Copies memory of uncertain validity through the kernel's checked copy; false when any
// byte of it cannot be read.
bool FLGReadMemory(const void *source, void *destination, size_t length);

// Probes a C string byte by byte up to its terminator or `maximum` bytes; on success stores
// the source pointer in *out.
bool FLGReadString(const char *source, const char **out, size_t maximum);

// Copies a possibly unreadable C string into `buffer` (always terminated); false when the
// text cannot be read or does not end within the buffer.
bool FLGSafeCopyString(const char *source, char *buffer, size_t size);

// Two lower-case hex digits per byte and a terminator; `out` holds 2 * length + 1 bytes.
void FLGSafeHexToString(const uint8_t *bytes, size_t length, char *out);

// 32 lower-case hex digits of a 16-byte identifier, or "(invalid)" when it cannot be read;
// `out` holds at least 33 bytes.
void FLGSafeUUIDToString(const uint8_t *uuid, char *out);

// Unsigned decimal without leading zeros into `buffer` (at least 21 bytes); the length.
size_t FLGSafeFormatUInt64(uint64_t value, char *buffer);

// A line of text put together at crash time in fixed storage: what does not fit is cut.
struct FLGSafeLine {
    char text[256];
    size_t length;
};
void FLGSafeLineInit(FLGSafeLine *line);
void FLGSafeLineAppend(FLGSafeLine *line, const char *text);
// A signed decimal ("-6", "11").
void FLGSafeLineAppendInt(FLGSafeLine *line, int64_t value);
// "0x" and lower-case hex digits without leading zeros ("0x0" for zero).
void FLGSafeLineAppendHex(FLGSafeLine *line, uint64_t value);
// Writes the line to standard error in one write.
void FLGSafeLineWriteToStderr(const FLGSafeLine *line);

size_t FLGSafeStringLength(const char *text);
bool FLGSafeStringEqual(const char *a, const char *b);
bool FLGSafeHasPrefix(const char *text, const char *prefix);

// Reads at most size - 1 bytes of a small file (/proc entries) into `buffer`, terminated;
// the number of bytes read, or -1 when it cannot be opened.
long FLGSafeReadSmallFile(const char *path, char *buffer, size_t size);

// Parses an unsigned decimal at *cursor, moving it past the digits.
uint64_t FLGSafeParseUInt64(const char **cursor);

// Whether the bytes are well-formed UTF-8.
bool FLGSafeIsValidUTF8(const char *text, size_t length);
