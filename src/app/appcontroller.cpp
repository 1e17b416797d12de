#include "src/app/appcontroller.h"

#include "common/foundation/supportfolder.h"
#include "model/vxdatabase.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/eventserver.h"
#include "platform/dbus/workspace.h"
#include "src/app/defaultpreferences.h"
#include "src/app/scriptingadaptor.h"
#include "src/app/servicesadaptor.h"
#include "src/engine/core/icleanerlibrary.h"
#include "src/engine/core/vxengine.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

AppController::AppController(
    vx::UserDefaults &defaults, std::chrono::milliseconds agentMinute, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_agentTimer(agentMinute)
{
    AppDefaultPreferences::setupDefaultPreferences(m_defaults);
    connect(&m_agentTimer, &AgentIdleTimer::fired, this, &AppController::terminate);
}

AppController::~AppController() = default;

AppController *AppController::sharedInstance()
{
    return dynamic_cast<AppController *>(VXApplicationServices::installed().get());
}

void AppController::tickleAgentModeTimer()
{
    if (!m_agentMode)
        return;
    m_agentTimer.rearm(m_defaults.integerForKey(AppDefaultPreferences::AgentLifeKey));
}

void AppController::convertFromAgentModeToStandardApp(bool showPreferences)
{
    if (!m_agentMode)
        return;
    m_agentTimer.stop();
    // The new instance reads the data package as it starts: it must find it complete, not
    // half-way through this agent's final write.
    closeDataStore();

    // The new instance must be able to own the bundle identifier; while this agent holds it,
    // the new one would hand its launch back here.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.interface()->unregisterService(vx::Bundle::main().identifier());

    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    if (showPreferences)
        process.setArguments({ QStringLiteral("--showprefs") });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QLatin1String(vx::Workspace::HiddenEnvironmentVariable));
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        vx::log("Error on launch: %@", process.errorString());
    terminate();
}

void AppController::showPreferencePanel()
{
    // The preferences window belongs to the application shell, which this build lacks.
    vx::log("The preferences (pane %@) cannot be shown: this build has no preferences window.",
        m_defaults.stringForKey(AppDefaultPreferences::LastPreferenceViewKey));
}

void AppController::addModelessMessage(const QVariantMap &notice)
{
    // Without the notice window the notice is at least kept in the system log.
    vx::log("%@: %@", notice.value(QStringLiteral("title")).toString(),
        notice.value(QStringLiteral("message")).toString());
}

void AppController::applicationWillFinishLaunching(const QStringList &arguments)
{
    const LaunchArguments launch = LaunchArguments::scan(arguments);
    m_agentMode = launch.agentMode;
    m_showPrefsAfterLaunch = launch.showPrefsAfterLaunch;

    // The bus name is ours already: requests may come while the engine starts (a long time
    // with many custom cleaners). With the objects in place they wait in the event loop until
    // the engine can answer them, instead of failing for objects that are not there yet.
    registerBusInterfaces();
    DirectoryLocations::applicationSupportSubDirectory(QStringLiteral("Workflows"));
    VXEngine::sharedInstance().startupEngine();
    CleanerLibrary::sharedInstance().updateCleanerLists();
}

void AppController::registerBusInterfaces()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    vx::EventServer::shared().listen();
    if (!(ServicesAdaptor::registerOn(bus, this) && ScriptingAdaptor::registerOn(bus, this)))
        vx::log("The scripting and Services interfaces cannot be offered: %@",
            bus.lastError().message());
}

void AppController::applicationDidFinishLaunching()
{
    m_launchStage = 0;
    if (m_agentMode) {
        tickleAgentModeTimer();
        return;
    }
    if (m_showPrefsAfterLaunch)
        showPreferencePanel();
}

void AppController::applicationWillTerminate()
{
    m_agentTimer.stop();
    VXApplicationDefaults::countLaunch(*this, m_defaults);
    closeDataStore();
}

void AppController::closeDataStore()
{
    if (m_dataStoreClosed)
        return;
    m_dataStoreClosed = true;
    VXDatabase::sharedDB().shutdown();
}

void AppController::launchRequested(const QStringList &arguments, bool)
{
    if (!m_agentMode)
        return;
    const LaunchArguments launch = LaunchArguments::scan(arguments);
    if (!launch.agentMode)
        convertFromAgentModeToStandardApp(launch.showPrefsAfterLaunch);
}

void AppController::terminate()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}
