/*
 * Checks how crash reporter settings are cached in a property list, when a cache expires and what
 * the accessors answer when a value is missing or the user has chosen otherwise. The tests share a
 * fixture with a temporary path and a clock they move by hand: written() stores a dictionary and
 * reads it back, and m_now is then set to the edge of its lifetime. The last test loads its
 * settings from a local HTTP server and writes them to the cache itself. The clock hook, the user
 * defaults and the SDK variant outlive a test object, so changes to them have to be undone.
 */
#include "crashreporting/flgclient.h"
#include "crashreporting/flgsettings.h"
#include "crashreporting/flgvariant.h"

#include "testserver.h"

#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPoint>
#include <QSemaphore>
#include <QTemporaryDir>

namespace
{

const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_now = start;
        // The function reads m_now anew at each call, so setting m_now also moves time for
        // settings that are already loaded.
        FLGSettings::setClockForTesting([this] { return m_now; });
        m_path = m_dir.filePath("settings.plist");
    }
    void TearDown() override
    {
        // The installed function points into this fixture, so it has to go before the fixture is
        // destroyed.
        FLGSettings::setClockForTesting({});
        // These defaults are shared by the process; a user choice left behind would override the
        // server's values in later tests.
        vx::UserDefaults::standard().removeObject("FaultledgerShouldCollectCrashReports");
        vx::UserDefaults::standard().removeObject("FaultledgerAlwaysSendCrashReports");
    }

    // Overwrites the one cache file of the test. With the write checked, an empty result means the
    // file was not accepted as settings.
    std::optional<FLGSettings> written(const QVariantMap &dictionary)
    {
        EXPECT_TRUE(FLGSettings::writeSettings(dictionary, m_path));
        return FLGSettings::initWithCachePath(m_path);
    }

    QDateTime m_now;
    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(SettingsTest, TheOlderGenerationKeepsAnyCacheButReloadsItByTheServersDuration)
{
    // The variant holds for the whole process, so it is switched back further down, before the
    // last check.
    FLGSetSDKVariant(FLGSDKVariant::V2_1_2);
    // Any settings version is kept.
    EXPECT_TRUE(written({ { "settings_version", "2" }, { "settings", QVariantMap {} } }));
    EXPECT_TRUE(written({ { "settings", QVariantMap {} } }));
    // With a duration from the server, as much is left of it as it lasts: outdated at once.
    std::optional<FLGSettings> cached
        = written({ { "settings", QVariantMap { { "cache_duration", 600 } } } });
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->isOutdated());
    // Without one the cache lasts its hour.
    cached = written({ { "settings", QVariantMap {} } });
    ASSERT_TRUE(cached);
    EXPECT_FALSE(cached->isOutdated());
    // The edge belongs to the outdated side: at exactly 3600 seconds the hour is over.
    m_now = start.addSecs(3600);
    EXPECT_TRUE(cached->isOutdated());

    // Its requests name the older generation and leave out what it did not send.
    FLGSettingsClient client(QUrl(QStringLiteral("http://127.0.0.1:9")));
    const QMap<QString, QString> headers = client.webClient().customHeaders();
    EXPECT_EQ(headers.value("User-Agent"), "Faultledger Mac SDK/2.1.2");
    EXPECT_EQ(headers.value("X-FAULTLEDGER-API-CLIENT-VERSION"), "2.1.2");
    EXPECT_FALSE(headers.contains("X-FAULTLEDGER-API-CLIENT-DISPLAY-VERSION"));
    EXPECT_FALSE(headers.contains("X-FAULTLEDGER-API-CLIENT-BUILD-VERSION"));
    EXPECT_TRUE(client.settingsPath().startsWith(u"/spi/v1/platforms/mac/apps/"));
    FLGSetSDKVariant(FLGSDKVariant::Current);
    EXPECT_FALSE(written({ { "settings_version", "2" }, { "settings", QVariantMap {} } }));
}

TEST_F(SettingsTest, CacheLifetime)
{
    // No duration and a duration of 0 both fall back to an hour; 60 is taken as given, so that
    // cache ends at 1700000060.
    const struct {
        QVariant duration;
        qint64 seconds;
    } cases[] = { { QVariant(), 3600 }, { QVariant(0), 3600 }, { QVariant(60), 60 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        QVariantMap settings;
        if (c.duration.isValid())
            settings.insert("cache_duration", c.duration);
        // The previous round left the clock at its own expiry; without the reset the new lifetime
        // would count from there.
        m_now = start;
        const std::optional<FLGSettings> cached
            = written({ { "settings_version", 2 }, { "settings", settings } });
        ASSERT_TRUE(cached);
        // The test did not supply "valid_until": it is worked out from the clock and the duration
        // on the way through the file.
        EXPECT_EQ(cached->settingsDictionary().value("valid_until").toDateTime(),
            start.addSecs(c.seconds));
        EXPECT_FALSE(cached->isOutdated());
        m_now = start.addSecs(c.seconds);
        EXPECT_TRUE(cached->isOutdated());
    }
    // Without "valid_until" settings are outdated.
    EXPECT_TRUE(FLGSettings(m_path, { { "settings_version", 2 } }).isOutdated());
}

TEST_F(SettingsTest, RefusesOtherVersions)
{
    // The type counts as well as the value: the number 2 is accepted in the other tests, the
    // string is not.
    for (const QVariant &version : { QVariant(QStringLiteral("2")), QVariant(1), QVariant() }) {
        QVariantMap dictionary { { "settings", QVariantMap() } };
        if (version.isValid())
            dictionary.insert("settings_version", version);
        // Still written, but not read back as settings.
        EXPECT_TRUE(FLGSettings::writeSettings(dictionary, m_path));
        EXPECT_FALSE(FLGSettings::initWithCachePath(m_path));
    }
    EXPECT_FALSE(FLGSettings::initWithCachePath(m_dir.filePath("missing.plist")));
}

TEST_F(SettingsTest, FailedWriteKeepsThePreviousCache)
{
    ASSERT_TRUE(
        written({ { "settings_version", 2 }, { "app", QVariantMap { { "status", "new" } } } }));
    const QByteArray before = [&] {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // A value no property list can hold makes the write fail.
    EXPECT_FALSE(FLGSettings::writeSettings(
        { { "settings_version", 2 }, { "odd", QVariant(QPoint(1, 2)) } }, m_path));
    // Loading shows that the old settings are still usable; the byte comparison below also rules
    // out a partly changed file that happens to load.
    const std::optional<FLGSettings> cached = FLGSettings::initWithCachePath(m_path);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->appNeedsOnboarding());
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(FLGSettings::writeSettings({}, QString()));
}

TEST_F(SettingsTest, TypedValuesAndDefaults)
{
    const FLGSettings empty(m_path, { { "settings_version", 2 } });
    EXPECT_TRUE(empty.shouldCollectCrashReports());
    EXPECT_FALSE(empty.shouldCollectProcesess());
    EXPECT_FALSE(empty.shouldRequestPermissionToSubmit());
    EXPECT_EQ(empty.interactivePromptTitle(), "Send Crash Report?");
    EXPECT_EQ(empty.interactivePromptMessage(),
        "Looks like we crashed! Please help us fix the problem by sending a crash report.");
    EXPECT_EQ(empty.interactivePromptSendTitle(), "Send");
    EXPECT_EQ(empty.interactivePromptCancelTitle(), "Don't Send");
    EXPECT_FALSE(empty.shouldIncludeInteractiveAlwaysSendOption());
    EXPECT_EQ(empty.betaUpdateSuspendDurationSecs(), 3600);
    EXPECT_EQ(empty.iconSize(), QSizeF(0, 0));
    EXPECT_TRUE(empty.reportsURL().isEmpty());

    const FLGSettings full(m_path,
        { { "settings_version", 2 }, { "settings", QVariantMap { { "collect_reports", true } } },
            { "features", QVariantMap { { "prompt_enabled", true } } },
            { "prompt", QVariantMap { { "title", "Oops" }, { "show_always_send_button", true } } },
            { "session",
                QVariantMap { { "log_buffer_size", qint64(0xffffffffLL) },
                    { "max_custom_key_value_pairs", 8 } } },
            { "app",
                QVariantMap { { "reports_url", "http://127.0.0.1/r" }, { "update_required", true },
                    { "icon", QVariantMap { { "width", 10 }, { "height", 20 } } } } },
            { "beta", QVariantMap { { "update_suspend_duration", 0 } } } });
    EXPECT_EQ(full.interactivePromptTitle(), "Oops");
    EXPECT_TRUE(full.shouldIncludeInteractiveAlwaysSendOption());
    EXPECT_EQ(full.logBufferSize(), -1); // a 32-bit value, sign-extended
    EXPECT_EQ(full.maxCustomKeyValuePairs(), 8u);
    EXPECT_EQ(full.reportsURL(), QUrl("http://127.0.0.1/r"));
    EXPECT_TRUE(full.requiresUpdate());
    EXPECT_EQ(full.iconSize(), QSizeF(10, 20));
    // A 0 from the server is kept here and not replaced by the default 3600, unlike a 0 in
    // "cache_duration".
    EXPECT_EQ(full.betaUpdateSuspendDurationSecs(), 0);

    // The user's choices win over the server's.
    EXPECT_TRUE(full.shouldRequestPermissionToSubmit());
    FLGSettings::setUserDesiresReportsAlwaysBeSent(true);
    EXPECT_FALSE(full.shouldRequestPermissionToSubmit());
    // The same object changes its answer, so the choice is looked up at each call and not copied
    // when the settings are built.
    vx::UserDefaults::standard().setBool(false, "FaultledgerShouldCollectCrashReports");
    EXPECT_FALSE(full.shouldCollectCrashReports());
    vx::UserDefaults::standard().setBool(true, "FaultledgerShouldCollectCrashReports");
    EXPECT_TRUE(full.shouldCollectCrashReports());
}

// Gives the client a fixed identity. The handler below ignores the request, so these values do not
// affect the answer.
class CacheDelegate : public FLGClientDelegate
{
public:
    QString APIKey() const override { return QStringLiteral("key"); }
    QString bundleId() const override { return QStringLiteral("com.example.app"); }
    QMap<QString, QString> executableSlices() const override { return { { "x86_64", "aaaa" } }; }
};

TEST_F(SettingsTest, LoadedSettingsAreCachedUntilTheyExpire)
{
    TestHttpServer server;
    server.setHandler([](const TestHttpRequest &) {
        TestHttpReply reply;
        reply.headers["Content-Type"] = "application/x-plist";
        reply.body = vx::PropertyList::write(QVariantMap { { "settings_version", 2 },
            { "settings", QVariantMap { { "cache_duration", 120 } } },
            { "app", QVariantMap { { "reports_url", "http://127.0.0.1/reports" } } } });
        return reply;
    });
    CacheDelegate delegate;
    FLGSettingsClient client(server.url());
    client.setDelegate(&delegate);

    QSemaphore done;
    std::optional<QVariantMap> loaded;
    client.loadSettingsWithCompletion(
        [&](const std::optional<QVariantMap> &settings, const vx::Error &) {
            loaded = settings;
            done.release();
        });
    // This thread runs no event loop while it waits, so the completion has to come from another
    // one; the minute is just an upper limit.
    ASSERT_TRUE(done.tryAcquire(1, 60000));
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(FLGSettings::writeSettings(*loaded, m_path));

    // Read back at the next start: in use until its two minutes are over.
    std::optional<FLGSettings> cached = FLGSettings::initWithCachePath(m_path);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->reportsURL(), QUrl("http://127.0.0.1/reports"));
    // Both checks load the file anew. If loading restarted the 120 seconds, the second one would
    // find fresh settings and fail, so the expiry has to be fixed when the file is written.
    m_now = start.addSecs(119);
    EXPECT_FALSE(FLGSettings::initWithCachePath(m_path)->isOutdated());
    m_now = start.addSecs(120);
    EXPECT_TRUE(FLGSettings::initWithCachePath(m_path)->isOutdated());
    // Reading the cache sends nothing: the single request is the load above.
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
