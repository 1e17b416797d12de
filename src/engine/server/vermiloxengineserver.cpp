#include "src/engine/server/vermiloxengineserver.h"

#include "common/foundation/textencodings.h"
#include "model/appservices.h"
#include "platform/core/log.h"
#include "src/engine/core/vxengine.h"
#include "src/engine/files/batchfileprocessor.h"
#include "src/engine/server/enginefunctions.h"

#include <QScopeGuard>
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
    const QStringList &paths, const QString &cleaner, QStringList *failures)
{
    BatchFileProcessor processor;
    processor.cleanFiles(paths, cleaner);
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

QStringList VermiloxEngineServer::cleanFilesWithOptions(
    const QStringList &paths, const QVariantMap &options, QStringList *failures)
{
    RecordingLogger logger;
    BatchFileProcessor processor;
    processor.setLogger(&logger);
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

    void start(const QStringList &paths, const QVariantMap &options, int progressFile)
    {
        m_processor.setProgressFile(progressFile);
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
            m_done(m_logger.lines, m_processor.failures());
        deleteLater();
    }

    RecordingLogger m_logger;
    BatchFileProcessor m_processor;
    VermiloxEngineServer::FilesDone m_done;
    bool m_ended = false;
};

} // namespace

void VermiloxEngineServer::cleanFilesWithOptionsInTurns(
    const QStringList &paths, const QVariantMap &options, FilesDone done, int progressFile)
{
    (new FilesInTurns(std::move(done)))->start(paths, options, progressFile);
}

QVariantList VermiloxEngineServer::textEncodingList() const
{
    QVariantList names;
    for (const StringEncoding encoding : util_AvailableStringEncodings())
        names.append(localizedNameOfStringEncoding(encoding));
    return names;
}
