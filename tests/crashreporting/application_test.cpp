// The suite's main application with crash reporting, end to end: it crashes on purpose, and at
// its next start the report and the analytics reach a reporting server of the test's own.

#include "applicationreporting.h"

#include "crashreporting/flgfile.h"

namespace
{

#ifdef VX_VERMILOX7

using vxcrashtest::ApplicationReportingTest;
using vxcrashtest::programPath;

// Two runs share one home: the first crashes and leaves its record in the cache, the second sends
// it. The cache therefore holds exactly one record after the crash and none once the report has
// gone out.
TEST_F(ApplicationReportingTest, CrashIsReportedAtTheNextStartWithTheLaunchEvent)
{
    writeDefaults(true);
    crashOnce();
    EXPECT_EQ(cacheFiles(".flgrecord").size(), 1);

    // An agent minute keeps its real length here, 60000 ms, so an idle agent does not quit during
    // the two waits of up to 20 seconds each.
    std::unique_ptr<QProcess> application = start({}, 60000);
    const std::optional<TestHttpRequest> report = waitForRequest("/reports");
    // Each session fragment travels in its own upload; the launch is in the crashed run's.
    const auto launched = [](const TestHttpRequest &request) {
        // The tabs on both sides make the match a whole field of the log, not a piece of a longer
        // event name.
        for (const TestFormPart &part : parseMultipart(request))
            if (part.fileName == u"1.log.zip" && gunzip(part.data).contains("\tapp_launched\t"))
                return true;
        return false;
    };
    // Both waits search the server's whole list of requests from its start, so it does not matter
    // whether the report or the analytics came first.
    const std::optional<TestHttpRequest> analytics = waitForRequest("/analytics", launched);
    // Ended before the assertions, since a failed ASSERT leaves the test at once, and before the
    // reports are counted, so that the count can no longer grow.
    application->kill();
    application->waitForFinished();

    ASSERT_TRUE(report);
    const auto session = unpackReport(*report);
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->app);
    EXPECT_STREQ(session->app->version, VX_PROJECT_VERSION);
    ASSERT_GE(session->n_events, 1u);
    const auto *execution = session->events[0]->app ? session->events[0]->app->execution : nullptr;
    ASSERT_TRUE(execution && execution->signal);
    EXPECT_STREQ(execution->signal->name, "SIGSEGV");
    int reports = 0;
    // waitForRequest() stops at its first match, so a report sent twice shows only in this count;
    // each comparison adds 0 or 1.
    for (const TestHttpRequest &request : m_server.requests())
        reports += request.path() == u"/reports";
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(cacheFiles(".flgrecord").isEmpty());

    EXPECT_TRUE(analytics);
}

TEST_F(ApplicationReportingTest, AnUncaughtExceptionPassesTheApplicationsHandlerAndIsRecorded)
{
    // Crash reporting's handler comes first; it hands the exception on to the application's
    // own, which logs it, and the process ends by SIGABRT, whose record carries the exception.
    writeDefaults(true);
    // Has to be set before start(), which hands it to the process: the fixture's default forwards
    // standard error to the test's own, and readAllStandardError() would return nothing.
    m_channels = QProcess::SeparateChannels;
    std::unique_ptr<QProcess> crashing = start({ "--vx-test-crash=exception" }, 60000);
    ASSERT_TRUE(crashing->waitForFinished(20000));
    EXPECT_EQ(crashing->exitStatus(), QProcess::CrashExit);
    const QString errors = QString::fromUtf8(crashing->readAllStandardError());
    EXPECT_TRUE(errors.contains("*** Terminating app due to uncaught exception 'VXTestException', "
                                "reason: 'thrown on purpose'"))
        << errors.toStdString();
    // The signal line carries its numbers.
    EXPECT_TRUE(errors.contains(QStringLiteral("signal %1, info 0x").arg(SIGABRT)))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains("%d")) << errors.toStdString();

    const QStringList records = cacheFiles(".flgrecord");
    ASSERT_EQ(records.size(), 1);
    // Read straight from the cache: no second start follows that could send the record away. The
    // ASSERT above keeps first() from being called on an empty list.
    const QVariantMap record = FLGFileReadRecord(records.first());
    EXPECT_EQ(record.value("exception").toMap().value("name").toString(), "VXTestException");
    EXPECT_EQ(record.value("signal").toMap().value("name").toString(), "SIGABRT");
}

TEST_F(ApplicationReportingTest, NothingIsSentWithCrashReportsOff)
{
    writeDefaults(false);
    crashOnce();
    // With a minute of 100 ms, a few idle minutes fit well within the 15 seconds allowed, so the
    // agent can live its whole life before the requests are checked.
    std::unique_ptr<QProcess> application = start({}, 100);
    // The idle agent quits by itself after a few of its short minutes.
    if (!application->waitForFinished(15000))
        application->kill();
    application->waitForFinished();
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_TRUE(cacheFiles(".flgrecord").isEmpty());
}

TEST_F(ApplicationReportingTest, TheHelpersFollowTheSwitchAndCarryTheSuitesVersion)
{
    for (const QString &program : { programPath("VermiloxMenu"), programPath("vermilox7agent") }) {
        for (const bool on : { false, true }) {
            SCOPED_TRACE(program.toStdString() + (on ? " on" : " off"));
            ASSERT_TRUE(QFileInfo::exists(program));
            writeDefaults(on);
            // The server keeps the requests of earlier rounds, and this count marks where the
            // round begins: with 3 requests so far, the settings search starts at index 3 and the
            // silent case waits for a fourth.
            const qsizetype before = m_server.requests().size();
            QProcess helper;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("HOME", m_home.path());
            environment.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
            environment.insert("XDG_CACHE_HOME", m_home.filePath("cache"));
            environment.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
            environment.insert("QT_QPA_PLATFORM", "offscreen");
            helper.setProcessEnvironment(environment);
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper.start(program, {});
            ASSERT_TRUE(helper.waitForStarted());
            if (on) {
                const std::optional<TestHttpRequest> asked = waitForSettingsRequest(before);
                ASSERT_TRUE(asked);
                const TestHttpRequest settings = *asked;
                EXPECT_TRUE(settings.target.contains(
                    QStringLiteral("build_version=%1").arg(VX_PROJECT_VERSION)))
                    << settings.target.toStdString();
                EXPECT_TRUE(settings.target.contains(
                    QStringLiteral("display_version=%1").arg(VX_PROJECT_VERSION)))
                    << settings.target.toStdString();
                // The helpers carry the older generation of the SDK.
                EXPECT_TRUE(settings.path().startsWith(u"/spi/v1/platforms/mac/apps/"))
                    << settings.target.toStdString();
                EXPECT_EQ(settings.header("User-Agent"), "Faultledger Mac SDK/2.1.2");
                EXPECT_EQ(settings.header("X-FAULTLEDGER-API-CLIENT-VERSION"), "2.1.2");
                EXPECT_TRUE(settings.header("X-FAULTLEDGER-API-CLIENT-DISPLAY-VERSION").isEmpty());
            } else {
                // Well past the start-up delay: still not a word to the server.
                EXPECT_FALSE(m_server.waitForRequests(int(before) + 1, 4000));
            }
            // Gone before the next round takes its count, so a late request cannot be laid to the
            // other helper.
            helper.kill();
            helper.waitForFinished();
        }
    }
}

TEST_F(ApplicationReportingTest, AnIdleAgentKilledByASignalIsReportedWithWholeStacks)
{
    if (!gdbAvailable())
        GTEST_SKIP() << "gdb is not installed";
    writeDefaults(true);
    std::unique_ptr<QProcess> agent = start({}, 60000);
    GdbCrashView seen;
    // A fatal failure inside crashUnderGdb() only returns from that method; this wrapper ends the
    // test too, before an empty view is compared. On success the agent has already ended by the
    // signal, and expectWholeStacks() starts the program again.
    ASSERT_NO_FATAL_FAILURE(crashUnderGdb(*agent, &seen));
    expectWholeStacks(seen);
}

#endif

} // namespace
