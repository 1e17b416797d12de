#pragma once

#include <QString>

#include <functional>

class FLGCrashFile;

// The SDK's folders under the cache folder, and turning the crash records of earlier runs into
// report files: crash-file directory -> processing/ -> (converted) prepared/, or invalid/
// with its log when a record cannot be converted.
class FLGRecordProcessor
{
public:
    // "$XDG_CACHE_HOME/com.faultledger.data/<component>", the component being the user default
    // "FaultledgerCachePathComponent" when set, else the bundle identifier.
    static QString defaultCachePath();

    explicit FLGRecordProcessor(const QString &cachePath = defaultCachePath());

    QString cachePath() const { return m_cachePath; }
    QString crashFileDirectory() const { return m_cachePath; }
    QString processingDirectory() const;
    QString invalidDirectory() const;
    QString preparedDirectory() const;
    QString sendableDirectory() const;
    QString analyticsDirectory() const;
    QString crashMarkerFilePath() const;

    // Creates processing/, prepared/, invalid/ and sendable/; false at the first failure.
    bool setup();

    bool createDirectoryAtPath(const QString &path) const;
    bool moveItemAtPath(const QString &path, const QString &directory) const;
    bool removeItemAtPath(const QString &path) const;
    // Stops at the first failed move; true when every move succeeded (also when empty).
    bool moveItemsFromDirectory(const QString &source, const QString &target) const;
    void enumerateFilesInDirectory(const QString &directory,
        const std::function<void(const QString &path, const QString &extension)> &visit) const;
    // Files over 1 MiB are replaced by the text "Original file size: <n>\n".
    bool ensureReasonableFileAtPath(const QString &path) const;

    // The file stem of the running session's record and log. They are left where they are:
    // the crash path may be writing them, and only a later run may take them.
    void setRunningSession(const QString &stem) { m_runningSession = stem; }

    // Converts one record into a report beside it; the report path, or empty on failure.
    QString processRecordFile(const QString &path) const;
    // Moves interrupted work to invalid/, the records and logs of earlier runs (not the running
    // session's) to processing/, converts them and moves the reports to prepared/. False when
    // interrupted work could not be moved (processing then stops).
    bool processExistingRecords() const;

    // How many crashed sessions keep their records while no reporting server is named.
    static constexpr int recordsKeptWithoutServer = 16;
    // Keeps the records (and custom logs) of the `keep` most recent crashed sessions in the
    // crash-file directory and removes those of older ones; the running session's files stay.
    void pruneRecords(int keep) const;

    // Runs for each valid record before it is converted. By default it symbolicates the record
    // against the images of the running process.
    std::function<void(FLGCrashFile &)> willProcessFile;

private:
    // A record or log of an earlier run that may be taken.
    bool isEarlierRun(const QString &path) const;

    QString m_cachePath;
    QString m_runningSession;
};

// Symbolicates a record against the running executable and its loaded images.
void FLGSymbolicateAgainstRunningProcess(FLGCrashFile &file);
