// vermilox7agent: the faceless agent that serves the Services entries and the scripting
// commands of any application through the engine. Started by the session bus on the first
// request, or at login when the user asked for it; its only window is the pick-a-cleaner panel.

#include "clients/agent/vxagent.h"
#include "crashreporting/prompt/helpercrashreports.h"
#include "extras/vermilox7agent/agentappdelegate.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/dbus/singleinstance.h"

#include <QApplication>

#include <csignal>

namespace
{
const QString BundleIdentifier = QStringLiteral("com.quillfen.vermilox7.agent");
} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vermilox7agent"));
    QApplication::setApplicationVersion(QStringLiteral(VERMILOX_VERSION));
    // The pick panel closing must not end the agent.
    QApplication::setQuitOnLastWindowClosed(false);
    vx::Bundle &bundle = vx::Bundle::main();
    bundle.setIdentifier(BundleIdentifier);

    // The commands are on the bus before the name is: whoever sees the name can use them.
    AgentAppDelegate delegate(VXAgent::shared());
    if (!delegate.applicationDidFinishLaunching())
        return 1;

    vx::SingleInstance instance;
    vx::Error error;
    switch (instance.claim(BundleIdentifier, QApplication::arguments().mid(1), &error)) {
    case vx::SingleInstance::Claim::Forwarded:
        return 0;
    case vx::SingleInstance::Claim::Failed:
    case vx::SingleInstance::Claim::Refused:
        vx::log("vermilox7agent cannot start: %@", error);
        return 1;
    case vx::SingleInstance::Claim::Owned:
        break;
    }
    startHelperCrashReports();

    return application.exec();
}
