#pragma once

#include "src/app/appcomponents.h"
#include "src/app/update/softwareupdater.h"

#include <QObject>

namespace vx
{
class UserDefaults;
}

// The application's side of update checking: it chooses the feed address (the system
// generation's feed, on the beta channel for beta builds and for users who want betas), starts
// the automatic checks of a regular launch, and runs the checks the menus ask for. An agent
// never checks.
class AppUpdater : public QObject, public AppUpdateChecker
{
    Q_OBJECT
public:
    inline static const QString ShowBetaReleasesKey = QStringLiteral("ShowBetaReleases");
    inline static const QString CheckAtStartupKey = QStringLiteral("SUCheckAtStartup");

    explicit AppUpdater(vx::UserDefaults &defaults, QObject *parent = nullptr);

    // The feed address: the base, "?feed=VX7", this system's suffix and "-BETA" for the beta
    // channel.
    static QString feedURL(const QString &base, bool beta);

    void setup(bool agentMode) override;
    // Rewrites "SUFeedURL" for the channel that applies now.
    void resetAppcast() override;
    void checkForUpdates() override;
    // One check on the beta channel; the feed address is put back afterwards unless the user
    // wants betas anyway.
    void checkForBetaUpdates() override;
    void cancelChecks() override { m_updater.cancelForQuit(); }

    SoftwareUpdater &suUpdaterObj() { return m_updater; }
    // Whether setup made this object the one the updater reports to (not in an agent).
    bool isUpdaterDelegate() const { return m_isDelegate; }
    // The running build's short version ("CFBundleShortVersionString" unless set); a "b" in it
    // marks a beta build.
    void setShortVersion(const QString &version) { m_shortVersion = version; }
    // Where the feeds live; the application's update address unless set.
    void setFeedBase(const QString &base) { m_feedBase = base; }

private:
    vx::UserDefaults &m_defaults;
    SoftwareUpdater m_updater;
    bool m_forceBeta = false;
    bool m_isDelegate = false;
    QString m_shortVersion;
    QString m_feedBase;
};
