#pragma once

// Usage events (installed, launched, crashed) logged into per-priority event files of session
// fragments; maintenance closes the fragments, compresses them with gzip, uploads them to the
// analytics address of the server settings and deletes what was sent.

#include "crashreporting/flgeventlog.h"
#include "crashreporting/flgqueue.h"

#include "platform/core/error.h"

#include <QDateTime>
#include <QTimer>
#include <QUrl>

#include <QList>
#include <QMutex>
#include <QPair>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class FLGSettings;
class FLGSettingsClient;

inline constexpr const char *FLGAnalyticsControllerErrorDomain
    = "FLGAnalyticsControllerErrorDomain";

using FLGAnalyticsCompletion = std::function<void(const vx::Error &)>;

// Identifiers and timestamps of events and fragments (tests give fixed ones).
struct FLGAnalyticsGenerators {
    std::function<QString()> identifier; // a new random UUID text
    std::function<quint64()> timestamp; // milliseconds since 1970
    static FLGAnalyticsGenerators standard();
};

// A usage event: its payload is {"eventId":"<id>", "<key>":"<value>", ...}, unescaped.
class FLGAnalyticsEvent : public FLGEventLogEvent
{
public:
    static FLGAnalyticsEvent applicationInstalled(
        quint64 timestamp, const QString &eventIdentifier);
    static FLGAnalyticsEvent applicationLaunched(quint64 timestamp, const QString &eventIdentifier);
    static FLGAnalyticsEvent applicationCrashed(quint64 timestamp, const QString &eventIdentifier);
    FLGAnalyticsEvent(qint64 priority, quint64 timestamp, const QString &key,
        const QString &eventIdentifier, const QList<QPair<QString, QString>> &values = {});
};

// The metadata line that opens every event file: the crash context's facts and the bundle's
// identifier and versions, as JSON.
class FLGAnalyticsMetadata
{
public:
    // Nothing without a crash context.
    static std::optional<QByteArray> metadataJSONData(const QVariantMap &infoDictionary);
};

// Compresses one file into another with the gzip wrapper, binding zlib at run time among the
// images already loaded; false (and the error) when zlib is missing or a step fails.
bool FLGGZipFile(const QString &source, const QString &target, vx::Error *error);

// What the controller needs of the running SDK (tests give their own).
struct FLGAnalyticsEnvironment {
    // Whether the crash context exists: without it the feature switch is off.
    std::function<bool()> contextAvailable;
    QByteArray metadataJSON;
    // Whether an install event is due in this run.
    std::function<bool()> shouldGenerateInstallEvent;
    // Nothing without a crash context or when the metadata cannot be encoded.
    static std::optional<FLGAnalyticsEnvironment> standard();
};

class FLGAnalyticsController
{
public:
    // True when JSON encoding exists and the application is not an extension.
    static bool supported();

    // Nothing when the first session fragment cannot be prepared.
    static std::unique_ptr<FLGAnalyticsController> create(FLGSettingsClient *settingsClient,
        const QString &sessionIdentifier, const QString &analyticsRootDirectory,
        FLGAnalyticsGenerators generators, FLGAnalyticsEnvironment environment);
    ~FLGAnalyticsController();

    void setSettings(const FLGSettings &settings);
    void logAppInstalled();
    void logAppLaunched();
    void logPreviousSessionCrashedOnDate(const QDateTime &date);
    void logEvent(const FLGEventLogEvent &event);

    void maintainSessionFragments(FLGAnalyticsCompletion completion);
    void maintainSessionFragmentsIgnoringError();

    // The steps of maintenance; each runs on the maintenance queue.
    void openNewSessionFragment(FLGAnalyticsCompletion completion);
    void packageClosedSessionFragments(FLGAnalyticsCompletion completion);
    void transmitPackagedSessionFragments(FLGAnalyticsCompletion completion);
    void pruneSessionFragmentLogFiles(FLGAnalyticsCompletion completion);
    void cleanUpRepository(FLGAnalyticsCompletion completion);

    bool featureSwitchEnabled() const;
    QString currentSessionFragmentDirectory() const;
    const FLGEventLogSessionRepository &repository() const { return m_repository; }
    // Waits until the work queued so far on every queue has run (tests).
    void drain();
    // Whether the maintenance timer is armed, and when it fires first (tests).
    std::optional<qint64> maintenanceTimerFirstDelayMilliseconds() const;

    static inline const QString lastSessionIdentifierKey
        = QStringLiteral("com.faultledger.insights.lastsessionidentifier");
    static inline const QString lastSessionTimestampKey
        = QStringLiteral("com.faultledger.insights.lastsessiontimestamp");
    static inline const QString lastSessionMetadataKey
        = QStringLiteral("com.faultledger.insights.lastsessionmetadata");
    static inline const QString lastMaintenanceDateKey
        = QStringLiteral("com.faultledger.insights.lastmaintenancedate");

private:
    FLGAnalyticsController(FLGSettingsClient *settingsClient, const QString &sessionIdentifier,
        const QString &analyticsRootDirectory, FLGAnalyticsGenerators generators,
        FLGAnalyticsEnvironment environment);
    bool prepareNewSessionFragment(const QString &identifier, quint64 timestamp, vx::Error *error);
    void logEventOnQueue(const FLGEventLogEvent &event);
    void scheduleSessionMaintenance();
    void armSessionMaintenance(quint64 schedule, qint64 delay, qint64 interval);
    void handleDisabledFeatureSwitch();
    bool packageSessionFragment(const QString &fragment, vx::Error *error);
    void transmitNext(FLGAnalyticsCompletion completion);

    FLGSettingsClient *m_settingsClient;
    QString m_sessionIdentifier;
    QString m_root;
    FLGAnalyticsGenerators m_generators;
    FLGAnalyticsEnvironment m_environment;
    quint64 m_sessionTimestamp;
    FLGEventLogSessionRepository m_repository;

    QString m_fragmentIdentifier;
    quint64 m_fragmentTimestamp = 0;
    QString m_fragmentDirectory;
    mutable QMutex m_fragmentMutex;
    std::optional<qint64> m_timerFirstDelay;

    std::unique_ptr<FLGDispatchQueue> m_maintenanceQueue;
    std::array<std::unique_ptr<FLGDispatchQueue>, 3> m_priorityQueues;
    std::array<QString, 3> m_eventFilePaths;
    std::array<std::unique_ptr<FLGEventLogFile>, 3> m_eventFiles;
    // Counts the maintenance schedules armed; a timer of an older one does nothing
    // (used on the maintenance queue only).
    quint64 m_maintenanceSchedule = 0;
    std::optional<QStringList> m_fragmentsToTransmit;
    QMutex m_uploadMutex;
    QWaitCondition m_uploadFinished;
    int m_uploadsRunning = 0;
    // Maintenance runs hop from stage to stage on the maintenance queue; none starts its next
    // stage once the controller closes.
    std::atomic<int> m_maintenanceRuns = 0;
    std::atomic<bool> m_closing = false;

    // Copied from the settings on the maintenance queue.
    std::atomic<bool> m_haveSettings = false;
    std::atomic<bool> m_settingsShouldCollectAnalytics = false;
    QUrl m_settingsAnalyticsURL;
    std::atomic<quint64> m_settingsMaxByteSizePerFile = 0;
    quint32 m_settingsFlushIntervalSecs = 0;
    quint32 m_settingsMaxPendingSendFileCount = 0;
    bool m_loggedAnalyticsEnabled = false;
    std::atomic<bool> m_performMaintenanceAfterSettingsArrive = false;

    QString m_lastSessionIdentifier;
    quint64 m_lastSessionTimestamp = 0;
    QByteArray m_lastSessionMetadata;
};
