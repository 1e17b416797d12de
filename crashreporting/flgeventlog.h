#pragma once

// The on-disk side of analytics: one event is one line of an append-only log file, log files
// sit in session-fragment directories, and fragments sit in a versioned tree of states:
// <root>/v1/<ACTIVE|PACKAGED>/<timestamp>_<session>/<timestamp>_<fragment>/{0,1,2}.log[.zip]

#include "platform/core/error.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class FLGEventLogEvent
{
public:
    FLGEventLogEvent(qint64 priority, quint64 timestamp, const QString &key,
        std::optional<QByteArray> payload = std::nullopt);
    virtual ~FLGEventLogEvent() = default;

    qint64 priority() const { return m_priority; }
    quint64 timestamp() const { return m_timestamp; }
    QString key() const { return m_key; }
    const std::optional<QByteArray> &payload() const { return m_payload; }

    // "<timestamp>\t<key>[\t<payload length>\t<payload>]\n"; the payload is binary-safe.
    QByteArray eventData() const;
    bool operator==(const FLGEventLogEvent &other) const;
    size_t hash() const;

private:
    qint64 m_priority;
    quint64 m_timestamp;
    QString m_key;
    std::optional<QByteArray> m_payload;
};

// An append-only file. An existing file is appended to, never truncated on opening.
class FLGEventLogFile
{
public:
    // Nothing when the file cannot be created, measured or opened for writing.
    static std::unique_ptr<FLGEventLogFile> open(const QString &path);
    static std::unique_ptr<FLGEventLogFile> open(const QString &name, const QString &directory);

    QString filePath() const { return m_path; }
    quint64 fileSize() const { return m_size; }

    bool appendData(const QByteArray &data, vx::Error *error);
    bool appendEvent(const FLGEventLogEvent &event, vx::Error *error)
    {
        return appendData(event.eventData(), error);
    }
    bool resetFile(vx::Error *error);
    std::optional<QByteArray> readFromFile(vx::Error *error);
    void closeFileHandle() { m_file.close(); }

private:
    explicit FLGEventLogFile(const QString &path)
        : m_path(path)
        , m_file(path)
    {
    }
    bool openFileHandleForWriting(vx::Error *error);

    QString m_path;
    QFile m_file;
    quint64 m_size = 0;
};

class FLGEventLogSessionRepository
{
public:
    static inline const QString versionDirectoryName = QStringLiteral("v1");
    static inline const QString activeState = QStringLiteral("ACTIVE");
    static inline const QString packagedState = QStringLiteral("PACKAGED");

    explicit FLGEventLogSessionRepository(const QString &rootDirectory)
        : m_root(rootDirectory)
    {
    }
    QString rootDirectory() const { return m_root; }

    // "0.log", "1.log", "2.log"; empty for other priorities.
    static QString activeEventLogFileNameForPriority(qint64 priority);
    // 0-2 for "N.log" or "N.log.<ext>", else -1.
    static int priorityForEventLogFileWithName(const QString &name);
    static QString directoryNameWithIdentifier(const QString &identifier, quint64 timestamp);
    static QString prepDirectoryForDirectory(const QString &directory);
    static bool isPrepDirectory(const QString &directory);
    static QString parentDirectory(const QString &path);

    QString statesDirectory() const;
    // Each of these creates what it names; empty and the error on failure.
    QString stateDirectoryForStateName(const QString &state, vx::Error *error) const;
    std::optional<QStringList> sessionDirectoriesForStateName(
        const QString &state, vx::Error *error) const;
    QString sessionDirectory(const QString &state, const QString &sessionIdentifier,
        quint64 sessionTimestamp, vx::Error *error) const;
    QString sessionFragmentDirectory(const QString &state, const QString &sessionIdentifier,
        quint64 sessionTimestamp, const QString &fragmentIdentifier, quint64 fragmentTimestamp,
        vx::Error *error) const;
    QString eventLogFile(const QString &state, const QString &sessionIdentifier,
        quint64 sessionTimestamp, const QString &fragmentIdentifier, quint64 fragmentTimestamp,
        qint64 priority, vx::Error *error) const;
    std::optional<QStringList> sessionFragmentDirectoriesForSessionDirectory(
        const QString &session, vx::Error *error) const;
    // Every fragment directory of every session of the state.
    std::optional<QStringList> sessionFragmentDirectoriesForStateName(
        const QString &state, vx::Error *error) const;
    // The entries with extension "log" or "zip".
    std::optional<QStringList> logFilesForSessionFragmentDirectory(
        const QString &fragment, vx::Error *error) const;
    // Every log file of every fragment in ACTIVE, then PACKAGED.
    std::optional<QStringList> logFilesForAllStates() const;

    QString prepSessionFragmentDirectory(
        const QString &state, const QString &fragment, vx::Error *error) const;
    QString removePrepStatusFromSessionFragmentDirectory(
        const QString &prep, vx::Error *error) const;
    bool purgePrepSessionFragmentDirectoriesForStateName(
        const QString &state, vx::Error *error) const;
    // Removes the fragment, then its session and state directories when they became empty.
    bool removeSessionFragmentDirectory(const QString &fragment, vx::Error *error) const;
    bool removeLogFile(const QString &file, vx::Error *error) const;
    // Removes strays and empty directories, keeping every log file and the fragment given.
    bool cleanUpEventLogRepositoryIgnoringSessionFragmentDirectory(
        const QString &keep, vx::Error *error) const;

    static bool createDirectory(const QString &path, vx::Error *error);
    static bool createFile(const QString &path, vx::Error *error);
    static bool deleteItem(const QString &path, vx::Error *error);
    // Non-hidden entries, full paths, sorted by name.
    static std::optional<QStringList> contentsOfDirectory(const QString &path, vx::Error *error);

private:
    enum class Level { States, Sessions, Fragments, Files };
    bool cleanUp(const QString &path, Level level, const QString &keep, bool *shouldDelete,
        vx::Error *error) const;

    QString m_root;
};
