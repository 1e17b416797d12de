#include "extras/automator/workflowengineclient.h"

#include "clients/agent/enginecommand.h"
#include "platform/core/log.h"
#include "platform/dbus/runningapplications.h"
#include "platform/dbus/workspace.h"

bool VXWorkflowEngineClient::isVermiloxEngineRunning()
{
    return findAppWithBundleID(VXEngineCommand::EngineBundleIdentifier);
}

bool VXWorkflowEngineClient::findAppWithBundleID(const QString &bundleId)
{
    if (!m_lastpsn.isEmpty() && processSerialMatchesBundleIdentifier(m_lastpsn, bundleId))
        return true;
    const QStringList instances = vx::RunningApplications::instances(bundleId);
    if (instances.isEmpty())
        return false;
    m_lastpsn = instances.first();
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
        findAppWithBundleID(VXEngineCommand::EngineBundleIdentifier);
        return true;
    }
    vx::log("Launch of Vermilox Application failed: %@", failure.localizedDescription());
    if (error)
        *error = failure;
    return false;
}

QVariant VXWorkflowEngineClient::serverCommand(const QString &command, const QVariant &param1,
    const QVariant &param2, bool waitForReply, vx::Error *error)
{
    // Not consulted: when the engine could not be started the send fails and says so.
    launchEngineAppAsAgent();
    return VXEngineCommand::send(command, param1, param2, waitForReply, error);
}
