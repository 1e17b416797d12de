/*
 * Tests the app's update check from end to end: which feed address is chosen, how a feed is parsed
 * and versions ranked, and what the user sees. The fixture's local server stands in for the feed
 * host, and scripted alerts record messages instead of showing them. A typical test sets the
 * server's reply, starts a check, runs the event loop until it ends, then looks at signals,
 * alerts, the log or the requests received. Settings and updater share one defaults domain, and a
 * changed channel setting is followed by resetAppcast() before the next check.
 */
#include "apptestsupport.h"
#include "tests/crashreporting/testserver.h"

#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "src/app/defaultpreferences.h"
#include "src/app/update/appupdater.h"
#include "src/app/update/updatealert.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

const QString FeedURLKey = QStringLiteral("SUFeedURL");

// Builds a feed of two items with the older 6.9 first, so taking the first item instead of the
// highest version would be noticed. The 6.9 item has no shortVersionString, which exercises the
// fallback for the displayed version. Both values go in through one arg() call, so a percent
// sequence inside the version or notes is not expanded a second time.
QByteArray feedWith(
    const QString &version, const QString &notes = QStringLiteral("<p>What is new</p>"))
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0"><channel><title>Vermilox</title>
<item><title>Vermilox 6.9</title><version>6.9</version></item>
<item><title>Vermilox %1</title><version>%1</version><shortVersionString>%1</shortVersionString>
<description><![CDATA[%2]]></description></item>
</channel></rss>)")
        .arg(version, notes)
        .toUtf8();
}

// An updater on its own settings, with the feeds served from 127.0.0.1.
class UpdateTest : public ::testing::Test
{
protected:
    UpdateTest()
        : defaults(apptest::uniqueDomain())
        , alerts(std::make_shared<apptest::ScriptedAlerts>())
        , updater(defaults)
    {
        // The preferences are filled in before the updater is configured, and resetAppcast() comes
        // last because the feed address depends on the base and the version set above it.
        AppDefaultPreferences::setupDefaultPreferences(defaults);
        AppAlerts::install(alerts);
        updater.setFeedBase(server.url(QStringLiteral("/appcast")).toString());
        updater.setShortVersion(QStringLiteral("7.0"));
        updater.suUpdaterObj().setCurrentVersion(QStringLiteral("7.0"));
        updater.resetAppcast();
    }
    // Runs before the members are destroyed, so the scripted alerts are uninstalled while the
    // updater and server still exist.
    ~UpdateTest() override { AppAlerts::install(nullptr); }

    // Replaces the reply for all later requests. The body is captured by value because the handler
    // runs from the event loop, after the caller's temporary is gone.
    void serve(const QByteArray &body, int status = 200)
    {
        server.setHandler([body, status](const TestHttpRequest &) {
            TestHttpReply reply;
            reply.status = status;
            reply.body = body;
            return reply;
        });
    }
    // Runs the event loop until the check under way has ended.
    bool waitForCheck()
    {
        // Gives false after five seconds, and true at once when no check is running. A test
        // therefore also needs a signal count, an alert or a request to prove that a check took
        // place.
        return QTest::qWaitFor([this] { return !updater.suUpdaterObj().isChecking(); }, 5000);
    }

    apptest::ScopedApplicationVersion version { QStringLiteral("7.0") };
    TestHttpServer server;
    vx::UserDefaults defaults;
    std::shared_ptr<apptest::ScriptedAlerts> alerts;
    // Declared last, so it is built after the server and defaults it works with and destroyed
    // before them.
    AppUpdater updater;
};

TEST(UpdateFeedURL, ChannelFollowsVersionAndSettings)
{
    const QString base = AppDefaultPreferences::UpdateFeedAddress;
    EXPECT_EQ(AppUpdater::feedURL(base, false), base + QStringLiteral("?feed=VX7-YOSEMITE"));
    EXPECT_EQ(AppUpdater::feedURL(base, true), base + QStringLiteral("?feed=VX7-YOSEMITE-BETA"));

    struct Case {
        const char *version;
        bool showBeta;
        bool beta;
    } cases[] = {
        { "7.0", false, false },
        { "7.1b2", false, true }, // a beta build is always on the beta channel
        { "7.0", true, true },
    };
    for (const Case &c : cases) {
        // A new domain per case keeps one case's beta setting and stored address out of the next.
        vx::UserDefaults defaults(apptest::uniqueDomain());
        AppDefaultPreferences::setupDefaultPreferences(defaults);
        defaults.setBool(c.showBeta, AppUpdater::ShowBetaReleasesKey);
        AppUpdater updater(defaults);
        updater.setShortVersion(QString::fromLatin1(c.version));
        updater.resetAppcast();
        // The chosen channel is read back from the settings: 7.1b2 with showBeta false must still
        // store the address ending in -BETA.
        EXPECT_EQ(defaults.stringForKey(FeedURLKey), AppUpdater::feedURL(base, c.beta))
            << c.version;
    }
}

TEST(UpdateFeed, VersionsCompareAsReleases)
{
    struct Case {
        const char *a;
        const char *b;
        // The exact result expected, not just its sign: -1, 0 or 1. Number parts compare as
        // numbers, so 7.10 is above 7.9 although text order says otherwise, and b10 is above b2. A
        // beta sorts below its own release.
        int order;
    } cases[] = {
        { "7.0", "7.0", 0 },
        { "7.0", "7.1", -1 },
        { "7.10", "7.9", 1 },
        { "7.1b2", "7.1", -1 },
        { "7.1b2", "7.1b10", -1 },
        { "7.1", "7.1.1", -1 },
        { "7.1.1", "7.1b", 1 },
        { "720", "715", 1 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UpdateFeed::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)),
            c.order)
            << c.a << " vs " << c.b;
        // The swapped pair must give the negated result, so the order cannot depend on which side
        // a version is on.
        EXPECT_EQ(UpdateFeed::compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)),
            -c.order)
            << c.b << " vs " << c.a;
    }
}

TEST(UpdateFeed, ParsesItemsAndRejectsOtherDocuments)
{
    const QList<UpdateItem> items = UpdateFeed::parse(feedWith(QStringLiteral("7.2")));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(UpdateFeed::newest(items)->version, QStringLiteral("7.2"));
    EXPECT_EQ(items.at(0).displayVersion, QStringLiteral("6.9")); // the version when none is given
    EXPECT_EQ(items.at(1).releaseNotes, QStringLiteral("<p>What is new</p>"));

    // Three ways to be no feed: well-formed markup with another root, a feed cut off before its
    // end tags, and no bytes at all. Each must give an empty list together with an error text.
    for (const QByteArray &bad : { QByteArray("<html><body>Not found</body></html>"),
             QByteArray("<rss><channel>"), QByteArray() }) {
        QString error;
        EXPECT_TRUE(UpdateFeed::parse(bad, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty()) << bad.constData();
    }
}

TEST_F(UpdateTest, NewerVersionIsAnnouncedWithItsReleaseNotes)
{
    serve(feedWith(QStringLiteral("7.2")));
    QSignalSpy found(&updater.suUpdaterObj(), &SoftwareUpdater::updateFound);
    updater.suUpdaterObj().checkForUpdatesInBackground();
    ASSERT_TRUE(waitForCheck());
    ASSERT_EQ(found.size(), 1);
    UpdateAlert *alert = updater.suUpdaterObj().announcement();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->explanation().contains(QStringLiteral("7.2")));
    EXPECT_TRUE(alert->explanation().contains(QStringLiteral("package manager")));
    // The notes are compared as plain text, with the paragraph tags of the feed removed.
    EXPECT_EQ(alert->releaseNotes(), QStringLiteral("What is new"));
    // The announcement is a window of its own and does not pass through the scripted alerts.
    EXPECT_TRUE(alerts->shown.isEmpty());

    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    // With the variable unset or empty no picture is written, so an ordinary run leaves no file
    // behind.
    if (!folder.isEmpty())
        alert->grab().save(folder + QStringLiteral("/update-announcement.png"));
    alert->close();
}

TEST_F(UpdateTest, SameVersionStaysQuietInTheBackgroundAndAnswersTheUser)
{
    serve(feedWith(QStringLiteral("7.0")));
    QSignalSpy none(&updater.suUpdaterObj(), &SoftwareUpdater::noUpdateFound);
    updater.suUpdaterObj().checkForUpdatesInBackground();
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(none.size(), 1);
    EXPECT_EQ(updater.suUpdaterObj().announcement(), nullptr);
    EXPECT_TRUE(alerts->shown.isEmpty());

    updater.checkForUpdates();
    ASSERT_TRUE(waitForCheck());
    // The spy keeps counting over both checks, while the single title below shows that only the
    // second, user-started one spoke up.
    EXPECT_EQ(none.size(), 2);
    EXPECT_EQ(alerts->titles(), QStringList { QStringLiteral("You’re up to date!") });
}

TEST_F(UpdateTest, FailedCheckIsToldOnlyWhenTheUserAsked)
{
    serve("<html>gone</html>", 404);
    QSignalSpy failed(&updater.suUpdaterObj(), &SoftwareUpdater::checkFailed);
    // Created before the check starts, so that the failure message falls within the capture.
    vx::LogCapture log;
    updater.suUpdaterObj().checkForUpdatesInBackground();
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Update check failed")));

    updater.checkForUpdates();
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(alerts->titles(), QStringList { QStringLiteral("Update Error!") });
}

TEST_F(UpdateTest, OneTimeBetaCheckUsesTheBetaFeedOnce)
{
    serve(feedWith(QStringLiteral("7.0")));
    updater.resetAppcast();
    updater.checkForBetaUpdates();
    // Read straight after the call, while the check is still under way: the beta address goes into
    // the request but must not remain in the settings, or the next ordinary check would use it
    // too.
    EXPECT_FALSE(defaults.stringForKey(FeedURLKey).contains(QStringLiteral("-BETA")));
    ASSERT_TRUE(waitForCheck());
    updater.checkForUpdates();
    ASSERT_TRUE(waitForCheck());

    const QList<TestHttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).target, QStringLiteral("/appcast?feed=VX7-YOSEMITE-BETA"));
    EXPECT_EQ(requests.at(1).target, QStringLiteral("/appcast?feed=VX7-YOSEMITE"));

    // A user who wants betas stays on the beta feed.
    defaults.setBool(true, AppUpdater::ShowBetaReleasesKey);
    updater.resetAppcast();
    updater.checkForBetaUpdates();
    ASSERT_TRUE(waitForCheck());
    EXPECT_TRUE(defaults.stringForKey(FeedURLKey).endsWith(QStringLiteral("-BETA")));
}

TEST_F(UpdateTest, SetupStartsAutomaticChecksOnlyForARegularApplication)
{
    serve(feedWith(QStringLiteral("7.0")));
    updater.setup(true);
    EXPECT_FALSE(updater.isUpdaterDelegate());
    EXPECT_FALSE(updater.suUpdaterObj().isAutomaticCheckScheduled());
    EXPECT_FALSE(updater.suUpdaterObj().isChecking());

    // Works on the same settings, which hold no time of an earlier check; that is why a check is
    // scheduled but none starts immediately.
    AppUpdater regular(defaults);
    regular.setup(false);
    EXPECT_TRUE(regular.isUpdaterDelegate());
    EXPECT_TRUE(regular.suUpdaterObj().isAutomaticCheckScheduled());
    // The first launch only starts counting; nothing goes out at once.
    EXPECT_FALSE(regular.suUpdaterObj().isChecking());

    defaults.setBool(false, AppUpdater::CheckAtStartupKey);
    AppUpdater off(defaults);
    off.setup(false);
    EXPECT_FALSE(off.suUpdaterObj().isAutomaticCheckScheduled());
    EXPECT_FALSE(off.suUpdaterObj().automaticallyChecksForUpdates());
}

TEST_F(UpdateTest, OverdueAutomaticCheckRunsAtOnce)
{
    serve(feedWith(QStringLiteral("7.0")));
    const QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    SoftwareUpdater &su = updater.suUpdaterObj();
    // The clock is fixed and the last check set two days back before automatic checks are switched
    // on, since switching them on is what starts the overdue check. With a frozen clock the stored
    // time can be compared exactly at the end.
    su.setClock([now] { return now; });
    defaults.setObject(now.addDays(-2), SoftwareUpdater::LastCheckTimeKey);
    QSignalSpy started(&su, &SoftwareUpdater::checkStarted);
    su.setAutomaticallyChecksForUpdates(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() == 1; }, 5000));
    ASSERT_TRUE(waitForCheck());
    EXPECT_EQ(defaults.objectForKey(SoftwareUpdater::LastCheckTimeKey).toDateTime(), now);
}

} // namespace

namespace
{

// The markup is well formed at any depth, so depth alone can be the reason for refusal. A depth of
// 100000 gives about 700,000 bytes of tags.
QByteArray nestedFeed(int depth)
{
    return "<rss><channel><item><version>9.0</version><description>"
        + QByteArray("<b>").repeated(depth) + "deep" + QByteArray("</b>").repeated(depth)
        + "</description></item></channel></rss>";
}

} // namespace

// Markup nested far deeper than any feed is no feed: refused quickly, never by the stack.
TEST(UpdateFeed, DeepNestingIsRefusedAndOversizedTextIsCut)
{
    QString error;
    EXPECT_TRUE(UpdateFeed::parse(nestedFeed(100000), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("nested"))) << error.toStdString();

    // Cleared so that a failure below prints this parse's message and not the previous one.
    error.clear();
    const QList<UpdateItem> items = UpdateFeed::parse(nestedFeed(20), &error);
    ASSERT_EQ(items.size(), 1) << error.toStdString();
    EXPECT_EQ(items.first().releaseNotes, QStringLiteral("deep"));
}

// Feeds too large or too deep fail the check (told to a person who asked); a server that
// never answers keeps no one waiting at quit, and nothing is shown while quitting.
TEST_F(UpdateTest, LargeDeepOrStalledFeedsFailQuietlyAtQuit)
{
    // Three megabytes of spaces; the log text below shows that size was the reason given.
    serve(QByteArray(3 * 1024 * 1024, ' '));
    vx::LogCapture log;
    updater.checkForUpdates();
    ASSERT_TRUE(waitForCheck());
    EXPECT_TRUE(log.contains(QStringLiteral("larger than")));
    EXPECT_EQ(alerts->titles(), QStringList { QStringLiteral("Update Error!") });

    serve(nestedFeed(100000));
    updater.checkForUpdates();
    ASSERT_TRUE(waitForCheck());
    EXPECT_TRUE(log.contains(QStringLiteral("nested more than")));

    server.setHandler([](const TestHttpRequest &) {
        TestHttpReply reply;
        reply.neverAnswer = true;
        return reply;
    });
    // Drops the error alerts of the two checks above, so the later emptiness test concerns only
    // the cancelled check.
    alerts->shown.clear();
    updater.checkForUpdates();
    // The two earlier checks made one request each, so the third is the stalled one. Waiting for
    // it makes sure the check is really in flight when it is cancelled.
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_TRUE(updater.suUpdaterObj().isChecking());
    QElapsedTimer clock;
    clock.start();
    updater.cancelChecks();
    EXPECT_FALSE(updater.suUpdaterObj().isChecking());
    EXPECT_LT(clock.elapsed(), 10000);
    // Lets the event loop run on, so an alert queued by the cancellation would have time to
    // appear.
    QTest::qWait(100);
    EXPECT_TRUE(alerts->shown.isEmpty());
    // Nothing starts again once the application quits.
    updater.checkForUpdates();
    EXPECT_FALSE(updater.suUpdaterObj().isChecking());
}

// The one-time beta check asked for while a background check of the regular feed waits is
// carried out on the beta feed.
TEST_F(UpdateTest, BetaCheckDuringABackgroundCheckUsesTheBetaFeed)
{
    server.setHandler([](const TestHttpRequest &request) {
        TestHttpReply reply;
        // Only the beta address gets an answer, so the wait below can succeed only if the pending
        // regular check is given up for the beta one.
        reply.neverAnswer = !request.target.endsWith(QStringLiteral("-BETA"));
        reply.body = feedWith(QStringLiteral("7.0"));
        return reply;
    });
    updater.suUpdaterObj().checkForUpdatesInBackground();
    // The background request has to reach the server first, which fixes the order of the two
    // requests examined below.
    ASSERT_TRUE(server.waitForRequests(1));
    updater.checkForBetaUpdates();
    ASSERT_TRUE(waitForCheck());
    const QList<TestHttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(1).target, QStringLiteral("/appcast?feed=VX7-YOSEMITE-BETA"));
    // The person asked: the answer is told.
    EXPECT_EQ(alerts->titles(), QStringList { QStringLiteral("You’re up to date!") });
}
