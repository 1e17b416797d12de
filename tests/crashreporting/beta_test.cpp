/*
 * Drives the beta update check against a local HTTP server. The settings name the endpoint, the
 * delegate supplies the key and versions that go into the request, and the controller turns the
 * JSON answer into an offer. Each test steers the server's answers through the fixture's failure
 * count and body, which it sets before starting a check. The controller needs its client, and then
 * settings, before it agrees to check at all.
 */
#include "crashreporting/flgbeta.h"

#include "testserver.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QUrlQuery>

#include <atomic>

namespace
{

class BetaDelegate : public FLGClientDelegate
{
public:
    QString APIKey() const override
    {
        return QStringLiteral("4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13");
    }
    // The space shows that values are percent-encoded in the query, where this becomes 7%200.
    QString bundleVersion() const override { return QStringLiteral("7 0"); }
    QString shortBundleVersion() const override { return QStringLiteral("7.0"); }
    QMap<QString, QString> executableSlices() const override { return { { "x86_64", "aaaa" } }; }
    int deliveryMechanism() const override { return 3; }
    QVariantMap identificationDictionary() const override { return {}; }
};

class BetaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_client.setDelegate(&m_delegate);
        m_server.setHandler([this](const TestHttpRequest &) {
            TestHttpReply reply;
            // Counts down once per request: with m_failures at 1 the first answer is 500 and the
            // second 200. Below zero the answers simply stay 200.
            reply.status = m_failures-- > 0 ? 500 : 200;
            reply.headers["Content-Type"] = "application/json";
            reply.body = m_body;
            return reply;
        });
        m_controller.isSupported = [this] { return m_supported.load(); };
        m_controller.setBetaClient(&m_client);
    }

    FLGSettings settings(int suspendSeconds = -1) const
    {
        QVariantMap beta { { "update_endpoint", m_server.url("/beta?channel=x").toString() } };
        // A negative value leaves the key out altogether, while 0 would still be sent as a
        // duration.
        if (suspendSeconds >= 0)
            beta.insert("update_suspend_duration", suspendSeconds);
        return FLGSettings(QString(), QVariantMap { { "beta", beta } });
    }

    // Runs one check and waits for its end.
    bool check()
    {
        QSemaphore done;
        m_controller.maybeGetUpdate([&] { done.release(); });
        // Blocks the test's thread without running its event loop, and gives false if no
        // completion came within five seconds.
        return done.tryAcquire(1, 5000);
    }

    TestHttpServer m_server;
    BetaDelegate m_delegate;
    FLGBetaClient m_client;
    FLGBetaController m_controller;
    std::atomic<bool> m_supported = true;
    std::atomic<int> m_failures = 0;
    QByteArray m_body = R"({"url":"https://example.com/build.tar","version_string":"7.1"})";
};

TEST_F(BetaTest, QueryIsAppendedEvenToAnEndpointWithOne)
{
    // The result holds two question marks, because the parameters are joined on without looking
    // for an existing query. The instance value is left open between the two checks, and an empty
    // URL gives an empty string.
    const QString url = m_client.appendUpdateQueryParamsToURL(QUrl("http://h/beta?channel=x"));
    EXPECT_TRUE(url.startsWith(
        "http://h/beta?channel=x?build_version=7%200&display_version=7.0&instance="));
    EXPECT_TRUE(url.endsWith("&source=3"));
    EXPECT_TRUE(m_client.appendUpdateQueryParamsToURL(QUrl()).isEmpty());
}

TEST_F(BetaTest, KeepsTheOfferAndPausesChecks)
{
    EXPECT_FALSE(m_controller.shouldGetUpdates()); // no settings yet
    m_controller.setSettings(settings(30));
    ASSERT_TRUE(check());
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_EQ(m_server.requests().first().header("X-FAULTLEDGER-API-KEY"), m_delegate.APIKey());
    const std::optional<FLGBetaUpdate> update = m_controller.update();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->url, QUrl("https://example.com/build.tar"));
    EXPECT_EQ(update->version, "7.1");
    // The body carries only a url and a version, so this title and the label below are the
    // client's own defaults.
    EXPECT_EQ(update->promptTitle, "New Build Available");
    EXPECT_EQ(update->installLabel, "Install");

    // Suspended after an answer: a check now is dropped.
    EXPECT_TRUE(m_controller.checksSuspended());
    EXPECT_FALSE(m_controller.shouldGetUpdates());
    // Lifts the 30-second pause, which would otherwise drop the next check.
    m_controller.allowChecks();

    // An answer without "url" keeps the earlier offer.
    m_body = R"({"version_string":"7.2"})";
    ASSERT_TRUE(check());
    EXPECT_EQ(m_controller.update()->version, "7.1");
}

TEST_F(BetaTest, UnsupportedBuildsNeverCheck)
{
    m_supported = false; // an application-store build, say
    m_controller.setSettings(settings());
    m_controller.checkForUpdate();
    m_controller.drain();
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(BetaTest, FailedChecksAreRetriedLater)
{
    m_failures = 1;
    // With no interval the retry falls within the five seconds that check() waits.
    m_controller.retryIntervalSeconds = 0;
    m_controller.setSettings(settings());
    // The retry after the failure ends with the completion.
    ASSERT_TRUE(check());
    // One 500 and one 200: a single call to check() covers both requests.
    EXPECT_EQ(m_server.requests().size(), 2);
    EXPECT_TRUE(m_controller.update());
}

} // namespace
