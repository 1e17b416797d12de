#include "src/engine/server/vermiloxengineserver.h"

#include "common/foundation/textencodings.h"
#include "model/appservices.h"
#include "platform/core/log.h"
#include "src/engine/core/vxengine.h"
#include "src/engine/files/batchfileprocessor.h"
#include "src/engine/server/enginefunctions.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

VermiloxEngineServer &VermiloxEngineServer::shared()
{
    static VermiloxEngineServer server;
    return server;
}

void VermiloxEngineServer::resetEngine()
{
    VXEngine::sharedInstance().reset();
}

bool VermiloxEngineServer::cleanText(
    const QString &pasteboardName, const EngineCleaner &cleaner, vx::Error *error)
{
    return CleanNamedPasteboard(pasteboardName, cleaner, {}, error);
}

std::optional<FileTextCleaning> VermiloxEngineServer::cleanTextFile(
    int fd, const QString &pasteboardName, const EngineCleaner &cleaner, vx::Error *error)
{
    return CleanTextFileOntoNamedPasteboard(fd, pasteboardName, cleaner, error);
}

void VermiloxEngineServer::cleanFiles(
    const QStringList &paths, const EngineCleaner &cleaner, QStringList *failures)
{
    BatchFileProcessor processor;
    processor.setCleaner(cleaner);
    processor.cleanFiles(paths, cleaner.name());
    if (failures)
        *failures = processor.failures();
}

namespace
{

// Keeps every line of a run and still writes it to the system log.
class RecordingLogger : public VXLogger
{
public:
    void writeLog(const QString &line) override
    {
        vx::logLine(line);
        lines.append(line);
    }
    QStringList lines;
};

} // namespace

QStringList VermiloxEngineServer::cleanFilesWithOptions(const QStringList &paths,
    const QVariantMap &options, const EngineCleaner &cleaner, QStringList *failures)
{
    RecordingLogger logger;
    BatchFileProcessor processor;
    processor.setLogger(&logger);
    processor.setCleaner(cleaner);
    processor.cleanFilesWithOptions(paths, options);
    if (failures)
        *failures = processor.failures();
    return logger.lines;
}

namespace
{

// One batch cleaned on the batch workers while the main thread goes on serving everybody else;
// each file done is logged from the main thread, in the batch's order. Deletes itself when done.
class FilesInTurns : public QObject
{
public:
    explicit FilesInTurns(VermiloxEngineServer::FilesDone done)
        : m_done(std::move(done))
    {
        m_processor.setLogger(&m_logger);
    }

    void start(const QStringList &paths, const QVariantMap &options, const EngineCleaner &cleaner,
        int progressFile)
    {
        m_processor.setProgressFile(progressFile);
        m_processor.setCleaner(cleaner);
        // Called on a worker, under the run's lock, until the run is finished: only posts.
        const bool started = m_processor.start(paths, options, [this] {
            QMetaObject::invokeMethod(
                this, [this] { takeReady(); }, Qt::QueuedConnection);
        });
        m_processor.setProgressFile(-1); // the run has its own; the caller closes this one
        if (!started) {
            end();
            return;
        }
        // A batch without files ends at once; one with files ends with its last file.
        QMetaObject::invokeMethod(
            this, [this] { takeReady(); }, Qt::QueuedConnection);
    }

    bool ended() const { return m_ended; }
    void stop() { m_processor.stop(); }
    std::function<void()> onEnd;

private:
    void takeReady()
    {
        if (m_ended)
            return;
        while (m_processor.nextFileReady())
            m_processor.takeNextFile();
        if (m_processor.hasNextFile())
            return;
        m_processor.finish();
        end();
    }

    void end()
    {
        m_ended = true;
        if (m_done)
            m_done(m_logger.lines, m_processor.failures(), m_processor.wasStopped());
        if (onEnd)
            onEnd();
        deleteLater();
    }

    RecordingLogger m_logger;
    BatchFileProcessor m_processor;
    VermiloxEngineServer::FilesDone m_done;
    bool m_ended = false;
};

// The batches other processes sent, by the unique bus name of their sender: what a person stops
// stops, whether the tool asks or just leaves the bus.
class BatchClients : public QObject
{
public:
    static BatchClients &shared()
    {
        static BatchClients *clients = new BatchClients;
        return *clients;
    }

    // Why a batch of the client is not begun at all (it asked to stop before it came, or has
    // left); empty when it is.
    QString refusal(const QString &client) const
    {
        if (m_stopped.contains(client))
            return QStringLiteral("its client asked to stop");
        if (!onTheBus(client))
            return QStringLiteral("its client left the bus");
        return {};
    }

    void add(const QString &client, FilesInTurns *batch)
    {
        m_batches[client].append(batch);
        m_watcher.addWatchedService(client);
        // A client that left before it was watched is not heard leaving.
        if (!onTheBus(client))
            stop(batch, client, QStringLiteral("its client left the bus"));
        batch->onEnd = [this, client, batch] {
            QList<QPointer<FilesInTurns>> &batches = m_batches[client];
            batches.removeAll(batch);
            if (batches.isEmpty()) {
                m_batches.remove(client);
                if (!m_stopped.contains(client))
                    m_watcher.removeWatchedService(client);
            }
        };
    }

    bool stopAll(const QString &client, const QString &why)
    {
        if (!onTheBus(client))
            return false;
        // Also a batch still on its way here.
        m_stopped.insert(client);
        m_watcher.addWatchedService(client);
        for (FilesInTurns *batch : m_batches.value(client))
            if (batch)
                stop(batch, client, why);
        return true;
    }

private:
    BatchClients()
        : m_watcher(
            QString(), QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString &client) {
                for (FilesInTurns *batch : m_batches.value(client))
                    if (batch)
                        stop(batch, client, QStringLiteral("its client left the bus"));
                m_stopped.remove(client);
                m_watcher.removeWatchedService(client);
            });
    }

    static bool onTheBus(const QString &client)
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.isConnected() && bus.interface()
            && bus.interface()->isServiceRegistered(client).value();
    }

    static void stop(FilesInTurns *batch, const QString &client, const QString &why)
    {
        if (batch->ended())
            return;
        vx::log("The batch of %@ stops (%@): no file is begun any more, the files being written "
                "finish",
            client, why);
        batch->stop();
    }

    QDBusServiceWatcher m_watcher;
    QHash<QString, QList<QPointer<FilesInTurns>>> m_batches;
    QSet<QString> m_stopped;
};

} // namespace

void VermiloxEngineServer::cleanFilesWithOptionsInTurns(const QStringList &paths,
    const QVariantMap &options, const EngineCleaner &cleaner, FilesDone done, int progressFile,
    const QString &client)
{
    if (!client.isEmpty()) {
        const QString refusal = BatchClients::shared().refusal(client);
        if (!refusal.isEmpty()) {
            const QString line
                = QStringLiteral("Stopped before it began (%1): no file was cleaned.").arg(refusal);
            vx::log("The batch of %@ is not begun (%@)", client, refusal);
            if (done)
                done({ line }, {}, true);
            return;
        }
    }
    auto *batch = new FilesInTurns(std::move(done));
    batch->start(paths, options, cleaner, progressFile);
    if (!client.isEmpty() && !batch->ended())
        BatchClients::shared().add(client, batch);
}

bool VermiloxEngineServer::stopFilesOf(const QString &client)
{
    return !client.isEmpty()
        && BatchClients::shared().stopAll(client, QStringLiteral("its client asked to stop"));
}

QVariantList VermiloxEngineServer::textEncodingList() const
{
    QVariantList names;
    for (const StringEncoding encoding : util_AvailableStringEncodings())
        names.append(localizedNameOfStringEncoding(encoding));
    return names;
}
