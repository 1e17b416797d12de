#include "src/engine/vermiloxengineserver.h"

#include "common/foundation/textencodings.h"
#include "src/engine/enginefunctions.h"
#include "src/engine/vxengine.h"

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

QVariantList VermiloxEngineServer::textEncodingList() const
{
    QVariantList names;
    for (const StringEncoding encoding : util_AvailableStringEncodings())
        names.append(localizedNameOfStringEncoding(encoding));
    return names;
}
