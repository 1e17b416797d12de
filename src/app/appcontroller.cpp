#include "src/app/appcontroller.h"

#include "common/foundation/supportfolder.h"
#include "model/customcleanerstore.h"
#include "model/legacy/vxcleanerimporter.h"
#include "model/sharedlistfile.h"
#include "model/vxdatabase.h"
#include "platform/core/bundle.h"
#include "platform/core/contenttypes.h"
#include "platform/core/defaultsfileproblems.h"
#include "platform/core/log.h"
#include "platform/core/rtfd.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/eventclient.h"
#include "platform/dbus/eventserver.h"
#include "platform/dbus/runningapplications.h"
#include "platform/dbus/workspace.h"
#include "platform/desktop/trash.h"
#include "platform/gui/filepanels.h"
#include "platform/gui/menumnemonics.h"
#include "platform/gui/windowkeys.h"
#include "src/app/appalerts.h"
#include "src/app/appmainwindow.h"
#include "src/app/appmenus.h"
#include "src/app/defaultpreferences.h"
#include "src/app/firsttime.h"
#include "src/app/iconoftheday.h"
#include "src/app/modelessalert.h"
#include "src/app/scriptingadaptor.h"
#include "src/app/servicesadaptor.h"
#include "src/app/systemcomponents.h"
#include "src/app/urlactions.h"
#include "src/engine/core/icleanerlibrary.h"
#include "src/engine/core/vxengine.h"
#include "src/engine/server/enginecommand.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

namespace
{

// Posted locally when a value the menus show has changed.
const QString DataValueChangedNotification = QStringLiteral("VXLDataValueChangedNotification");
const QString CoreValueChangedNotification = QStringLiteral("VXCoreValueChangedNotification");
const QString MenuAppBundleID = QStringLiteral("com.quillfen.VermiloxMenu");
// The desktop's event that hands the application an address (the direct object).
const QString GetURLEventClass = QStringLiteral("GURL");
const QString GetURLEventID = QStringLiteral("GURL");

bool isWidgetApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

QString localized(const char *key)
{
    // Keys are the English texts, typographic quotes included.
    return vx::localized(QString::fromUtf8(key));
}

// A localised message with the one "%@" filled.
QString localizedWith(const char *key, const QString &value)
{
    return vx::format(localized(key).toUtf8().constData(), value);
}

} // namespace

AppController::AppController(
    vx::UserDefaults &defaults, std::chrono::milliseconds agentMinute, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_agentTimer(agentMinute)
{
    AppDefaultPreferences::setupDefaultPreferences(m_defaults);
    connect(&m_agentTimer, &AgentIdleTimer::fired, this, &AppController::agentTimerFired);
}

AppController::~AppController()
{
    // Problems found from now on wait for the next controller to tell them.
    if (m_reportsSettingsProblems)
        vx::setDefaultsFileProblemReporter({});
    stopObserving();
    if (m_mainWindow)
        delete m_mainWindow.data();
}

AppController *AppController::sharedInstance()
{
    return dynamic_cast<AppController *>(VXApplicationServices::installed().get());
}

void AppController::setComponents(AppComponents components)
{
    m_components = std::move(components);
}

void AppController::tickleAgentModeTimer()
{
    if (!m_agentMode)
        return;
    m_agentTimer.rearm(m_defaults.integerForKey(AppDefaultPreferences::AgentLifeKey));
}

void AppController::convertFromAgentModeToStandardApp(bool showPreferences)
{
    convertFromAgentModeToStandardApp(showPreferences, {});
}

void AppController::convertFromAgentModeToStandardApp(
    bool showPreferences, const QStringList &toOpen)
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

    QStringList arguments;
    if (showPreferences)
        arguments.append(QStringLiteral("--showprefs"));
    arguments += toOpen;
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QLatin1String(vx::Workspace::HiddenEnvironmentVariable));
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        vx::log("Error on launch: %@", process.errorString());
    quitNow();
}

void AppController::showPreferencePanel()
{
    if (const auto window = m_components.windows.value(AppWindowNames::Preferences)) {
        window();
        return;
    }
    // Until the preferences window exists the request is kept in the log, and the user at
    // least sees the application.
    ++m_unansweredPreferenceRequests;
    vx::log("The preferences (pane %@) cannot be shown: this build has no preferences window.",
        m_defaults.stringForKey(AppDefaultPreferences::LastPreferenceViewKey));
    if (!m_agentMode && m_launchStage == 0)
        activate();
}

void AppController::addModelessMessage(const QVariantMap &notice)
{
    // The agent the tools start has windows too whenever there is a display: a failure its
    // cleaning reports is shown as in the application.
    if (isWidgetApplication()) {
        // A cleaning another process asked for runs on the engine's own thread; the panel
        // lives on the GUI thread, and the notice need not wait for it.
        QMetaObject::invokeMethod(
            qApp, [notice] { ModelessAlertManager::shared().addMessage(notice); },
            Qt::AutoConnection);
        return;
    }
    // Without windows the notice is at least kept in the system log.
    vx::log("%@: %@", notice.value(QStringLiteral("title")).toString(),
        notice.value(QStringLiteral("message")).toString());
}

void AppController::applicationWillFinishLaunching(const QStringList &arguments)
{
    const LaunchArguments launch = LaunchArguments::scan(arguments);
    m_agentMode = launch.agentMode;
    m_showPrefsAfterLaunch = launch.showPrefsAfterLaunch;
    m_launchedHidden = vx::Workspace::launchedHidden();

    // The bus name is ours already: requests may come while the engine starts (a long time
    // with many custom cleaners). With the objects in place they wait in the event loop until
    // the engine can answer them, instead of failing for objects that are not there yet.
    registerBusInterfaces();
    DirectoryLocations::applicationSupportSubDirectory(QStringLiteral("Workflows"));
    if (m_components.updates)
        m_components.updates->setup(m_agentMode);
    installEventHandlers();
    VXEngine::sharedInstance().startupEngine();
    CleanerLibrary::sharedInstance().updateCleanerLists();
    if (!m_agentMode) {
        makeVisibleInDock();
    }
    if (!m_agentMode && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_iconOfTheDay = std::make_unique<IconOfTheDaySwitcher>(m_defaults);
        connect(m_iconOfTheDay.get(), &IconOfTheDaySwitcher::iconChanged, this,
            [this](const QIcon &icon) {
                if (m_mainWindow)
                    m_mainWindow->setIcon(icon);
            });
        m_iconOfTheDay->lookForSpecialDates();
    }
    // Files and addresses of the command line arrive as the desktop's own would.
    for (const QString &item : launch.toOpen) {
        if (LaunchArguments::isAddress(item))
            handleGetURLEvent(item);
        else
            applicationOpenFile(item);
    }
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

void AppController::tellSettingsProblem(const vx::DefaultsFileProblem &problem)
{
    AppAlerts::Alert alert;
    if (problem.kind == vx::DefaultsFileProblem::Kind::Damaged) {
        alert.title = localized("Your settings could not be read.");
        alert.message
            = localizedWith("The settings file was damaged. It was kept as \u201c%@\u201d "
                            "and Vermilox starts again from its default settings.",
                problem.movedTo);
    } else {
        alert.title = localized("Your settings could not be saved.");
        alert.message = localizedWith("%@ The settings file was left as it was; Vermilox tries "
                                      "again with the next change.",
            problem.error.localizedDescription());
    }
    alert.buttons = { localized("OK") };
    AppAlerts::shared().runModal(alert);
}

void AppController::applicationDidFinishLaunching()
{
    if (m_defaults.boolForKey(AppDefaultPreferences::EnableCrashReportsKey)
        && m_components.startCrashReporting)
        m_components.startCrashReporting(
            CrashReportsAPIKey, { { QStringLiteral("Build-Type"), QStringLiteral("Direct") } });

    if (m_agentMode) {
        m_launchStage = 0;
        tickleAgentModeTimer();
        return;
    }

    // A settings file found damaged (now or later) was moved aside, or settings could not be
    // saved: the user hears of it once, on this thread, and the program goes on.
    QPointer<AppController> self(this);
    m_reportsSettingsProblems = true;
    vx::setDefaultsFileProblemReporter([self](const vx::DefaultsFileProblem &problem) {
        QMetaObject::invokeMethod(
            qApp,
            [self, problem] {
                if (self)
                    self->tellSettingsProblem(problem);
            },
            Qt::QueuedConnection);
    });

    // A save that was killed last time left a whole hidden copy of its document behind.
    vx::Rtfd::removeLeftoversOfInterruptedWrites();

    FirstTime::process(
        m_defaults, CleanerLibrary::sharedInstance(), [this] { launchVermiloxMenuApp(); });
    startObserving();
    updateAppMenus();
    updateDebugMenu();
    // A client that started the application hidden for its engine gets no workspace window.
    if (m_defaults.boolForKey(AppDefaultPreferences::ClipWorkspaceEnabledKey)
        && m_components.documents && !m_launchedHidden)
        m_components.documents->startClipboardWorkspace();
    vx::DistributedNotificationCenter::shared().post(CoreValueChangedNotification);
    m_launchStage = 0;
    if (m_showPrefsAfterLaunch)
        showPreferencePanel();
    FirstTime::showReleaseNotesIfNeeded([this] { readProductReleaseNotes(); });

    const QStringList queued = m_delayedOpenFileList;
    m_delayedOpenFileList.clear();
    for (const QString &path : queued)
        applicationOpenFile(path);
    // A client that started the application hidden for its engine gets no window; one comes
    // when the user asks for the application.
    if (!m_launchedHidden) {
        if (queued.isEmpty() && applicationShouldOpenUntitledFile())
            applicationOpenUntitledFile();
        QTimer::singleShot(0, this, &AppController::activate);
    }
    m_defaults.removeObject(AppDefaultPreferences::PersistenceIgnoreStateKey);
    QTimer::singleShot(m_delays.developerNews, this, &AppController::checkForDeveloperNews);
}

void AppController::sessionEnding()
{
    if (!m_agentMode && m_components.documents)
        m_components.documents->keepUnsavedDocumentsForNextStart();
}

void AppController::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    m_agentTimer.stop();
    if (m_components.updates)
        m_components.updates->cancelChecks();
    if (m_agentMode) {
        // An agent changes no settings at quit, but whatever the engine changed in the user's
        // data while it served must not be lost.
        closeDataStore();
        return;
    }
    VXApplicationDefaults::countLaunch(*this, m_defaults);
    if (m_components.editorAppTerminating)
        m_components.editorAppTerminating();
    stopObserving();
    // A workspace that ran (at launch, or opened from the Window menu) gives its text back to
    // the clipboard, even when the setting was turned off meanwhile; one that never ran does
    // nothing.
    if (m_components.documents)
        m_components.documents->shutdownClipboardWorkspace();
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
    const LaunchArguments launch = LaunchArguments::scan(arguments);
    if (m_agentMode) {
        if (!launch.agentMode)
            convertFromAgentModeToStandardApp(launch.showPrefsAfterLaunch, launch.toOpen);
        return;
    }
    if (launch.showPrefsAfterLaunch)
        showPreferencePanel();
    for (const QString &item : launch.toOpen) {
        if (LaunchArguments::isAddress(item))
            handleGetURLEvent(item);
        else
            applicationOpenFile(item);
    }
    if (!launch.showPrefsAfterLaunch && launch.toOpen.isEmpty()) {
        const bool visible
            = m_components.documents && m_components.documents->hasVisibleDocumentWindows();
        if (applicationShouldHandleReopen(visible) && !visible)
            applicationOpenUntitledFile();
        activate();
    }
}

namespace
{

// Cleaner files of every generation, and the previous generation's database, are imported
// into the cleaner store, as a drop on the editor's cleaner list does; they are never opened
// as text.
bool isImportedCleanerFile(const QString &type)
{
    using namespace vx::ContentTypes;
    return conformsTo(type, QLatin1String(Cleaner)) || conformsTo(type, QLatin1String(Recipack))
        || conformsTo(type, QLatin1String(Database6));
}

} // namespace

bool AppController::applicationOpenFile(const QString &path)
{
    if (m_launchStage == 1) {
        m_delayedOpenFileList.append(path);
        // A long text file is read while the launch goes on.
        if (m_components.documents)
            m_components.documents->prepareToOpen(path);
        return true;
    }
    const QString type = vx::ContentTypes::typeForFile(path);
    using namespace vx::ContentTypes;
    if (isImportedCleanerFile(type)) {
        // Taking the cleaner may ask the person (a cleaner of theirs changed since): that
        // waits until whoever handed the file over (a drop, a later launch) has its answer.
        QTimer::singleShot(0, this, [this, path] {
            if (m_components.openCleanerInEditor)
                m_components.openCleanerInEditor(path);
            else
                openMyFileWithPath(path);
        });
    } else if (conformsTo(type, QLatin1String(Workflow))) {
        installWorkflowFile(path);
    } else {
        if (m_components.documents)
            m_components.documents->prepareToOpen(path);
        QTimer::singleShot(m_delays.openFile, this, [this, path] { openMyFileWithPath(path); });
    }
    return true;
}

void AppController::openMyFileWithPath(const QString &path)
{
    if (path.isEmpty())
        return;
    const QString type = vx::ContentTypes::typeForFile(path);
    if (isImportedCleanerFile(type)) {
        // Importing changes the user's cleaners: the user says so first.
        const QString name = QFileInfo(path).fileName();
        AppAlerts::Alert ask;
        ask.title = localizedWith("Import the cleaners of \u201c%@\u201d?", name);
        ask.message = localized("They are added to your cleaners.");
        ask.buttons = { localized("Import"), localized("Cancel") };
        if (AppAlerts::shared().runModal(ask) != 0) {
            vx::log("\u201c%@\u201d was not imported: the user cancelled.", path);
            return;
        }
        // The importer converts the cleaners of older generations on the way into the store.
        // Without a window nobody is asked about a cleaner of the user's that was changed
        // since: both are kept, and the importer's log says so.
        const VXImportResult result = VXCleanerImporter::importFile(path);
        if (!result.addedAnything())
            vx::log("“%@” was not imported: %@", path, result.reason);
        return;
    }
    if (!m_components.documents) {
        vx::log("“%@” cannot be opened as a document: this build has no documents.", path);
        return;
    }
    QPointer<AppController> self(this);
    m_components.documents->openDocumentInBackground(path, [self](const vx::Error &error) {
        if (self)
            self->presentError(error);
    });
}

bool AppController::installWorkflowFile(const QString &path)
{
    const QString folder
        = DirectoryLocations::applicationSupportSubDirectory(QStringLiteral("Workflows"));
    if (!folder.isEmpty() && path.contains(folder, Qt::CaseInsensitive)) {
        openMyFileWithPath(path);
        return true;
    }
    const QString name = QFileInfo(path).fileName();
    if (AppAlerts::shared().runModal(
            { localized("Workflow:Open:Title"), localizedWith("Workflow:Open:Msg", name),
                { localized("Install"), localized("Cancel") } })
        != 0)
        return false;
    if (folder.isEmpty())
        return false;
    const QString destination = folder + QLatin1Char('/') + name;
    if (!replaceExistingFile(destination))
        return false;

    // The workflow being replaced goes to the trash first, so the new one can take its place;
    // should it not go, the new one stays where it was.
    bool moved = !QFileInfo::exists(destination) || vx::Trash::moveToTrash(destination);
    QFile file(path);
    moved = moved && file.rename(destination);
    if (moved) {
        AppAlerts::shared().runModal({ localized("Workflow:Install:Title"),
            localizedWith("Workflow:Install:Success", name), { localized("OK") } });
    } else {
        vx::Workspace::beep();
        vx::log("Error: Install Workflow operation failed with error: %ld", qint64(file.error()));
    }
    return false;
}

bool AppController::replaceExistingFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    return AppAlerts::shared().runModal({ localized("Install:ReplaceTitle"),
               localizedWith("Install:ReplaceMsg", QFileInfo(path).fileName()),
               { localized("Replace"), localized("Skip") } })
        == 0;
}

bool AppController::applicationShouldHandleReopen(bool)
{
    if (m_agentMode)
        convertFromAgentModeToStandardApp(false);
    return !m_defaults.boolForKey(AppDefaultPreferences::ClipWorkspaceEnabledKey);
}

bool AppController::applicationShouldOpenUntitledFile() const
{
    if (m_agentMode)
        return false;
    return !m_defaults.boolForKey(AppDefaultPreferences::ClipWorkspaceEnabledKey);
}

bool AppController::applicationOpenUntitledFile()
{
    newDocument();
    return true;
}

bool AppController::applicationShouldTerminateAfterLastWindowClosed() const
{
    return m_defaults.boolForKey(AppDefaultPreferences::QuitWhenLastWindowClosedKey)
        && m_launchStage == 0;
}

void AppController::handleGetURLEvent(const QString &address)
{
    // An address is a request from outside (a web page, any program on the bus): only the
    // application's own actions run, and nothing else is opened or imported in their place.
    const QString action = AppURLActions::actionForURL(address);
    if (!AppURLActions::isKnownAction(action)) {
        vx::log("The address \u201c%@\u201d is not an action of this application; it was "
                "refused.",
            vx::logExcerpt(address));
        return;
    }
    performURLAction(action);
}

void AppController::performURLAction(const QString &action)
{
    const QString lowered = action.toLower();
    if (lowered == AppURLActions::CheckForUpdates)
        checkForUpdates();
    else if (lowered == AppURLActions::CheckForBetaUpdates)
        checkForBetaUpdates();
}

void AppController::listDefChanged()
{
    if (m_defaults.boolForKey(AppDefaultPreferences::WriteExtendedLogsKey))
        vx::log("App - Noticed:Group Definition Changed");
    // Services the user switched off stay off: only installed ones follow the groups.
    if (m_defaults.boolForKey(AppDefaultPreferences::ServicesInstalledKey))
        SystemComponentsManager::updateOSXServicesData(
            m_defaults, CleanerLibrary::sharedInstance());
}

void AppController::terminate()
{
    if (!m_agentMode && m_components.documents
        && !m_components.documents->reviewUnsavedDocumentsBeforeQuit())
        return;
    quitNow();
}

void AppController::agentTimerFired()
{
    // A cleaning that runs off this thread is work, not idleness: its end arms the timer again.
    if (EngineRequestsInProgress() > 0)
        return;
    quitNow();
}

void AppController::quitNow()
{
    if (m_quit) {
        m_quit();
        return;
    }
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

void AppController::installMenuBar(QMenuBar *menuBar)
{
    if (!menuBar)
        return;
    vx::giveMenuMnemonics(menuBar);
    AppMenus::populate(menuBar, *this, m_components.documents.get());
    m_menuBars.append(menuBar);
    // A window made while the application is still launching (the clipboard workspace) gets
    // the adjustments as well: they only depend on the settings, and applying them again at
    // the end of the launch changes nothing.
    AppMenus::updateAppMenus(menuBar, m_defaults);
    if (m_defaults.boolForKey(AppDefaultPreferences::ShowDevelopMenuKey))
        AppMenus::addDebugMenu(menuBar);
}

namespace
{

void addShortcutActions(QWidget *window, const QList<QAction *> &actions)
{
    for (QAction *action : actions) {
        if (QMenu *menu = action->menu())
            addShortcutActions(window, menu->actions());
        else if (!action->shortcuts().isEmpty())
            window->addAction(action);
    }
}

} // namespace

void AppController::installWindowKeys(QWidget *window)
{
    if (!window)
        return;
    AppController *controller = sharedInstance();
    if (!controller) {
        vx::closeOnEscapeAndCloseKey(window);
        return;
    }
    vx::closeOnEscape(window);
    // The menus of a window, never shown: their items act on this window (File > Close
    // closes it) and their shortcuts work while it is active.
    auto *menus = new QMenuBar(window);
    menus->setObjectName(QStringLiteral("applicationMenus"));
    menus->hide();
    controller->installMenuBar(menus);
    addShortcutActions(window, menus->actions());
}

void AppController::updateAppMenus()
{
    m_menuBars.removeAll(nullptr);
    for (const QPointer<QMenuBar> &menuBar : std::as_const(m_menuBars))
        AppMenus::updateAppMenus(menuBar, m_defaults);
}

void AppController::updateDebugMenu()
{
    m_menuBars.removeAll(nullptr);
    const bool show = m_defaults.boolForKey(AppDefaultPreferences::ShowDevelopMenuKey);
    for (const QPointer<QMenuBar> &menuBar : std::as_const(m_menuBars)) {
        if (show)
            AppMenus::addDebugMenu(menuBar);
        else
            AppMenus::removeDebugMenu(menuBar);
    }
}

AppMainWindow *AppController::mainWindow()
{
    if (!m_mainWindow && !m_agentMode && isWidgetApplication()) {
        m_mainWindow = new AppMainWindow(*this);
        if (m_iconOfTheDay)
            m_mainWindow->setIcon(m_iconOfTheDay->currentIcon());
    }
    return m_mainWindow;
}

void AppController::activate()
{
    if (m_agentMode || !isWidgetApplication())
        return;
    if (m_components.documents && m_components.documents->hasVisibleDocumentWindows())
        return;
    if (AppMainWindow *window = mainWindow()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void AppController::makeVisibleInDock()
{
    terminateOtherInstances();
    if (QApplication *application = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // The application decides itself when it ends: after the last window only when the
        // user wants that, and never while launching.
        application->setQuitOnLastWindowClosed(false);
        connect(application, &QGuiApplication::lastWindowClosed, this, [this] {
            if (applicationShouldTerminateAfterLastWindowClosed())
                terminate();
        });
    }
}

void AppController::terminateOtherInstances()
{
    // Other instances are asked to quit as the user would ask them, so each can offer its
    // unsaved documents for saving; none is killed.
    const QString identifier = vx::Bundle::main().identifier();
    const QStringList instances = vx::RunningApplications::instances(identifier);
    if (instances.size() < 2)
        return;
    const QList<qint64> pids = vx::RunningApplications::processIdentifiers(identifier);
    const qint64 own = qint64(::getpid());
    for (qsizetype i = 0; i < instances.size() && i < pids.size(); ++i) {
        if (pids.at(i) != own)
            vx::EventClient::sendToInstance(instances.at(i),
                QLatin1String(vx::AppleEvent::CoreEventClass),
                QLatin1String(vx::AppleEvent::QuitApplication), {}, false);
    }
}

void AppController::installEventHandlers()
{
    // Once per process; the handlers reach whichever controller is installed then.
    static bool installed = false;
    if (installed || !QDBusConnection::sessionBus().isConnected())
        return;
    installed = true;
    vx::EventServer &server = vx::EventServer::shared();
    server.install(
        GetURLEventClass, GetURLEventID, [](const QVariantMap &parameters, QVariantMap &) {
            const QString address
                = parameters.value(QLatin1String(vx::AppleEvent::DirectObjectKey)).toString();
            if (AppController *controller = AppController::sharedInstance())
                controller->handleGetURLEvent(address);
            return vx::Error();
        });
    // A regular application ends in order; an agent as any application does.
    server.install(QLatin1String(vx::AppleEvent::CoreEventClass),
        QLatin1String(vx::AppleEvent::QuitApplication), [](const QVariantMap &, QVariantMap &) {
            AppController *controller = AppController::sharedInstance();
            QTimer::singleShot(0, QCoreApplication::instance(), [controller] {
                if (controller && controller == AppController::sharedInstance())
                    controller->terminate();
                else
                    QCoreApplication::quit();
            });
            return vx::Error();
        });
}

void AppController::startObserving()
{
    if (!m_groupsObserver)
        m_groupsObserver = vx::DistributedNotificationCenter::shared().observe(
            VXSharedListFile::GroupsChangedNotification, QString(),
            [this](const vx::DistributedNotification &) { listDefChanged(); });
    if (!m_appMenusObserver)
        m_appMenusObserver
            = vx::NotificationCenter::local().addObserver(DataValueChangedNotification, nullptr,
                [this](const vx::Notification &) { updateAppMenus(); });
}

void AppController::stopObserving()
{
    if (m_groupsObserver)
        vx::DistributedNotificationCenter::shared().removeObserver(m_groupsObserver);
    m_groupsObserver = 0;
    if (m_appMenusObserver)
        vx::NotificationCenter::local().removeObserver(m_appMenusObserver);
    m_appMenusObserver = 0;
}

void AppController::checkForDeveloperNews()
{
    // The news checker shows no news: it only looks whether checks are wanted.
    m_defaults.boolForKey(AppDefaultPreferences::CheckAtStartupKey);
}

bool AppController::showWindow(const QString &name)
{
    const auto window = m_components.windows.constFind(name);
    if (window != m_components.windows.cend() && *window) {
        (*window)();
        return true;
    }
    vx::log("The %@ window cannot be shown: it is not part of this build.", name);
    return false;
}

void AppController::presentError(const vx::Error &error)
{
    AppAlerts::shared().runModal({ error.localizedDescription(), QString(), { localized("OK") } });
}

void AppController::openUntitledDocumentOfType(const QString &type)
{
    if (!m_components.documents) {
        vx::log("No new document (%@): this build has no documents.", type);
        return;
    }
    // As the desktop's document controller does, a failure here is only dropped.
    vx::Error error;
    m_components.documents->openUntitledDocumentOfType(type, &error);
}

void AppController::newDocument()
{
    if (m_defaults.boolForKey(AppDefaultPreferences::NewDocTextFormatKey))
        newRichTextDocument();
    else
        newPlainTextDocument();
}

void AppController::newRichTextDocument()
{
    openUntitledDocumentOfType(QLatin1String(vx::ContentTypes::Rtf));
}

void AppController::newPlainTextDocument()
{
    openUntitledDocumentOfType(QLatin1String(vx::ContentTypes::PlainText));
}

void AppController::newCCDocument()
{
    openUntitledDocumentOfType(QLatin1String(vx::ContentTypes::Cleaner));
}

void AppController::openDocument()
{
    // The suite's own panel, which takes an RTFD folder as the document it is.
    vx::OpenPanelRequest request;
    request.title = tr("Open");
    request.nameFilters = { tr("Cleaners and texts (*.vxcleaner *.recipack *.workflow *.txt "
                               "*.text *.rtf *.rtfd *.doc *.docx *.md *.html)"),
        tr("All files (*)") };
    request.window = m_mainWindow.data();
    const vx::OpenPanelResult result = vx::FilePanels::shared().runOpenPanel(request);
    if (!result.accepted)
        return;
    for (const QString &path : result.paths)
        applicationOpenFile(path);
}

void AppController::showAboutPanel()
{
    showWindow(AppWindowNames::About);
}

void AppController::showSupportPanel()
{
    showWindow(AppWindowNames::Support);
}

void AppController::showFeedbackForm()
{
    showWindow(AppWindowNames::Feedback);
}

void AppController::showClipboardWorkspace()
{
    if (m_components.documents)
        m_components.documents->showClipboardWorkspace();
}

void AppController::showBatchCleanerPanel()
{
    showWindow(AppWindowNames::BatchCleaner);
}

void AppController::showProductHelp()
{
    // The desktop has no help viewer for the application's help book: the standard help is
    // the help window as well, and the manual is what is left without one.
    if (!showWindow(AppWindowNames::Help))
        showUserManual();
}

void AppController::showUserManual()
{
    // The manual is made by the build: resources taken from the sources have none.
    QString manual = vx::Bundle::main().pathForBuiltResource(
        QStringLiteral("Vermilox User Manual"), QStringLiteral("pdf"), QStringLiteral("Support"));
    if (manual.isEmpty())
        manual = SystemComponentsManager::supportFolderPath()
            + QStringLiteral("/Vermilox User Manual.pdf");
    vx::Error error;
    if (!vx::Workspace::openFile(manual, &error)) {
        vx::log("%@", error.localizedDescription());
        presentError(error);
    }
}

void AppController::showRegExRef()
{
    showWindow(AppWindowNames::RegexReference);
}

void AppController::readProductReleaseNotes()
{
    showWindow(AppWindowNames::ReleaseNotes);
}

void AppController::showSupportFolderInFinder()
{
    const QString folder = DirectoryLocations::applicationSupportDirectory();
    vx::Error error;
    if (folder.isEmpty() || !vx::Workspace::openURL(QUrl::fromLocalFile(folder), &error))
        vx::log("The support folder cannot be shown: %@", error.localizedDescription());
}

void AppController::visitWebAddress(const QString &key)
{
    const QString address = vx::localized(key, QStringLiteral("Web"));
    vx::Error error;
    if (!vx::Workspace::openURL(QUrl(address), &error))
        vx::log("%@", error.localizedDescription());
}

void AppController::updateViaAppStore()
{
    vx::Workspace::openURL(QUrl(QStringLiteral("macappstore://showUpdatesPage")));
}

void AppController::customizeEditor()
{
    showWindow(AppWindowNames::Editor);
}

void AppController::editCustomCleaners()
{
    showWindow(AppWindowNames::EditorCleaners);
}

void AppController::editCustomGroups()
{
    showWindow(AppWindowNames::EditorGroups);
}

void AppController::editZaRuvad()
{
    showWindow(AppWindowNames::EditorPersonalCleaner);
}

void AppController::checkForUpdates()
{
    if (m_components.updates)
        m_components.updates->checkForUpdates();
    else
        vx::log("No update check: this build has no update checker.");
}

void AppController::checkForBetaUpdates()
{
    if (m_components.updates)
        m_components.updates->checkForBetaUpdates();
    else
        vx::log("No update check: this build has no update checker.");
}

void AppController::launchVermiloxMenuApp()
{
    const QString program = vx::Workspace::findExecutable(MenuAppBundleID);
    if (program.isEmpty()) {
        vx::log("Error launching Vermilox Menu: %@",
            QStringLiteral("no program “%1” was found")
                .arg(vx::Workspace::executableName(MenuAppBundleID)));
        return;
    }
    QProcess process;
    process.setProgram(program);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QLatin1String(vx::Workspace::HiddenEnvironmentVariable));
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        vx::log("Error launching Vermilox Menu: %@", process.errorString());
}
