// VermiloxMenu, the menu-bar application: a status item whose menu (and floating palette)
// applies cleaners to the text of the window in front.

#include "clients/agent/vxagent.h"
#include "crashreporting/faultledger.h"
#include "crashreporting/prompt/crashreportprompt.h"
#include "extras/vermiloxMenu/vxmenuappdelegate.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/singleinstance.h"

#include <QApplication>

#include <csignal>

namespace
{
const QString BundleIdentifier = QStringLiteral("com.quillfen.VermiloxMenu");
} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VermiloxMenu"));
    QApplication::setApplicationVersion(QStringLiteral(VERMILOX_VERSION));
    // It lives in the panel: closing the palette does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    vx::Bundle &bundle = vx::Bundle::main();
    if (!bundle.infoDictionary().contains(QStringLiteral("CFBundleIdentifier")))
        bundle.setIdentifier(BundleIdentifier);

    vx::SingleInstance instance;
    vx::Error error;
    switch (instance.claim(bundle.identifier(), QApplication::arguments().mid(1), &error)) {
    case vx::SingleInstance::Claim::Forwarded:
        return 0;
    case vx::SingleInstance::Claim::Failed:
        vx::log("VermiloxMenu cannot start: %@", error);
        return 1;
    case vx::SingleInstance::Claim::Owned:
        break;
    }

    // Crash reports follow the suite's switch (off until the user turns it on).
    if (Faultledger *reporter = Faultledger::startSuiteHelper(QStringLiteral("4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13")))
        reporter->setPermissionPrompt(crashReportPermissionPrompt());

    VXAgent &agent = VXAgent::shared();
    VXMenuAppDelegate delegate(vx::UserDefaults::standard(), agent, VXMenuAppDelegate::Desktop::system(agent));
    delegate.applicationDidFinishLaunching();
    // "--apply TOKEN" and "--show-group NAME" are what desktop shortcuts run where the
    // application cannot grab keys itself: later launches hand them to this instance.
    QObject::connect(&instance, &vx::SingleInstance::launchRequested, &delegate,
        [&delegate](const QStringList &arguments) { delegate.performCommandLine(arguments); },
        // After the launch has had its answer: applying waits for the window in front.
        Qt::QueuedConnection);
    delegate.performCommandLine(QApplication::arguments().mid(1));
    return application.exec();
}
