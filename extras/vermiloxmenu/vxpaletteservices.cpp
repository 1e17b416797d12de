#include "extras/vermiloxmenu/vxpaletteservices.h"

#include "clients/agent/vxagent.h"
#include "platform/core/log.h"

VXPaletteServices::VXPaletteServices(VXAgent &agent, QObject *parent)
    : QObject(parent)
    , m_agent(agent)
{
}

bool VXPaletteServices::registerOn(QDBusConnection bus)
{
    return bus.registerObject(ObjectPath, this, QDBusConnection::ExportAllSlots);
}

void VXPaletteServices::CleanText(const QString &pasteboardName, const QString &userData)
{
    DoCleaner(pasteboardName, userData);
}

void VXPaletteServices::DoCleaner(const QString &pasteboardName, const QString &userData)
{
    // The four local cleaners never reach the engine, so it is not started for them.
    if (!userData.startsWith(VXAgent::InternalActionPrefix))
        VXAgent::launchAsAgent();
    vx::Error error;
    m_agent.cleanPasteboardWithCleaner(pasteboardName, userData, &error);
    if (error)
        vx::log("The Services request for %@ failed: %@", userData, error.localizedDescription());
}

void VXPaletteServices::DoPaletteCleaner(const QString &pasteboardName, const QString &)
{
    vx::log("doPaletteCleaner called.");
    vx::log("lastCleanerClicked = %@", m_lastCleanerClicked);
    if (!m_lastCleanerClicked.isEmpty())
        DoCleaner(pasteboardName, m_lastCleanerClicked);
    m_lastCleanerClicked.clear();
}
