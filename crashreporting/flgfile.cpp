/*
 * Writes nested objects and arrays straight to a file descriptor and parses the same format back
 * into Qt containers. On the writing side, needsComma and depth are the whole state: each token
 * checks or updates them, so callers must open and close collections in matching order. The reader
 * holds one current byte, refilled from a 512-byte buffer, and descends recursively from
 * FLGFileReadSection through objects, arrays and strings. FLGFileInit must run before either side
 * is used.
 */
#include "crashreporting/flgfile.h"

#include "crashreporting/flgsafe.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace
{

// Takes exactly one write call per token, with no loop for a partial write.
void writeBytes(FLGFile *file, const char *bytes, size_t length)
{
    // The writer never checks: a bad descriptor leaves a short record that the reader
    // refuses as incomplete.
    if (length > 0) {
        const ssize_t ignored = write(file->fd, bytes, length);
        (void)ignored;
    }
}

void writeCommaIfNeeded(FLGFile *file)
{
    if (file->needsComma)
        writeBytes(file, ",", 1);
}

// Unescaped stretches go out in one piece: for a"b the loop writes a, then the two-byte escape,
// and the tail b after the loop. Bytes other than the four cases, including other control
// characters, pass through unchanged. The value must end in a NUL.
void writeEscaped(FLGFile *file, const char *value)
{
    writeBytes(file, "\"", 1);
    const char *run = value;
    const char *p = value;
    for (; *p; ++p) {
        const char *escape = nullptr;
        switch (*p) {
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        default:
            continue;
        }
        writeBytes(file, run, static_cast<size_t>(p - run));
        writeBytes(file, escape, 2);
        run = p + 1;
    }
    writeBytes(file, run, static_cast<size_t>(p - run));
    writeBytes(file, "\"", 1);
}

} // namespace

void FLGFileInit(FLGFile *file, int fd)
{
    file->fd = fd;
    file->depth = 0;
    file->needsComma = 0;
    // Zero together with atEnd being zero means that no byte has been loaded yet;
    // FLGFileReadSection tests for this to fetch the first one.
    file->current = 0;
    file->atEnd = 0;
    file->bufferLength = 0;
    file->bufferPosition = 0;
}

void FLGFileWriteCollectionStart(FLGFile *file, char opener)
{
    writeCommaIfNeeded(file);
    writeBytes(file, &opener, 1);
    ++file->depth;
    file->needsComma = 0;
}

// Closing the outermost collection brings depth to 0 and clears the comma flag, so the next line
// of the record starts without a comma.
void FLGFileWriteCollectionEnd(FLGFile *file, char closer)
{
    writeBytes(file, &closer, 1);
    --file->depth;
    // A sibling after a nested collection needs its comma, even after an empty one.
    file->needsComma = file->depth > 0;
}

// Leaves the object open right after the key, so the caller must write exactly one value before
// FLGFileWriteSectionEnd. A hash as the value gives {"name":{...}} and a line feed.
void FLGFileWriteSectionStart(FLGFile *file, const char *name)
{
    FLGFileWriteCollectionStart(file, '{');
    FLGFileWriteHashKey(file, name);
}

void FLGFileWriteSectionEnd(FLGFile *file)
{
    FLGFileWriteCollectionEnd(file, '}');
    writeBytes(file, "\n", 1);
}

void FLGFileWriteHashStart(FLGFile *file)
{
    FLGFileWriteCollectionStart(file, '{');
}

void FLGFileWriteHashEnd(FLGFile *file)
{
    FLGFileWriteCollectionEnd(file, '}');
}

void FLGFileWriteArrayStart(FLGFile *file)
{
    FLGFileWriteCollectionStart(file, '[');
}

void FLGFileWriteArrayEnd(FLGFile *file)
{
    FLGFileWriteCollectionEnd(file, ']');
}

void FLGFileWriteHashKey(FLGFile *file, const char *key)
{
    writeCommaIfNeeded(file);
    writeEscaped(file, key ? key : "(null)");
    writeBytes(file, ":", 1);
    // The value belongs to this key, so the comma is held back until the value has been written.
    file->needsComma = 0;
}

void FLGFileWriteUint64(FLGFile *file, uint64_t value)
{
    // The largest value, 18446744073709551615, has 20 digits, which leaves one byte to spare.
    char digits[21];
    const size_t length = FLGSafeFormatUInt64(value, digits);
    writeBytes(file, digits, length);
}

// Writes the bare value and leaves needsComma alone; the entry functions around it handle the
// comma before and after.
void FLGFileWriteString(FLGFile *file, const char *value)
{
    writeEscaped(file, value ? value : "(null)");
}

void FLGFileWriteHashEntryUint64(FLGFile *file, const char *key, uint64_t value)
{
    FLGFileWriteHashKey(file, key);
    FLGFileWriteUint64(file, value);
    file->needsComma = 1;
}

void FLGFileWriteHashEntryString(FLGFile *file, const char *key, const char *value)
{
    FLGFileWriteHashKey(file, key);
    FLGFileWriteString(file, value);
    file->needsComma = 1;
}

void FLGFileWriteHashEntryBoolean(FLGFile *file, const char *key, bool value)
{
    FLGFileWriteHashKey(file, key);
    if (value)
        writeBytes(file, "true", 4);
    else
        writeBytes(file, "false", 5);
    file->needsComma = 1;
}

// Unlike a hash entry, an array element has no key to write the separator, so the comma is checked
// here.
void FLGFileWriteArrayEntryUint64(FLGFile *file, uint64_t value)
{
    writeCommaIfNeeded(file);
    FLGFileWriteUint64(file, value);
    file->needsComma = 1;
}

void FLGFileWriteArrayEntryString(FLGFile *file, const char *value)
{
    writeCommaIfNeeded(file);
    FLGFileWriteString(file, value);
    file->needsComma = 1;
}

// Reader ---------------------------------------------------------------------------------

namespace
{

// Moves to the next byte; at the end of the file or on a read error the current byte is 0.
void FLGFileReadAdvance(FLGFile *file)
{
    // The end is sticky: once a read has returned nothing or failed, the descriptor is not read
    // again. The last byte of the file is still delivered normally, because atEnd is set only by
    // the advance after it. Callers test atEnd rather than a zero byte, since a file can contain
    // zeros.
    if (file->atEnd) {
        file->current = 0;
        return;
    }
    if (file->bufferPosition >= file->bufferLength) {
        const ssize_t n = read(file->fd, file->buffer, sizeof(file->buffer));
        if (n <= 0) {
            file->atEnd = 1;
            file->current = 0;
            return;
        }
        file->bufferLength = static_cast<size_t>(n);
        file->bufferPosition = 0;
    }
    file->current = static_cast<uint8_t>(file->buffer[file->bufferPosition++]);
}

char FLGFileReadPeek(const FLGFile *file)
{
    return static_cast<char>(file->current);
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void FLGFileReadPastWhiteSpace(FLGFile *file)
{
    while (!file->atEnd && isWhiteSpace(FLGFileReadPeek(file)))
        FLGFileReadAdvance(file);
}

// Consumes the byte only on a match, so a caller can try one character and then another at the
// same position.
bool FLGFileReadExpectedCharacter(FLGFile *file, char expected)
{
    if (file->atEnd || FLGFileReadPeek(file) != expected)
        return false;
    FLGFileReadAdvance(file);
    return true;
}

std::optional<QVariant> FLGFileReadObject(FLGFile *file);

std::optional<QString> FLGFileReadString(FLGFile *file)
{
    if (!FLGFileReadExpectedCharacter(file, '"'))
        return std::nullopt;
    QByteArray bytes;
    for (;;) {
        if (file->atEnd)
            return std::nullopt;
        char c = FLGFileReadPeek(file);
        if (c == '"') {
            FLGFileReadAdvance(file);
            break;
        }
        // The byte after a backslash is taken literally except for n and r. An escaped quote is
        // therefore appended here and does not reach the closing-quote test above.
        if (c == '\\') {
            FLGFileReadAdvance(file);
            if (file->atEnd)
                return std::nullopt;
            c = FLGFileReadPeek(file);
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
        }
        bytes.append(c);
        // Counts decoded bytes, so an escape pair counts as one. A string of 10239 bytes is
        // accepted and the next byte makes it fail.
        if (static_cast<size_t>(bytes.size()) > FLGFileMaximumStringLength)
            return std::nullopt;
        FLGFileReadAdvance(file);
    }
    if (!FLGSafeIsValidUTF8(bytes.constData(), static_cast<size_t>(bytes.size())))
        return QStringLiteral("(invalid UTF8)");
    return QString::fromUtf8(bytes);
}

// Expects the current byte to be the opening brace. A malformed or cut-off entry ends the loop
// without an error, and the entries read before it are returned. A repeated key keeps its last
// value.
QVariantMap FLGFileReadHash(FLGFile *file)
{
    QVariantMap hash;
    FLGFileReadAdvance(file); // past "{"
    for (;;) {
        FLGFileReadPastWhiteSpace(file);
        if (FLGFileReadExpectedCharacter(file, '}'))
            break;
        const std::optional<QString> key = FLGFileReadString(file);
        if (!key)
            break;
        FLGFileReadPastWhiteSpace(file);
        if (!FLGFileReadExpectedCharacter(file, ':'))
            break;
        const std::optional<QVariant> value = FLGFileReadObject(file);
        if (!value)
            break;
        hash.insert(*key, *value);
        FLGFileReadPastWhiteSpace(file);
        if (FLGFileReadExpectedCharacter(file, '}'))
            break;
        // A comma is skipped; a missing one is tolerated.
        FLGFileReadExpectedCharacter(file, ',');
    }
    return hash;
}

// Follows the same rules as FLGFileReadHash: elements read before a bad one are kept, and a comma
// before the closing bracket is accepted.
QVariantList FLGFileReadArray(FLGFile *file)
{
    QVariantList array;
    FLGFileReadAdvance(file); // past "["
    for (;;) {
        FLGFileReadPastWhiteSpace(file);
        if (file->atEnd || FLGFileReadExpectedCharacter(file, ']'))
            break;
        const std::optional<QVariant> value = FLGFileReadObject(file);
        if (!value)
            break;
        array.append(*value);
        FLGFileReadPastWhiteSpace(file);
        FLGFileReadExpectedCharacter(file, ',');
    }
    return array;
}

// Characters matched before a mismatch stay consumed; there is no way back to the start of the
// word.
bool readWord(FLGFile *file, const char *word)
{
    for (const char *p = word; *p; ++p)
        if (!FLGFileReadExpectedCharacter(file, *p))
            return false;
    return true;
}

// Chooses the parser from the first byte after white space. Anything that starts none of the known
// forms, such as a minus sign, yields nothing and is not consumed.
std::optional<QVariant> FLGFileReadObject(FLGFile *file)
{
    FLGFileReadPastWhiteSpace(file);
    if (file->atEnd)
        return std::nullopt;
    const char c = FLGFileReadPeek(file);
    if (c == '{')
        return QVariant(FLGFileReadHash(file));
    if (c == '[')
        return QVariant(FLGFileReadArray(file));
    if (c == '"') {
        const std::optional<QString> text = FLGFileReadString(file);
        if (!text)
            return std::nullopt;
        return QVariant(*text);
    }
    if (c == 't')
        return readWord(file, "true") ? std::optional<QVariant>(QVariant(true)) : std::nullopt;
    if (c == 'f')
        return readWord(file, "false") ? std::optional<QVariant>(QVariant(false)) : std::nullopt;
    if (c >= '0' && c <= '9') {
        // Unsigned 64-bit: register values and addresses use the whole range. A number
        // longer than that saturates rather than wrapping into a small value.
        quint64 value = 0;
        bool overflow = false;
        while (!file->atEnd && FLGFileReadPeek(file) >= '0' && FLGFileReadPeek(file) <= '9') {
            const quint64 digit = static_cast<quint64>(FLGFileReadPeek(file) - '0');
            // The test runs before multiplying, so value itself cannot wrap. With
            // 1844674407370955161 read so far, a final 5 gives exactly the maximum, while a 6
            // exceeds the limit of 1844674407370955160 and sets overflow. The flag stays set and
            // the remaining digits are still consumed, so parsing resumes after the number.
            if (value > (UINT64_MAX - digit) / 10)
                overflow = true;
            else
                value = value * 10 + digit;
            FLGFileReadAdvance(file);
        }
        return QVariant(overflow ? quint64(UINT64_MAX) : value);
    }
    return std::nullopt;
}

} // namespace

std::optional<QVariantMap> FLGFileReadSection(FLGFile *file)
{
    // Loads the first byte of a fresh file. On later calls the current byte is the one that
    // followed the previous object, usually its line feed, which is skipped as white space.
    if (!file->atEnd && file->current == 0)
        FLGFileReadAdvance(file);
    FLGFileReadPastWhiteSpace(file);
    if (file->atEnd || FLGFileReadPeek(file) != '{')
        return std::nullopt;
    return FLGFileReadHash(file);
}

QVariantMap FLGFileReadRecord(const QString &path, int maximumSections)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    FLGFile file;
    FLGFileInit(&file, fd);
    QVariantMap record;
    int lines = 0;
    while (lines < maximumSections) {
        const std::optional<QVariantMap> section = FLGFileReadSection(&file);
        if (!section)
            break;
        // On equal keys the later section replaces the earlier one.
        record.insert(*section);
        ++lines;
    }
    close(fd);
    // Added last, so it overrides a section of the same name. An empty file that opens gives a map
    // holding only this entry with 0, which tells it apart from one that cannot be opened.
    record.insert(QStringLiteral("file_lines"), lines);
    return record;
}
