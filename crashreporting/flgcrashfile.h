#pragma once

#include "crashreporting/flgstackframe.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

// One thread of a crash record after symbolication.
class FLGThread
{
public:
    static constexpr uint32_t CrashedImportance = 4; // IN_CRASHED_THREAD

    bool crashed() const { return importance & CrashedImportance; }
    void setCrashed() { importance |= CrashedImportance; }

    QString pthreadName;
    QString dispatchQueueName;
    QList<FLGStackFrame> frames;
    QVariantList registers; // never filled: the report carries no registers
    uint32_t importance = 0;
};

// A crash record read back at the next start, symbolicated against the images of the running
// process and converted into one packed report message.
class FLGCrashFile
{
public:
    // Sections until one fails or 22 were read, merged, plus "file_lines".
    static QVariantMap parse(const QString &path);

    explicit FLGCrashFile(const QString &path);

    // A complete record: as many lines as the schema expects (21).
    bool isValid() const;

    QString identifier() const; // the session identifier without dashes, lower case
    QString deviceId() const;
    QString advertisingId() const;
    QString fontToken() const;
    QString vendorId() const;
    QString bundleVersion() const;
    QString bundleShortVersionString() const;
    QString OSVersion() const;
    QString OSBuildVersion() const;
    QString objcSelectorName() const;
    QString mainExecutableUUID() const;
    QVariantList sortedBinaryImageData() const;
    QStringList binaryImageUUIDs() const;
    QVariantList exceptionBacktrace() const;
    std::optional<qint64> crashedOnDate() const; // seconds since 1970
    // The attributes with their values percent-unescaped; values that cannot be are dropped.
    QMap<QString, QString> customKeys() const;
    // The report's architecture number for executable.architecture.
    int architecture() const;

    // UUID text of an image -> its header address in the running process.
    void symbolicateWithUUIDMap(const QMap<QString, quint64> &map);
    void symbolicateFrame(FLGStackFrame &frame, const QMap<QString, quint64> &map) const;
    bool lookupUUID(QString *uuid, quint64 *baseAddress, quint64 address) const;
    static FLGStackFrame frameFromDictionary(const QVariantMap &dictionary);

    // Builds, packs and writes the report; false without writing for an invalid record or
    // when the file cannot be written whole.
    bool writeFLGFileToPath(const QString &path) const;
    // The packed report (empty for an invalid record).
    QByteArray packedReport() const;

    QVariantMap crashData;
    QList<FLGThread> threads;
    std::optional<QList<FLGStackFrame>> exceptionFrames;
    QString processingExecutableUUID;
    bool executablesMatch = false;
    QString logFilePath;

private:
    // Reads the record's sections to build the report.
    friend class FLGReportPacker;

    QVariant value(const char *section, const char *key) const;
    QString text(const char *section, const char *key) const;
    quint64 number(const char *section, const char *key) const;
    bool flag(const char *section, const char *key) const;
};

// Percent-unescapes UTF-8 text; nothing when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> FLGPercentUnescape(const QString &text);
