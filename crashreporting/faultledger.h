#pragma once

// The SDK's one public class and the controller behind it. Starting the SDK installs crash
// capture, then hands the rest to the controller's own queue: load (or reuse) the server
// settings, configure the application on the server, turn the crash records of earlier runs
// into reports, ask the user where the settings want that, and upload. Analytics and beta
// checks start alongside. Nothing is sent while the settings endpoint is empty.

#include "crashreporting/flgclient.h"
#include "crashreporting/flgcontext.h"
#include "crashreporting/flgqueue.h"
#include "crashreporting/flgrecordprocessor.h"
#include "crashreporting/flgsettings.h"
#include "crashreporting/flgstackframe.h"

#include <QDateTime>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class FLGAnalyticsController;
class QTimer;
class FLGBetaClient;
class FLGBetaController;
class FLGCrashFile;
class FLGSDKController;

// The question asked before reports are sent when the server settings want it.
struct FLGPermissionAlert {
    QString title;
    QString message;
    QString sendTitle;
    QString alwaysSendTitle; // empty: no such button
    QString cancelTitle;
    // Unanswered: the alert was closed without a button (Escape, the close button, the
    // session ending); the reports wait for the next start, which asks again.
    enum class Answer { Send, AlwaysSend, Cancel, Unanswered };
};
using FLGPermissionPrompt = std::function<FLGPermissionAlert::Answer(const FLGPermissionAlert &)>;

class FLGSDKControllerDelegate
{
public:
    virtual ~FLGSDKControllerDelegate() = default;
    virtual void controllerDidLoadSettings(const FLGSettings &settings) = 0;
    virtual void controllerWillProcessFile(FLGCrashFile &file) = 0;
    virtual void controllerCompletedSubmissions() { }
    // Whether the crash context keeps a list of the other running processes (refreshed every
    // thirty seconds while on). The start-up flow never asks for it.
    virtual void controllerCollectProcesses(bool collect) { (void)collect; }
};

// The application's optional delegate (none of the suite's programs sets one).
class FaultledgerDelegate
{
public:
    virtual ~FaultledgerDelegate() = default;
    virtual void faultledgerDidDetectCrashDuringPreviousExecution() { }
    virtual void faultledgerDidDetectCrashDuringPreviousExecution(const FLGCrashFile &) { }
    // A text that identifies the user for conversion tracking (recorded as the advertising
    // identifier); none by default.
    virtual std::optional<QString> faultledgerIdentifierForConversionTracking()
    {
        return std::nullopt;
    }
};

class FLGSDKController
{
public:
    // The user default that names the reporting server's base address; empty sends nothing.
    static inline const QString serverBaseURLKey = QStringLiteral("FLGServerBaseURL");
    static inline const QString buildInstanceIdentifierKey
        = QStringLiteral("faultledger_build_instance_identifier");

    explicit FLGSDKController(const QString &cachePath = FLGRecordProcessor::defaultCachePath());
    ~FLGSDKController();

    void setDelegate(FLGSDKControllerDelegate *delegate) { m_delegate = delegate; }
    void setSettingsClient(FLGSettingsClient *client) { m_settingsClient = client; }
    const FLGRecordProcessor &files() const { return m_files; }

    bool setup() { return m_files.setup(); }
    // The running session's record and log, which this run's processing leaves alone.
    void setRunningSession(const QString &stem) { m_files.setRunningSession(stem); }
    // "FaultledgerAPIEndpoint" of the bundle or environment, else the user default
    // "FLGServerBaseURL" of the program's own domain or, for the suite's helpers, of the main
    // application's; empty when none is set.
    static QString settingsEndpoint();
    QString settingsCachePath() const;

    bool beginStartupFlowAfterDelay(double delay);
    void loadSettings(std::function<void()> completion);
    bool shouldLoadSettings() const;
    bool isFirstLaunchForThisBuild() const;
    void startReportingAfterDelay(double delay);
    static bool isARejectedError(const vx::Error &error);

    // Where the permission question goes (on the application's main thread). Without one the
    // prepared reports wait for a later run.
    void setPermissionPrompt(FLGPermissionPrompt prompt) { m_prompt = std::move(prompt); }
    // One second of the retry schedules, in milliseconds (tests shorten it).
    void setSecondForTesting(int milliseconds) { m_second = milliseconds; }
    // Takes over the timed retries (settings reload, configuration, uploads): the scheduler is
    // given the delay in seconds and the work, which it may run whenever it likes from any
    // thread (the work goes to the submission queue itself).
    using Scheduler = std::function<void(qint64 seconds, std::function<void()> work)>;
    void setSchedulerForTesting(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    std::optional<FLGSettings> settings() const;
    quint32 retryInterval() const { return m_retryInterval; }
    // Waits until the work queued so far on the submission queue has run (tests).
    void drain()
    {
        m_queue->sync([] {});
    }

private:
    void didLoadSettings(const FLGSettings &settings);
    void onboardOrStartReportColletion();
    void configure(bool asNewApp);
    void startReportCollection();
    void processExistingRecords(bool skipPermission);
    void displayPermissionAlert();
    void submitReportsSettingAlwaysFlag(bool always);
    void ignoreReports();
    void submitFiles();
    void submitInvalidFiles();
    void after(qint64 seconds, std::function<void()> work);

    FLGRecordProcessor m_files;
    std::unique_ptr<FLGDispatchQueue> m_queue;
    FLGSDKControllerDelegate *m_delegate = nullptr;
    FLGSettingsClient *m_settingsClient = nullptr;
    std::optional<FLGSettings> m_settings;
    double m_delay = 1.0;
    std::atomic<quint32> m_retryInterval = 10;
    bool m_retrying = false;
    FLGPermissionPrompt m_prompt;
    int m_second = 1000;
    Scheduler m_scheduler;
};

class Faultledger : public FLGClientDelegate, public FLGSDKControllerDelegate
{
public:
    static inline const QString version = QStringLiteral("2.2.5");

    static Faultledger &sharedInstance();

    // The suite's one switch for crash reports: "AppEnableCrashReports" in the main
    // application's defaults domain, off until the user turns it on. The main application reads
    // it through its own defaults; the menu-bar application and the agent ask here before they
    // start the SDK, so that with the switch off none of them contacts the reporting server.
    static inline const QString suiteDefaultsDomain = QStringLiteral("com.quillfen.vermilox7");
    static inline const QString enableCrashReportsKey = QStringLiteral("AppEnableCrashReports");
    static bool suiteCrashReportsEnabled();
    // How the menu-bar application and the agent start the SDK: only with the switch on, and
    // as the older generation "2.1.2" they carry. Null when the switch is off.
    static Faultledger *startSuiteHelper(const QString &apiKey);
    // The generation this process runs: "2.2.5", or "2.1.2" in the helpers.
    static QString sdkVersion();

    // Raises vx::Exception "FaultledgerException" for an empty key. A second start only logs.
    static Faultledger &startWithAPIKey(
        const QString &apiKey, FaultledgerDelegate *delegate = nullptr, double delay = 1.0);

    static void setUserIdentifier(const QString &identifier);
    static void setUserName(const QString &name);
    static void setUserEmail(const QString &email);
    // Custom attributes attached to every report (strings, numbers, addresses, or anything
    // that converts to text).
    static void setObjectValue(const QVariant &value, const QString &key);
    static void setIntValue(int value, const QString &key);
    static void setBoolValue(bool value, const QString &key);
    static void setFloatValue(float value, const QString &key);
    // The framework the application is built with, sent with its reports.
    static void setDevelopmentPlatformName(const QString &name);
    static void setDevelopmentPlatformVersion(const QString &version);
    // Records an exception of the application's own (name, reason, frames) in the crash
    // context; it goes with the next crash record of this run. Nothing before the start.
    static void recordExceptionName(
        const QString &name, const QString &reason, const QList<FLGStackFrame> &frames);
    // A user value as text: a string as it is, anything else that converts to text as that
    // text; nothing otherwise.
    static QString confirmCustomIdentifierValue(const QVariant &value);

    // A host that describes itself ("APIKey" and the like) before starting the SDK through
    // start(), which insists on it.
    void setKitInfo(const QVariantMap &kitInfo) { m_kitInfo = kitInfo; }
    QVariantMap kitInfo() const { return m_kitInfo; }
    void start();
    // Library name to version, sent with the app configuration.
    void setSDKKitVersions(const QMap<QString, QString> &versions);
    QMap<QString, QString> SDKKitVersions() const { return m_kitVersions; }

    QString crashMarkerFilePath() const;
    // The settings the server sent last (log size and attribute limit), for the custom log.
    quint64 logBufferSize() const { return m_logBufferSize; }
    quint32 attributesCount() const { return m_attributesCount; }
    bool isSettingsLoaded() const { return m_isSettingsLoaded; }
    // Checks the handlers, then dies by an invalid instruction (a test of the whole path).
    [[noreturn]] void crash();
    // Checks the handlers, then reads past the end of an empty array: an uncaught exception.
    [[noreturn]] void raiseException();

    QString apiKey() const { return m_apiKey; }
    static void setDebugMode(bool on);
    static bool debugMode();
    bool lastSessionWasCrash() const { return m_lastSessionWasCrash; }
    // Before the start: no crash capture is installed.
    void setDisableCrashReporting(bool disable) { m_disableCrashReporting = disable; }
    FLGSDKController *controller() const { return m_controller.get(); }
    FLGAnalyticsController *analyticsController() const { return m_analytics.get(); }
    // See FLGSDKController::setPermissionPrompt; may be set before or after the start.
    void setPermissionPrompt(FLGPermissionPrompt prompt);

    // FLGClientDelegate
    QString APIKey() const override { return m_apiKey; }
    std::optional<FLGIcon> icon() const override;

    // The application delegate's identifier for conversion tracking, or nothing.
    std::optional<QString> conversionTrackingIdentifier() const;
    bool collectProcesses() const { return m_collectProcesses; }
    // The period of the process-list refresh, thirty seconds (tests shorten it).
    void setThirtySecondIntervalForTesting(int milliseconds)
    {
        m_thirtySecondInterval = milliseconds;
    }

    // FLGSDKControllerDelegate
    void controllerDidLoadSettings(const FLGSettings &settings) override;
    void controllerWillProcessFile(FLGCrashFile &file) override;
    void controllerCollectProcesses(bool collect) override;

private:
    Faultledger() = default;
    void initialize(const QString &apiKey, double delay);
    void setupCrashHandling(const QString &sessionIdentifier);
    void checkForCrashMarker();
    void startThirtySecondIntervalIfNeeded();
    void updateThirtySecondIntervalData();

    QString m_apiKey;
    FaultledgerDelegate *m_delegate = nullptr;
    std::unique_ptr<FLGSDKController> m_controller;
    std::unique_ptr<FLGSettingsClient> m_settingsClient;
    std::unique_ptr<FLGBetaClient> m_betaClient;
    std::unique_ptr<FLGBetaController> m_betaController;
    std::unique_ptr<FLGAnalyticsController> m_analytics;
    std::unique_ptr<FLGAppIconController> m_appIconController;
    FLGPermissionPrompt m_prompt;
    std::atomic<bool> m_lastSessionWasCrash = false;
    bool m_disableCrashReporting = false;
    bool m_started = false;
    QVariantMap m_kitInfo;
    QMap<QString, QString> m_kitVersions;
    std::atomic<quint64> m_logBufferSize = 0;
    std::atomic<quint32> m_attributesCount = 0;
    std::atomic<bool> m_isSettingsLoaded = false;
    std::atomic<bool> m_collectProcesses = false;
    std::atomic<int> m_thirtySecondInterval = 30000;
    QTimer *m_thirtySecondTimer = nullptr; // on the main thread
    // Strings the crash context points at for the whole run.
    QByteArray m_contextStrings[7];
};
