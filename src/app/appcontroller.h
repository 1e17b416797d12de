#pragma once

#include "model/appservices.h"
#include "src/app/agentidletimer.h"
#include "src/app/launcharguments.h"

#include <QObject>
#include <QStringList>

#include <chrono>

namespace vx
{
class UserDefaults;
}

// The application delegate of vermilox7. At launch it decides from the arguments whether the
// process is a regular application or a hidden agent that serves engine requests for the
// other deliverables and quits when it has been idle for "VXAgentLife" minutes; it starts the
// engine and refreshes the cleaner lists, and at quit it writes the user data package.
//
// The launch calls come in this order: applicationWillFinishLaunching(),
// applicationDidFinishLaunching(), and applicationWillTerminate() when the application quits.
// Main thread only.
class AppController : public QObject, public VXApplicationServices
{
    Q_OBJECT
public:
    // Registers the default preferences in `defaults`, the application's standard defaults.
    // `agentMinute` is how long one minute of "VXAgentLife" lasts.
    explicit AppController(vx::UserDefaults &defaults,
        std::chrono::milliseconds agentMinute = std::chrono::minutes(1), QObject *parent = nullptr);
    ~AppController() override;

    // The controller installed as the application's services, or null.
    static AppController *sharedInstance();

    bool agentMode() const override { return m_agentMode; }
    bool showPrefsAfterLaunch() const { return m_showPrefsAfterLaunch; }
    // 1 until launching has finished, then 0.
    int launchStage() const { return m_launchStage; }
    bool isAgentTimerArmed() const { return m_agentTimer.isArmed(); }

    void tickleAgentModeTimer() override;
    void convertFromAgentModeToStandardApp(bool showPreferences) override;
    void showPreferencePanel() override;
    void addModelessMessage(const QVariantMap &notice) override;

    // The launch, as the application object reports it. The arguments exclude the program.
    void applicationWillFinishLaunching(const QStringList &arguments);
    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // A later launch of vermilox7 handed its arguments to this running instance: an agent asked
    // to open as a regular application starts one and ends itself.
    void launchRequested(const QStringList &arguments, bool hidden);

private:
    void terminate();
    // Writes the user data package, once.
    void closeDataStore();
    // Offers the scripting, Services and events objects on the session bus.
    void registerBusInterfaces();

    vx::UserDefaults &m_defaults;
    AgentIdleTimer m_agentTimer;
    bool m_agentMode = false;
    bool m_showPrefsAfterLaunch = false;
    int m_launchStage = 1;
    bool m_dataStoreClosed = false;
};
