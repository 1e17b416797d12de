#pragma once

#include "clients/hotkeys/urldownloader.h"
#include "src/app/update/updatealert.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace vx
{
class UserDefaults;
}

// One release of the update feed.
struct UpdateItem {
    QString title;
    // The build number compared with the running one ("CFBundleVersion").
    QString version;
    // What the user is shown ("CFBundleShortVersionString"); the version when the feed has none.
    QString displayVersion;
    // Release notes as HTML.
    QString releaseNotes;
    QUrl link;
};

// The update feed: an RSS document whose items carry <version>, <shortVersionString>,
// <title>, <description> (HTML release notes) and <link>.
namespace UpdateFeed
{
// What the updater reads at most: the feed, and the release notes of one item in it.
inline constexpr qint64 MaximumFeedSize = 2 * 1024 * 1024;
inline constexpr qsizetype MaximumReleaseNotesLength = 5 * 1024 * 1024;
// Elements nested deeper than this make the answer no feed (real feeds nest about six deep).
inline constexpr int MaximumDepth = 64;

// The items of the feed; empty, with *error, when it is no feed. Iterative, so no nesting
// reaches the stack; safe to call on any thread.
QList<UpdateItem> parse(const QByteArray &data, QString *error = nullptr);
// The newest item by version; none for an empty list.
std::optional<UpdateItem> newest(const QList<UpdateItem> &items);
// Orders two versions: negative when a is older than b, 0 when equal, positive when newer.
// Numbers compare as numbers, letters as text; a release is newer than its pre-releases
// ("7.1b2" < "7.1" < "7.1.1").
int compareVersions(const QString &a, const QString &b);
} // namespace UpdateFeed

// Reads the update feed named by the default "SUFeedURL" and tells the user of a newer
// version. The suite itself is updated by the package manager (or by replacing the downloaded
// copy): the announcement shows the release notes and says how; nothing replaces the running
// program. Automatic checks run in the background once per check interval, remembered across
// launches in "SULastCheckTime".
class SoftwareUpdater : public QObject, private URLDownloaderDelegate
{
    Q_OBJECT
public:
    inline static const QString FeedURLKey = QStringLiteral("SUFeedURL");
    inline static const QString LastCheckTimeKey = QStringLiteral("SULastCheckTime");
    inline static const QString AutomaticChecksKey = QStringLiteral("SUEnableAutomaticChecks");
    static constexpr std::chrono::hours DefaultCheckInterval { 24 };

    explicit SoftwareUpdater(vx::UserDefaults &defaults, QObject *parent = nullptr);
    ~SoftwareUpdater() override;

    // The user asked: every outcome is told, an error and "up to date" included.
    void checkForUpdates();
    // Quiet unless a newer version is found; errors only go to the log.
    void checkForUpdatesInBackground();
    bool isChecking() const { return m_downloader != nullptr || m_parsing; }
    // Quit or logout: a check under way ends silently and nothing is told from now on (a
    // modal alert would hold the quit up).
    void cancelForQuit();

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    bool isAutomaticCheckScheduled() const { return m_automaticTimer.isActive(); }
    void setCheckInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // The running build; the bundle's "CFBundleVersion" unless set.
    void setCurrentVersion(const QString &version) { m_currentVersion = version; }
    QString currentVersion() const;

    // The window of the last announcement, while it is open.
    UpdateAlert *announcement() const { return m_alert; }

Q_SIGNALS:
    // A check asks the feed at this address.
    void checkStarted(const QUrl &feed);
    void updateFound(const UpdateItem &item);
    void noUpdateFound();
    void checkFailed(const QString &reason);

private:
    void startCheck(bool userInitiated);
    void didSucceedWithData(const QByteArray &data) override;
    void didFailWithError(const vx::Error &error) override;
    // The parsed feed, back on this object's thread.
    void feedParsed(quint64 check, const QList<UpdateItem> &items, const QString &error);
    void stopDownload();
    void finishCheck();
    void fail(const QString &reason);
    void scheduleAutomaticCheck();
    void announce(const UpdateItem &item);

    vx::UserDefaults &m_defaults;
    // The check under way; null between checks.
    URLDownloader *m_downloader = nullptr;
    QUrl m_checkingFeed;
    // Each check has a number; a parse that comes back for an older one is dropped.
    quint64 m_check = 0;
    bool m_parsing = false;
    bool m_quitting = false;
    bool m_userInitiated = false;
    QTimer m_automaticTimer;
    std::chrono::milliseconds m_interval = DefaultCheckInterval;
    std::function<QDateTime()> m_clock;
    QString m_currentVersion;
    QPointer<UpdateAlert> m_alert;
};
