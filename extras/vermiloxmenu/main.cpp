// VermiloxMenu, the menu-bar application: a status item whose menu (and floating palette)
// applies cleaners to the text of the window in front.

#include "clients/agent/vxagent.h"
#include "crashreporting/prompt/helpercrashreports.h"
#include "extras/vermiloxmenu/vxmenuappdelegate.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/quitwatch.h"
#include "platform/dbus/runningapplications.h"
#include "platform/dbus/singleinstance.h"
#include "platform/dbus/workspace.h"

#include <QApplication>
#include <QSessionManager>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace
{
const QString BundleIdentifier = QStringLiteral("com.quillfen.VermiloxMenu");
// How long a request of the command line waits for the list of cleaners on a first start: the
// main application has to start for it.
constexpr int ListWaitMilliseconds = 30000;

constexpr const char *Usage
    = "Usage: VermiloxMenu [--apply TOKEN | --show-group NAME]\n"
      "\n"
      "Vermilox Menu applies cleaners to the text of the window in front, from its status menu,\n"
      "its palette and its hot keys. Started while it runs, it hands its request to the\n"
      "running instance, or shows that instance's palette. A request made while it does not\n"
      "run starts it first and is handed to it the same way: the command ends once the\n"
      "request is taken, and leaves the program running.\n"
      "\n"
      "  --apply TOKEN        apply the cleaner (its token or its name) to the selection of\n"
      "                       the window in front, as the cleaner's hot key does\n"
      "  --show-group NAME    pop up the cleaners of the group at the mouse (\"#current\": the\n"
      "                       current group), as a group's hot key does\n"
      "  --help               show this text\n";

bool asksForHelp(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (asksForHelp(argc, argv)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VermiloxMenu"));
    QApplication::setApplicationVersion(QStringLiteral(VERMILOX_VERSION));
    // It lives in the panel: closing the palette does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    vx::Bundle &bundle = vx::Bundle::main();
    if (!bundle.infoDictionary().contains(QStringLiteral("CFBundleIdentifier")))
        bundle.setIdentifier(BundleIdentifier);

    // A request that cannot be carried out fails here, in the launch that asked for it, with
    // a status a desktop shortcut or a script can see.
    const QStringList arguments = QApplication::arguments().mid(1);
    // A request names a cleaner or a group, which only the list of the main application
    // tells apart from a mistake: on a first start that list is written first.
    const bool asksForCleaners = arguments.contains(QStringLiteral("--apply"))
        || arguments.contains(QStringLiteral("--show-group"));
    if (asksForCleaners && !VXAgent::shared().hasList()
        && !vx::Workspace::findExecutable(VXMenuAppDelegate::VermiloxBundleIdentifier).isEmpty()
        && !VXAgent::shared().waitForList(ListWaitMilliseconds))
        vx::log("Vermilox has not listed its cleaners: the request is not checked");
    QString problem;
    if (!VXMenuAppDelegate::checkCommandLine(arguments, VXAgent::shared(), &problem)) {
        std::fprintf(stderr, "VermiloxMenu: %s\n", qPrintable(problem));
        return 2;
    }

    // A request is handed to the resident menu program, started first when none runs, and
    // this launch ends once the request is taken, as a command of a script should. Were this
    // launch to stay as the resident program, it would keep the caller's standard output and
    // error for as long as it runs, and a script reading them (`out=$(VermiloxMenu --apply
    // ...)`) would wait for ever. Started so, the resident program holds none of them.
    if (asksForCleaners && !vx::RunningApplications::isRunning(bundle.identifier())) {
        vx::Error launchError;
        if (!vx::Workspace::launchApplication(bundle.identifier(), {}, false, &launchError)) {
            std::fprintf(
                stderr, "VermiloxMenu: %s\n", qPrintable(launchError.localizedDescription()));
            return 1;
        }
    }

    // A logout, `kill` or a lost session bus quit the application as its Quit does, so that
    // its settings are written. Watched before the instance owns its name on the bus.
    QuitWatch quitWatch;
    quitWatch.start();

    vx::SingleInstance instance;
    // A later launch's request is checked by the running instance, with the lists it has
    // now; a request it cannot carry out fails in the launch that asked for it.
    instance.setLaunchCheck([](const QStringList &later) {
        QString laterProblem;
        if (VXMenuAppDelegate::checkCommandLine(later, VXAgent::shared(), &laterProblem))
            return QString();
        // The list may have changed since this instance last read it: refused only when the
        // list as it is now does not know the cleaner either.
        VXAgent::shared().reloadData();
        laterProblem.clear();
        VXMenuAppDelegate::checkCommandLine(later, VXAgent::shared(), &laterProblem);
        return laterProblem;
    });
    vx::Error error;
    switch (instance.claim(bundle.identifier(), arguments, &error)) {
    case vx::SingleInstance::Claim::Forwarded:
        return 0;
    case vx::SingleInstance::Claim::Refused:
        std::fprintf(stderr, "VermiloxMenu: %s\n", qPrintable(error.localizedDescription()));
        return 2;
    case vx::SingleInstance::Claim::Failed:
        vx::log("VermiloxMenu cannot start: %@", error);
        return 1;
    case vx::SingleInstance::Claim::Owned:
        break;
    }

    startHelperCrashReports();

    VXAgent &agent = VXAgent::shared();
    VXMenuAppDelegate delegate(
        vx::UserDefaults::standard(), agent, VXMenuAppDelegate::Desktop::system(agent));
    delegate.applicationDidFinishLaunching();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
        &VXMenuAppDelegate::applicationWillTerminate);
    QObject::connect(&quitWatch, &QuitWatch::quitRequested, &delegate,
        &VXMenuAppDelegate::applicationWillTerminate);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate,
        [&delegate](QSessionManager &) { delegate.applicationWillTerminate(); });
    // "--apply TOKEN" and "--show-group NAME" are what desktop shortcuts run where the
    // application cannot grab keys itself: later launches hand them to this instance. A
    // later launch without a request shows the palette.
    QObject::connect(
        &instance, &vx::SingleInstance::launchRequested, &delegate,
        [&delegate](const QStringList &arguments) { delegate.reopen(arguments); },
        // After the launch has had its answer: applying waits for the window in front.
        Qt::QueuedConnection);
    delegate.performCommandLine(arguments);
    return application.exec();
}
