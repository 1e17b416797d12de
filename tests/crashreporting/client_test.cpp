/*
 * Exercises FLGSettingsClient against a local test server: report, invalid-record and event-log
 * uploads, application configuration and settings loads. The fixture gives the client a delegate
 * with known answers and a small report file on disk. A test calls the client, waits for its
 * completion, then compares the error and the requests the server recorded. Those requests are
 * read back by index, so the order of calls within a test decides what an index means. Settings
 * loads use a second client built with the server's URL, because the fixture's client has a
 * different base.
 */
#include "crashreporting/flgclient.h"
#include "crashreporting/flgdebug.h"
#include "crashreporting/flghost.h"

#include "testfiles.h"
#include "testserver.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>

#include <openssl/evp.h>

namespace
{

// Supplies the identity values the client turns into headers, form fields and the settings path.
// What a test varies is a public field, and a change takes effect on the client's next call:
// SettingsRequest clears shortVersion and slices between calls to settingsPath and expects the
// path to follow.
class TestDelegate : public FLGClientDelegate
{
public:
    QString APIKey() const override
    {
        return QStringLiteral("4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13");
    }
    QString bundleId() const override { return QStringLiteral("com.example.app"); }
    QString applicationName() const override { return QStringLiteral("Example"); }
    // The space makes percent-encoding visible: the settings path must carry this value as
    // build_version=7%200.
    QString bundleVersion() const override { return QStringLiteral("7 0"); }
    QString shortBundleVersion() const override { return shortVersion; }
    QMap<QString, QString> executableSlices() const override { return slices; }
    QString minimumSDKVersion() const override { return QStringLiteral("3.2.0"); }
    QString builtSDKVersion() const override { return QStringLiteral("2.36.0"); }
    uint32_t deviceState() const override { return 36; }
    // Comes back as the text "1" in two places: the form field app[source] and the source item of
    // the settings path.
    int deliveryMechanism() const override { return 1; }
    std::optional<FLGIcon> icon() const override { return appIcon; }
    QVariantMap identificationDictionary() const override { return identification; }
    std::optional<QVariantList> eventArray() const override { return std::nullopt; }

    QString shortVersion = QStringLiteral("7.0.2");
    // QMap keeps its keys sorted, so arm64 precedes x86_64 although it is listed second. Joined in
    // that order the values give "bbbbaaaa", the text whose hash the tests expect as the instance
    // identifier.
    QMap<QString, QString> slices { { "x86_64", "aaaa" }, { "arm64", "bbbb" } };
    // While this is empty the settings path has no icon_hash item; a test that needs an icon
    // assigns one before its call.
    std::optional<FLGIcon> appIcon;
    // While this is empty the settings request has no X-FAULTLEDGER-D header.
    QVariantMap identification;
};

// Deciphers a header value with the key the client derives.
QByteArray decipher(const QString &hex, const QByteArray &key)
{
    const QByteArray data = QByteArray::fromHex(hex.toLatin1());
    // EVP_DecryptUpdate may write up to one block more than it is given, so the buffer gets 16
    // spare bytes, the AES block size: 32 bytes of input get a buffer of 48.
    QByteArray output(data.size() + 16, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    // ECB uses no initialisation vector, hence the last null. OpenSSL takes the key as a bare
    // pointer and reads 32 bytes from it, so the caller must pass a key at least that long.
    EVP_DecryptInit_ex(context, EVP_aes_256_ecb(), nullptr,
        reinterpret_cast<const unsigned char *>(key.constData()), nullptr);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(output.data()), &length,
        reinterpret_cast<const unsigned char *>(data.constData()), static_cast<int>(data.size()));
    // The final step checks and strips the padding, and fails if it is malformed, which is how a
    // wrong key usually shows. It must write behind the bytes already produced, hence the offset
    // by length.
    const bool ok = EVP_DecryptFinal_ex(context,
                        reinterpret_cast<unsigned char *>(output.data()) + length, &finalLength)
        == 1;
    EVP_CIPHER_CTX_free(context);
    // Both lengths count. For 32 bytes of input with 5 bytes of padding, the update yields 16 and
    // the final step 11, so 27 bytes are kept. A failure gives an empty array, which cannot equal
    // the JSON text the callers compare it with.
    return ok ? output.left(length + finalLength) : QByteArray();
}

// GoogleTest builds a new fixture for each test, so the recorded requests, the folder and the
// delegate's fields start afresh and request indexes count from 0.
class ClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server.setHandler([](const TestHttpRequest &request) {
            TestHttpReply reply;
            // The path chooses the answer: "/status/" is 8 characters long, so mid(8) of
            // "/status/404" leaves "404". Other paths keep the reply's default status, which the
            // tests expect to count as success.
            if (request.path().startsWith(u"/status/"))
                reply.status = request.path().mid(8).toInt();
            reply.headers["X-Request-Id"] = "abc";
            return reply;
        });
        m_client.setDelegate(&m_delegate);
        m_report = m_dir.filePath("5f5e1000.flg");
        // The file object is local, so its destructor flushes and closes the file when SetUp ends,
        // before a test uploads it.
        QFile file(m_report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given so that the bytes are taken as they are. The escape \x03 ends before
        // the "g", which is no hex digit, so the five bytes are 0x0a, 0x03, "g", "e" and "n".
        file.write(QByteArray("\x0a\x03gen", 5));
    }

    // Members are destroyed in reverse order, so m_client goes before the delegate whose address
    // it was given, and before the server.
    TestHttpServer m_server;
    TestDelegate m_delegate;
    FLGSettingsClient m_client { QUrl(QStringLiteral("http://127.0.0.1:1")) };
    QTemporaryDir m_dir;
    QString m_report;
};

TEST_F(ClientTest, ReportUploadAnswers)
{
    // Pairs an HTTP status with the client's error code. Code 0 is this table's own mark for
    // success, and the loop then expects a null error instead of comparing a code.
    const struct {
        int status;
        int code; // 0: no error
    } cases[] = { { 200, 0 }, { 404, -5 }, { 500, -6 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // The lambda starts the upload with the completion it is handed; await gives back the
        // error passed to that completion, so one upload has ended before the next begins.
        const vx::Error error = await([&](auto done) {
            m_client.submitFLGFileAtPath(
                m_report, m_server.url(QStringLiteral("/status/%1").arg(c.status)), done);
        });
        if (c.code == 0) {
            EXPECT_TRUE(error.isNull());
        } else {
            EXPECT_EQ(error.domain, FLGClientErrorDomain);
            EXPECT_EQ(error.code, c.code);
        }
    }
    // The first request belongs to the 200 case. On a list with no entry, value(0) gives a
    // default-constructed request, so the comparisons below fail instead of reading out of bounds.
    const TestHttpRequest request = m_server.requests().value(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("X-FAULTLEDGER-API-KEY"), m_delegate.APIKey());
    EXPECT_EQ(request.header("X-FAULTLEDGER-DEVELOPER-TOKEN"), FLGDeveloperToken);
    EXPECT_EQ(request.header("User-Agent"), "Faultledger Mac SDK/2.2.5");
    EXPECT_EQ(request.header("X-FAULTLEDGER-API-CLIENT-TYPE"), "Faultledger Mac SDK");
    EXPECT_EQ(request.header("X-FAULTLEDGER-API-CLIENT-VERSION"), "2.2.5");
    EXPECT_EQ(request.header("X-FAULTLEDGER-API-CLIENT-DISPLAY-VERSION"), "2.2.5");
    EXPECT_EQ(request.header("X-FAULTLEDGER-API-CLIENT-BUILD-VERSION"), "39");
    EXPECT_FALSE(request.headers.contains("x-faultledger-invalid-session"));
    const QList<TestFormPart> parts = parseMultipart(request);
    // Asserted rather than expected, because the lines below index the list.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, "report[identifier]");
    // The identifier is the file's name without its suffix: 5f5e1000.flg gives 5f5e1000.
    EXPECT_EQ(parts[0].data, "5f5e1000");
    EXPECT_EQ(parts[1].name, "report[file]");
    EXPECT_EQ(parts[1].fileName, "5f5e1000.flg");
    EXPECT_EQ(parts[1].headers.value("content-type"), "application/octet-stream");
    EXPECT_EQ(parts[1].data, QByteArray("\x0a\x03gen", 5));
}

TEST_F(ClientTest, TheRequestIdIsFoundWhateverTheCaseOfItsHeader)
{
    // HTTP header names are case-insensitive; servers and proxies send them in any case.
    m_server.setHandler([](const TestHttpRequest &request) {
        TestHttpReply reply;
        // The path names the header to send back: "/x-request-id" makes the reply carry a header
        // spelt exactly so, and "/" leaves the name empty and the header out.
        const QString name = request.path().mid(1);
        if (!name.isEmpty())
            reply.headers[name] = QStringLiteral("req-7");
        return reply;
    });
    const struct {
        const char *header; // empty: none sent
        const char *logged;
    } cases[] = { { "X-Request-Id", "request-id: req-7" }, { "x-request-id", "request-id: req-7" },
        { "X-REQUEST-ID", "request-id: req-7" }, { "", "request-id: <none received>" } };
    // The mode is set through a free function and outlasts the fixture, so it is switched back at
    // the end. The checks between are EXPECTs, which do not leave the test early and skip that.
    FLGSetDebugMode(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        // A new capture for each case, so that a line logged for an earlier case cannot satisfy
        // the check.
        vx::LogCapture log;
        EXPECT_TRUE(await([&](auto done) {
            m_client.submitFLGFileAtPath(
                m_report, m_server.url(QStringLiteral("/%1").arg(c.header)), done);
        }).isNull());
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged)))
            << log.lines().join(u'\n').toStdString();
    }
    FLGSetDebugMode(false);
}

TEST_F(ClientTest, InvalidRecordUploadAndRefusedUploads)
{
    // This request goes first because the count at the end of the test relies on it being the one
    // that reaches the server.
    EXPECT_TRUE(await([&](auto done) {
        m_client.submitInvalidRecordAtPath(m_report, m_server.url("/"), done);
    }).isNull());
    EXPECT_EQ(m_server.requests().value(0).header("X-FAULTLEDGER-INVALID-SESSION"), "1");

    // One thing is wrong at a time: here the file exists and the URL is empty, giving -3; next the
    // URL is good and the file is missing, giving -4.
    EXPECT_EQ(
        await([&](auto done) { m_client.submitFLGFileAtPath(m_report, QUrl(), done); }).code, -3);
    EXPECT_EQ(await([&](auto done) {
        m_client.submitFLGFileAtPath(m_dir.filePath("missing"), m_server.url("/"), done);
    }).code,
        -4);
    // Still one request, so both refusals happened before anything was sent.
    EXPECT_EQ(m_server.requests().size(), 1);
}

TEST_F(ClientTest, EventLogUpload)
{
    const QString first = m_dir.filePath("a.events");
    const QString second = m_dir.filePath("b.events");
    for (const QString &path : { first, second }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(path.toUtf8());
    }
    // An empty list of paths counts as success and sends nothing.
    EXPECT_TRUE(await([&](auto done) {
        m_client.submitEventLogFilesAtPaths({}, m_server.url("/"), done);
    }).isNull());
    // One missing file refuses the whole upload, even though the first file could be sent.
    EXPECT_EQ(await([&](auto done) {
        m_client.submitEventLogFilesAtPaths(
            { first, m_dir.filePath("gone") }, m_server.url("/"), done);
    }).code,
        -4);
    // Must stay ahead of the upload below, which adds the first request.
    EXPECT_TRUE(m_server.requests().isEmpty());

    EXPECT_TRUE(await([&](auto done) {
        m_client.submitEventLogFilesAtPaths({ first, second }, m_server.url("/"), done);
    }).isNull());
    const QList<TestFormPart> parts = parseMultipart(m_server.requests().value(0));
    ASSERT_EQ(parts.size(), 2);
    // For event logs the file's name serves as both the form field name and the file name.
    EXPECT_EQ(parts[1].name, "b.events");
    EXPECT_EQ(parts[1].fileName, "b.events");
    EXPECT_EQ(parts[1].headers.value("content-type"), "application/vnd.faultledger.ios.events");
    EXPECT_EQ(await([&](auto done) {
        m_client.submitEventLogFilesAtPaths({ first }, m_server.url("/status/404"), done);
    }).code,
        -5);
}

TEST_F(ClientTest, AppConfiguration)
{
    // The fractions show that the size is cut and not rounded: 512.7 by 512.2 must arrive as 512
    // by 512, while rounding would make the width 513.
    m_delegate.appIcon = FLGIcon(QByteArray("PNGDATA"), QSizeF(512.7, 512.2), true);
    m_client.SDKKitVersions = { { "core", "2.2.5" } };
    // The flag picks the method: true creates with POST, false updates with PUT. A 500 gives -2
    // here, unlike the -6 of a report upload.
    EXPECT_TRUE(await([&](auto done) {
        m_client.configureApplicationUsingURL(m_server.url("/apps"), true, done);
    }).isNull());
    EXPECT_EQ(await([&](auto done) {
        m_client.configureApplicationUsingURL(m_server.url("/status/500"), false, done);
    }).code,
        -2);
    EXPECT_EQ(
        await([&](auto done) { m_client.configureApplicationUsingURL(QUrl(), false, done); }).code,
        -3);

    // Two requests for three calls: the one with the empty URL was not sent.
    ASSERT_EQ(m_server.requests().size(), 2);
    EXPECT_EQ(m_server.requests()[0].method, "POST");
    EXPECT_EQ(m_server.requests()[1].method, "PUT");
    // Both are needed: the list keeps the order and the repeated slice names, while the map holds
    // one value per name and a later slice overwrites an earlier one.
    QStringList fields;
    QMap<QString, QString> values;
    const QList<TestFormPart> parts = parseMultipart(m_server.requests()[0]);
    for (const TestFormPart &part : parts) {
        fields.append(part.name);
        values.insert(part.name, QString::fromUtf8(part.data));
    }
    EXPECT_EQ(fields,
        (QStringList { "app[identifier]", "app[instance_identifier]", "app[name]",
            "app[build_version]", "app[display_version]", "app[source]", "app[minimum_sdk_version]",
            "app[built_sdk_version]", "app[build][libraries][core]", "app[slices][][arch]",
            "app[slices][][uuid]", "app[slices][][arch]", "app[slices][][uuid]", "app[icon][hash]",
            "app[icon][prerendered]", "app[icon][width]", "app[icon][height]",
            "app[icon][data]" }));
    // The instance identifier hashes the UUIDs in architecture order, whatever order they came in.
    EXPECT_EQ(
        values.value("app[instance_identifier]"), FLGHashNSString(QStringLiteral("bbbbaaaa")));
    EXPECT_EQ(values.value("app[source]"), "1");
    EXPECT_EQ(values.value("app[icon][width]"), "512");
    EXPECT_EQ(values.value("app[icon][height]"), "512");
    EXPECT_EQ(values.value("app[icon][prerendered]"), "true");
    EXPECT_EQ(values.value("app[icon][hash]"), FLGHashBytes("PNGDATA"));
    EXPECT_EQ(parts.last().fileName, "icon.png");
    EXPECT_EQ(parts.last().headers.value("content-type"), "image/png");
    EXPECT_EQ(parts.last().data, "PNGDATA");
}

TEST_F(ClientTest, EncipheredIdentificationHeader)
{
    m_delegate.identification = { { "model", "ThinkPad" }, { "os_version", "6.1.0/6.1.0-18" } };
    const QByteArray key
        = FLGClientBase::newHashedKeyWithSeed(m_delegate.APIKey(), m_delegate.bundleId());
    EXPECT_EQ(key.size(), 32);
    // The keys come out sorted and the slash in the version stays unescaped. The exact text
    // matters because it is what gets enciphered.
    EXPECT_EQ(FLGClientBase::headerStringForDictionary(m_delegate.identification),
        "{\"model\":\"ThinkPad\",\"os_version\":\"6.1.0/6.1.0-18\"}");
    EXPECT_EQ(decipher(QString::fromLatin1(m_client.identificationData().toHex()), key),
        FLGClientBase::headerStringForDictionary(m_delegate.identification).toUtf8());

    FLGSettingsClient settings(m_server.url());
    settings.setDelegate(&m_delegate);
    QSemaphore done;
    // The outcome is ignored, since the test looks at the request and not at what the answer
    // parses to.
    settings.loadSettingsWithCompletion(
        [&](const std::optional<QVariantMap> &, const vx::Error &) { done.release(); });
    // This blocks the test thread without running its event loop, so the completion must be called
    // on another thread or before the load returns. After 60 seconds the test fails rather than
    // hanging.
    ASSERT_TRUE(done.tryAcquire(1, 60000));
    const TestHttpRequest request = m_server.requests().value(0);
    EXPECT_EQ(decipher(request.header("X-FAULTLEDGER-D"), key),
        FLGClientBase::headerStringForDictionary(m_delegate.identification).toUtf8());
    EXPECT_EQ(request.header("X-FAULTLEDGER-DEVICE-STATE"), "36");
    EXPECT_EQ(request.header("Accept"), "application/x-plist");

    // No identification entries: no header.
    m_delegate.identification.clear();
    settings.loadSettingsWithCompletion(
        [&](const std::optional<QVariantMap> &, const vx::Error &) { done.release(); });
    ASSERT_TRUE(done.tryAcquire(1, 60000));
    EXPECT_FALSE(m_server.requests().value(1).headers.contains("x-faultledger-d"));
}

TEST_F(ClientTest, SettingsRequest)
{
    // Atomic because the test changes it while the server's handler, which may run on another
    // thread, reads it.
    std::atomic<bool> answerWithArray = false;
    m_server.setHandler([&answerWithArray](const TestHttpRequest &) {
        TestHttpReply reply;
        reply.headers["Content-Type"] = "application/x-plist";
        if (!answerWithArray)
            reply.body = "<?xml version=\"1.0\"?><plist "
                         "version=\"1.0\"><dict><key>settings_version</key><integer>2</integer></"
                         "dict></plist>";
        else
            reply.body = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
        return reply;
    });
    FLGSettingsClient client(m_server.url());
    client.setDelegate(&m_delegate);
    m_delegate.appIcon = FLGIcon(QByteArray("PNG"), QSizeF(1, 1), true);
    // To arg() the %20 is a place marker too, but two arguments fill the two lowest numbers, %1
    // and %2, so it stays as written.
    EXPECT_EQ(client.settingsPath(),
        QStringLiteral("/spi/v2/platforms/mac/apps/com.example.app/settings?build_version=7%20"
                       "0&display_version=7.0.2&instance=%1&source=1&icon_hash=%2")
            .arg(FLGHashNSString(QStringLiteral("bbbbaaaa")), FLGHashBytes("PNG")));
    m_delegate.shortVersion.clear();
    m_delegate.appIcon.reset();
    EXPECT_FALSE(client.settingsPath().contains(QStringLiteral("display_version")));
    EXPECT_FALSE(client.settingsPath().contains(QStringLiteral("icon_hash")));

    QSemaphore done;
    std::optional<QVariantMap> settings;
    vx::Error error;
    // Runs one load and returns whether it completed in time. The callback stores both results
    // before it releases the semaphore, so they can be read once this returns true.
    const auto load = [&] {
        client.loadSettingsWithCompletion(
            [&](const std::optional<QVariantMap> &s, const vx::Error &e) {
                settings = s;
                error = e;
                done.release();
            });
        return done.tryAcquire(1, 60000);
    };
    ASSERT_TRUE(load());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(settings->value("settings_version").toInt(), 2);
    EXPECT_EQ(m_server.requests().value(0).header("X-FAULTLEDGER-API-KEY"), m_delegate.APIKey());

    // A body that is no dictionary is a failed load.
    answerWithArray = true;
    ASSERT_TRUE(load());
    // The callback overwrites the dictionary of the first load, so this shows that the failed one
    // delivered none.
    EXPECT_FALSE(settings);
    EXPECT_EQ(error.domain, FLGClientErrorDomain);
    EXPECT_EQ(error.code, -1);

    m_delegate.slices.clear();
    // Without slices there is nothing to hash, and the path carries the word "(unknown)" instead,
    // its parentheses encoded as %28 and %29.
    EXPECT_TRUE(client.settingsPath().contains(QStringLiteral("instance=%28unknown%29")));
}

} // namespace
