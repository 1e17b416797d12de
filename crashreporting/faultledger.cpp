/*
 * Starts crash reporting for the process and carries the records of earlier runs to a reporting
 * server. initialize() builds the controller, the crash context and the clients, then checks the
 * crash marker and enters beginStartupFlowAfterDelay(), an order the later steps rely on. From
 * there the controller loads settings, has records turned into files under prepared/, asks
 * permission where the settings want it, moves the files to sendable/ and uploads them one at a
 * time. Follow-up steps and retries run on the controller's queue; the prompt and the delegate's
 * crash and completion notices go through onMainQueue().
 */
#include "crashreporting/faultledger.h"

#include "crashreporting/flganalytics.h"
#include "crashreporting/flgbeta.h"
#include "crashreporting/flgcrashfile.h"
#include "crashreporting/flgdebug.h"
#include "crashreporting/flghost.h"
#include "crashreporting/flglogging.h"
#include "crashreporting/flguuid.h"
#include "crashreporting/flgvariant.h"

#include "platform/core/bundle.h"
#include "platform/core/userdefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace
{

// Work for the application's main thread; run at once when there is no application object.
void onMainQueue(std::function<void()> work)
{
    // A queued connection defers the work even when the caller is already on the main thread, so
    // callers capture by value and must not expect it to have run on return.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    else
        work();
}

QStringList visibleEntries(const QString &directory)
{
    // Sorted by name, and empty for a missing directory. The submit methods take the first entry,
    // so files go out in name order.
    return QDir(directory).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// FLGSDKController --------------------------------------------------------------------------

FLGSDKController::FLGSDKController(const QString &cachePath)
    : m_files(cachePath)
    , m_queue(std::make_unique<FLGDispatchQueue>(QStringLiteral("com.faultledger.submission")))
{
    m_files.willProcessFile = [this](FLGCrashFile &file) {
        if (m_delegate)
            m_delegate->controllerWillProcessFile(file);
    };
}

FLGSDKController::~FLGSDKController() = default;

QString FLGSDKController::settingsEndpoint()
{
    // The first source that names a server wins: the bundle's info dictionary, the program's own
    // defaults, then the suite's domain. The defaults are trimmed, so a value of blanks counts as
    // unset; an empty result means that no server is set.
    const QString custom = FLGHostCustomEndpoint(vx::Bundle::main().infoDictionary());
    if (!custom.isEmpty())
        return custom;
    const QString own = vx::UserDefaults::standard().stringForKey(serverBaseURLKey).trimmed();
    if (!own.isEmpty())
        return own;
    return vx::UserDefaults(Faultledger::suiteDefaultsDomain)
        .stringForKey(serverBaseURLKey)
        .trimmed();
}

QString FLGSDKController::settingsCachePath() const
{
    // The directory name is a hash of the endpoint, so a change of server leads to another cache
    // file and the old server's settings are not picked up.
    return QDir(m_files.cachePath())
        .filePath(FLGHashNSString(settingsEndpoint()) + QStringLiteral("/settings.plist"));
}

std::optional<FLGSettings> FLGSDKController::settings() const
{
    std::optional<FLGSettings> result;
    m_queue->sync([&] { result = m_settings; });
    return result;
}

void FLGSDKController::after(qint64 seconds, std::function<void()> work)
{
    // A scheduler, when set, replaces only the waiting: the work still goes to the queue, as
    // callers count on for the state they touch.
    if (m_scheduler) {
        m_scheduler(seconds, [this, work = std::move(work)] { m_queue->async(work); });
        return;
    }
    m_queue->after(seconds * m_second, std::move(work));
}

bool FLGSDKController::beginStartupFlowAfterDelay(double delay)
{
    // Kept because collection may begin much later, in startReportCollection(), once the settings
    // have arrived.
    m_delay = delay;
    if (settingsEndpoint().isEmpty()) {
        // Records stay where they are until a server is named, but only those of the latest
        // crashes: a program that crashes often must not fill the disk with them.
        FLGDebugLog("[Faultledger] No reporting server is set, nothing will be sent");
        after(qint64(delay),
            [this] { m_files.pruneRecords(FLGRecordProcessor::recordsKeptWithoutServer); });
        return true;
    }
    const bool current = FLGCurrentSDKVariant() == FLGSDKVariant::Current;
    if (const std::optional<FLGSettings> cached
        = FLGSettings::initWithCachePath(settingsCachePath())) {
        // The older generation keeps the cached settings to itself until the new ones load.
        if (current)
            didLoadSettings(*cached);
        else
            m_settings = cached;
    }
    if (shouldLoadSettings()) {
        // The completion runs only after a successful load has filled m_settings, so the optional
        // can be dereferenced; until a load succeeds, no records are processed by this route.
        loadSettings([this] {
            didLoadSettings(*m_settings);
            onboardOrStartReportColletion();
        });
    } else {
        startReportingAfterDelay(delay);
    }
    return true;
}

bool FLGSDKController::isFirstLaunchForThisBuild() const
{
    const QString stored = vx::UserDefaults::standard().stringForKey(buildInstanceIdentifierKey);
    // The stored identifier is written by loadSettings() after an answer arrives, so this stays
    // true for a new build until its first successful request. Without a client there is nothing
    // to compare and the result is true.
    return !m_settingsClient || stored != m_settingsClient->instanceIdentifier();
}

bool FLGSDKController::shouldLoadSettings() const
{
    if (FLGCurrentSDKVariant() == FLGSDKVariant::V2_1_2)
        return !m_settings || FLGDebugMode() || m_settings->isOutdated();
    return !m_settings || FLGDebugMode() || m_settings->isOutdated() || isFirstLaunchForThisBuild();
}

void FLGSDKController::didLoadSettings(const FLGSettings &settings)
{
    m_settings = settings;
    if (m_delegate)
        m_delegate->controllerDidLoadSettings(settings);
}

void FLGSDKController::loadSettings(std::function<void()> completion)
{
    m_queue->async([this, completion] {
        // While a retry is pending, further calls are dropped together with their completions; the
        // pending retry carries the completion it was scheduled with.
        if (m_retrying || !m_settingsClient)
            return;
        FLGDebugLog("[Faultledger] Loading settings");
        m_settingsClient->loadSettingsWithCompletion(
            [this, completion](const std::optional<QVariantMap> &answer, const vx::Error &error) {
                if (answer) {
                    vx::UserDefaults &defaults = vx::UserDefaults::standard();
                    defaults.setObject(
                        m_settingsClient->instanceIdentifier(), buildInstanceIdentifierKey);
                    defaults.synchronize();
                    m_queue->async([this, answer, completion] {
                        m_retrying = false;
                        const QString cachePath = settingsCachePath();
                        m_files.createDirectoryAtPath(QFileInfo(cachePath).path());
                        std::optional<FLGSettings> stored;
                        // The answer is written and read back rather than used directly, so the
                        // settings in force are those the next launch will find. If either step
                        // fails, the former settings stay and the completion is not run.
                        if (FLGSettings::writeSettings(*answer, cachePath))
                            stored = FLGSettings::initWithCachePath(cachePath);
                        if (!stored) {
                            FLGDebugLog("[Faultledger] Could not cache settings to disk");
                            return;
                        }
                        m_settings = stored;
                        FLGDebugLog("[Faultledger] Settings loaded");
                        if (completion)
                            completion();
                    });
                    return;
                }
                FLGDebugLog("[Faultledger] Failed to load settings %@", error);
                FLGDebugLog("[Faultledger] Settings load scheduled (%lld)", qint64(600));
                // Set before the retry is scheduled, so requests made in the meantime meet the
                // guard at the top. The retry clears the flag first, or its own loadSettings()
                // call would be dropped too. Failed loads are repeated every 600 seconds without a
                // limit.
                m_queue->sync([this] { m_retrying = true; });
                after(600, [this, completion] {
                    m_retrying = false;
                    loadSettings(completion);
                });
            });
    });
}

void FLGSDKController::onboardOrStartReportColletion()
{
    // A new application is configured first and this path ends there: configure() reloads the
    // settings with no completion, so it does not start collection.
    if (m_settings->appNeedsOnboarding()) {
        FLGDebugLog("[Faultledger] Application not yet configured");
        configure(true);
        return;
    }
    if (m_settings->requiresUpdate())
        configure(false);
    startReportCollection();
}

void FLGSDKController::configure(bool asNewApp)
{
    FLGDebugLog("[Faultledger] Configuring application");
    m_settingsClient->configureApplicationUsingURL(
        m_settings->appURL(), asNewApp, [this, asNewApp](const vx::Error &error) {
            if (error) {
                FLGDebugLog("[Faultledger] failed to configure %@", error);
                after(60, [this, asNewApp] { configure(asNewApp); });
                return;
            }
            FLGDebugLog("[Faultledger] Configured application");
            loadSettings(nullptr);
        });
}

void FLGSDKController::startReportCollection()
{
    if (m_settings && m_settings->shouldCollectCrashReports()) {
        startReportingAfterDelay(m_delay);
        return;
    }
    // The records of earlier runs stay where they are for a run that may send them.
    FLGDebugLog("[Faultledger] Crash report collection disabled");
}

void FLGSDKController::startReportingAfterDelay(double delay)
{
    FLGDebugLog("[Faultledger] Starting report processing in %.01f second(s)...", delay);
    // The cast drops the fraction, so a delay of 2.5 waits 2 seconds. Passing false means that
    // permission still has to be asked where the settings require it.
    after(qint64(delay), [this] { processExistingRecords(false); });
}

void FLGSDKController::processExistingRecords(bool skipPermission)
{
    if (!m_files.processExistingRecords())
        return;
    submitInvalidFiles();
    if (visibleEntries(m_files.preparedDirectory()).isEmpty()) {
        FLGDebugLog("[Faultledger] No prepared files found, submission process complete");
        // Reports whose upload failed earlier (in this run or a previous one) wait in
        // sendable/: a retry comes through here and sends them.
        if (!visibleEntries(m_files.sendableDirectory()).isEmpty())
            submitFiles();
        return;
    }
    const bool extension
        = FLGCurrentSDKVariant() == FLGSDKVariant::Current && FLGHostIsAppExtension();
    if (m_settings && m_settings->shouldRequestPermissionToSubmit() && !skipPermission
        && !extension) {
        displayPermissionAlert();
        return;
    }
    // The move marks the reports as cleared for sending: a later pass that finds prepared/ empty
    // uploads what is in sendable/ without asking again.
    if (m_files.moveItemsFromDirectory(m_files.preparedDirectory(), m_files.sendableDirectory()))
        submitFiles();
    else
        FLGDebugLog("[Faultledger] Unable to move processed crashes to outbox");
}

void FLGSDKController::displayPermissionAlert()
{
    if (FLGHostIsAppExtension()) {
        m_queue->async([this] { submitReportsSettingAlwaysFlag(false); });
        return;
    }
    if (!m_prompt) {
        // Nobody can answer: the reports wait in prepared/ for a run that can ask.
        FLGDebugLog("[Faultledger] No permission prompt, prepared reports are kept");
        return;
    }
    FLGPermissionAlert alert;
    alert.title = m_settings->interactivePromptTitle();
    alert.message = m_settings->interactivePromptMessage();
    alert.cancelTitle = m_settings->interactivePromptCancelTitle();
    alert.sendTitle = m_settings->interactivePromptSendTitle();
    if (m_settings->shouldIncludeInteractiveAlwaysSendOption())
        alert.alwaysSendTitle = m_settings->interactivePromptAlwaysSendTitle();
    FLGDebugLog("[Faultledger] Displaying permission alert");
    // The prompt and the texts are copied, so replacing the prompt or the settings does not change
    // an alert already queued. The prompt returns its answer directly, so the main thread stays in
    // it until it returns.
    onMainQueue([this, alert, prompt = m_prompt] {
        const FLGPermissionAlert::Answer answer = prompt(alert);
        m_queue->async([this, answer] {
            switch (answer) {
            case FLGPermissionAlert::Answer::Cancel:
                ignoreReports();
                break;
            case FLGPermissionAlert::Answer::Send:
                submitReportsSettingAlwaysFlag(false);
                break;
            case FLGPermissionAlert::Answer::AlwaysSend:
                submitReportsSettingAlwaysFlag(true);
                break;
            case FLGPermissionAlert::Answer::Unanswered:
                FLGDebugLog("[Faultledger] Permission alert closed unanswered, reports are kept");
                break;
            }
        });
    });
}

void FLGSDKController::submitReportsSettingAlwaysFlag(bool always)
{
    if (always)
        FLGSettings::setUserDesiresReportsAlwaysBeSent(true);
    if (m_files.moveItemsFromDirectory(m_files.preparedDirectory(), m_files.sendableDirectory()))
        submitFiles();
    else
        FLGDebugLog("[Faultledger] Unable to move processed crashes to outbox");
}

void FLGSDKController::ignoreReports()
{
    FLGDebugLog("[Faultledger] Ignoring Reports");
    // The sendable directory is emptied too, so a Cancel also drops reports that were allowed
    // earlier and are waiting for another upload attempt.
    for (const QString &directory : { m_files.preparedDirectory(), m_files.sendableDirectory() })
        m_files.enumerateFilesInDirectory(directory,
            [this](const QString &path, const QString &) { m_files.removeItemAtPath(path); });
}

bool FLGSDKController::isARejectedError(const vx::Error &error)
{
    // The callers treat this one code as final for the kind of upload tried: submitFiles() then
    // moves the file to the invalid directory, submitInvalidFiles() deletes it. Other errors lead
    // to a retry.
    return error.domain == QLatin1String(FLGClientErrorDomain) && error.code == -5;
}

void FLGSDKController::submitFiles()
{
    const QDir sendable(m_files.sendableDirectory());
    if (!sendable.exists()) {
        FLGDebugLog("[Faultledger] Unable to get sendable files");
        return;
    }
    const QStringList names = visibleEntries(sendable.path());
    if (names.isEmpty()) {
        FLGDebugLog("[Faultledger] No sendable files, submission process complete");
        onMainQueue([this] {
            if (m_delegate)
                m_delegate->controllerCompletedSubmissions();
        });
        return;
    }
    FLGDebugLog("[Faultledger] Submitting files");
    // One file per pass: with a and b waiting, a is uploaded and removed, the next call takes b,
    // and the one after finds nothing and reports completion.
    const QString path = sendable.filePath(names.first());
    const auto retryLater = [this](std::function<void()> then) {
        FLGDebugLog("[Faultledger] Submission retry scheduled (%lld)", qint64(m_retryInterval));
        // The interval doubles when the wait is over, not when it is scheduled. From 10, repeated
        // failures wait 10, 20, 40, 80, 160 and then 300 seconds, since 320 is cut to the limit.
        after(m_retryInterval, [this, then] {
            m_retryInterval = std::min<quint32>(m_retryInterval * 2, 300);
            then();
        });
    };
    if (!m_files.ensureReasonableFileAtPath(path)) {
        retryLater([this] { submitFiles(); });
        return;
    }
    m_settingsClient->submitFLGFileAtPath(
        path, m_settings->reportsURL(), [this, path, retryLater](const vx::Error &error) {
            m_queue->async([this, path, error, retryLater] {
                if (!error) {
                    m_retryInterval = 10;
                    FLGDebugLog("[Faultledger] Submitted file successfully");
                    // If the file cannot be removed the chain stops, as the next pass would pick
                    // and send the same file again.
                    if (m_files.removeItemAtPath(path))
                        submitFiles();
                } else if (isARejectedError(error)) {
                    FLGDebugLog("[Faultledger] Submission rejected");
                    // The report leaves the normal chain; submitInvalidFiles() takes it up when
                    // processExistingRecords() next gets that far.
                    m_files.moveItemAtPath(path, m_files.invalidDirectory());
                    submitFiles();
                } else {
                    // The settings may have moved the server: load them and collect again.
                    retryLater([this] { loadSettings([this] { startReportCollection(); }); });
                }
            });
        });
}

void FLGSDKController::submitInvalidFiles()
{
    QStringList names = visibleEntries(m_files.invalidDirectory());
    if (names.isEmpty()) {
        FLGDebugLog("[Faultledger] Alternate file submission complete");
        return;
    }
    FLGDebugLog("[Faultledger] Submitting alternate files");
    const QString path = QDir(m_files.invalidDirectory()).filePath(names.first());
    // The wait here is a fixed 300 seconds and leaves m_retryInterval alone, so trouble with these
    // files does not slow the normal uploads.
    const auto retryLater = [this] {
        FLGDebugLog("[Faultledger] Alternate submission retry scheduled (%lld)", qint64(300));
        after(300, [this] { submitInvalidFiles(); });
    };
    if (!m_files.ensureReasonableFileAtPath(path)) {
        retryLater();
        return;
    }
    m_settingsClient->submitInvalidRecordAtPath(
        path, m_settings->reportsURL(), [this, path, retryLater](const vx::Error &error) {
            m_queue->async([this, path, error, retryLater] {
                // A rejection counts as an end here, like success: both fall through to the
                // removal below, so a file does not go round between the two chains. Other errors
                // keep it for the next try.
                if (error && !isARejectedError(error)) {
                    retryLater();
                    return;
                }
                FLGDebugLog(error ? "[Faultledger] Alternate file rejected by server, giving up"
                                  : "[Faultledger] Submitted alternate file successfully");
                if (m_files.removeItemAtPath(path))
                    submitInvalidFiles();
            });
        });
}

// Faultledger -----------------------------------------------------------------------------

Faultledger &Faultledger::sharedInstance()
{
    // Lives as long as the process: its queues may still run while the process ends.
    static Faultledger *instance = new Faultledger;
    return *instance;
}

Faultledger &Faultledger::startWithAPIKey(
    const QString &apiKey, FaultledgerDelegate *delegate, double delay)
{
    Faultledger &instance = sharedInstance();
    // Set before initialize(), which asks the delegate for the conversion identifier and may
    // notify it of a crash. A null delegate keeps the former one; a non-null one is taken over
    // even when the start itself is ignored as a repeat.
    if (delegate)
        instance.m_delegate = delegate;
    instance.initialize(apiKey, delay);
    return instance;
}

bool Faultledger::suiteCrashReportsEnabled()
{
    return vx::UserDefaults(suiteDefaultsDomain).boolForKey(enableCrashReportsKey);
}

Faultledger *Faultledger::startSuiteHelper(const QString &apiKey)
{
    if (!suiteCrashReportsEnabled())
        return nullptr;
    // The generation has to be chosen before initialize() reads it; once the instance is started
    // it is left alone.
    if (!sharedInstance().m_started)
        FLGSetSDKVariant(FLGSDKVariant::V2_1_2);
    return &startWithAPIKey(apiKey);
}

QString Faultledger::sdkVersion()
{
    return QString::fromLatin1(FLGSDKVersionText());
}

void Faultledger::setDebugMode(bool on)
{
    FLGSetDebugMode(on);
}

bool Faultledger::debugMode()
{
    return FLGDebugMode();
}

void Faultledger::setPermissionPrompt(FLGPermissionPrompt prompt)
{
    m_prompt = prompt;
    if (m_controller)
        m_controller->setPermissionPrompt(std::move(prompt));
}

void Faultledger::initialize(const QString &apiKey, double delay)
{
    // Checked before the instance changes, so a start with a non-empty key can still follow the
    // exception.
    if (apiKey.isEmpty())
        throw vx::Exception(QStringLiteral("FaultledgerException"),
            QStringLiteral("Faultledger cannot start with the API key '%1'").arg(apiKey));
    // m_started covers the case where crash reporting is disabled and this class therefore creates
    // no context.
    if (FLGContextIsInitialized() || m_started) {
        vx::log("[Faultledger] startWithAPIKey: called more than once. startWithAPIKey: should "
                "only be called once, "
                "at app launch time. This call is being ignored.");
        return;
    }
    m_started = true;

    const QString segmentHash = FLGHashNSString(FLGHostInstallationUUID());
    m_apiKey = apiKey;
    FLGDebugLog("[Faultledger] Welcome to Faultledger %s", FLGSDKVersionText());
    const bool current = FLGCurrentSDKVariant() == FLGSDKVariant::Current;

    m_controller = std::make_unique<FLGSDKController>();
    m_controller->setDelegate(this);
    m_controller->setPermissionPrompt(m_prompt);
    // m_started is already set, so after a failed setup later starts are ignored and the clients
    // stay null; the methods that may run in that state test for it.
    if (!m_controller->setup())
        return;

    // Captured here, on the starting (main) thread: the clients ask for it from their own.
    m_appIconController = std::make_unique<FLGAppIconController>();
    m_appIconController->applicationIcon();

    const std::optional<FLGUUID> session = FLGUUID::generateWithSegmentData(segmentHash.toUtf8());
    const QString sessionIdentifier = session ? session->stringValue() : FLGGenerateUUIDString();
    if (!m_disableCrashReporting) {
        setupCrashHandling(sessionIdentifier);
        if (FLGWritableContext *writable = FLGContextShared.writable)
            FLGContextSwapText(writable->host.batteryLevel, "0.0");
    }
    m_lastSessionWasCrash = false;

    const QString endpoint = FLGSDKController::settingsEndpoint();
    m_settingsClient = std::make_unique<FLGSettingsClient>(QUrl(endpoint));
    m_settingsClient->setDelegate(this);
    m_settingsClient->SDKKitVersions = m_kitVersions;
    // Must come before the startup flow: without a client loadSettings() returns without doing
    // anything.
    m_controller->setSettingsClient(m_settingsClient.get());

    // Beta checks and analytics came with the current generation.
    if (current && FLGBetaIsSupported()) {
        m_betaClient = std::make_unique<FLGBetaClient>();
        m_betaClient->setDelegate(this);
        m_betaController = std::make_unique<FLGBetaController>();
        m_betaController->setBetaClient(m_betaClient.get());
    }

    // Without a server the events could never leave, so none are collected.
    if (current && !endpoint.isEmpty() && FLGAnalyticsController::supported()) {
        if (std::optional<FLGAnalyticsEnvironment> environment
            = FLGAnalyticsEnvironment::standard()) {
            // Created before the startup flow, because cached settings can be delivered inside
            // beginStartupFlowAfterDelay(), and controllerDidLoadSettings() passes them only to an
            // analytics or beta controller that already exists.
            m_analytics = FLGAnalyticsController::create(m_settingsClient.get(), sessionIdentifier,
                m_controller->files().analyticsDirectory(), FLGAnalyticsGenerators::standard(),
                std::move(*environment));
            if (m_analytics) {
                m_analytics->logAppInstalled();
                m_analytics->logAppLaunched();
            }
        }
    }

    // controllerWillProcessFile() depends on the result, so the marker is examined before the
    // startup flow can process a record.
    checkForCrashMarker();
    m_controller->beginStartupFlowAfterDelay(delay);

    if (FLGDebugMode() && FLGContextShared.writable && FLGContextShared.writable->queue)
        FLGContextShared.writable->queue->after(2000, [] { FLGCheckHandlers(); });
}

void Faultledger::setupCrashHandling(const QString &sessionIdentifier)
{
    const FLGRecordProcessor &files = m_controller->files();
    // Names the files of this session: an identifier like AB-12 gives the stem ab12, shared by its
    // record and its crash log.
    const QString stem = QString(sessionIdentifier).remove(u'-').toLower();
    m_controller->setRunningSession(stem);
    const QDir crashFiles(files.crashFileDirectory());
    // FLGContextInitData takes bare pointers, so the bytes are held in members that outlive this
    // call rather than in temporaries. Assigning to an entry again can invalidate a pointer taken
    // from it.
    m_contextStrings[0] = m_apiKey.toUtf8();
    m_contextStrings[1] = sessionIdentifier.toUtf8();
    m_contextStrings[2] = crashFiles.filePath(stem + QStringLiteral(".flgrecord")).toUtf8();
    m_contextStrings[3] = files.crashMarkerFilePath().toUtf8();
    m_contextStrings[4] = crashFiles.filePath(QStringLiteral("session.flglog")).toUtf8();
    m_contextStrings[5] = crashFiles.filePath(stem + QStringLiteral(".flglog")).toUtf8();
    static const FLGBuildData build { "unknown", "unknown", false, false, 0, 0 };

    FLGContextInitData init;
    init.apiKey = m_contextStrings[0].constData();
    init.sessionId = m_contextStrings[1].constData();
    init.recordPath = m_contextStrings[2].constData();
    init.markerPath = m_contextStrings[3].constData();
    init.identifierCollection = 15;
    init.sessionLogPath = m_contextStrings[4].constData();
    init.crashLogPath = m_contextStrings[5].constData();
    if (const std::optional<QString> identifier = conversionTrackingIdentifier()) {
        m_contextStrings[6] = identifier->toUtf8();
        init.conversionTrackingIdentifier = m_contextStrings[6].constData();
    }
    init.buildData = &build;
    init.conversionBlock = [this] {
        if (m_controller)
            m_controller->loadSettings(nullptr);
    };
    FLGContextCreate(init);
}

void Faultledger::checkForCrashMarker()
{
    const QString marker = m_controller->files().crashMarkerFilePath();
    // The marker's existence is the whole signal; its contents are not read. It is removed right
    // after, so that one crash is not counted again at the next launch.
    m_lastSessionWasCrash = QFileInfo::exists(marker);
    if (!m_lastSessionWasCrash)
        return;
    if (!QFile::remove(marker))
        FLGDebugLog("[Faultledger] Unable to remove crash marker file");
    // The pointer is copied and used from queued work, so the delegate has to stay alive until the
    // main thread gets to it.
    if (FaultledgerDelegate *delegate = m_delegate)
        onMainQueue([delegate] { delegate->faultledgerDidDetectCrashDuringPreviousExecution(); });
}

std::optional<QString> Faultledger::conversionTrackingIdentifier() const
{
    return m_delegate ? m_delegate->faultledgerIdentifierForConversionTracking() : std::nullopt;
}

void Faultledger::controllerCollectProcesses(bool collect)
{
    m_collectProcesses = collect;
    if (!collect)
        return;
    // A first update is made at once, as the timer fires only after a full interval. Turning
    // collection off does not stop the timer; its ticks then end at the check in
    // updateThirtySecondIntervalData().
    updateThirtySecondIntervalData();
    startThirtySecondIntervalIfNeeded();
}

void Faultledger::startThirtySecondIntervalIfNeeded()
{
    onMainQueue([this] {
        // Tested inside the main-thread work, so two calls in quick succession still create a
        // single timer. The timer belongs on that thread, as it needs an event loop, and the
        // application object owns it.
        if (m_thirtySecondTimer)
            return;
        m_thirtySecondTimer = new QTimer(QCoreApplication::instance());
        m_thirtySecondTimer->setInterval(m_thirtySecondInterval.load());
        QObject::connect(
            m_thirtySecondTimer, &QTimer::timeout, [this] { updateThirtySecondIntervalData(); });
        m_thirtySecondTimer->start();
    });
}

void Faultledger::updateThirtySecondIntervalData()
{
    // The list is swapped under the context's queue, where the crash context changes.
    FLGWritableContext *writable = FLGContextShared.writable;
    if (!m_collectProcesses || !FLGContextIsInitialized() || !writable->queue)
        return;
    writable->queue->sync([] { FLGProcessUpdateExteralProcesses(); });
}

std::optional<FLGIcon> Faultledger::icon() const
{
    return m_appIconController ? m_appIconController->applicationIcon() : std::nullopt;
}

void Faultledger::controllerDidLoadSettings(const FLGSettings &settings)
{
    FLGSessionSettings session;
    session.loaded = true;
    // Negative sizes become 0 before the cast; -1 would otherwise turn into 18446744073709551615.
    session.logBufferSize = quint64(std::max<qint64>(0, settings.logBufferSize()));
    session.attributeLimit = settings.maxCustomKeyValuePairs();
    m_logBufferSize = session.logBufferSize;
    m_attributesCount = session.attributeLimit;
    m_isSettingsLoaded = true;
    FLGSetSessionSettings(session);
    if (m_analytics)
        m_analytics->setSettings(settings);
    // Settings can arrive more than once in a run, first cached and then loaded; the hasSettings()
    // test keeps the update check from being repeated for each delivery.
    if (m_betaController && !m_betaController->hasSettings()) {
        m_betaController->setSettings(settings);
        m_betaController->checkForUpdate();
    }
}

void Faultledger::controllerWillProcessFile(FLGCrashFile &file)
{
    if (!FLGContextIsInitialized())
        return;
    FLGSymbolicateAgainstRunningProcess(file);
    if (!m_lastSessionWasCrash)
        return;
    if (m_analytics) {
        if (const std::optional<qint64> date = file.crashedOnDate())
            m_analytics->logPreviousSessionCrashedOnDate(QDateTime::fromSecsSinceEpoch(*date));
    }
    if (FaultledgerDelegate *delegate = m_delegate) {
        // The file belongs to the caller and the delegate is called later, so the queued work
        // holds its own copy, which the shared pointer frees afterwards.
        auto copy = std::make_shared<FLGCrashFile>(file);
        onMainQueue([delegate, copy] {
            delegate->faultledgerDidDetectCrashDuringPreviousExecution(*copy);
        });
    }
}

// Identity and attributes ------------------------------------------------------------------

namespace
{

std::atomic<char *> *identitySlot(int which)
{
    // Both the context and its logging part must exist; null tells setIdentity() to drop the
    // value, which is not kept for a later start.
    if (!FLGContextIsInitialized() || !FLGContextShared.writable->logging)
        return nullptr;
    FLGLoggingData *logging = FLGContextShared.writable->logging;
    switch (which) {
    case 0:
        return &logging->userId;
    case 1:
        return &logging->userName;
    default:
        return &logging->userEmail;
    }
}

void setIdentity(int which, const QString &value)
{
    std::atomic<char *> *slot = identitySlot(which);
    if (!slot)
        return;
    // Percent-encoding leaves plain ASCII, so "Ann Lee" is stored as Ann%20Lee. A null string is
    // stored as (null), an empty one as empty text.
    const QByteArray text = value.isNull() ? QByteArray("(null)") : QUrl::toPercentEncoding(value);
    FLGContextSwapText(*slot, text.constData());
}

} // namespace

void Faultledger::setUserIdentifier(const QString &identifier)
{
    setIdentity(0, identifier);
}

void Faultledger::setUserName(const QString &name)
{
    setIdentity(1, name);
}

void Faultledger::setUserEmail(const QString &email)
{
    setIdentity(2, email);
}

void Faultledger::setObjectValue(const QVariant &value, const QString &key)
{
    // Values with no string form are ignored, and whatever was stored under the key stays.
    QString text;
    if (value.typeId() == QMetaType::QUrl)
        text = value.toUrl().toString(QUrl::FullyEncoded);
    else if (value.canConvert<QString>())
        text = value.toString();
    else
        return;
    // Only the value is percent-encoded; the key goes out as plain UTF-8.
    FLGAddSessionCustomAttribute(
        QUrl::toPercentEncoding(text).constData(), key.toUtf8().constData());
}

void Faultledger::setIntValue(int value, const QString &key)
{
    FLGAddSessionCustomAttribute(QByteArray::number(value).constData(), key.toUtf8().constData());
}

void Faultledger::setBoolValue(bool value, const QString &key)
{
    FLGAddSessionCustomAttribute(value ? "YES" : "NO", key.toUtf8().constData());
}

void Faultledger::setFloatValue(float value, const QString &key)
{
    // Six decimals are written: 0.5 becomes 0.500000 and 0.0000001 becomes 0.000000.
    FLGAddSessionCustomAttribute(
        QString::asprintf("%f", double(value)).toUtf8().constData(), key.toUtf8().constData());
}

void Faultledger::setDevelopmentPlatformName(const QString &name)
{
    if (FLGContextIsInitialized())
        FLGContextSwapText(FLGContextShared.writable->developmentPlatform,
            name.isNull() ? "(null)" : QUrl::toPercentEncoding(name).constData());
}

void Faultledger::setDevelopmentPlatformVersion(const QString &version)
{
    if (FLGContextIsInitialized())
        FLGContextSwapText(FLGContextShared.writable->developmentPlatformVersion,
            version.isNull() ? "(null)" : QUrl::toPercentEncoding(version).constData());
}

void Faultledger::recordExceptionName(
    const QString &name, const QString &reason, const QList<FLGStackFrame> &frames)
{
    if (!FLGContextIsInitialized() || !FLGContextShared.writable->queue)
        return;
    // The call waits for the work, so capturing the arguments by reference is enough; running on
    // the context's queue keeps it apart from other changes made there.
    FLGContextShared.writable->queue->sync([&] { FLGRecordCustomException(name, reason, frames); });
}

QString Faultledger::confirmCustomIdentifierValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.isValid() && value.canConvert<QString>())
        return value.toString();
    return {};
}

void Faultledger::start()
{
    if (m_kitInfo.isEmpty())
        throw vx::Exception(QStringLiteral("FaultledgerException"),
            QStringLiteral("Kit info missing for Faultledger kit"));
    // A missing APIKey entry gives an empty string, which initialize() answers with an exception.
    // No delegate is passed, so one set earlier stays.
    startWithAPIKey(m_kitInfo.value(QStringLiteral("APIKey")).toString());
}

void Faultledger::setSDKKitVersions(const QMap<QString, QString> &versions)
{
    m_kitVersions = versions;
    if (m_settingsClient)
        m_settingsClient->SDKKitVersions = versions;
}

QString Faultledger::crashMarkerFilePath() const
{
    return m_controller ? m_controller->files().crashMarkerFilePath()
                        : FLGRecordProcessor().crashMarkerFilePath();
}

void Faultledger::crash()
{
    FLGCheckHandlers();
    __builtin_trap();
}

void Faultledger::raiseException()
{
    FLGCheckHandlers();
    // at() checks the index and throws std::out_of_range on an empty vector; the exception leaves
    // this method, and abort() is not reached.
    const std::vector<int> empty;
    (void)empty.at(0);
    std::abort();
}
