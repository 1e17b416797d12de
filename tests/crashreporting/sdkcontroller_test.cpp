/*
 * Runs the crash report controller against a local HTTP server and a temporary cache folder, and
 * judges it by which files are left in which folder and which requests arrived. A test puts report
 * files in place, sets how the server is to answer, starts the flow with
 * beginStartupFlowAfterDelay() and polls with waitUntil(), which keeps the controller's queue and
 * the main thread moving. Retries can be captured by ScheduledWork, so long pauses cost no time. A
 * second controller on the same cache folder plays the next start of the application.
 */
#include "crashreporting/faultledger.h"

#include "platform/core/userdefaults.h"

#include "testfiles.h"
#include "testserver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>

namespace
{

class KeyDelegate : public FLGClientDelegate
{
public:
    QString APIKey() const override
    {
        return QStringLiteral("4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13");
    }
};

// The server address and the always-send choice live in the process-wide user defaults, so they
// are set up before each test and removed after it. The answers a test may change while requests
// are being served are atomics or, for m_statuses, guarded by m_mutex.
class SDKControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vx::UserDefaults &defaults = vx::UserDefaults::standard();
        // Has to come before the client is made: this entry is the only way the code under test
        // learns the test server's address.
        defaults.setObject(m_server.url().toString(), FLGSDKController::serverBaseURLKey);
        // A choice remembered from elsewhere would answer the permission question before a test
        // could ask it.
        defaults.removeObject(QStringLiteral("FaultledgerAlwaysSendCrashReports"));
        // Settings requests get a configuration built from the current flags, and uploads get a
        // status; a request to any other path, /app included, gets the default reply.
        m_server.setHandler([this](const TestHttpRequest &request) {
            TestHttpReply reply;
            if (request.path().endsWith(u"/settings")) {
                reply = jsonReply(QVariantMap {
                    { "settings_version", 2 },
                    { "app",
                        QVariantMap { { "status", m_appStatus.load() == 1 ? "new" : "activated" },
                            { "update_required", m_appStatus.load() == 2 },
                            { "url", m_server.url("/app").toString() },
                            { "reports_url", m_server.url("/reports").toString() } } },
                    { "features", QVariantMap { { "prompt_enabled", m_prompt.load() } } },
                    { "prompt", QVariantMap { { "show_always_send_button", true } } },
                });
            } else if (request.path() == u"/reports") {
                // The lock covers both the check and the take, so two uploads at once cannot take
                // the same status.
                const QMutexLocker locker(&m_mutex);
                reply.status
                    = m_statuses.isEmpty() ? m_reportStatus.load() : m_statuses.takeFirst();
            }
            return reply;
        });
        m_client = std::make_unique<FLGSettingsClient>(QUrl(FLGSDKController::settingsEndpoint()));
        m_client->setDelegate(&m_delegate);
        m_controller.setSettingsClient(m_client.get());
        m_controller.setSecondForTesting(1);
        ASSERT_TRUE(m_controller.setup());
    }

    void TearDown() override
    {
        vx::UserDefaults::standard().removeObject(FLGSDKController::serverBaseURLKey);
        vx::UserDefaults::standard().removeObject(
            QStringLiteral("FaultledgerAlwaysSendCrashReports"));
    }

    QStringList entries(const QString &directory) const
    {
        // Hidden files are listed because one test expects .hidden to stay behind; sorting by name
        // lets results be compared with fixed lists.
        return QDir(directory).entryList(
            QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    int requestsTo(const QString &path) const
    {
        int count = 0;
        for (const TestHttpRequest &request : m_server.requests())
            count += request.path() == path;
        return count;
    }

    // Waits until the condition holds, letting the controller's queue and the main thread (where
    // the permission question is asked) run in between.
    bool waitUntil(const std::function<bool()> &condition)
    {
        return m_server.waitUntil(condition, [this] {
            m_controller.drain();
            QCoreApplication::processEvents();
        });
    }

    TestHttpServer m_server;
    QTemporaryDir m_cache;
    KeyDelegate m_delegate;
    std::unique_ptr<FLGSettingsClient> m_client;
    // Initialised from m_cache, which must therefore be declared above it. Members are destroyed
    // in reverse order, so the controller goes before the client, the delegate and the server.
    FLGSDKController m_controller { m_cache.path() };
    std::atomic<bool> m_prompt = false;
    std::atomic<int> m_reportStatus = 200;
    // 0: the server knows the application; 1: it is new there; 2: its configuration is stale.
    std::atomic<int> m_appStatus = 0;
    // Answers to the next uploads, before m_reportStatus.
    QMutex m_mutex;
    QList<int> m_statuses;
};

// The controller's timed retries, run when the test says instead of after real pauses.
class ScheduledWork
{
public:
    // The returned function only notes the pause and keeps the work; nothing runs until
    // runPending() is called.
    FLGSDKController::Scheduler scheduler()
    {
        return [this](qint64 seconds, std::function<void()> work) {
            const QMutexLocker locker(&m_mutex);
            m_delays.append(seconds);
            m_pending.append(std::move(work));
        };
    }
    // Runs what is due so far; false when nothing was.
    bool runPending()
    {
        QList<std::function<void()>> due;
        {
            // The lock is held for the swap alone. Work may schedule more work, which takes the
            // same non-recursive mutex and would deadlock if it were still held; what it adds
            // waits for the next call.
            const QMutexLocker locker(&m_mutex);
            due.swap(m_pending);
        }
        for (const auto &work : due)
            work();
        return !due.isEmpty();
    }
    // Pauses stay listed after their work has run, so this is the whole history in order.
    QList<qint64> delays() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_delays;
    }

private:
    mutable QMutex m_mutex;
    QList<qint64> m_delays;
    QList<std::function<void()>> m_pending;
};

TEST_F(SDKControllerTest, UploadsPreparedReportsAndRemovesThem)
{
    const FLGRecordProcessor &files = m_controller.files();
    writeFile(files.preparedDirectory() + "/a.flg");
    writeFile(files.invalidDirectory() + "/.hidden");
    writeFile(files.invalidDirectory() + "/b.flgrecord");
    ASSERT_TRUE(m_controller.beginStartupFlowAfterDelay(0));
    // All three conditions are needed: two uploads arrived, the sent files are gone, and of the
    // invalid folder only the hidden file is left, which is never uploaded.
    ASSERT_TRUE(waitUntil([&] {
        return entries(files.sendableDirectory()).isEmpty() && requestsTo("/reports") == 2
            && entries(files.invalidDirectory()) == QStringList { ".hidden" };
    }));
    EXPECT_TRUE(entries(files.preparedDirectory()).isEmpty());
    int invalidUploads = 0;
    // The header marks the record taken from the invalid folder; the prepared report must go
    // without it.
    for (const TestHttpRequest &request : m_server.requests())
        invalidUploads += request.header("X-FAULTLEDGER-INVALID-SESSION") == "1";
    EXPECT_EQ(invalidUploads, 1);
    EXPECT_TRUE(QFile::exists(m_controller.settingsCachePath()));
}

TEST_F(SDKControllerTest, RejectedReportsMoveToInvalid)
{
    m_reportStatus = 422;
    const FLGRecordProcessor &files = m_controller.files();
    writeFile(files.preparedDirectory() + "/a.flg");
    ASSERT_TRUE(m_controller.beginStartupFlowAfterDelay(0));
    ASSERT_TRUE(
        waitUntil([&] { return entries(files.invalidDirectory()) == QStringList { "a.flg" }; }));
    EXPECT_TRUE(entries(files.sendableDirectory()).isEmpty());
    // A rejection is final, so it must not lengthen the pause before retries.
    EXPECT_EQ(m_controller.retryInterval(), 10u);
}

TEST_F(SDKControllerTest, PermissionAnswersDecideTheReportsFate)
{
    m_prompt = true;
    const FLGRecordProcessor &files = m_controller.files();
    std::atomic<int> asked = 0;
    std::atomic<int> answer = int(FLGPermissionAlert::Answer::Cancel);
    m_controller.setPermissionPrompt([&](const FLGPermissionAlert &alert) {
        EXPECT_EQ(alert.alwaysSendTitle, "Always Send");
        ++asked;
        return FLGPermissionAlert::Answer(answer.load());
    });
    writeFile(files.preparedDirectory() + "/a.flg");
    ASSERT_TRUE(m_controller.beginStartupFlowAfterDelay(0));
    // Cancel deletes the prepared report, and the check below shows that it was not uploaded
    // first.
    ASSERT_TRUE(
        waitUntil([&] { return asked == 1 && entries(files.preparedDirectory()).isEmpty(); }));
    EXPECT_EQ(requestsTo("/reports"), 0);

    // "Always Send" sends and is remembered.
    FLGSDKController later(m_cache.path());
    later.setSettingsClient(m_client.get());
    later.setPermissionPrompt([&](const FLGPermissionAlert &) {
        ++asked;
        return FLGPermissionAlert::Answer(answer.load());
    });
    answer = int(FLGPermissionAlert::Answer::AlwaysSend);
    writeFile(files.preparedDirectory() + "/b.flg");
    ASSERT_TRUE(later.beginStartupFlowAfterDelay(0));
    ASSERT_TRUE(waitUntil([&] {
        return requestsTo("/reports") == 1 && entries(files.sendableDirectory()).isEmpty();
    }));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(FLGSettings::userDesiresReportsAlwaysBeSent());
    // Lets queued work finish while later and the locals its prompt captured by reference still
    // exist.
    later.drain();
}

TEST_F(SDKControllerTest, FailedUploadsAreRetriedWithDoublingPausesUpToFiveMinutes)
{
    ScheduledWork scheduled;
    m_controller.setSchedulerForTesting(scheduled.scheduler());
    {
        const QMutexLocker locker(&m_mutex);
        // Seven failures; the eighth upload finds the list empty and gets m_reportStatus, which is
        // 200.
        m_statuses = { 500, 500, 500, 500, 500, 500, 500 };
    }
    const FLGRecordProcessor &files = m_controller.files();
    writeFile(files.preparedDirectory() + "/a.flg");
    ASSERT_TRUE(m_controller.beginStartupFlowAfterDelay(0));
    ASSERT_TRUE(waitUntil([&] {
        // Each poll runs the retries collected so far, so the eight tries follow one another
        // without the real pauses.
        scheduled.runPending();
        return requestsTo("/reports") == 8 && entries(files.sendableDirectory()).isEmpty();
    }));
    // No new crash was needed: the report that failed seven times went with the eighth try.
    QList<qint64> pauses;
    // Work scheduled without a pause is no retry pause and is left out.
    for (qint64 delay : scheduled.delays())
        if (delay > 0)
            pauses.append(delay);
    // The pause doubles from 10 seconds: after 160 would come 320, which is capped at 300 and
    // stays there.
    EXPECT_EQ(pauses, (QList<qint64> { 10, 20, 40, 80, 160, 300, 300 }));
    // The successful upload puts the pause back to its start. A 500, unlike a 422, does not move
    // the report to the invalid folder.
    EXPECT_EQ(m_controller.retryInterval(), 10u);
    EXPECT_TRUE(entries(files.invalidDirectory()).isEmpty());
}

TEST_F(SDKControllerTest, AnUnansweredPermissionQuestionKeepsTheReportsAndAsksAgain)
{
    m_prompt = true;
    const FLGRecordProcessor &files = m_controller.files();
    std::atomic<int> asked = 0;
    m_controller.setPermissionPrompt([&](const FLGPermissionAlert &) {
        ++asked;
        return FLGPermissionAlert::Answer::Unanswered;
    });
    writeFile(files.preparedDirectory() + "/a.flg");
    ASSERT_TRUE(m_controller.beginStartupFlowAfterDelay(0));
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    // asked is raised before the prompt returns, so the controller gets time to act on the answer
    // before the file is looked for.
    m_controller.drain();
    EXPECT_EQ(entries(files.preparedDirectory()), QStringList { "a.flg" });
    EXPECT_EQ(requestsTo("/reports"), 0);

    // The next start asks again, and a yes sends it.
    FLGSDKController later(m_cache.path());
    later.setSettingsClient(m_client.get());
    later.setPermissionPrompt([&](const FLGPermissionAlert &) {
        ++asked;
        return FLGPermissionAlert::Answer::Send;
    });
    ASSERT_TRUE(later.beginStartupFlowAfterDelay(0));
    ASSERT_TRUE(waitUntil([&] {
        return requestsTo("/reports") == 1 && entries(files.sendableDirectory()).isEmpty();
    }));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(entries(files.preparedDirectory()).isEmpty());
    later.drain();
}

TEST_F(SDKControllerTest, ANewApplicationIsConfiguredBeforeAnyReportIsSent)
{
    m_appStatus = 1;
    const FLGRecordProcessor &files = m_controller.files();
    writeFile(files.preparedDirectory() + "/a.flg");
    ASSERT_TRUE(m_controller.beginStartupFlowAfterDelay(0));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/app") == 1; }));
    // Falls back to an empty request, so a missing one shows up as a failed check of the method.
    const TestHttpRequest configuration = [&] {
        for (const TestHttpRequest &request : m_server.requests())
            if (request.path() == u"/app")
                return request;
        return TestHttpRequest {};
    }();
    EXPECT_EQ(configuration.method, "POST");
    QStringList fields;
    for (const TestFormPart &part : parseMultipart(configuration))
        fields << part.name;
    EXPECT_TRUE(fields.contains("app[identifier]")) << fields.join(u' ').toStdString();
    EXPECT_TRUE(fields.contains("app[build_version]"));
    // Once configured, the settings are loaded again (and cached again); no report goes in
    // this run.
    const auto settingsRequests = [&] {
        int count = 0;
        for (const TestHttpRequest &request : m_server.requests())
            count += request.path().endsWith(u"/settings");
        return count;
    };
    // One load before the configuration and one after it. An arrived request is not yet an
    // answered one, hence the wait for the live transactions to reach zero as well.
    ASSERT_TRUE(waitUntil([&] {
        return settingsRequests() == 2 && m_client->webClient().liveTransactionCount() == 0;
    }));
    // Its completion runs on the pool, then hands over to the controller's queue.
    QThreadPool::globalInstance()->waitForDone(5000);
    m_controller.drain();
    EXPECT_EQ(requestsTo("/reports"), 0);
    EXPECT_EQ(entries(files.preparedDirectory()), QStringList { "a.flg" });
}

TEST_F(SDKControllerTest, WithoutAServerOnlyTheLatestCrashRecordsAreKept)
{
    // Takes back the address SetUp() stored, which leaves the controller without a server.
    vx::UserDefaults::standard().removeObject(FLGSDKController::serverBaseURLKey);
    const FLGRecordProcessor &files = m_controller.files();
    const QDir crashes(files.crashFileDirectory());
    // More crashed sessions than are kept, each a minute after the one before; every third has
    // its custom log, and the running session has its own.
    const int sessions = FLGRecordProcessor::recordsKeptWithoutServer + 5;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < sessions; ++i) {
        QStringList names { QStringLiteral("s%1.flgrecord").arg(i, 2, 10, QChar(u'0')) };
        if (i % 3 == 0)
            names << QStringLiteral("s%1.flglog").arg(i, 2, 10, QChar(u'0'));
        for (const QString &name : names) {
            writeFile(crashes.filePath(name));
            QFile file(crashes.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Without set times the files would all be about equally old. Session 7, for example,
            // is s07.flgrecord, dated 420 seconds after start.
            ASSERT_TRUE(file.setFileTime(start.addSecs(60 * i), QFileDevice::FileModificationTime));
        }
    }
    writeFile(crashes.filePath("session.flglog"));

    ASSERT_TRUE(m_controller.beginStartupFlowAfterDelay(0));
    ASSERT_TRUE(waitUntil([&] {
        return crashes.entryList({ "*.flgrecord" }).size()
            == FLGRecordProcessor::recordsKeptWithoutServer;
    }));
    m_controller.drain();
    QStringList kept;
    // Five more sessions than are kept, so the first five, s00 to s04, go and the list starts at
    // s05.
    for (int i = sessions - FLGRecordProcessor::recordsKeptWithoutServer; i < sessions; ++i)
        kept << QStringLiteral("s%1.flgrecord").arg(i, 2, 10, QChar(u'0'));
    // Logs exist for every third session: s00 and s03 go with their records, s06 and later stay.
    // The fixed list of logs ends at s18, so it fits only 19 to 21 sessions, that is, a limit of
    // 14 to 16 records.
    EXPECT_EQ(crashes.entryList({ "*.flgrecord" }, QDir::Files, QDir::Name), kept);
    // The logs went with their records; the running session's log stays.
    EXPECT_EQ(crashes.entryList({ "*.flglog" }, QDir::Files, QDir::Name),
        (QStringList { "s06.flglog", "s09.flglog", "s12.flglog", "s15.flglog", "s18.flglog",
            "session.flglog" }));
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_TRUE(entries(files.preparedDirectory()).isEmpty());
}

TEST(SDKController, OnlyClientErrorsAreRejections)
{
    // Both the domain and the code count: -4 in the same domain is no rejection, nor is -5 in the
    // web client's domain.
    EXPECT_TRUE(FLGSDKController::isARejectedError(vx::Error(FLGClientErrorDomain, -5)));
    EXPECT_FALSE(FLGSDKController::isARejectedError(vx::Error(FLGClientErrorDomain, -4)));
    EXPECT_FALSE(FLGSDKController::isARejectedError(vx::Error(FLGWebClientErrorDomain, -5)));
}

} // namespace
