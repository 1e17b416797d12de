// vermilox7, the main application. Started with "--agent" it runs hidden as the engine of the
// other deliverables (the session bus starts it so for a client's first request) and quits
// when idle; otherwise it is a regular application with windows and menus. The other
// arguments are files and addresses to open.
//
// The hidden option "--screenshot=PNG" draws the first document window into the picture, prints
// its title and quits (scripts/screenshots and the launch checks use it).
//
// The environment variable VERMILOX_AGENT_MINUTE_MS shortens the minute of the agent's idle
// period ("VXAgentLife" minutes), so tests need not wait for real minutes.

#include "crashreporting/faultledger.h"
#include "crashreporting/prompt/crashreportprompt.h"
#include "model/legacy/vxcleanerimporter.h"
#include "model/modelservices.h"
#include "platform/core/bundle.h"
#include "platform/core/error.h"
#include "platform/core/largepages.h"
#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/quitwatch.h"
#include "platform/dbus/singleinstance.h"
#include "platform/dbus/workspace.h"
#include "src/app/about/exceptionhandler.h"
#include "src/app/appcontroller.h"
#include "src/app/documentsadapter.h"
#include "src/app/feedback/feedbackform.h"
#include "src/app/launcharguments.h"
#include "src/app/move/movetoapplications.h"
#include "src/app/scriptingadaptor.h"
#include "src/app/servicesadaptor.h"
#include "src/app/shellwindows.h"
#include "src/app/update/appupdater.h"
#include "src/documents/window/vxeditwindow.h"
#include "src/engine/conversion/installedfonts.h"
#include "src/markdownpreview/previewprocess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

const QString BundleIdentifier = QStringLiteral("com.quillfen.vermilox7");
const QString FeedbackAddress = QStringLiteral("https://www.quillfen.com/vermilox/feedback/post");

std::chrono::milliseconds agentMinute()
{
    bool ok = false;
    const qint64 milliseconds = qEnvironmentVariableIntValue("VERMILOX_AGENT_MINUTE_MS", &ok);
    if (ok && milliseconds > 0)
        return std::chrono::milliseconds(milliseconds);
    return std::chrono::minutes(1);
}

bool hasDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

QStringList programArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The application object the launch needs. On a desktop both the regular application and the
// agent have widgets: the agent has no main window, but a script's pick-a-cleaner request and
// the Markdown preview step still show theirs (and the HTML conversions need Qt's text system).
// Without a display the agent runs on QtCore alone (a server, a test bus); a regular application
// can then only hand its request to a running instance.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv, bool agent)
{
    const bool desktop = agent
        ? qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        : hasDisplay();
    if (!desktop)
        return std::make_unique<QCoreApplication>(argc, argv);
    auto application = std::make_unique<ExceptionReportingApplication>(argc, argv);
    // The agent ends by its idle time or when asked, never because a picker or preview closed.
    if (agent)
        application->setQuitOnLastWindowClosed(false);
    return application;
}

// Waits for the first document window to be shown (the clipboard workspace when no document
// comes), then draws it into `path`, prints its title and ends the program; gives up after a
// few seconds.
void takeScreenshotWhenShown(const QString &path)
{
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, ticks = 0]() mutable {
        ++ticks;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *edit = qobject_cast<VXEditWindow *>(window);
            if (!edit || !window->isVisible())
                continue;
            // The clipboard workspace opens at once; a document given to the application
            // comes a moment later and is the window wanted, when there is one.
            if (edit->isClipboardWorkspace() && ticks < 20)
                continue;
            const bool saved = window->grab().save(path, "PNG");
            std::printf("%s\n", qPrintable(window->windowTitle().remove(QStringLiteral("[*]"))));
            std::fflush(stdout);
            poll->stop();
            QCoreApplication::exit(saved ? 0 : 1);
            return;
        }
        if (ticks > 100)
            QCoreApplication::exit(1);
    });
    poll->start();
}

// How the crash-reporting tests make the application die once started.
enum class TestCrash { None, Fault, UncaughtException };

// Removes "--vx-test-crash" (a fault) or "--vx-test-crash=exception" (an exception nothing
// catches) from the arguments; what was asked for, when the tests' variable VERMILOX_TEST_CRASH
// is set.
TestCrash takeTestCrashArgument(int &argc, char **argv)
{
    TestCrash found = TestCrash::None;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--vx-test-crash") == 0
            || std::strcmp(argv[i], "--vx-test-crash=exception") == 0) {
            found = argv[i][15] == '=' ? TestCrash::UncaughtException : TestCrash::Fault;
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    }
    return qEnvironmentVariableIsSet("VERMILOX_TEST_CRASH") ? found : TestCrash::None;
}

} // namespace

int main(int argc, char **argv)
{
    // A log pipe whose reader has gone must not end the engine, least of all while it writes
    // the user's data package: a failed write to it is simply lost.
    std::signal(SIGPIPE, SIG_IGN);
    // Exceptions that escape are logged, and shown unless harmless, from the start.
    NTExceptionHandlerDelegate exceptions;
    // The crash-reporting tests make the application die once started, and only they can.
    const TestCrash crashOnPurpose = takeTestCrashArgument(argc, argv);
    const bool agent = LaunchArguments::scan(programArguments(argc, argv)).agentMode;
    // The engine's agent cleans texts of many megabytes for the other programs: it runs on large
    // pages however it was started (by a tool, which asks for them, or by the bus).
    if (agent && crashOnPurpose == TestCrash::None)
        vx::restartWithLargePages(argv);
    // A Markdown preview whose web engine runs in this process shares its drawing contexts
    // with the application. Only then: the shared context is made as the application object
    // starts, which loads the whole graphics driver, a good part of the launch's time and most
    // of the agent's memory. Where the preview renders in its helper process, nothing here
    // draws with OpenGL.
    if (!PreviewProcess::expectedAvailable())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv, agent);
    QCoreApplication::setApplicationName(QStringLiteral("vermilox7"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VERMILOX_VERSION));
    // The information file among the resources names the bundle; without one the application
    // is still the suite's main application.
    vx::Bundle &bundle = vx::Bundle::main();
    if (!bundle.infoDictionary().contains(QStringLiteral("CFBundleIdentifier")))
        bundle.setIdentifier(BundleIdentifier);
    // Titles (alerts, the save prompt, the feedback form) name the product, not the program.
    if (!bundle.infoDictionary().contains(QStringLiteral("CFBundleDisplayName")))
        bundle.setInfoValue(QStringLiteral("CFBundleDisplayName"), QStringLiteral("Vermilox"));
    if (!bundle.infoDictionary().contains(FeedbackForm::FeedbackURLKey))
        bundle.setInfoValue(FeedbackForm::FeedbackURLKey, FeedbackAddress);

    // Paths as the running instance can read them, whatever its working folder.
    const QStringList arguments
        = LaunchArguments::absolute(QCoreApplication::arguments().mid(1), QDir::currentPath());

    // Logout, `kill` and a lost session bus quit the application the normal way, so what it
    // holds in memory (the data package, the statistics) is written. The watch starts before the
    // instance owns its name on the bus: a bus lost in between would otherwise go unnoticed.
    QuitWatch quitWatch;
    quitWatch.start();

    // The scripting and Services objects are there before the name is: a call that started
    // this process through the bus is delivered as soon as the name is owned, and would find no
    // object yet. Such a call waits in the event loop until the engine has started.
    if (QDBusConnection bus = QDBusConnection::sessionBus(); bus.isConnected()) {
        ServicesAdaptor::registerOn(bus, application.get());
        ScriptingAdaptor::registerOn(bus, application.get());
    }

    // One instance per session: a later launch hands its arguments to the running one and
    // ends before it has touched anything.
    vx::SingleInstance instance;
    vx::Error error;
    switch (instance.claim(bundle.identifier(), arguments, &error)) {
    case vx::SingleInstance::Claim::Forwarded:
        return 0;
    case vx::SingleInstance::Claim::Failed:
    case vx::SingleInstance::Claim::Refused:
        vx::log("vermilox7 cannot start: %@", error);
        return 1;
    case vx::SingleInstance::Claim::Owned:
        break;
    }
    // Without a display a regular application can only serve the other programs: that is
    // what a client that launches it hidden wants, but a person gets nothing to see.
    if (!agent && !qobject_cast<QApplication *>(application.get())
        && !vx::Workspace::launchedHidden()) {
        vx::log("vermilox7 cannot show its windows: there is no display (DISPLAY or "
                "WAYLAND_DISPLAY). Start it with --agent to serve the other programs.");
        return 1;
    }

    VXModelServices::setBeep([] { vx::Workspace::beep(); });
    auto controller = std::make_shared<AppController>(vx::UserDefaults::standard(), agentMinute());
    // The shell's windows and the cleaner picker exist only where there are widgets.
    if (qobject_cast<QApplication *>(application.get())) {
        AppComponents components;
        installShellWindows(components);
        controller->setComponents(std::move(components));
    }
    AppComponents components = controller->components();
    // The engine's agent asks nobody (it has no window a person expects to see it from):
    // reports that need a yes wait for the application.
    const bool canAsk = !agent && qobject_cast<QApplication *>(application.get()) != nullptr;
    components.startCrashReporting
        = [canAsk](const QString &apiKey, const QHash<QString, QString> &values) {
              Faultledger &reporter = Faultledger::startWithAPIKey(apiKey);
              if (canAsk)
                  reporter.setPermissionPrompt(crashReportPermissionPrompt());
              for (auto it = values.cbegin(); it != values.cend(); ++it)
                  Faultledger::setObjectValue(it.value(), it.key());
          };
    VXApplicationServices::install(controller);
    QObject::connect(&instance, &vx::SingleInstance::launchRequested, controller.get(),
        &AppController::launchRequested);
    // Cleaners of older generations read everywhere from now on.
    VXCleanerImporter::install(InstalledFonts::fontNamed);
    components.documents = std::make_shared<DocumentsAdapter>(*controller);
    components.updates = std::make_shared<AppUpdater>(vx::UserDefaults::standard());
    controller->setComponents(std::move(components));
    // Ended from outside, or the session ending: what the windows hold unsaved waits for the
    // next start, as nobody is there to answer their questions.
    QObject::connect(&quitWatch, &QuitWatch::quitRequested, controller.get(),
        [shell = controller.get()] { shell->sessionEnding(); });
    if (auto *gui = qobject_cast<QGuiApplication *>(application.get()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, controller.get(),
            [shell = controller.get()](QSessionManager &) { shell->sessionEnding(); });

    // Requests that came in since the claim wait in the event loop until the engine has started.
    controller->applicationWillFinishLaunching(arguments);
    // A downloaded copy offers to move itself where applications live (it then relaunches
    // from there and this process ends).
    if (qobject_cast<QApplication *>(application.get()) && !vx::Workspace::launchedHidden()
        && !vx::UserDefaults::standard().boolForKey(QStringLiteral("DebugDisableAppMove"))) {
        MoveToApplications(vx::UserDefaults::standard(), MoveToApplications::systemEnvironment())
            .offerToMove();
    }
    QObject::connect(application.get(), &QCoreApplication::aboutToQuit, controller.get(),
        &AppController::applicationWillTerminate);
    controller->applicationDidFinishLaunching();
    exceptions.install();
    for (const QString &argument : arguments)
        if (argument.startsWith(QLatin1String("--screenshot=")))
            takeScreenshotWhenShown(argument.section(u'=', 1));
    if (crashOnPurpose == TestCrash::Fault)
        *static_cast<volatile int *>(nullptr) = 0;
    if (crashOnPurpose == TestCrash::UncaughtException)
        throw vx::Exception(QStringLiteral("VXTestException"), QStringLiteral("thrown on purpose"));
    const int status = QCoreApplication::exec();
    VXApplicationServices::install(nullptr);
    return status;
}
