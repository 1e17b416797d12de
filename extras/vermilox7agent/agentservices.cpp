/*
 * Runs a cleaner on a named pasteboard for requests whose user data holds the cleaner's token or
 * asks for the picker. Whichever way the token is found, the work ends in clean(), which launches
 * the engine if the token needs it and then runs the pasteboard command. Callers get an empty
 * reply on success and FailedError otherwise.
 */
#include "extras/vermilox7agent/agentservices.h"

#include "clients/agent/vxagent.h"
#include "extras/vermilox7agent/agentscripting.h"
#include "platform/core/log.h"
#include "platform/dbus/requestbudget.h"

VXAgentServices::VXAgentServices(
    VXAgent &agent, agentcmd::VXCmdPickCleaner::Picker pick, QObject *parent)
    : AgentBusObject(agent, std::move(pick), parent)
{
}

bool VXAgentServices::registerOn(QDBusConnection bus)
{
    return registerAt(bus, ObjectPath);
}

void VXAgentServices::CleanText(
    const QString &pasteboardName, const QString &userData, const QDBusMessage &message)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    if (userData != PickUserData) {
        // Still inside the same bus call, so DoCleaner can send its error reply through this
        // object's context.
        DoCleaner(pasteboardName, userData);
        return;
    }
    // Called over the bus, the request is answered after the pick; called directly there is
    // nobody to answer.
    const bool overBus = message.type() == QDBusMessage::MethodCallMessage;
    if (overBus)
        message.setDelayedReply(true);
    QDBusConnection bus = m_bus;
    m_pick(QString(), [this, pasteboardName, overBus, bus, message](const QString &token) mutable {
        vx::Error error;
        // Cancelling counts as done: clean() is not run, the pasteboard stays as it is, and the
        // caller gets a plain empty reply.
        const bool done = token == QLatin1String("#CANCEL") || clean(pasteboardName, token, &error);
        if (overBus)
            bus.send(done ? message.createReply()
                          : message.createErrorReply(
                              AgentScripting::FailedError, error.localizedDescription()));
    });
}

void VXAgentServices::DoCleaner(const QString &pasteboardName, const QString &userData)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    vx::Error error;
    AgentScripting::answerFailure(*this, clean(pasteboardName, userData, &error), error);
}

bool VXAgentServices::clean(const QString &pasteboardName, const QString &token, vx::Error *error)
{
    // The four local cleaners never reach the engine, so it is not started for them.
    if (!token.startsWith(VXAgent::InternalActionPrefix))
        VXAgent::launchAsAgent();
    return agentcmd::VXCmdCleanPasteboard::perform(m_agent, pasteboardName, token, error);
}

void VXAgentServices::DoPaletteCleaner(const QString &pasteboardName, const QString &)
{
    if (vx::dbus::refuseOversizedRequest(*this))
        return;
    vx::log("doPaletteCleaner called.");
    vx::log("lastCleanerClicked = %@", m_lastCleanerClicked);
    if (!m_lastCleanerClicked.isEmpty())
        DoCleaner(pasteboardName, m_lastCleanerClicked);
    // Cleared only after DoCleaner, which reads the token by reference. A click thus serves one
    // request, even a failed one, and a repeat without a new click cleans nothing.
    m_lastCleanerClicked.clear();
}
