/*
 * Forwards engine commands to the code that does the work and keeps no state of its own. The
 * single instance comes from shared(), as the constructor is private.
 */
#include "src/engine/vermiloxengineserver.h"

#include "common/foundation/textencodings.h"
#include "src/engine/batchfileprocessor.h"
#include "src/engine/enginefunctions.h"
#include "src/engine/vxengine.h"

VermiloxEngineServer &VermiloxEngineServer::shared()
{
    // Built on the first call; the language makes that initialization happen once even with
    // several threads.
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

void VermiloxEngineServer::cleanFilesWithOptions(
    const QStringList &paths, const QVariantMap &options)
{
    BatchFileProcessor().cleanFilesWithOptions(paths, options);
}

QVariantList VermiloxEngineServer::textEncodingList() const
{
    // One name per encoding, in the order util_AvailableStringEncodings gives them.
    QVariantList names;
    for (const StringEncoding encoding : util_AvailableStringEncodings())
        names.append(localizedNameOfStringEncoding(encoding));
    return names;
}
