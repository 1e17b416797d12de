#pragma once

// The custom log and the custom key-value attributes. The log is a ring buffer file of
// timestamped lines; at a crash it is renamed beside the record and its write offset goes
// into the record, so that the reader knows where the oldest line starts. The attributes
// are a small table written into the record as they stand at the crash.

#include <QString>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>

struct FLGFile;

struct FLGAttributeEntry {
    char *key;
    char *value;
};

struct FLGLoggingData {
    char *sessionLogPath;
    char *crashLogPath;
    uint64_t defaultBufferSize;
    bool wroteWithDefaultSize;
    bool wrapped;
    int fd;
    uint64_t offset;
    uint64_t startMilliseconds;
    // The monotonic clock in milliseconds (replaceable for tests).
    std::function<uint64_t()> clock;
    std::atomic<char *> userId;
    std::atomic<char *> userName;
    std::atomic<char *> userEmail;
    uint32_t replacementIndex;
    uint32_t count;
    FLGAttributeEntry *entries;
    uint32_t capacity;
    uint32_t defaultLimit;
};

// What the server settings say about the log and the attributes (set by the facade when the
// settings load).
struct FLGSessionSettings {
    bool loaded = false;
    uint64_t logBufferSize = 0;
    uint32_t attributeLimit = 0;
};
void FLGSetSessionSettings(const FLGSessionSettings &settings);
FLGSessionSettings FLGGetSessionSettings();

inline constexpr uint64_t FLGLogDefaultBufferSize = 64000;
inline constexpr uint32_t FLGAttributeDefaultLimit = 64;
inline constexpr size_t FLGAttributeMaximumValueLength = 1024;

// Prepares the log state: creates the live log file when missing and truncates it, so each
// run starts with an empty log.
FLGLoggingData *FLGLoggingDataInit(const char *sessionLogPath, const char *crashLogPath);
// The state lives as long as the process; this only closes what tests opened.
void FLGLoggingDataDestroy(FLGLoggingData *data);

// Appends one line "<milliseconds since start> $ <message>" to the ring. Lengths count
// UTF-8 bytes; a line is cut only between characters.
void FLGLoggingAppendLine(
    FLGLoggingData *data, const QString &message, const FLGSessionSettings &settings);
// Adds or replaces one attribute; a full table is overwritten round-robin from its start.
void FLGLoggingSetAttribute(
    FLGLoggingData *data, const char *value, const char *key, uint32_t limit);

// Crash time: the "user", "log" and "custom_attributes" sections, renaming the live log.
void FLGLoggingSafeWriteData(FLGFile *file, FLGLoggingData *data);
bool FLGLoggingSafeHasUserData(const FLGLoggingData *data);

// The application's custom log (printf formats). The NS variants also write the message to
// the system log. A missing format does nothing.
void FLGLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
void FLGLogv(const char *format, va_list arguments) __attribute__((format(printf, 1, 0)));
void FLGNSLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
void FLGNSLogv(const char *format, va_list arguments) __attribute__((format(printf, 1, 0)));

// Adds one attribute to the crash context's table (value, then key).
void FLGAddSessionCustomAttribute(const char *value, const char *key);
