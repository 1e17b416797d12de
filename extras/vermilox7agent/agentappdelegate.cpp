/*
 * Builds two bus objects that share one agent and one pick list, then exports them on the session
 * bus.
 */
#include "extras/vermilox7agent/agentappdelegate.h"

#include "clients/agent/vxagent.h"
#include "extras/vermilox7agent/agentpickcleaner.h"
#include "extras/vermilox7agent/agentscripting.h"
#include "extras/vermilox7agent/agentservices.h"
#include "platform/core/log.h"

#include <QDBusConnection>

AgentAppDelegate::AgentAppDelegate(VXAgent &agent, QObject *parent)
    : QObject(parent)
    , m_agent(agent)
{
}

// Defined here because the unique pointers need complete types to delete; the header only declares
// them.
AgentAppDelegate::~AgentAppDelegate() = default;

bool AgentAppDelegate::applicationDidFinishLaunching()
{
    const auto pick = [](const QString &startingGroup, agentcmd::VXCmdPickCleaner::Answer answer) {
        AgentPickCleaner::showPickList(startingGroup, std::move(answer));
    };
    m_serviceHandler = std::make_unique<VXAgentServices>(m_agent, pick);
    m_scripting = std::make_unique<AgentScripting>(m_agent, pick);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // If the Services export fails, scripting is not tried; if only scripting fails, the Services
    // export stays.
    const bool registered = m_serviceHandler->registerOn(bus) && m_scripting->registerOn(bus);
    if (!registered)
        vx::log("The agent cannot offer its Services and commands on the session bus.");
    return registered;
}
