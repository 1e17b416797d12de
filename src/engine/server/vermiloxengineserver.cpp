#include "src/engine/server/vermiloxengineserver.h"

#include "common/foundation/textencodings.h"
#include "src/engine/files/batchfileprocessor.h"
#include "src/engine/server/enginefunctions.h"
#include "src/engine/server/enginelane.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/vxengine.h"
#include "model/appservices.h"
#include "platform/core/log.h"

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
    const QString &pasteboardName, const QString &cleaner, vx::Error *error)
{
    return CleanNamedPasteboard(pasteboardName, cleaner, {}, error);
}

std::optional<FileTextCleaning> VermiloxEngineServer::cleanTextFile(
    int fd, const QString &pasteboardName, const QString &cleaner, vx::Error *error)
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

// One batch cleaned a file per turn, each on the engine's lane; deletes itself when done.
class FilesInTurns : public QObject
{
public:
    FilesInTurns(VermiloxEngineServer::FilesDone done, std::function<void()> beforeEachFile)
        : m_done(std::move(done))
        , m_beforeEachFile(std::move(beforeEachFile))
    {
        m_processor.setLogger(&m_logger);
    }

    void start(const QStringList &paths, const QVariantMap &options)
    {
        if (!m_processor.start(paths, options)) {
            end();
            return;
        }
        next();
    }

private:
    void next()
    {
        QTimer::singleShot(0, this, [this] {
            if (!m_processor.hasNextFile()) {
                m_processor.finish();
                end();
                return;
            }
            if (m_beforeEachFile)
                m_beforeEachFile();
            // Cleaned on the engine's lane, a long file holds up no window of the process; a
            // file at a time, a request that comes meanwhile is served before the next one.
            EngineLane::run([this] {
                // A file that fails ends its turn all the same: the batch goes on and answers.
                const auto goOn = qScopeGuard([this] {
                    QMetaObject::invokeMethod(this, [this] { next(); }, Qt::QueuedConnection);
                });
                m_processor.cleanNextFile();
            });
        });
    }

    void end()
    {
        if (m_done)
            m_done(m_logger.lines, m_processor.failures());
        deleteLater();
    }

    RecordingLogger m_logger;
    BatchFileProcessor m_processor;
    VermiloxEngineServer::FilesDone m_done;
    std::function<void()> m_beforeEachFile;
};

} // namespace

void VermiloxEngineServer::cleanFilesWithOptionsInTurns(const QStringList &paths,
    const QVariantMap &options, FilesDone done, std::function<void()> beforeEachFile)
{
    (new FilesInTurns(std::move(done), std::move(beforeEachFile)))->start(paths, options);
}

bool VermiloxEngineServer::knowsCleanerToken(const QString &token) const
{
    return !token.isEmpty() && ActionEngine::shared().tokenDictionary().contains(token);
}

QVariantList VermiloxEngineServer::textEncodingList() const
{
    QVariantList names;
    for (const StringEncoding encoding : util_AvailableStringEncodings())
        names.append(localizedNameOfStringEncoding(encoding));
    return names;
}
