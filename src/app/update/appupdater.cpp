/*
 * Writes the feed address for the current channel into the defaults and passes check requests on
 * to the updater, which reads the address from there as a check starts. The address must therefore
 * be in place first, so setup writes it before anything else, even for an agent.
 */
#include "src/app/update/appupdater.h"

#include "platform/core/bundle.h"
#include "platform/core/userdefaults.h"
#include "src/app/defaultpreferences.h"

AppUpdater::AppUpdater(vx::UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_updater(defaults)
    , m_feedBase(AppDefaultPreferences::UpdateFeedAddress)
{
}

QString AppUpdater::feedURL(const QString &base, bool beta)
{
    // Every desktop this runs on is a current system: its feed is the newest generation's.
    QString url = base + QStringLiteral("?feed=VX7") + QStringLiteral("-YOSEMITE");
    if (beta)
        url += QStringLiteral("-BETA");
    return url;
}

void AppUpdater::setup(bool agentMode)
{
    resetAppcast();
    if (agentMode)
        return;
    m_isDelegate = true;
    if (m_defaults.boolForKey(CheckAtStartupKey)) {
        // The background check stores its start time, so the timer started below then waits a full
        // interval instead of checking again at once.
        if (m_defaults.boolForKey(ShowBetaReleasesKey))
            m_updater.checkForUpdatesInBackground();
        m_updater.setAutomaticallyChecksForUpdates(true);
    } else {
        m_updater.setAutomaticallyChecksForUpdates(false);
    }
}

void AppUpdater::resetAppcast()
{
    const QString version
        = m_shortVersion.isEmpty() ? vx::Bundle::main().shortVersion() : m_shortVersion;
    // The build's own version is enough to select beta: 7.1b2 does, 7.1 does not.
    const bool beta = m_defaults.boolForKey(ShowBetaReleasesKey) || m_forceBeta
        || version.contains(QLatin1Char('b'));
    m_defaults.setObject(feedURL(m_feedBase, beta), AppDefaultPreferences::FeedURLKey);
    m_defaults.synchronize();
}

void AppUpdater::checkForUpdates()
{
    m_updater.checkForUpdates();
}

void AppUpdater::checkForBetaUpdates()
{
    if (m_defaults.boolForKey(ShowBetaReleasesKey)) {
        checkForUpdates();
        return;
    }
    // The check reads the feed address as it starts, so only this one check uses the beta feed.
    m_forceBeta = true;
    resetAppcast();
    checkForUpdates();
    // Cleared before the reset; otherwise the beta address would be written again and stay.
    m_forceBeta = false;
    resetAppcast();
}
