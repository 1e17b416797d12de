/*
 * Records the SDK's own usage events in files on disk and uploads them in batches. An event goes
 * through the serial queue of its priority into that priority's file within the current session
 * fragment, a directory of event files. Maintenance, on a queue of its own, closes that fragment
 * by opening a new one, compresses the closed ones, uploads them, prunes what exceeds the limit
 * and tidies up. It is started by a timer, a full file or a priority 0 event. Maintenance waits
 * for the priority queues, so work on those must hand over to maintenance asynchronously and not
 * wait for it.
 */
#include "crashreporting/flganalytics.h"

#include "crashreporting/flgclient.h"
#include "crashreporting/flgcontext.h"
#include "crashreporting/flgdebug.h"
#include "crashreporting/flghost.h"
#include "crashreporting/flgsettings.h"

#include "platform/core/userdefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>

#include <algorithm>

#include <dlfcn.h>
#include <zlib.h>

namespace
{

vx::Error analyticsError(int code, const QString &description)
{
    return vx::Error(QString::fromLatin1(FLGAnalyticsControllerErrorDomain), code, description);
}

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// One JSON value as text (a document must be an array or object, so the brackets go).
QByteArray jsonValue(const QJsonValue &value)
{
    // A text such as a"b becomes the document ["a\"b"]; cutting the first and last byte leaves the
    // value quoted and escaped.
    const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

// Generators and events ------------------------------------------------------------------

FLGAnalyticsGenerators FLGAnalyticsGenerators::standard()
{
    // Timestamps are in milliseconds but cut to whole seconds: 1700000000123 becomes
    // 1700000000000.
    return { [] { return FLGGenerateUUIDString(); },
        [] { return static_cast<quint64>(QDateTime::currentMSecsSinceEpoch() / 1000) * 1000; } };
}

// The base class needs the finished payload, so a lambda builds it inside the initializer. With
// one extra value the result reads {"eventId":"X", "name":"value"}.
FLGAnalyticsEvent::FLGAnalyticsEvent(qint64 priority, quint64 timestamp, const QString &key,
    const QString &eventIdentifier, const QList<QPair<QString, QString>> &values)
    : FLGEventLogEvent(priority, timestamp, key, [&] {
        // Formatted as it stands: the values are the SDK's own and carry no quotes.
        QString payload = QStringLiteral("{\"eventId\":\"%1\"").arg(eventIdentifier);
        // Both texts go into one arg() call, which replaces them in a single pass, so a "%2"
        // inside a name is not taken for a placeholder.
        for (const auto &[name, value] : values)
            payload += QStringLiteral(", \"%1\":\"%2\"").arg(name, value);
        payload += u'}';
        return payload.toUtf8();
    }())
{
}

// Priority 0 makes logEventOnQueue() start maintenance right after the write, or as soon as the
// settings arrive, so an installation is reported without waiting for the timer.
FLGAnalyticsEvent FLGAnalyticsEvent::applicationInstalled(
    quint64 timestamp, const QString &eventIdentifier)
{
    return FLGAnalyticsEvent(0, timestamp, QStringLiteral("app_installed"), eventIdentifier);
}

FLGAnalyticsEvent FLGAnalyticsEvent::applicationLaunched(
    quint64 timestamp, const QString &eventIdentifier)
{
    return FLGAnalyticsEvent(1, timestamp, QStringLiteral("app_launched"), eventIdentifier);
}

// Used for the previous run's crash, which logPreviousSessionCrashedOnDate() writes to a file of
// its own instead of passing it through logEvent().
FLGAnalyticsEvent FLGAnalyticsEvent::applicationCrashed(
    quint64 timestamp, const QString &eventIdentifier)
{
    return FLGAnalyticsEvent(1, timestamp, QStringLiteral("app_crashed"), eventIdentifier);
}

// Describes the running process as one JSON object, taken from the read-only crash context and the
// given bundle values. It yields nothing until the context is initialized, so it has to be called
// after the crash context is set up.
std::optional<QByteArray> FLGAnalyticsMetadata::metadataJSONData(const QVariantMap &infoDictionary)
{
    const FLGReadonlyContext *context = FLGContextShared.readonly;
    if (!context || !FLGContextIsInitialized()) {
        FLGDebugLog("[Faultledger] FLGContext is unavailable");
        return std::nullopt;
    }
    // Written by hand so the keys keep their documented order.
    QList<QPair<QString, QJsonValue>> entries;
    // A null string in the context leaves its key out altogether; no JSON null is written for it.
    const auto addText = [&](const char *key, const char *value) {
        if (value)
            entries.append({ QString::fromLatin1(key), text(value) });
    };
    const FLGHostData &host = context->host;
    const FLGIdentityData &identity = context->identity;
    const FLGBuildData &build = context->build;
    addText("generator", context->generator);
    addText("api_key", context->apiKey);
    addText("session_id", context->sessionId);
    // The numbers are cast to qint64 because QJsonValue has no constructor for unsigned integers.
    entries.append({ QStringLiteral("started_at"), qint64(context->startTime) });
    addText("device_id", identity.deviceId);
    addText("vendor_id", identity.vendorId);
    addText("advertising_id", identity.advertisingId);
    addText("install_id", identity.installId);
    addText("model", host.model);
    addText("machine", host.machine);
    addText("locale", host.locale);
    addText("os_build", host.osBuild);
    addText("os_version", host.osVersion);
    addText("platform", host.platform);
    entries.append({ QStringLiteral("platform_code"), qint64(host.platformCode) });
    entries.append({ QStringLiteral("cores"), qint64(host.cores) });
    addText("cpu", host.cpu);
    entries.append({ QStringLiteral("jailbroken"), host.jailbroken != 0 });
    addText("config", build.config);
    addText("compiler", build.compiler);
    entries.append({ QStringLiteral("debug"), build.debug });
    entries.append({ QStringLiteral("arc"), build.arc });
    entries.append({ QStringLiteral("os_max"), qint64(build.osMax) });
    entries.append({ QStringLiteral("os_min"), qint64(build.osMin) });
    // The bundle values come from the caller's dictionary, not from the context. A missing entry
    // drops its key, while an entry with an empty text is kept.
    for (const auto &[key, infoKey] : { std::pair { "bundle_id", "CFBundleIdentifier" },
             std::pair { "bundle_version", "CFBundleVersion" },
             std::pair { "bundle_short_version", "CFBundleShortVersionString" } }) {
        const QVariant value = infoDictionary.value(QString::fromLatin1(infoKey));
        if (value.isValid())
            entries.append({ QString::fromLatin1(key), value.toString() });
    }
    QByteArray json = "{";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i)
            json += ',';
        // Keys pass through jsonValue() too, which gives them their quotes.
        json += jsonValue(entries[i].first) + ':' + jsonValue(entries[i].second);
    }
    return json + '}';
}

// The metadata is a snapshot taken here once, whereas the two functions ask again each time they
// are called. Without an initialized context there is no environment.
std::optional<FLGAnalyticsEnvironment> FLGAnalyticsEnvironment::standard()
{
    QVariantMap info;
    info.insert(QStringLiteral("CFBundleIdentifier"), FLGExecutableGetBundleIdentifier());
    info.insert(QStringLiteral("CFBundleVersion"), FLGExecutableGetBundleVersion());
    const QString shortVersion = FLGExecutableGetShortBundleVersion();
    // The short version is left out when it is empty; the identifier and the version go in as they
    // are.
    if (!shortVersion.isEmpty())
        info.insert(QStringLiteral("CFBundleShortVersionString"), shortVersion);
    const std::optional<QByteArray> metadata = FLGAnalyticsMetadata::metadataJSONData(info);
    if (!metadata)
        return std::nullopt;
    return FLGAnalyticsEnvironment { [] { return FLGContextIsInitialized(); }, *metadata,
        [] { return FLGHostShouldGenerateInstallEvent(); } };
}

// gzip ----------------------------------------------------------------------------------

bool FLGGZipFile(const QString &source, const QString &target, vx::Error *error)
{
    // Each failure takes this way out, so the caller gets code -4 with a text, or just false when
    // it passed no error object.
    const auto fail = [error](const QString &what) {
        if (error)
            *error = analyticsError(-4, what);
        return false;
    };
    // zlib is linked into the SDK; binding it by name keeps a missing copy a clean failure.
    static const int linkedZlib = zlibVersion() != nullptr;
    (void)linkedZlib;
    using DeflateInit2 = int (*)(z_streamp, int, int, int, int, int, const char *, int);
    using Deflate = int (*)(z_streamp, int);
    using DeflateEnd = int (*)(z_streamp);
    // deflateInit2 is a macro in zlib's header. The real function is deflateInit2_, which also
    // takes the version and the structure size that the macro would fill in.
    const auto init = reinterpret_cast<DeflateInit2>(dlsym(RTLD_DEFAULT, "deflateInit2_"));
    const auto deflateCall = reinterpret_cast<Deflate>(dlsym(RTLD_DEFAULT, "deflate"));
    const auto end = reinterpret_cast<DeflateEnd>(dlsym(RTLD_DEFAULT, "deflateEnd"));
    if (!init || !deflateCall || !end)
        return fail(QStringLiteral("zlib is not available."));

    // Both files are opened before the compressor is set up, so these early returns have no zlib
    // state to release.
    QFile input(source);
    QFile output(target);
    if (!input.open(QIODevice::ReadOnly))
        return fail(input.errorString());
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(output.errorString());

    z_stream stream {};
    // 31 is the largest window, 15, plus 16 for a gzip header and trailer; 4 is the memory level,
    // below zlib's default of 8. Of the version text zlib compares the first character, the major
    // version, and it also checks the structure size.
    if (init(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 4, Z_DEFAULT_STRATEGY, "1.2.5",
            int(sizeof(z_stream)))
        != Z_OK)
        return fail(QStringLiteral("The compression could not start."));
    bool ok = true;
    QString problem;
    char in[5120];
    char out[5120];
    bool finished = false;
    while (ok && !finished) {
        const qint64 count = input.read(in, sizeof in);
        if (count < 0) {
            ok = false;
            problem = input.errorString();
            break;
        }
        // The read that takes the last byte already counts as the end, so that block goes in with
        // Z_FINISH. An empty file arrives here with count 0 and still gives a complete gzip
        // stream, just a header and a trailer.
        const bool atEnd = input.atEnd() || count == 0;
        stream.next_in = reinterpret_cast<Bytef *>(in);
        stream.avail_in = uInt(count);
        // Each round drains its output buffer; a large final block may need more than one.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = sizeof out;
            const int result = deflateCall(&stream, atEnd ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is let through on purpose. If the last round filled the output buffer
            // exactly and nothing was pending, the extra round produces nothing and returns that
            // code, which ends the inner loop normally.
            if (result == Z_STREAM_ERROR) {
                ok = false;
                problem = QStringLiteral("A compression stream error occurred.");
                break;
            }
            // avail_out is what deflate left unused: with 1120 bytes left of 5120, 4000 were
            // produced. A value of 0 means more output may be waiting, hence another round.
            const qint64 produced = qint64(sizeof out) - stream.avail_out;
            if (produced > 0 && output.write(out, produced) != produced) {
                ok = false;
                problem = output.errorString();
                break;
            }
            if (result == Z_STREAM_END)
                finished = true;
        } while (stream.avail_out == 0 && !finished);
        // The next read overwrites the input buffer, so bytes still unconsumed at this point would
        // be lost from the archive.
        if (ok && stream.avail_in != 0) {
            ok = false;
            problem = QStringLiteral("The compressor left input unconsumed.");
        }
        // Without Z_STREAM_END the gzip trailer has not been written, and the file could not be
        // unpacked completely.
        if (ok && atEnd && !finished) {
            ok = false;
            problem = QStringLiteral("The compressed stream did not end.");
        }
    }
    // Reached by the failing paths as well, since they leave the loops with break instead of
    // returning; it releases zlib's buffers.
    end(&stream);
    // QFile buffers its writes, so a full disk may show up only when the rest is flushed.
    if (ok && !output.flush()) {
        ok = false;
        problem = output.errorString();
    }
    return ok || fail(problem);
}

// FLGAnalyticsController ------------------------------------------------------------------

bool FLGAnalyticsController::supported()
{
    // JSON encoding is always built in here.
    return !FLGHostIsAppExtension();
}

// Builds the controller, opens the session's first fragment and exchanges the stored identity of
// the previous run for this one's. The result is null when the fragment could not be prepared, but
// the new identity is stored even then, so the next run finds this session as its predecessor.
std::unique_ptr<FLGAnalyticsController> FLGAnalyticsController::create(
    FLGSettingsClient *settingsClient, const QString &sessionIdentifier,
    const QString &analyticsRootDirectory, FLGAnalyticsGenerators generators,
    FLGAnalyticsEnvironment environment)
{
    std::unique_ptr<FLGAnalyticsController> controller(new FLGAnalyticsController(settingsClient,
        sessionIdentifier, analyticsRootDirectory, std::move(generators), std::move(environment)));
    vx::Error error;
    const bool prepared = controller->prepareNewSessionFragment(
        controller->m_generators.identifier(), controller->m_sessionTimestamp, &error);

    // The previous run's identity, then this run's in its place.
    vx::UserDefaults &defaults = vx::UserDefaults::standard();
    // All three values must be read before the writes below replace them;
    // logPreviousSessionCrashedOnDate() depends on them.
    const QVariant identifier = defaults.objectForKey(lastSessionIdentifierKey);
    const QVariant timestamp = defaults.objectForKey(lastSessionTimestampKey);
    const QVariant metadata = defaults.objectForKey(lastSessionMetadataKey);
    bool timestampOk = false;
    const quint64 timestampValue = timestamp.toULongLong(&timestampOk);
    // The identity is taken over whole or not at all. The type of the timestamp is checked
    // separately because a text such as "123" would also convert to a number. With nothing taken
    // over, a crash of the previous run is not logged.
    if (identifier.typeId() == QMetaType::QString && timestamp.typeId() != QMetaType::QString
        && timestampOk && metadata.typeId() == QMetaType::QByteArray) {
        controller->m_lastSessionIdentifier = identifier.toString();
        controller->m_lastSessionTimestamp = timestampValue;
        controller->m_lastSessionMetadata = metadata.toByteArray();
    }
    defaults.setObject(sessionIdentifier, lastSessionIdentifierKey);
    defaults.setObject(
        QVariant::fromValue<qulonglong>(controller->m_sessionTimestamp), lastSessionTimestampKey);
    defaults.setObject(controller->m_environment.metadataJSON, lastSessionMetadataKey);
    defaults.synchronize();

    if (!prepared) {
        FLGDebugLog("[Faultledger] Unable to prepare new session fragment {error: %@}", error);
        return nullptr;
    }
    return controller;
}

// m_sessionTimestamp calls m_generators while the members are being initialized, so m_generators
// has to be declared before it in the class. The same timestamp serves as that of the first
// fragment, which create() prepares.
FLGAnalyticsController::FLGAnalyticsController(FLGSettingsClient *settingsClient,
    const QString &sessionIdentifier, const QString &analyticsRootDirectory,
    FLGAnalyticsGenerators generators, FLGAnalyticsEnvironment environment)
    : m_settingsClient(settingsClient)
    , m_sessionIdentifier(sessionIdentifier)
    , m_root(analyticsRootDirectory)
    , m_generators(std::move(generators))
    , m_environment(std::move(environment))
    , m_sessionTimestamp(m_generators.timestamp())
    , m_repository(analyticsRootDirectory)
    , m_maintenanceQueue(std::make_unique<FLGDispatchQueue>(
          QStringLiteral("com.faultledger.analytics.maintenance")))
{
    // The position in this list is the priority: 0 is high, 1 medium, 2 low.
    const char *names[] = { "com.faultledger.analytics.high-priority",
        "com.faultledger.analytics.medium-priority", "com.faultledger.analytics.low-priority" };
    for (int i = 0; i < 3; ++i)
        m_priorityQueues[i] = std::make_unique<FLGDispatchQueue>(QString::fromLatin1(names[i]));
}

// Lets outstanding work finish first, then sets the closing flag, which stops a maintenance run
// between two stages and keeps timers from arming again.
FLGAnalyticsController::~FLGAnalyticsController()
{
    drain();
    m_closing = true;
    // Raising the schedule number on the queue itself makes a timer that is still armed see a
    // stale number and do nothing.
    m_maintenanceQueue->sync([this] { ++m_maintenanceSchedule; });
    // Each file is closed on its own queue, behind the events already waiting there.
    for (int i = 0; i < 3; ++i)
        m_priorityQueues[i]->sync([this, i] { m_eventFiles[i].reset(); });
    // Maintenance hands work to the priority queues: it ends first.
    m_maintenanceQueue.reset();
}

// Before the settings arrive the switch counts as on, so events from the start-up are kept. If the
// settings then turn analytics off, handleDisabledFeatureSwitch() deletes them again.
bool FLGAnalyticsController::featureSwitchEnabled() const
{
    if (!m_environment.contextAvailable || !m_environment.contextAvailable())
        return false;
    return !m_haveSettings || m_settingsShouldCollectAnalytics;
}

QString FLGAnalyticsController::currentSessionFragmentDirectory() const
{
    QMutexLocker lock(&m_fragmentMutex);
    return m_fragmentDirectory;
}

void FLGAnalyticsController::drain()
{
    // Logging may start maintenance, maintenance hops through uploads: go round until
    // everything is quiet.
    for (int round = 0; round < 50; ++round) {
        // An empty block run with sync returns once the work queued before it is done.
        for (const auto &queue : m_priorityQueues)
            queue->sync([] {});
        m_maintenanceQueue->sync([] {});
        QMutexLocker lock(&m_uploadMutex);
        // At least two rounds are made, because work finished in the first may have queued more
        // behind the blocks already passed. The number of rounds is bounded, so this gives up
        // after 50 even if something is still running.
        if (m_uploadsRunning == 0 && m_maintenanceRuns == 0 && round > 0)
            return;
        // The wait releases the mutex meanwhile, which transmitNext() needs to report the end of
        // an upload; after ten seconds the next round starts regardless.
        if (m_uploadsRunning > 0)
            m_uploadFinished.wait(&m_uploadMutex, 10000);
    }
}

std::optional<qint64> FLGAnalyticsController::maintenanceTimerFirstDelayMilliseconds() const
{
    std::optional<qint64> delay;
    // The delay is written on the maintenance queue, so it is read there too instead of under a
    // lock.
    m_maintenanceQueue->sync([&] { delay = m_timerFirstDelay; });
    return delay;
}

// Makes the directory and the three file paths first and switches over only when all of them
// exist, so a failure up to there leaves the old fragment in use. create() calls it for the first
// fragment, the first maintenance stage for later ones.
bool FLGAnalyticsController::prepareNewSessionFragment(
    const QString &identifier, quint64 timestamp, vx::Error *error)
{
    const QString directory
        = m_repository.sessionFragmentDirectory(FLGEventLogSessionRepository::activeState,
            m_sessionIdentifier, m_sessionTimestamp, identifier, timestamp, error);
    if (directory.isEmpty())
        return false;
    std::array<QString, 3> paths;
    for (int priority = 0; priority < 3; ++priority) {
        paths[priority] = m_repository.eventLogFile(FLGEventLogSessionRepository::activeState,
            m_sessionIdentifier, m_sessionTimestamp, identifier, timestamp, priority, error);
        if (paths[priority].isEmpty())
            return false;
    }
    {
        // These fields are read from the priority queues and the maintenance queue, so the three
        // change together under the mutex.
        QMutexLocker lock(&m_fragmentMutex);
        m_fragmentIdentifier = identifier;
        m_fragmentTimestamp = timestamp;
        m_fragmentDirectory = directory;
    }
    // Each priority swaps to its new file on its own queue, so no event is split between two.
    QSemaphore swapped;
    for (int priority = 0; priority < 3; ++priority) {
        m_priorityQueues[priority]->async([this, priority, path = paths[priority], &swapped] {
            // Dropping the file closes it. The new one is opened by the next event of this
            // priority, so a priority without events gets no metadata line either.
            m_eventFiles[priority].reset();
            m_eventFilePaths[priority] = path;
            swapped.release();
        });
    }
    if (!swapped.tryAcquire(3, 5000)) {
        // The queues still hold the semaphore: wait them out rather than leave them a dangling one.
        swapped.acquire(3);
        if (error)
            *error = analyticsError(
                -5, QStringLiteral("The event files could not be switched in time."));
        return false;
    }
    return true;
}

void FLGAnalyticsController::logAppInstalled()
{
    if (m_environment.shouldGenerateInstallEvent && m_environment.shouldGenerateInstallEvent()) {
        const quint64 timestamp = m_generators.timestamp();
        logEvent(FLGAnalyticsEvent::applicationInstalled(timestamp, m_generators.identifier()));
    }
}

void FLGAnalyticsController::logAppLaunched()
{
    const quint64 timestamp = m_generators.timestamp();
    logEvent(FLGAnalyticsEvent::applicationLaunched(timestamp, m_generators.identifier()));
}

// Priorities 0 and 1 are written before the call returns, so they are not lost if the process dies
// soon after. Priority 2 is queued and the caller goes on at once. Events are dropped while the
// switch is off or when the priority is outside 0 to 2, which would index past the queues.
void FLGAnalyticsController::logEvent(const FLGEventLogEvent &event)
{
    const qint64 priority = event.priority();
    if (!featureSwitchEnabled() || priority < 0 || priority > 2)
        return;
    FLGDispatchQueue &queue = *m_priorityQueues[priority];
    // The asynchronous block copies the event, since the caller's may be gone when it runs; the
    // synchronous one can refer to it.
    if (priority == 2)
        queue.async([this, event] { logEventOnQueue(event); });
    else
        queue.sync([this, &event] { logEventOnQueue(event); });
}

// Runs on the queue of the event's priority, which is why the file and its path for that priority
// need no lock.
void FLGAnalyticsController::logEventOnQueue(const FLGEventLogEvent &event)
{
    const qint64 priority = event.priority();
    std::unique_ptr<FLGEventLogFile> &file = m_eventFiles[priority];
    vx::Error error;
    // The file is opened at the first event, and metadata goes in ahead of it so that each file
    // describes its session by itself. If either step fails, the event is dropped and the next one
    // tries again. After analytics were turned off the path is empty, which ends here as well.
    if (!file) {
        if (!m_eventFilePaths[priority].isEmpty())
            file = FLGEventLogFile::open(m_eventFilePaths[priority]);
        quint64 fragmentTimestamp;
        {
            QMutexLocker lock(&m_fragmentMutex);
            fragmentTimestamp = m_fragmentTimestamp;
        }
        const FLGEventLogEvent metadata(
            priority, fragmentTimestamp, QStringLiteral("metadata"), m_environment.metadataJSON);
        if (!file || !file->appendEvent(metadata, &error)) {
            FLGDebugLog(
                "[Faultledger] Unable to create a new log file for priority %zd {error: %@}",
                priority, error);
            file.reset();
            return;
        }
    }
    if (!file->appendEvent(event, &error)) {
        FLGDebugLog("[Faultledger] Unable to log event {error: %@}", error);
        return;
    }
    // Checked after the write, so a file may pass the limit by one event: with a limit of 1000, a
    // file of 990 bytes that takes 50 more ends at 1040 and triggers maintenance. 0 means no
    // limit.
    const quint64 maximumSize = m_settingsMaxByteSizePerFile;
    if (maximumSize != 0 && file->fileSize() > maximumSize) {
        maintainSessionFragmentsIgnoringError();
    } else if (priority == 0) {
        // Without settings there is no address to upload to, so the wish is noted and
        // setSettings() carries it out.
        if (m_haveSettings)
            maintainSessionFragmentsIgnoringError();
        else
            m_performMaintenanceAfterSettingsArrive = true;
    }
}

// Writes the crash into a new fragment filed under the previous session, with that session's
// metadata in front. As it is not the current fragment, the next maintenance run packages and
// sends it like any closed one.
void FLGAnalyticsController::logPreviousSessionCrashedOnDate(const QDateTime &date)
{
    m_maintenanceQueue->async([this, date] {
        // The stored identity is empty when create() found none, for instance on the first start,
        // and then there is no session to assign the crash to.
        if (!date.isValid() || m_lastSessionIdentifier.isEmpty() || m_lastSessionMetadata.isEmpty())
            return;
        const quint64 timestamp = quint64(date.toSecsSinceEpoch()) * 1000;
        const FLGAnalyticsEvent crash
            = FLGAnalyticsEvent::applicationCrashed(timestamp, m_generators.identifier());
        const FLGEventLogEvent metadata(
            crash.priority(), timestamp, QStringLiteral("metadata"), m_lastSessionMetadata);
        vx::Error error;
        const QString path = m_repository.eventLogFile(FLGEventLogSessionRepository::activeState,
            m_lastSessionIdentifier, m_lastSessionTimestamp, m_generators.identifier(), timestamp,
            crash.priority(), &error);
        if (path.isEmpty()) {
            FLGDebugLog("[Faultledger] Unable to create a new session fragment to contain crash "
                        "event {error: %@}",
                error);
            return;
        }
        std::unique_ptr<FLGEventLogFile> file = FLGEventLogFile::open(path);
        if (!file)
            return;
        // A file that lacks the metadata or the crash is of no use to the server, so it is closed
        // and then deleted.
        if (!file->appendEvent(metadata, &error)) {
            FLGDebugLog("[Faultledger] Unable to log metadata event {error: %@}", error);
            file.reset();
            QFile::remove(path);
        } else if (!file->appendEvent(crash, &error)) {
            FLGDebugLog("[Faultledger] Unable to log crash event {error: %@}", error);
            file.reset();
            QFile::remove(path);
        }
    });
}

// The values are read from the settings on the caller's thread and applied on the maintenance
// queue, so that a running stage does not see them change halfway. Negative numbers become 0,
// which turns off the size limit or the timer, but for the pending files means that none are kept.
void FLGAnalyticsController::setSettings(const FLGSettings &settings)
{
    const bool collect = settings.shouldCollectAnalytics();
    const QUrl url = settings.analyticsURL();
    const quint64 maximumSize = quint64(std::max<qint64>(0, settings.maxByteSizePerFile()));
    const quint32 flushInterval = quint32(std::max<qint64>(0, settings.flushIntervalSecs()));
    const quint32 maximumPending = quint32(std::max<qint64>(0, settings.maxPendingSendFileCount()));
    m_maintenanceQueue->async([=, this] {
        m_settingsShouldCollectAnalytics = collect;
        m_settingsAnalyticsURL = url;
        m_settingsMaxByteSizePerFile = maximumSize;
        m_settingsFlushIntervalSecs = flushInterval;
        m_settingsMaxPendingSendFileCount = maximumPending;
        // From here on featureSwitchEnabled() goes by the collect flag, so the flag has to be
        // stored before this.
        m_haveSettings = true;
        scheduleSessionMaintenance();
        handleDisabledFeatureSwitch();

        if (collect && !m_loggedAnalyticsEnabled) {
            m_loggedAnalyticsEnabled = true;
            vx::Error error;
            const QString session
                = m_repository.sessionDirectory(FLGEventLogSessionRepository::activeState,
                    m_sessionIdentifier, m_sessionTimestamp, &error);
            FLGDebugLog("[Faultledger] Logging events to session directory %@", session);
        }
        // The exchange reads and clears the mark in one step, so one arrival of settings starts
        // one run. The purge above comes first because it clears the mark, and no maintenance then
        // rebuilds the deleted directory.
        if (m_performMaintenanceAfterSettingsArrive.exchange(false))
            maintainSessionFragmentsIgnoringError();
    });
}

void FLGAnalyticsController::handleDisabledFeatureSwitch()
{
    if (featureSwitchEnabled() || !QFileInfo::exists(m_root))
        return;
    // Closing the files and clearing their paths on each queue has to precede the deletion. An
    // event that passed the switch earlier then finds an empty path and is dropped instead of
    // writing into the deleted directory.
    for (int priority = 0; priority < 3; ++priority) {
        m_priorityQueues[priority]->sync([this, priority] {
            m_eventFiles[priority].reset();
            m_eventFilePaths[priority].clear();
        });
    }
    vx::Error error;
    if (!FLGEventLogSessionRepository::deleteItem(m_root, &error))
        FLGDebugLog("[Faultledger] Unable to purge analytics directory {error = %@}", error);
    m_performMaintenanceAfterSettingsArrive = false;
}

// Called on the maintenance queue whenever settings arrive. The number is raised before the
// checks, so settings that turn analytics off or set a zero interval also cancel the timer armed
// earlier.
void FLGAnalyticsController::scheduleSessionMaintenance()
{
    // A new schedule replaces the one armed before.
    const quint64 schedule = ++m_maintenanceSchedule;
    m_timerFirstDelay.reset();
    if (!featureSwitchEnabled() || m_settingsFlushIntervalSecs == 0)
        return;
    vx::UserDefaults &defaults = vx::UserDefaults::standard();
    // The date is kept in the user defaults, so the interval goes on across runs of the program.
    // With no date stored, the present counts as the last maintenance and a full interval passes
    // first.
    QDateTime last = defaults.objectForKey(lastMaintenanceDateKey).toDateTime();
    if (!last.isValid()) {
        last = QDateTime::currentDateTimeUtc();
        defaults.setObject(last, lastMaintenanceDateKey);
        defaults.synchronize();
    }
    const qint64 interval = m_settingsFlushIntervalSecs;
    const qint64 since = last.secsTo(QDateTime::currentDateTimeUtc());
    // With an interval of 3600 seconds and the last maintenance 1000 seconds ago the first delay
    // is 2600000 milliseconds; if it was 5000 seconds ago, the difference is negative and the
    // timer fires at once.
    m_timerFirstDelay = std::max<qint64>(0, interval - since) * 1000;
    armSessionMaintenance(schedule, *m_timerFirstDelay, interval * 1000);
}

void FLGAnalyticsController::armSessionMaintenance(quint64 schedule, qint64 delay, qint64 interval)
{
    // Flush intervals run to weeks: the queue's timers take waits of any length.
    m_maintenanceQueue->after(delay, [this, schedule, interval] {
        // A queued timer is not withdrawn; it recognises by its number that a newer schedule has
        // replaced it.
        if (schedule != m_maintenanceSchedule || m_closing)
            return;
        // Only the first wait is shortened by the time already passed; from the second on the full
        // interval applies.
        armSessionMaintenance(schedule, interval, interval);
        maintainSessionFragmentsIgnoringError();
    });
}

// Maintenance ------------------------------------------------------------------------------

void FLGAnalyticsController::maintainSessionFragmentsIgnoringError()
{
    maintainSessionFragments([](const vx::Error &error) {
        if (error)
            FLGDebugLog("[Faultledger] Unable to maintain session fragments {%@}", error);
    });
}

// Runs the stages one after another on the maintenance queue, each reporting through a callback
// because uploads finish later. Failures of single stages are only logged, and the completion gets
// an empty error at the end. A run cut short by closing does not call it.
void FLGAnalyticsController::maintainSessionFragments(FLGAnalyticsCompletion completion)
{
    using Step = void (FLGAnalyticsController::*)(FLGAnalyticsCompletion);
    // A stage together with the log text used when it fails.
    struct Stage {
        Step step;
        const char *failure;
    };
    // The order matters: opening a new fragment closes the old one, which can then be packaged,
    // and only packaged fragments are sent. Pruning follows the upload so that it counts just what
    // is left behind.
    static const Stage stages[] = {
        { &FLGAnalyticsController::openNewSessionFragment,
            "[Faultledger] Unable to open new session fragment {%@}" },
        { &FLGAnalyticsController::packageClosedSessionFragments,
            "[Faultledger] Unable to package closed session fragments {%@}" },
        { &FLGAnalyticsController::transmitPackagedSessionFragments,
            "[Faultledger] Unable to transmit packaged session fragments {%@}" },
        { &FLGAnalyticsController::pruneSessionFragmentLogFiles,
            "[Faultledger] Unable to prune session fragment log files {%@}" },
        { &FLGAnalyticsController::cleanUpRepository,
            "[Faultledger] Unable to clean up session repository {%@}" },
    };
    // Each stage runs when the one before it completed, failed or not.
    auto run = std::make_shared<std::function<void(size_t)>>();
    // Counted from here until the last stage is over, so drain() does not mistake the gap between
    // two stages for quiet.
    ++m_maintenanceRuns;
    *run = [this, run, completion](size_t index) {
        if (m_closing && index < std::size(stages)) {
            --m_maintenanceRuns;
            // Clearing is queued because this function is itself what would be destroyed while it
            // is still running. Without it, the function would hold a reference to itself and stay
            // in memory.
            m_maintenanceQueue->async([run] { *run = nullptr; });
            return;
        }
        if (index == std::size(stages)) {
            vx::UserDefaults &defaults = vx::UserDefaults::standard();
            // Stored even when stages failed, so a failing server is tried again after the
            // interval and not at once at the next start.
            defaults.setObject(QDateTime::currentDateTimeUtc(), lastMaintenanceDateKey);
            defaults.synchronize();
            if (completion)
                completion(vx::Error());
            --m_maintenanceRuns;
            // Break the cycle between the function and its own copy.
            m_maintenanceQueue->async([run] { *run = nullptr; });
            return;
        }
        (this->*stages[index].step)([this, run, index](const vx::Error &error) {
            if (error)
                FLGDebugLog(stages[index].failure, error);
            // A step may complete on another thread, such as the one an upload reports on; going
            // through the queue brings the next stage back and keeps the stages from nesting in
            // each other.
            m_maintenanceQueue->async([run, index] {
                if (*run)
                    (*run)(index + 1);
            });
        });
    };
    m_maintenanceQueue->async([run] { (*run)(0); });
}

// From the moment this succeeds the former fragment gets no more events, which makes it a closed
// one for the next stage.
void FLGAnalyticsController::openNewSessionFragment(FLGAnalyticsCompletion completion)
{
    m_maintenanceQueue->async([this, completion] {
        vx::Error error;
        prepareNewSessionFragment(m_generators.identifier(), m_generators.timestamp(), &error);
        completion(error);
    });
}

// Compresses each fragment in the active state except the current one. The first failure ends the
// stage; the remaining fragments stay in the active state and are picked up by the next run.
void FLGAnalyticsController::packageClosedSessionFragments(FLGAnalyticsCompletion completion)
{
    m_maintenanceQueue->async([this, completion] {
        vx::Error error;
        // Clears away half-made packages that an interrupted run left behind. A failure here is
        // only logged, since it does not keep new packages from being made.
        if (!m_repository.purgePrepSessionFragmentDirectoriesForStateName(
                FLGEventLogSessionRepository::packagedState, &error))
            FLGDebugLog(
                "[Faultledger] Unable to purge packaged prep session fragments {error = %@}",
                error);
        // Emptied so that a failed purge is not reported as the error of the steps below.
        error = vx::Error();
        const std::optional<QStringList> fragments
            = m_repository.sessionFragmentDirectoriesForStateName(
                FLGEventLogSessionRepository::activeState, &error);
        if (!fragments) {
            completion(error);
            return;
        }
        const QString current = QDir::cleanPath(currentSessionFragmentDirectory());
        for (const QString &fragment : *fragments) {
            // The current fragment's files are still being written. Both paths are cleaned first
            // so that two spellings of the same directory compare equal.
            if (QDir::cleanPath(fragment) == current)
                continue;
            if (!packageSessionFragment(fragment, &error)) {
                completion(error);
                return;
            }
        }
        completion(vx::Error());
    });
}

// Builds the package in a prep directory, takes the prep mark off once all files are in it, and
// removes the source last. A failure on the way thus leaves the original events in place, and the
// unfinished directory is purged by the next packaging.
bool FLGAnalyticsController::packageSessionFragment(const QString &fragment, vx::Error *error)
{
    const QString prep = m_repository.prepSessionFragmentDirectory(
        FLGEventLogSessionRepository::packagedState, fragment, error);
    if (prep.isEmpty())
        return false;
    const std::optional<QStringList> entries
        = FLGEventLogSessionRepository::contentsOfDirectory(fragment, error);
    if (!entries)
        return false;
    for (const QString &entry : *entries) {
        const QFileInfo info(entry);
        // Other entries are skipped, and they go away with the fragment at the end. A file x.log
        // becomes x.log.zip, whose content is a gzip stream.
        if (info.suffix() != u"log")
            continue;
        if (!FLGGZipFile(
                entry, QDir(prep).filePath(info.fileName() + QStringLiteral(".zip")), error))
            return false;
    }
    if (m_repository.removePrepStatusFromSessionFragmentDirectory(prep, error).isEmpty())
        return false;
    return m_repository.removeSessionFragmentDirectory(fragment, error);
}

// Sends the packaged fragments one by one. The optional list also marks a running upload: it is
// set even when nothing is to be sent, and transmitNext() resets it at the end, so a second call
// in between is refused with -1.
void FLGAnalyticsController::transmitPackagedSessionFragments(FLGAnalyticsCompletion completion)
{
    m_maintenanceQueue->async([this, completion] {
        if (m_settingsAnalyticsURL.isEmpty()) {
            completion(analyticsError(-2, QStringLiteral("There is no analytics URL.")));
            return;
        }
        if (m_fragmentsToTransmit) {
            completion(analyticsError(-1, QStringLiteral("An upload is already running.")));
            return;
        }
        FLGDebugLog("[Faultledger] Transmitting packaged session fragments to URL: %@",
            m_settingsAnalyticsURL);
        vx::Error error;
        const std::optional<QStringList> fragments
            = m_repository.sessionFragmentDirectoriesForStateName(
                FLGEventLogSessionRepository::packagedState, &error);
        if (!fragments) {
            completion(error);
            return;
        }
        QStringList complete;
        // A prep directory may still lack some of its files, so it is not sent.
        for (const QString &fragment : *fragments)
            if (!FLGEventLogSessionRepository::isPrepDirectory(fragment))
                complete.append(fragment);
        m_fragmentsToTransmit = complete;
        {
            // Counts the whole batch and not the single fragment: raised once here and lowered
            // once when the list is empty.
            QMutexLocker lock(&m_uploadMutex);
            ++m_uploadsRunning;
        }
        transmitNext(completion);
    });
}

// Handles the first fragment of the list and calls itself again through the queue until the list
// is empty. It must run on the maintenance queue, where the list is used without a lock.
void FLGAnalyticsController::transmitNext(FLGAnalyticsCompletion completion)
{
    if (m_fragmentsToTransmit->isEmpty()) {
        // Reset before the completion, so that a new upload is possible once the completion runs.
        // The count is lowered after it, when the next stage is already queued and drain() can
        // wait for that too.
        m_fragmentsToTransmit.reset();
        completion(vx::Error());
        QMutexLocker lock(&m_uploadMutex);
        --m_uploadsRunning;
        m_uploadFinished.wakeAll();
        return;
    }
    const QString fragment = m_fragmentsToTransmit->first();
    vx::Error error;
    // A directory that cannot be read counts as one without files: it is passed over below and
    // stays on disk.
    const QStringList files = m_repository.logFilesForSessionFragmentDirectory(fragment, &error)
                                  .value_or(QStringList());
    // May be called from whichever thread the client reports on, so it moves to the maintenance
    // queue before touching the list.
    const auto next = [this, fragment, completion](const vx::Error &uploadError) {
        m_maintenanceQueue->async([this, fragment, completion, uploadError] {
            vx::Error error;
            // Deleted only after a successful upload; otherwise the fragment stays packaged and a
            // later run sends it again.
            if (uploadError.isNull()
                && !m_repository.removeSessionFragmentDirectory(fragment, &error))
                FLGDebugLog("[Faultledger] Unable to delete session fragment directory \"%@\" {%@}",
                    fragment, error);
            // Taken off the list even after a failure, so that one bad fragment does not hold up
            // those behind it.
            m_fragmentsToTransmit->removeFirst();
            transmitNext(completion);
        });
    };
    if (files.isEmpty() || !m_settingsClient) {
        next(analyticsError(-4, QStringLiteral("Nothing to upload.")));
        return;
    }
    m_settingsClient->submitEventLogFilesAtPaths(files, m_settingsAnalyticsURL, next);
}

// Limits how many event files may wait on disk, counting closed and packaged fragments together
// but not the current one. With a limit of 5 and 2, 3 and 2 files of priorities 0, 1 and 2, the
// count is 7 and both files of priority 2 are deleted. Without settings there is no limit to
// apply, so nothing is deleted.
void FLGAnalyticsController::pruneSessionFragmentLogFiles(FLGAnalyticsCompletion completion)
{
    m_maintenanceQueue->async([this, completion] {
        if (!m_haveSettings) {
            completion(vx::Error());
            return;
        }
        const QString current = QDir::cleanPath(currentSessionFragmentDirectory());
        std::array<QStringList, 3> groups;
        qsizetype count = 0;
        for (const QString &state : { FLGEventLogSessionRepository::activeState,
                 FLGEventLogSessionRepository::packagedState }) {
            vx::Error error;
            const std::optional<QStringList> fragments
                = m_repository.sessionFragmentDirectoriesForStateName(state, &error);
            if (!fragments) {
                completion(error);
                return;
            }
            for (const QString &fragment : *fragments) {
                if (QDir::cleanPath(fragment) == current)
                    continue;
                const std::optional<QStringList> files
                    = m_repository.logFilesForSessionFragmentDirectory(fragment, &error);
                if (!files) {
                    completion(error);
                    return;
                }
                for (const QString &file : *files) {
                    ++count;
                    // A file whose name yields no priority still counts towards the limit but
                    // enters no group, so it is not chosen for deletion.
                    const int priority
                        = FLGEventLogSessionRepository::priorityForEventLogFileWithName(
                            QFileInfo(file).fileName());
                    if (priority >= 0)
                        groups[priority].append(file);
                }
            }
        }
        // Sorted by path, which fixes the order of deletion within a priority, whatever order the
        // directories were listed in.
        for (QStringList &group : groups)
            group.sort();
        qsizetype groupCount = 3;
        // Keeps groupCount just behind the last group that has files, so first() below is not
        // called on an empty list. Group sizes of 2, 0 and 0 give 1; three empty groups give 0,
        // and the loop then ends with -3.
        const auto dropEmptyGroups = [&] {
            while (groupCount > 0 && groups[groupCount - 1].isEmpty())
                --groupCount;
        };
        dropEmptyGroups();
        // The least important files go first.
        while (count > qsizetype(m_settingsMaxPendingSendFileCount)) {
            if (groupCount == 0) {
                completion(analyticsError(-3, QStringLiteral("No file is left to delete.")));
                return;
            }
            QStringList &group = groups[groupCount - 1];
            vx::Error error;
            // The count goes down only after a real deletion; a file that cannot be removed ends
            // the stage, since trying it again would loop forever.
            if (!m_repository.removeLogFile(group.first(), &error)) {
                completion(error);
                return;
            }
            group.removeFirst();
            dropEmptyGroups();
            --count;
        }
        completion(vx::Error());
    });
}

// Comes last, after uploading and pruning have removed files and fragments. The current fragment
// is named so that the clean-up passes over it, as events may still be written there.
void FLGAnalyticsController::cleanUpRepository(FLGAnalyticsCompletion completion)
{
    m_maintenanceQueue->async([this, completion] {
        vx::Error error;
        m_repository.cleanUpEventLogRepositoryIgnoringSessionFragmentDirectory(
            currentSessionFragmentDirectory(), &error);
        completion(error);
    });
}
