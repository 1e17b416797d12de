/*
 * Keeps the custom log as a ring in a file and the attributes as a heap table, and puts both into
 * the crash record. The printf-style functions format their text, then run the append on the
 * context's queue; attributes take the same queue. The append and attribute functions lock nothing
 * themselves, so a direct caller must keep calls on one state apart. Server settings sit behind
 * their own mutex and are handed on as copies; until they load, the defaults apply.
 */
#include "crashreporting/flglogging.h"

#include "crashreporting/flgcontext.h"
#include "crashreporting/flgfile.h"
#include "crashreporting/flgqueue.h"
#include "crashreporting/flgsafe.h"

#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <QFile>
#include <QMutex>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace
{

QMutex settingsMutex;
FLGSessionSettings sessionSettings;

// A steady clock, so setting the system time does not disturb the line timestamps.
uint64_t monotonicMilliseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

int openForWriting(const char *path, bool truncate)
{
    return open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
}

// write() may take fewer bytes than offered, hence the loop. Zero or an error drops the rest; the
// append then reads the file position back to learn how far it got.
void writeAll(int fd, const char *bytes, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n <= 0)
            return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

// Moves a cut position back to the start of a UTF-8 sequence.
qsizetype codePointBoundary(const QByteArray &bytes, qsizetype position)
{
    if (position <= 0)
        return 0;
    // Leaving here at the end keeps the loop below from reading past the last byte.
    if (position >= bytes.size())
        return bytes.size();
    while (position > 0 && (static_cast<unsigned char>(bytes[position]) & 0xc0) == 0x80)
        --position;
    return position;
}

// The log was written with the default size and the server now asks for a smaller one:
// keep the newest bytes that fit, oldest first.
void shrink(FLGLoggingData *data, uint64_t size)
{
    // Closed before the file is replaced and reopened at the end without truncation, so the kept
    // bytes survive. If reopening fails, fd is -1 and the append gives up.
    close(data->fd);
    data->fd = -1;
    QFile file(QString::fromUtf8(data->sessionLogPath));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    file.close();
    const qsizetype offset = static_cast<qsizetype>(qMin<uint64_t>(data->offset, bytes.size()));
    const qsizetype keep = static_cast<qsizetype>(size);
    QByteArray kept;
    if (offset > keep) {
        // The newest bytes end at the offset: with offset 5000 and a new size of 1000, bytes 4000
        // to 4999 stay.
        kept = bytes.mid(offset - keep, keep);
    } else if (data->wrapped) {
        // In a wrapped ring the bytes just older than the file's start are at its end. With 64000
        // bytes, offset 300 and a new size of 1000, the last 700 bytes go before the first 300.
        const qsizetype tail = qMin(keep - offset, bytes.size() - offset);
        kept = bytes.right(tail) + bytes.left(offset);
    } else {
        kept = bytes.left(offset);
    }
    vx::writeFileAtomically(QString::fromUtf8(data->sessionLogPath), kept);
    // Writing goes on after the kept bytes; only a full ring starts again at its beginning
    // (where its oldest bytes now are).
    if (kept.size() >= keep) {
        data->offset = 0;
        data->wrapped = true;
    } else {
        data->offset = static_cast<uint64_t>(kept.size());
        data->wrapped = false;
    }
    // Cleared so that later appends do not shrink the log again.
    data->wroteWithDefaultSize = false;
    data->fd = openForWriting(data->sessionLogPath, false);
}

// Copies with malloc because the owners release these strings with free(). The text must not be
// null; the maximum counts bytes without the terminator, and the result is null when memory runs
// out.
char *duplicate(const char *text, size_t maximum = SIZE_MAX)
{
    const size_t length = qMin(strlen(text), maximum);
    char *copy = static_cast<char *>(malloc(length + 1));
    if (copy) {
        memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

FLGLoggingData *contextLogging()
{
    return FLGContextShared.writable ? FLGContextShared.writable->logging : nullptr;
}

void appendToContextLog(const char *format, va_list arguments, bool systemLog)
{
    if (!format)
        return;
    // The first pass, which only measures, uses up its argument list, so it gets a copy and the
    // second pass the original.
    va_list copy;
    va_copy(copy, arguments);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return;
    // QByteArray reserves one byte past its size for a terminator, which is where vsnprintf puts
    // its own.
    QByteArray bytes(length, Qt::Uninitialized);
    vsnprintf(bytes.data(), static_cast<size_t>(length) + 1, format, arguments);
    const QString message = QString::fromUtf8(bytes);
    // Comes before the context check, so the system log gets the message even when there is no
    // custom log to write to.
    if (systemLog)
        vx::logLine(message);
    FLGLoggingData *data = contextLogging();
    if (!data || !FLGContextShared.writable->queue)
        return;
    // The block borrows the locals by reference and so depends on sync() finishing it before
    // returning. An exception from the append is swallowed here and does not reach the logging
    // caller.
    FLGContextShared.writable->queue->sync([&] {
        try {
            FLGLoggingAppendLine(data, message, FLGGetSessionSettings());
        } catch (...) {
        }
    });
}

} // namespace

void FLGSetSessionSettings(const FLGSessionSettings &settings)
{
    QMutexLocker locker(&settingsMutex);
    sessionSettings = settings;
}

FLGSessionSettings FLGGetSessionSettings()
{
    QMutexLocker locker(&settingsMutex);
    return sessionSettings;
}

FLGLoggingData *FLGLoggingDataInit(const char *sessionLogPath, const char *crashLogPath)
{
    // The braces zero the offset, counts, flags and pointers. The attribute array stays null until
    // the first attribute; capacity is only the size it will get then.
    auto *data = new FLGLoggingData {};
    data->sessionLogPath = sessionLogPath ? duplicate(sessionLogPath) : nullptr;
    data->crashLogPath = crashLogPath ? duplicate(crashLogPath) : nullptr;
    data->defaultBufferSize = FLGLogDefaultBufferSize;
    data->clock = monotonicMilliseconds;
    data->startMilliseconds = data->clock();
    data->fd = data->sessionLogPath ? openForWriting(data->sessionLogPath, true) : -1;
    data->capacity = FLGAttributeDefaultLimit;
    data->defaultLimit = FLGAttributeDefaultLimit;
    return data;
}

void FLGLoggingDataDestroy(FLGLoggingData *data)
{
    if (!data)
        return;
    if (data->fd >= 0)
        close(data->fd);
    for (uint32_t i = 0; i < data->count; ++i) {
        free(data->entries[i].key);
        free(data->entries[i].value);
    }
    free(data->entries);
    free(data->sessionLogPath);
    free(data->crashLogPath);
    // The user strings are released with free(), so whoever stores them must hand over malloc'ed
    // memory.
    free(data->userId.load());
    free(data->userName.load());
    free(data->userEmail.load());
    delete data;
}

void FLGLoggingAppendLine(
    FLGLoggingData *data, const QString &message, const FLGSessionSettings &settings)
{
    if (!data || data->fd < 0)
        return;
    // The default size also holds when the loaded settings give a buffer size of 0.
    uint64_t size = data->defaultBufferSize;
    if (settings.loaded) {
        if (settings.logBufferSize != 0)
            size = settings.logBufferSize;
        if (settings.logBufferSize != 0 && settings.logBufferSize < FLGLogDefaultBufferSize
            && data->wroteWithDefaultSize)
            shrink(data, settings.logBufferSize);
    } else {
        data->wroteWithDefaultSize = true;
    }
    if (data->fd < 0)
        return;

    const uint64_t elapsed = data->clock() - data->startMilliseconds;
    const QByteArray line
        = QByteArray::number(static_cast<qulonglong>(elapsed)) + " $ " + message.toUtf8();
    const qsizetype length = line.size();
    const qsizetype ring = static_cast<qsizetype>(size);

    lseek(data->fd, static_cast<off_t>(data->offset), SEEK_SET);
    // The strict comparison leaves room for the newline. In a ring of 1000 at offset 990, a 9-byte
    // line fits exactly with its newline, while a 10-byte line wraps.
    if (static_cast<qsizetype>(data->offset) + length < ring) {
        writeAll(data->fd, (line + '\n').constData(), static_cast<size_t>(length + 1));
    } else {
        qsizetype firstStart = 0;
        qsizetype firstEnd;
        if (static_cast<double>(length) / static_cast<double>(ring) > 2.0) {
            // Far too long: only one buffer-sized slice and the tail beyond it are kept.
            const qsizetype k = length / ring;
            firstStart = codePointBoundary(line, (k - 1) * ring);
            firstEnd = codePointBoundary(line, k * ring);
        } else {
            // Fills what is left of the ring: with size 1000 and offset 990, a 30-byte ASCII line
            // puts 10 bytes here and 20 plus the newline at the start, leaving the offset at 21.
            // An offset at or past the end gives 0, and the whole line goes to the start.
            firstEnd = codePointBoundary(
                line, qMax<qsizetype>(0, ring - static_cast<qsizetype>(data->offset)));
        }
        writeAll(
            data->fd, line.constData() + firstStart, static_cast<size_t>(firstEnd - firstStart));
        lseek(data->fd, 0, SEEK_SET);
        const QByteArray rest = line.mid(firstEnd) + '\n';
        writeAll(data->fd, rest.constData(), static_cast<size_t>(rest.size()));
        data->wrapped = true;
    }
    // Asks the file for the position, so a short write moves the offset only by what was stored.
    // If the query fails, the old offset stands.
    const off_t position = lseek(data->fd, 0, SEEK_CUR);
    if (position >= 0)
        data->offset = static_cast<uint64_t>(position);
}

// A known key gets its new value even in a full table; a new key is appended while count is below
// the limit, and otherwise takes over an old entry. A limit of 0 changes nothing, not even known
// keys.
void FLGLoggingSetAttribute(
    FLGLoggingData *data, const char *value, const char *key, uint32_t limit)
{
    if (!data || !value || !key || limit == 0)
        return;
    for (uint32_t i = 0; i < data->count; ++i) {
        if (strcmp(data->entries[i].key, key) == 0) {
            // The new value is stored before the old one is freed, so the entry does not point at
            // released memory.
            char *old = data->entries[i].value;
            data->entries[i].value = duplicate(value, FLGAttributeMaximumValueLength);
            free(old);
            return;
        }
    }
    if (data->count < limit) {
        // The first attribute allocates the initial capacity, and a full array doubles: with a
        // limit of 100, the 65th key takes it from 64 to 128. If allocation fails, the table stays
        // as it was and the new attribute is dropped.
        if (!data->entries || data->count >= data->capacity) {
            const uint32_t capacity = data->entries ? data->capacity * 2 : data->capacity;
            auto *grown
                = static_cast<FLGAttributeEntry *>(calloc(capacity, sizeof(FLGAttributeEntry)));
            if (!grown)
                return;
            if (data->entries)
                memcpy(grown, data->entries, data->count * sizeof(FLGAttributeEntry));
            // The crash path may be reading the old array; it is swapped, then released.
            FLGAttributeEntry *old = data->entries;
            data->entries = grown;
            data->capacity = capacity;
            free(old);
        }
        data->entries[data->count]
            = { duplicate(key), duplicate(value, FLGAttributeMaximumValueLength) };
        // Raised only after the entry is filled, because the crash writer walks count entries.
        ++data->count;
        return;
    }
    // With a limit of 64 and 64 entries, the next new key replaces entry 0, the one after it entry
    // 1, and after entry 63 it starts over. Should the limit drop below count, only the entries
    // under the limit are reused.
    if (data->replacementIndex >= limit || data->replacementIndex >= data->count)
        data->replacementIndex = 0;
    FLGAttributeEntry &entry = data->entries[data->replacementIndex];
    char *oldKey = entry.key;
    char *oldValue = entry.value;
    entry.key = duplicate(key);
    entry.value = duplicate(value, FLGAttributeMaximumValueLength);
    free(oldKey);
    free(oldValue);
    ++data->replacementIndex;
}

bool FLGLoggingSafeHasUserData(const FLGLoggingData *data)
{
    return data && (data->userId.load() || data->userName.load() || data->userEmail.load());
}

// Each section is written even without data, with an empty hash or a zero offset.
void FLGLoggingSafeWriteData(FLGFile *file, FLGLoggingData *data)
{
    FLGFileWriteSectionStart(file, "user");
    FLGFileWriteHashStart(file);
    if (FLGLoggingSafeHasUserData(data)) {
        FLGFileWriteHashEntryString(file, "name", data->userName.load());
        FLGFileWriteHashEntryString(file, "id", data->userId.load());
        FLGFileWriteHashEntryString(file, "email", data->userEmail.load());
    }
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);

    FLGFileWriteSectionStart(file, "log");
    FLGFileWriteHashStart(file);
    // The offset is where the next line would go; in a wrapped ring the oldest bytes begin there.
    FLGFileWriteHashEntryUint64(file, "last_offset", data ? data->offset : 0);
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);

    if (data && data->sessionLogPath && data->crashLogPath
        && rename(data->sessionLogPath, data->crashLogPath) != 0) {
        // Saved at once, since the calls that print the message may change errno.
        const int error = errno;
        FLGSafeLine line;
        FLGSafeLineInit(&line);
        FLGSafeLineAppend(&line, "[Logging] Unable to rename the log to ");
        FLGSafeLineAppend(&line, data->crashLogPath);
        FLGSafeLineWriteToStderr(&line);
        FLGSafeLogErrno("", -1, error);
    }

    FLGFileWriteSectionStart(file, "custom_attributes");
    FLGFileWriteHashStart(file);
    if (data) {
        const FLGAttributeEntry *entries = data->entries;
        for (uint32_t i = 0; entries && i < data->count; ++i)
            FLGFileWriteHashEntryString(file, entries[i].key, entries[i].value);
    }
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

void FLGLog(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FLGLogv(format, arguments);
    va_end(arguments);
}

void FLGLogv(const char *format, va_list arguments)
{
    appendToContextLog(format, arguments, false);
}

void FLGNSLog(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FLGNSLogv(format, arguments);
    va_end(arguments);
}

void FLGNSLogv(const char *format, va_list arguments)
{
    appendToContextLog(format, arguments, true);
}

void FLGAddSessionCustomAttribute(const char *value, const char *key)
{
    FLGLoggingData *data = contextLogging();
    if (!value || !key || !data || !FLGContextShared.writable->queue)
        return;
    // Before the settings load, the default limit of 64 applies. Loaded settings with a limit of 0
    // turn attributes off, as FLGLoggingSetAttribute() then returns at once.
    const FLGSessionSettings settings = FLGGetSessionSettings();
    const uint32_t limit = settings.loaded ? settings.attributeLimit : data->defaultLimit;
    FLGContextShared.writable->queue->sync(
        [&] { FLGLoggingSetAttribute(data, value, key, limit); });
}
