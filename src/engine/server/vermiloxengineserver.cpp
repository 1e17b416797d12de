#include "src/engine/server/vermiloxengineserver.h"

#include "common/foundation/textencodings.h"
#include "src/engine/files/batchfileprocessor.h"
#include "src/engine/server/enginefunctions.h"
#include "src/engine/core/vxengine.h"
#include "model/appservices.h"
#include "platform/core/log.h"

VermiloxEngineServer &VermiloxEngineServer::shared()
{
    static VermiloxEngineServer server;
    return server;
}

void VermiloxEngineServer::resetEngine()
{
    VXEngine::sharedInstance().reset();
}

void VermiloxEngineServer::cleanText(const QString &pasteboardName, const QString &cleaner)
{
    CleanNamedPasteboard(pasteboardName, cleaner);
}

void VermiloxEngineServer::cleanFiles(const QStringList &paths, const QString &cleaner)
{
    BatchFileProcessor().cleanFiles(paths, cleaner);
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

QVariantList VermiloxEngineServer::textEncodingList() const
{
    QVariantList names;
    for (const StringEncoding encoding : util_AvailableStringEncodings())
        names.append(localizedNameOfStringEncoding(encoding));
    return names;
}
