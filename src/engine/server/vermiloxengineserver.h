#pragma once

#include "platform/core/error.h"
#include "src/engine/server/enginefunctions.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

// Carries out the engine commands that other processes send (enginecommand.h).
class VermiloxEngineServer
{
public:
    static VermiloxEngineServer &shared();

    // VXEngine::reset.
    void resetEngine();
    // Cleans the named pasteboard in place with the cleaner. False, with *error set and the
    // pasteboard as it was, when it could not be read or written. An empty pasteboard name
    // raises InvalidArgumentException.
    bool cleanText(
        const QString &pasteboardName, const EngineCleaner &cleaner, vx::Error *error = nullptr);
    // CleanTextFileOntoNamedPasteboard.
    std::optional<FileTextCleaning> cleanTextFile(int fd, const QString &pasteboardName,
        const EngineCleaner &cleaner, vx::Error *error = nullptr);
    // Cleans the files, and the files inside the folders, with the cleaner (looked up once, by
    // the request: every file runs it); progress goes to the system log. *failures receives the
    // lines of the files that could not be cleaned or written.
    void cleanFiles(
        const QStringList &paths, const EngineCleaner &cleaner, QStringList *failures = nullptr);
    // The same, as a file-cleaning options dictionary says (filecleaner.h), with the cleaner
    // its "cleanerName" named, looked up already. The run's log lines go to the system log and
    // are answered too, so a command-line sender can show them; *failures receives the lines of
    // the files that could not be cleaned or written.
    QStringList cleanFilesWithOptions(const QStringList &paths, const QVariantMap &options,
        const EngineCleaner &cleaner, QStringList *failures = nullptr);
    // The same run on the batch workers, so the requests of other clients are served meanwhile
    // and the event loop never waits for a file; `done` gets the run's log lines and failures,
    // and whether it was stopped before its end, on the calling thread. With a `progressFile`
    // the run writes its account there (BatchFileProcessor::setProgressFile; the caller may
    // close it on return). With a `client` (the unique bus name of the sender) the run is the
    // client's: it stops when the client leaves the bus, or asks (stopFilesOf).
    using FilesDone
        = std::function<void(const QStringList &lines, const QStringList &failures, bool stopped)>;
    void cleanFilesWithOptionsInTurns(const QStringList &paths, const QVariantMap &options,
        const EngineCleaner &cleaner, FilesDone done, int progressFile = -1,
        const QString &client = QString());
    // Stops the batches of a client (BatchFileProcessor::stop): no file is begun any more, the
    // files being written finish, and each batch is answered as it ends. A batch of the client
    // that arrives afterwards is stopped as it arrives, as long as the client stays on the bus
    // (its request and its stop may come by different connections, in either order). False,
    // with nothing done, when no such client is on the bus.
    bool stopFilesOf(const QString &client);
    // The localized names of the offered text encodings, Unicode forms first.
    QVariantList textEncodingList() const;

private:
    VermiloxEngineServer() = default;
};
