#pragma once

// The crash record: one JSON-like object per line, written while the process dies and read
// back at the next start.
//
// The writer uses no heap and no formatting: every token is written at once with write(2).
// Strings are escaped (a double quote, a backslash, LF and CR become \" \\ \n \r), so no text
// the process holds can break a record; a null string is written as "(null)". Numbers are
// unsigned decimals of up to 20 digits.

#include <cstddef>
#include <cstdint>
#include <optional>

#include <QVariantMap>

struct FLGFile {
    int fd;
    int32_t depth;
    uint8_t needsComma;
    // Reader state.
    uint8_t current;
    uint8_t atEnd;
    size_t bufferLength;
    size_t bufferPosition;
    char buffer[512];
};

void FLGFileInit(FLGFile *file, int fd);

void FLGFileWriteSectionStart(FLGFile *file, const char *name);
void FLGFileWriteSectionEnd(FLGFile *file);
void FLGFileWriteHashStart(FLGFile *file);
void FLGFileWriteHashEnd(FLGFile *file);
void FLGFileWriteArrayStart(FLGFile *file);
void FLGFileWriteArrayEnd(FLGFile *file);
void FLGFileWriteCollectionStart(FLGFile *file, char opener);
void FLGFileWriteCollectionEnd(FLGFile *file, char closer);

void FLGFileWriteHashKey(FLGFile *file, const char *key);
void FLGFileWriteHashEntryUint64(FLGFile *file, const char *key, uint64_t value);
void FLGFileWriteHashEntryString(FLGFile *file, const char *key, const char *value);
void FLGFileWriteHashEntryBoolean(FLGFile *file, const char *key, bool value);
void FLGFileWriteArrayEntryUint64(FLGFile *file, uint64_t value);
void FLGFileWriteArrayEntryString(FLGFile *file, const char *value);

void FLGFileWriteUint64(FLGFile *file, uint64_t value);
void FLGFileWriteString(FLGFile *file, const char *value);

// Reads the next line's object: objects become QVariantMap, arrays QVariantList, strings
// QString ("(invalid UTF8)" for bytes that are not UTF-8), numbers quint64, true/false bool.
// Nothing at the end of the file or when the line does not start with "{".
std::optional<QVariantMap> FLGFileReadSection(FLGFile *file);

// The longest string the reader accepts, in bytes.
inline constexpr size_t FLGFileMaximumStringLength = 10239;

// Reads a whole record: sections until one fails or `maximumSections` were read, merged into
// one dictionary (each line's entries become top-level keys), plus "file_lines", the number
// of sections read. Empty for a file that cannot be opened.
QVariantMap FLGFileReadRecord(const QString &path, int maximumSections = 22);
