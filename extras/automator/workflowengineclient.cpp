/*
 * Finds the engine on the session bus, starts it when needed and sends it commands. The searches
 * refresh two remembered bus names: the process found last and the instance that commands go to.
 * Commands that wait for a reply try that instance first and go through a launch only when it is
 * unknown or gone. Stopping a batch and the "if running" variant bypass this path and address the
 * engine by its bus name, so neither starts it.
 */
#include "extras/automator/workflowengineclient.h"

#include "clients/agent/enginecommandclient.h"
#include "platform/core/log.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/directsessionbus.h"
#include "platform/dbus/runningapplications.h"
#include "platform/dbus/workspace.h"

#include <QDBusConnection>

bool VXWorkflowEngineClient::isVermiloxEngineRunning()
{
    return findAppWithBundleID(VXEngineCommand::EngineBundleIdentifier);
}

void VXWorkflowEngineClient::useDirectConnection()
{
    if (!m_direct)
        m_direct = std::make_shared<vx::DirectSessionBus>();
}

QStringList VXWorkflowEngineClient::instances(const QString &bundleId)
{
    // Until the private connection exists and is connected, searches use the shared one.
    return m_direct && m_direct->isConnected() ? m_direct->queuedOwners(bundleId)
                                               : vx::RunningApplications::instances(bundleId);
}

bool VXWorkflowEngineClient::findAppWithBundleID(const QString &bundleId)
{
    const QStringList instances = this->instances(bundleId);
    if (instances.isEmpty())
        return false;
    // A remembered process is kept while it is still listed. With instances ":1.5" and ":1.9" and
    // ":1.5" remembered, m_lastpsn stays ":1.5", while the command target below becomes ":1.9".
    if (!instances.contains(m_lastpsn))
        m_lastpsn = instances.first();
    if (bundleId == VXEngineCommand::EngineBundleIdentifier)
        m_commandTarget = instances.last(); // where the engine command goes
    return true;
}

bool VXWorkflowEngineClient::processSerialMatchesBundleIdentifier(
    const QString &serial, const QString &bundleId)
{
    return !serial.isEmpty() && vx::RunningApplications::instances(bundleId).contains(serial);
}

bool VXWorkflowEngineClient::launchEngineApp(bool asAgent, vx::Error *error)
{
    if (isVermiloxEngineRunning())
        return true;
    vx::Error failure;
    const QStringList arguments
        = asAgent ? QStringList { QStringLiteral("--agent") } : QStringList();
    if (vx::Workspace::launchApplication(
            VXEngineCommand::EngineBundleIdentifier, arguments, true, &failure)) {
        // Searches again so that the remembered names refer to the new process. The result is
        // ignored: a successful launch counts as success even if the search finds nothing yet.
        findAppWithBundleID(VXEngineCommand::EngineBundleIdentifier);
        return true;
    }
    vx::log("Launch of Vermilox Application failed: %@", failure.localizedDescription());
    if (error)
        *error = failure;
    return false;
}

template <typename Send>
QVariant VXWorkflowEngineClient::sendToEngine(bool waitForReply, vx::Error *error, Send &&send)
{
    // An engine found before is sent to at once, without asking the bus about it again; one
    // that has ended since received nothing, so the command goes the long way instead. A send
    // that does not wait could not tell, so it always goes the long way.
    if (waitForReply && !m_commandTarget.isEmpty()) {
        vx::Error failure;
        // The observer must hear the name of the connection that will carry the command, because
        // the engine knows the batch by it; hence the same choice between private and shared
        // connection as in instances().
        if (m_senderObserver)
            m_senderObserver(m_direct && m_direct->isConnected()
                    ? m_direct->uniqueName()
                    : QDBusConnection::sessionBus().baseService());
        const QVariant result = send(m_commandTarget, m_direct.get(), &failure);
        if (!failure)
            return result;
        // Only "no such process" leads to a second attempt. After any other failure the engine may
        // already have received the command, and sending again could run it twice.
        if (failure.domain != QLatin1String(vx::OSStatusErrorDomain)
            || failure.code != vx::EventNoSuchProcess) {
            if (error)
                *error = failure;
            return {};
        }
        // Forgets the ended instance; the launch below sets a new target once a search finds the
        // engine.
        m_commandTarget.clear();
    }
    // Not consulted: when the engine could not be started the send fails and says so.
    launchEngineAppAsAgent();
    // This path sends without the private connection, so the shared connection's name is reported.
    if (m_senderObserver)
        m_senderObserver(QDBusConnection::sessionBus().baseService());
    return send(QString(), nullptr, error);
}

bool VXWorkflowEngineClient::stopFilesOf(const QString &sender, vx::Error *error)
{
    vx::DirectSessionBus bus;
    vx::Error failure;
    // The batch's sender travels as a parameter, since this temporary connection has a different
    // bus name from the one that started the batch.
    VXEngineCommand::send(EngineCommand::StopFiles, sender, QVariant(), true, &failure,
        VXEngineCommand::EngineBundleIdentifier, &bus);
    if (failure && error)
        *error = failure;
    return !failure;
}

QVariant VXWorkflowEngineClient::serverCommand(EngineCommand command, const QVariant &param1,
    const QVariant &param2, bool waitForReply, vx::Error *error)
{
    return sendToEngine(waitForReply, error,
        [&](const QString &instance, vx::DirectSessionBus *direct, vx::Error *failure) {
            return VXEngineCommand::send(
                command, param1, param2, waitForReply, failure, instance, direct);
        });
}

QVariant VXWorkflowEngineClient::serverCommandWithFile(EngineCommand command,
    const QVariant &param1, const QVariant &param2, int file, vx::Error *error)
{
    // Always waits for the reply, which lets sendToEngine() try the remembered instance first.
    return sendToEngine(true, error,
        [&](const QString &instance, vx::DirectSessionBus *direct, vx::Error *failure) {
            return VXEngineCommand::sendWithFile(
                command, param1, param2, file, failure, instance, direct);
        });
}

std::optional<QVariant> VXWorkflowEngineClient::serverCommandWithFileIfRunning(
    EngineCommand command, const QVariant &param1, const QVariant &param2, int file,
    vx::Error *error)
{
    // The engine owns its name alone (a second one hands over and quits), so the name reaches
    // the instance a search of the bus would find.
    vx::Error failure;
    const QVariant result = VXEngineCommand::sendWithFile(command, param1, param2, file, &failure,
        VXEngineCommand::EngineBundleIdentifier, m_direct.get());
    if (!failure)
        return result;
    // Callers must tell two empty results apart: nullopt means no engine took the command, so it
    // may be sent another way, while a null QVariant inside the optional can mean a real failure,
    // reported in *error.
    if (failure.domain == QLatin1String(vx::OSStatusErrorDomain)
        && (failure.code == vx::EventNoSuchProcess || failure.code == vx::EventNotHandled))
        return std::nullopt;
    if (error)
        *error = failure;
    return QVariant();
}
