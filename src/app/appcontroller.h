#pragma once

#include "model/appservices.h"
#include "platform/core/notificationcenter.h"
#include "src/app/agentidletimer.h"
#include "src/app/appcomponents.h"
#include "src/app/launcharguments.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class AppMainWindow;
class IconOfTheDaySwitcher;
class QMenuBar;

namespace vx
{
class UserDefaults;
struct DefaultsFileProblem;
}

// The application delegate of vermilox7. At launch it decides from the arguments whether the
// process is a regular application with windows and menus or a hidden agent that serves engine
// requests for the other deliverables and quits when it has been idle for "VXAgentLife"
// minutes; it starts the engine and refreshes the cleaner lists, opens the files handed to the
// application, and at quit it writes the user data package.
//
// The launch calls come in this order: applicationWillFinishLaunching(),
// applicationDidFinishLaunching(), and applicationWillTerminate() when the application quits.
// Main thread only.
class AppController : public QObject, public VXApplicationServices
{
    Q_OBJECT
public:
    // Waits of the launch and of opening files, shortened by tests.
    struct Delays {
        std::chrono::milliseconds openFile { 500 };
        std::chrono::milliseconds developerNews { 100 };
    };

    // The application's key for crash reports.
    static inline const QString CrashReportsAPIKey
        = QStringLiteral("4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13");

    // Registers the default preferences in `defaults`, the application's standard defaults.
    // `agentMinute` is how long one minute of "VXAgentLife" lasts.
    explicit AppController(vx::UserDefaults &defaults,
        std::chrono::milliseconds agentMinute = std::chrono::minutes(1), QObject *parent = nullptr);
    ~AppController() override;

    // The controller installed as the application's services, or null.
    static AppController *sharedInstance();

    // Before launching: the pieces other libraries provide.
    void setComponents(AppComponents components);
    const AppComponents &components() const { return m_components; }
    void setDelays(const Delays &delays) { m_delays = delays; }
    // How the application ends once it decided to; quitting the event loop unless replaced.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    bool agentMode() const override { return m_agentMode; }
    bool showPrefsAfterLaunch() const { return m_showPrefsAfterLaunch; }
    // 1 until launching has finished, then 0.
    int launchStage() const { return m_launchStage; }
    bool isAgentTimerArmed() const { return m_agentTimer.isArmed(); }
    std::chrono::milliseconds agentTimerInterval() const { return m_agentTimer.interval(); }
    QStringList delayedOpenFileList() const { return m_delayedOpenFileList; }

    void tickleAgentModeTimer() override;
    void convertFromAgentModeToStandardApp(bool showPreferences) override;
    // The same, handing the new instance the files and addresses it is to open.
    void convertFromAgentModeToStandardApp(bool showPreferences, const QStringList &toOpen);
    void showPreferencePanel() override;
    void addModelessMessage(const QVariantMap &notice) override;

    // The launch, as the application object reports it. The arguments exclude the program.
    void applicationWillFinishLaunching(const QStringList &arguments);
    void applicationDidFinishLaunching();
    // Tells the user of a settings file that was damaged (and moved aside) or not saved.
    void tellSettingsProblem(const vx::DefaultsFileProblem &problem);
    void applicationWillTerminate();
    // The session ends the application from outside (a signal, logout): nobody answers
    // questions now, so unsaved documents are kept for the next start instead.
    void sessionEnding();

    // A later launch of vermilox7 handed its arguments to this running instance: its files
    // and addresses are opened, "--showprefs" shows the preferences, and a bare launch brings
    // the application forward. An agent asked for any of this becomes a regular application.
    void launchRequested(const QStringList &arguments, bool hidden);

    // A file the desktop, the command line or a later launch hands to the application. Always
    // true: while launching the file waits for the end of the launch; a cleaner file goes to
    // the cleaner editor, a workflow is offered for installing, anything else is opened shortly.
    bool applicationOpenFile(const QString &path);
    // A cleaner file is imported into the custom-cleaner store; anything else opens as a
    // document.
    void openMyFileWithPath(const QString &path);
    // Offers to install a workflow into the "Workflows" folder; true when the file was opened
    // instead (it is installed already).
    bool installWorkflowFile(const QString &path);
    // True when nothing is at the path or the user chose to replace it.
    bool replaceExistingFile(const QString &path);

    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool applicationShouldOpenUntitledFile() const;
    bool applicationOpenUntitledFile();
    bool applicationShouldTerminateAfterLastWindowClosed() const;

    // An address handed to the application: one of its own scheme runs its action.
    void handleGetURLEvent(const QString &address);
    void performURLAction(const QString &action);

    // The groups changed somewhere: the Services follow them while they are installed.
    void listDefChanged();

    // Quits in order: documents with unsaved changes are offered for saving first (the user
    // may cancel), then the application ends.
    void terminate();

    // The application's menus on a main window's menu bar; the bar keeps them up to date.
    void installMenuBar(QMenuBar *menuBar);
    // The keys of a window of the application that shows no menu bar (notes, help, batch...):
    // Ctrl+W, and Escape that nothing in the window takes, close it, and the shortcuts of the
    // application's menus (Quit, Preferences, New...) work in it as in every window that shows
    // those menus. Without a controller (a window on its own), only the closing keys.
    static void installWindowKeys(QWidget *window);
    void updateAppMenus();
    void updateDebugMenu();
    // The shell's own window, shown while no document window is; null in an agent.
    AppMainWindow *mainWindow();
    // How often the preferences were asked for while no preferences window exists.
    int unansweredPreferenceRequests() const { return m_unansweredPreferenceRequests; }
    IconOfTheDaySwitcher *iconOfTheDay() const { return m_iconOfTheDay.get(); }

public Q_SLOTS:
    // Menu actions.
    void newDocument();
    void newRichTextDocument();
    void newPlainTextDocument();
    void newCCDocument();
    void openDocument();
    void showAboutPanel();
    void showSupportPanel();
    void showFeedbackForm();
    void showClipboardWorkspace();
    void showBatchCleanerPanel();
    void showProductHelp();
    void showUserManual();
    void showRegExRef();
    void readProductReleaseNotes();
    void showSupportFolderInFinder();
    // Opens the address of a key of the string table "Web".
    void visitWebAddress(const QString &key);
    void updateViaAppStore();
    void customizeEditor();
    Q_INVOKABLE void editCustomCleaners();
    Q_INVOKABLE void editCustomGroups();
    void editZaRuvad();
    void checkForUpdates();
    void checkForBetaUpdates();
    void launchVermiloxMenuApp();

private:
    // Shows a window other libraries provide; logs when none is installed.
    bool showWindow(const QString &name);
    void openUntitledDocumentOfType(const QString &type);
    void presentError(const vx::Error &error);
    // The regular application's window comes forward: the documents', or else the shell's own.
    void activate();
    void makeVisibleInDock();
    void terminateOtherInstances();
    void installEventHandlers();
    void startObserving();
    void stopObserving();
    void checkForDeveloperNews();
    void quitNow();
    // The agent's idle time ran out: it quits unless it is still cleaning for another process.
    void agentTimerFired();
    // Writes the user data package, once.
    void closeDataStore();
    // Offers the scripting, Services and events objects on the session bus.
    void registerBusInterfaces();

    vx::UserDefaults &m_defaults;
    AgentIdleTimer m_agentTimer;
    AppComponents m_components;
    Delays m_delays;
    std::function<void()> m_quit;
    bool m_agentMode = false;
    bool m_showPrefsAfterLaunch = false;
    bool m_launchedHidden = false;
    int m_launchStage = 1;
    bool m_dataStoreClosed = false;
    bool m_terminated = false;
    // This controller installed the reporter of settings-file problems.
    bool m_reportsSettingsProblems = false;
    int m_unansweredPreferenceRequests = 0;
    QStringList m_delayedOpenFileList;
    QList<QPointer<QMenuBar>> m_menuBars;
    QPointer<AppMainWindow> m_mainWindow;
    std::unique_ptr<IconOfTheDaySwitcher> m_iconOfTheDay;
    int m_groupsObserver = 0;
    vx::NotificationCenter::Token m_appMenusObserver = 0;
};
