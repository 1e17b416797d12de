/*
 * Stores what the bus objects share and exports their slots.
 */
#include "extras/vermilox7agent/agentbusobject.h"

AgentBusObject::AgentBusObject(
    VXAgent &agent, agentcmd::VXCmdPickCleaner::Picker pick, QObject *parent)
    : QObject(parent)
    , m_agent(agent)
    , m_pick(std::move(pick))
{
}

bool AgentBusObject::registerAt(QDBusConnection bus, const QString &path)
{
    // Kept before the export, and still kept if that fails.
    m_bus = bus;
    return bus.registerObject(path, this, QDBusConnection::ExportAllSlots);
}
