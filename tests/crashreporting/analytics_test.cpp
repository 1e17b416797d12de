/*
 * Runs the analytics controller against a temporary folder and a local HTTP server. Events go into
 * a log file per priority inside the current session fragment; maintenance closes fragments, moves
 * them from ACTIVE to PACKAGED, uploads them and deletes what was accepted. The fixture supplies
 * predictable ids and times, so folder names and file contents can be compared exactly. Work is
 * queued, so tests call drain or wait for a completion before they look at files or requests.
 */
#include "crashreporting/flganalytics.h"
#include "crashreporting/flgclient.h"
#include "crashreporting/flgsettings.h"

#include "platform/core/userdefaults.h"

#include "testfiles.h"
#include "testserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

namespace
{

using Repo = FLGEventLogSessionRepository;

class KeyDelegate : public FLGClientDelegate
{
public:
    QString APIKey() const override
    {
        return QStringLiteral("4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13");
    }
};

class AnalyticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vx::UserDefaults &defaults = vx::UserDefaults::standard();
        // The controller keeps its last session and maintenance date in the user defaults.
        // Leftovers from another test would count as an earlier session or make maintenance look
        // due.
        for (const QString &key : { FLGAnalyticsController::lastSessionIdentifierKey,
                 FLGAnalyticsController::lastSessionTimestampKey,
                 FLGAnalyticsController::lastSessionMetadataKey,
                 FLGAnalyticsController::lastMaintenanceDateKey })
            defaults.removeObject(key);
        m_client.setDelegate(&m_delegate);
        // Short enough for the request that is never answered to fail well within the ten seconds
        // its test waits.
        m_client.webClient().setTimeoutInterval(2000);
        // The status is looked up at each request, so a test can change the server's answer
        // halfway through.
        m_server.setHandler([this](const TestHttpRequest &) {
            TestHttpReply reply;
            reply.status = m_status;
            return reply;
        });
    }

    std::unique_ptr<FLGAnalyticsController> create(
        const QString &session = QStringLiteral("S1"), const QByteArray &metadata = "{\"m\":1}")
    {
        // Ids run id-1, id-2 and so on, and each look at the clock moves it on by a second, the
        // first giving 1700000001000. The lambdas capture the fixture, so a controller must be
        // destroyed before it; the tests keep theirs in local variables.
        FLGAnalyticsGenerators generators { [this] { return QStringLiteral("id-%1").arg(++m_ids); },
            [this] { return m_clock += 1000; } };
        FLGAnalyticsEnvironment environment { [] { return true; }, metadata,
            [this] { return m_installDue; } };
        return FLGAnalyticsController::create(
            &m_client, session, m_root.path(), generators, environment);
    }

    // The default flush interval of 0 starts no maintenance timer, so a test that passes none
    // decides for itself when maintenance runs.
    FLGSettings settings(bool collect, int maximumPending = 10, int flushInterval = 0)
    {
        return FLGSettings(QString(),
            QVariantMap {
                { "features", QVariantMap { { "collect_analytics", collect } } },
                { "analytics",
                    QVariantMap { { "url", m_server.url("/analytics").toString() },
                        { "max_pending_send_file_count", maximumPending },
                        { "flush_interval_secs", flushInterval } } },
            });
    }

    QTemporaryDir m_root;
    TestHttpServer m_server;
    // Declared before m_client, which is given its address, and therefore destroyed after it.
    KeyDelegate m_delegate;
    FLGSettingsClient m_client { QUrl() };
    std::atomic<int> m_status = 200;
    std::atomic<int> m_ids = 0;
    std::atomic<quint64> m_clock = 1700000000000ull;
    bool m_installDue = true;
};

TEST_F(AnalyticsTest, EventFilesOpenWithMetadataAndUnknownPrioritiesAreDropped)
{
    std::unique_ptr<FLGAnalyticsController> controller = create();
    ASSERT_TRUE(controller);
    const QString fragment = controller->currentSessionFragmentDirectory();
    // Both folder levels are a time and an id, first the session's, then the fragment's. They
    // share one reading of the clock, and the fragment takes the first generated id.
    EXPECT_EQ(fragment, m_root.filePath("v1/ACTIVE/1700000001000_S1/1700000001000_id-1"));

    // The first argument is the priority, which names the file. There are files for 0, 1 and 2, so
    // an event with 3 is dropped.
    controller->logEvent(FLGEventLogEvent(3, 5, QStringLiteral("ignored")));
    controller->logAppLaunched();
    controller->logEvent(FLGEventLogEvent(2, 9, QStringLiteral("low")));
    // Lets the queued writes finish before the files are read.
    controller->drain();

    // A line holds time, name, payload length and payload: {"m":1} has 7 bytes and
    // {"eventId":"id-2"} has 18. The metadata line carries the fragment's own time.
    EXPECT_EQ(readFile(fragment + "/1.log"),
        "1700000001000\tmetadata\t7\t{\"m\":1}\n"
        "1700000002000\tapp_launched\t18\t{\"eventId\":\"id-2\"}\n");
    EXPECT_EQ(readFile(fragment + "/2.log"), "1700000001000\tmetadata\t7\t{\"m\":1}\n9\tlow\n");
    // A file is created with the first event of its priority, so without one there is no file, not
    // even one with metadata alone.
    EXPECT_FALSE(QFileInfo::exists(fragment + "/0.log"));
    EXPECT_EQ(QDir(fragment).entryList(QDir::Files).size(), 2);
}

TEST_F(AnalyticsTest, InstallEventUploadsGzippedFragmentsOnceSettingsArrive)
{
    std::unique_ptr<FLGAnalyticsController> controller = create();
    ASSERT_TRUE(controller);
    // Taken now, because maintenance replaces the current fragment with a new one.
    const QString first = controller->currentSessionFragmentDirectory();
    controller->logAppInstalled();
    controller->logAppLaunched();
    controller->drain();
    // Without settings a high-priority event only marks maintenance as due.
    EXPECT_TRUE(m_server.requests().isEmpty());

    // The arriving settings start the maintenance that the install event made due.
    controller->setSettings(settings(true));
    ASSERT_TRUE(m_server.waitForRequests(1));
    // The request reaches the server before the controller has handled the answer, so the deletion
    // of sent files has to be waited for as well.
    controller->drain();

    const TestHttpRequest request = m_server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), "/analytics");
    QMap<QString, QByteArray> parts;
    // Each log file is a form part of its own, with the file name used as the part name too.
    for (const TestFormPart &part : parseMultipart(request)) {
        EXPECT_EQ(part.name, part.fileName);
        EXPECT_EQ(part.headers.value("content-type"), "application/vnd.faultledger.ios.events");
        parts.insert(part.fileName, part.data);
    }
    ASSERT_EQ(parts.keys(), (QStringList { "0.log.zip", "1.log.zip" }));
    // The names end in .zip, but the content is gzip data.
    EXPECT_TRUE(gunzip(parts["0.log.zip"]).contains("\tapp_installed\t"));
    EXPECT_TRUE(gunzip(parts["1.log.zip"]).startsWith("1700000001000\tmetadata\t"));
    EXPECT_TRUE(gunzip(parts["1.log.zip"]).contains("\tapp_launched\t"));

    // Sent fragments are gone; the new current fragment stays.
    EXPECT_FALSE(QFileInfo::exists(first));
    // The state folder goes as well once its last fragment has been sent.
    EXPECT_FALSE(QFileInfo::exists(m_root.filePath("v1/PACKAGED")));
    EXPECT_NE(controller->currentSessionFragmentDirectory(), first);
    EXPECT_TRUE(QFileInfo(controller->currentSessionFragmentDirectory()).isDir());
}

TEST_F(AnalyticsTest, FailedUploadKeepsThePackagedFragment)
{
    m_status = 500;
    m_installDue = false;
    std::unique_ptr<FLGAnalyticsController> controller = create();
    ASSERT_TRUE(controller);
    controller->logAppLaunched();
    controller->setSettings(settings(true));
    // A refused upload is not an error of the maintenance run: it completes without one, and the
    // file stays packaged for another try.
    EXPECT_TRUE(await([&](FLGAnalyticsCompletion done) {
        controller->maintainSessionFragments(done);
    }).isNull());
    const std::optional<QStringList> packaged
        = controller->repository().sessionFragmentDirectoriesForStateName(
            Repo::packagedState, nullptr);
    ASSERT_TRUE(packaged && packaged->size() == 1);
    EXPECT_TRUE(QFileInfo::exists(packaged->first() + "/1.log.zip"));

    m_status = 200;
    EXPECT_TRUE(await([&](FLGAnalyticsCompletion done) {
        controller->transmitPackagedSessionFragments(done);
    }).isNull());
    EXPECT_FALSE(QFileInfo::exists(packaged->first()));
    // The refused upload and the repeated one; nothing was resent in between.
    EXPECT_EQ(m_server.requests().size(), 2);
}

TEST_F(AnalyticsTest, OneUploadAtATime)
{
    m_installDue = false;
    std::unique_ptr<FLGAnalyticsController> controller = create();
    ASSERT_TRUE(controller);
    // Keeps the first upload open while the second is requested.
    m_server.setHandler([](const TestHttpRequest &) {
        TestHttpReply reply;
        reply.neverAnswer = true;
        return reply;
    });
    controller->logAppLaunched();
    controller->setSettings(settings(true));
    // Opening a new fragment closes the current one, and packaging takes closed fragments. Without
    // both steps there would be nothing to send.
    EXPECT_TRUE(await([&](FLGAnalyticsCompletion done) {
        controller->openNewSessionFragment(done);
    }).isNull());
    EXPECT_TRUE(await([&](FLGAnalyticsCompletion done) {
        controller->packageClosedSessionFragments(done);
    }).isNull());

    QSemaphore first;
    // The callback refers to a local semaphore, so the test must not end before it has run; the
    // wait at the end sees to that.
    controller->transmitPackagedSessionFragments([&](const vx::Error &) { first.release(); });
    const vx::Error second = await(
        [&](FLGAnalyticsCompletion done) { controller->transmitPackagedSessionFragments(done); });
    // The second call is turned away with -1 because the first is still under way. It is not
    // queued behind it.
    EXPECT_EQ(second.domain, FLGAnalyticsControllerErrorDomain);
    EXPECT_EQ(second.code, -1);
    ASSERT_TRUE(first.tryAcquire(1, 10000)); // the stalled upload times out
}

TEST_F(AnalyticsTest, NoAnalyticsURLIsAnError)
{
    std::unique_ptr<FLGAnalyticsController> controller = create();
    ASSERT_TRUE(controller);
    // No settings were given, so there is no address to send to, which has its own code, -2.
    const vx::Error error = await(
        [&](FLGAnalyticsCompletion done) { controller->transmitPackagedSessionFragments(done); });
    EXPECT_EQ(error.code, -2);
}

TEST_F(AnalyticsTest, SwitchedOffAnalyticsPurgesTheFolder)
{
    std::unique_ptr<FLGAnalyticsController> controller = create();
    ASSERT_TRUE(controller);
    controller->logAppLaunched();
    controller->drain();
    ASSERT_TRUE(QFileInfo::exists(m_root.filePath("v1")));

    // Switching collection off removes the whole root folder and not just the versioned folder
    // inside it.
    controller->setSettings(settings(false));
    controller->drain();
    EXPECT_FALSE(QFileInfo::exists(m_root.path()));
    // An event logged afterwards must not bring the folder back.
    controller->logAppLaunched();
    controller->drain();
    EXPECT_FALSE(QFileInfo::exists(m_root.path()));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(AnalyticsTest, PruningDeletesTheLeastImportantFilesFirst)
{
    std::unique_ptr<FLGAnalyticsController> controller = create();
    ASSERT_TRUE(controller);
    // With the packaged file below, four files count towards the limit. A limit of 2 removes the
    // two of priority 2, one active and one packaged, and keeps 0.log and 1.log.
    const QString active = m_root.filePath("v1/ACTIVE/1_S0/2_old");
    const QString packaged = m_root.filePath("v1/PACKAGED/1_S0/3_sent");
    for (const char *name : { "0.log", "1.log", "2.log" })
        writeFile(active + "/" + name);
    writeFile(packaged + "/2.log.zip");
    writeFile(controller->currentSessionFragmentDirectory() + "/2.log"); // never counted

    controller->setSettings(settings(true, 2));
    EXPECT_TRUE(await([&](FLGAnalyticsCompletion done) {
        controller->pruneSessionFragmentLogFiles(done);
    }).isNull());
    EXPECT_TRUE(QFileInfo::exists(active + "/0.log"));
    EXPECT_TRUE(QFileInfo::exists(active + "/1.log"));
    EXPECT_FALSE(QFileInfo::exists(active + "/2.log"));
    // The fragment folder disappears together with its last file.
    EXPECT_FALSE(QFileInfo::exists(packaged));
    EXPECT_TRUE(QFileInfo::exists(controller->currentSessionFragmentDirectory() + "/2.log"));

    // Files no priority claims cannot be pruned.
    writeFile(active + "/other.log");
    // A limit of 0 asks for the removal of every counted file. The one with the foreign name
    // stays, so the limit cannot be met and the result is -3.
    controller->setSettings(settings(true, 0));
    const vx::Error error = await(
        [&](FLGAnalyticsCompletion done) { controller->pruneSessionFragmentLogFiles(done); });
    EXPECT_EQ(error.code, -3);
}

TEST_F(AnalyticsTest, MaintenanceTimerFollowsTheFlushInterval)
{
    std::unique_ptr<FLGAnalyticsController> controller = create();
    ASSERT_TRUE(controller);
    controller->setSettings(settings(true, 10, 0));
    // An interval of 0 means no timer at all, which is an empty optional and not a delay of 0.
    EXPECT_FALSE(controller->maintenanceTimerFirstDelayMilliseconds());

    vx::UserDefaults::standard().setObject(
        QDateTime::currentDateTimeUtc(), FLGAnalyticsController::lastMaintenanceDateKey);
    controller->setSettings(settings(true, 10, 600));
    const std::optional<qint64> delay = controller->maintenanceTimerFirstDelayMilliseconds();
    ASSERT_TRUE(delay);
    // Maintenance has just run, so nearly the full 600000 ms remain; two seconds are allowed for
    // the time the test itself takes.
    EXPECT_GE(*delay, 598000);

    // Last, since an overdue maintenance starts at once and keeps the controller's queue busy
    // (its upload waits on this thread's server) while a later delay would be measured.
    vx::UserDefaults::standard().setObject(QDateTime::currentDateTimeUtc().addSecs(-3600),
        FLGAnalyticsController::lastMaintenanceDateKey);
    controller->setSettings(settings(true, 10, 600));
    // An hour has passed with an interval of ten minutes, so the delay is 0. An empty optional
    // would not equal 0, so this also proves that the timer exists.
    EXPECT_EQ(controller->maintenanceTimerFirstDelayMilliseconds(), 0);
}

TEST_F(AnalyticsTest, ClosingWhileMaintenanceRunsEndsItBeforeItsQueues)
{
    // An overdue maintenance starts at once and hops from stage to stage; the controller
    // closes at any point of it.
    for (int round = 0; round < 20; ++round) {
        // Set again in each round, so that maintenance is overdue whatever the round before left
        // behind.
        vx::UserDefaults::standard().setObject(QDateTime::currentDateTimeUtc().addSecs(-3600),
            FLGAnalyticsController::lastMaintenanceDateKey);
        std::unique_ptr<FLGAnalyticsController> controller = create();
        ASSERT_TRUE(controller);
        controller->setSettings(settings(true, 10, 600));
        // The pause grows from 0 to 3800 microseconds, so the controller, destroyed at the end of
        // the round, is closed at different stages. There is no result to compare: the test passes
        // if closing neither crashes nor hangs.
        QThread::usleep(static_cast<unsigned long>(round * 200));
    }
}

TEST_F(AnalyticsTest, PreviousCrashIsLoggedIntoTheLastSession)
{
    {
        // The inner scope ends this controller before the next is created. Its session, with its
        // own metadata, is then the earlier one that the second controller finds.
        std::unique_ptr<FLGAnalyticsController> none = create(QStringLiteral("S0"), "{\"old\":1}");
        ASSERT_TRUE(none);
        // No earlier session is known: nothing is logged.
        none->logPreviousSessionCrashedOnDate(QDateTime::fromSecsSinceEpoch(1600000000));
        none->drain();
        EXPECT_FALSE(QFileInfo::exists(m_root.filePath("v1/ACTIVE/1600000000000_S0")));
    }
    std::unique_ptr<FLGAnalyticsController> controller = create(QStringLiteral("S1"));
    ASSERT_TRUE(controller);
    controller->logPreviousSessionCrashedOnDate(QDateTime::fromSecsSinceEpoch(1600000000));
    controller->drain();
    // The earlier controller's session began at the first tick of the clock.
    const QDir session(m_root.filePath("v1/ACTIVE/1700000001000_S0"));
    // The crash gets a fragment of its own, named after the crash time in milliseconds. The
    // pattern leaves the id open, since it depends on how many ids were used before.
    const QStringList crashFragments = session.entryList({ "1600000000000_*" }, QDir::Dirs);
    ASSERT_EQ(crashFragments.size(), 1);
    const QByteArray log = readFile(session.filePath(crashFragments.first() + "/1.log"));
    // The first line holds the old session's metadata, 9 bytes, and not that of the running
    // session. Both lines carry the time of the crash instead of the current clock.
    EXPECT_TRUE(
        log.startsWith("1600000000000\tmetadata\t9\t{\"old\":1}\n1600000000000\tapp_crashed\t"))
        << log.constData();
}

TEST(GZip, CompressesLargeFilesReadablyForGunzip)
{
    QTemporaryDir dir;
    QByteArray data;
    // Random bytes hardly shrink, while the run of one letter after them shrinks to almost
    // nothing, so both extremes pass through one file.
    for (int i = 0; i < 40000; ++i)
        data += char(QRandomGenerator::global()->bounded(256));
    data += QByteArray(50000, 'a');
    writeFile(dir.filePath("in"), data);
    vx::Error error;
    ASSERT_TRUE(FLGGZipFile(dir.filePath("in"), dir.filePath("out.zip"), &error))
        << qPrintable(error.localizedDescription());
    EXPECT_EQ(gunzip(readFile(dir.filePath("out.zip"))), data);
    // A missing input file is reported as a failure.
    EXPECT_FALSE(FLGGZipFile(dir.filePath("missing"), dir.filePath("out2.zip"), &error));
}

} // namespace
