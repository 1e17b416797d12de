/*
 * Compares the version stored in the preferences with the running one and does the work an update
 * calls for. process() reads the stored version, hands the quitting of older helpers to a worker
 * thread, runs the refresh when the versions differ, and then stores the running version. Its
 * finding stays in newVersion, so newVersionLaunched() and showReleaseNotesIfNeeded() give a
 * useful answer only after process() has run.
 */
#include "src/app/firsttime.h"

#include "common/foundation/dateutilities.h"
#include "model/appservices.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/eventclient.h"
#include "platform/dbus/runningapplications.h"
#include "src/app/defaultpreferences.h"
#include "src/app/loginitems.h"
#include "src/app/systemcomponents.h"

#include <QThreadPool>

#include <atomic>

namespace FirstTime
{

namespace
{

    // Set by process() and not reset, so it holds until the process ends; being atomic, it may be
    // read from another thread.
    std::atomic<bool> newVersion { false };

    struct OlderHelper {
        const char *bundleID;
        QStringList logLines;
    };

} // namespace

bool process(vx::UserDefaults &defaults, const ClientCleanerLibrary &library,
    const std::function<void()> &launchMenuApp)
{
    VXApplicationDefaults::recordFirstLaunch(defaults, DateUtilities::rq_todayAsInteger());
    // Must be read before the running version is stored below, or the two would match.
    const QString lastVersion = defaults.stringForKey(AppDefaultPreferences::LastVersionRunKey);
    const QString version = vx::Bundle::main().version();

    // Runs on a pool thread because the work blocks; the launch goes on without waiting for it.
    QThreadPool::globalInstance()->start(&shutdownOlderAgents);

    // A difference in either direction counts, not just a higher number: stored "7.2" and running
    // "7.1" gives true as well.
    const bool isNewVersion = lastVersion != version;
    if (isNewVersion) {
        // The desktop must pick up the agent of this version: an installed login item is
        // entered afresh around the Services refresh.
        LoginItemsManager agent(QString::fromLatin1(AgentBundleID), defaults);
        if (agent.isInstalled()) {
            agent.removeItem();
            SystemComponentsManager::updateOSXServices(defaults, library);
            agent.installItem();
        } else {
            // Without a login item only the Services are refreshed; no item is installed here.
            SystemComponentsManager::updateOSXServices(defaults, library);
        }
        if (defaults.boolForKey(AppDefaultPreferences::RelaunchRequiredKey)) {
            if (launchMenuApp)
                launchMenuApp();
            // Cleared so that one request leads to one relaunch, not one at each later update.
            defaults.setBool(false, AppDefaultPreferences::RelaunchRequiredKey);
        }
        newVersion = true;
    }
    defaults.setObject(version, AppDefaultPreferences::LastVersionRunKey);
    defaults.removeObject(QStringLiteral("AppLastReleaseNumber"));
    defaults.removeObject(QStringLiteral("AppLastBuildNumber"));
    return isNewVersion;
}

bool newVersionLaunched()
{
    return newVersion;
}

void showReleaseNotesIfNeeded(const std::function<void()> &showNotes)
{
    // The flag stays set, so a second call in the same process shows the notes again.
    if (newVersion && showNotes)
        showNotes();
}

void shutdownOlderAgents()
{
    const OlderHelper helpers[] = {
        { "com.quillfen.vermilox7.menu",
            { QStringLiteral("Found older Vermilox Universal Menu running -- app terminated") } },
        { "com.quillfen.vermilox.agent",
            { QStringLiteral("Found vermiloxAgent running -- app terminated"),
                QStringLiteral("Go to System Preferences > Users & Groups > Login Items to remove "
                               "vermiloxAgent permanently.") } },
        { "com.quillfen.vermilox.helper",
            { QStringLiteral("Found vermiloxHelper running -- app terminated"),
                QStringLiteral("Go to System Preferences > Users & Groups > Login Items to remove "
                               "vermiloxHelper permanently.") } },
    };
    for (const OlderHelper &helper : helpers) {
        // Each is asked to quit as any application is; none is killed.
        for (const QString &instance :
            vx::RunningApplications::instances(QString::fromLatin1(helper.bundleID))) {
            vx::EventClient::sendToInstance(instance, QLatin1String(vx::AppleEvent::CoreEventClass),
                QLatin1String(vx::AppleEvent::QuitApplication), {}, false);
            for (const QString &line : helper.logLines)
                vx::log("%@", line);
        }
    }
}

} // namespace FirstTime
