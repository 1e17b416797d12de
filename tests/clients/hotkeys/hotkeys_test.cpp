/*
 * Tests the shared hot key settings, the archived group colour and the URL downloader. The
 * settings are exercised through their file, through notifications within the process and through
 * distributed announcements exchanged with a helper process. Because one settings object serves
 * the whole program, the fixture empties it and waits for outstanding announcements before each
 * test, so that counted notifications start from nothing. The downloader runs against a small
 * local server with canned answers, and its delegate records the outcome until the test has seen
 * success or an error.
 */
#include "clients/hotkeys/groupcolor.h"
#include "clients/hotkeys/hotkeysettings.h"
#include "clients/hotkeys/urldownloader.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/distributednotificationcenter.h"

#include "tests/platform/dbus/ipctestsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

using namespace vx;
using vxtest::spinUntil;

namespace
{

// Together the two flags make 0x120000, which is 1179648 in the decimal form that the helper
// prints.
constexpr quint64 Command = 0x100000;
constexpr quint64 Shift = 0x20000;

// The environment variable names the folder of the helper; when it is not set, the folder of the
// test program is used.
QString helperPath()
{
    return qEnvironmentVariable("VERMILOX_BIN_DIR", QCoreApplication::applicationDirPath())
        + QStringLiteral("/vxhotkeyshelper");
}

// The helper as another process of the suite, its output collected line by line.
class Helper
{
public:
    // The output handler is connected before the process starts, so no line is missed. Error
    // output goes straight to that of the test.
    explicit Helper(const QStringList &arguments)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
            [this] { output += QString::fromUtf8(process.readAllStandardOutput()); });
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(helperPath(), arguments);
    }
    // Closing its standard input asks the helper to quit, as its read then returns nothing. One
    // that does not end within five seconds is killed, and the last wait collects it before the
    // QProcess is destroyed. For a helper that has already ended, these steps have no effect.
    ~Helper()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
    // Searches everything printed since the start, so a line that came before the call counts as
    // well. Callers include the line break to be sure of a complete line.
    bool waitFor(const QString &text)
    {
        return spinUntil([&] { return output.contains(text); });
    }
    QProcess process;
    QString output;
};

class SettingsTest : public ::testing::Test
{
protected:
    // The settings path may hold a file or, after the failed write test, a folder, hence the two
    // ways of removal. Reading a missing file does not promise to forget held values, so the keys
    // are also removed one by one. The announcements this causes are drained last, or they would
    // be counted by the test.
    void SetUp() override
    {
        QFile::remove(settings().settingsFilePath());
        QDir(settings().settingsFilePath()).removeRecursively();
        settings().readSettingsFile();
        for (const QString &key : settings().allKeys())
            settings().removeObjectForKey(key);
        drainAnnouncements();
    }

    // Waits until every announcement this process has posted so far has come back: a marker
    // posted now arrives after them.
    static void drainAnnouncements()
    {
        bool marked = false;
        const QString marker = QStringLiteral("VXTestMarkerNotification");
        const int observer = DistributedNotificationCenter::shared().observe(
            marker, QString(), [&](const DistributedNotification &) { marked = true; });
        DistributedNotificationCenter::shared().post(marker);
        // Not a fatal assertion, so the observer is removed even after a timeout; its callback
        // refers to a local variable.
        EXPECT_TRUE(spinUntil([&] { return marked; }));
        DistributedNotificationCenter::shared().removeObserver(observer);
    }
    static HotKeySettings &settings() { return HotKeySettings::shared(); }
};

TEST_F(SettingsTest, KeyCombinationsAreStoredInTheFile)
{
    // An unknown identifier gives the code -1 rather than 0, because 0 is a valid key code and is
    // used as one further down. The flags come first in the braces, the code second.
    EXPECT_EQ(settings().keyComboForIdentifier(QStringLiteral("unknown")), (VXKeyCombo { 0, -1 }));
    settings().setObject(VXKeyComboDictionary(Command | Shift, 12), QStringLiteral("palette"));
    EXPECT_EQ(settings().keyComboForIdentifier(QStringLiteral("palette")),
        (VXKeyCombo { Command | Shift, 12 }));
    EXPECT_EQ(VXCarbonModifiersForFlags(Command | Shift), 0x300u);
    // Of the combined value 0x810000 only 0x800000 is left: one flag passes through unchanged, the
    // other is dropped.
    EXPECT_EQ(VXCarbonModifiersForFlags(0x800000 | 0x10000), 0x800000u);

    // Reads the file independently of the settings object, which shows that setObject has already
    // written it when it returns.
    const QVariantMap file = PropertyList::readFile(settings().settingsFilePath()).toMap();
    EXPECT_TRUE(settings().settingsFilePath().endsWith(
        QStringLiteral("/Vermilox/vermilox7_menu_settings.plist")));
    EXPECT_EQ(file.value(QStringLiteral("palette")),
        QVariant(QVariantMap { { QStringLiteral("code"), qint64(12) },
            { QStringLiteral("flags"), qint64(Command | Shift) } }));

    // A damaged file keeps what is held.
    QFile damaged(settings().settingsFilePath());
    // Overwrites the stored settings behind the back of the object, so the code 12 found after the
    // reload can come from memory alone.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a property list");
    damaged.close();
    settings().readSettingsFile();
    EXPECT_EQ(settings().keyComboForIdentifier(QStringLiteral("palette")).code, 12);
    settings().removeObjectForKey(QStringLiteral("palette"));
    EXPECT_TRUE(settings().allKeys().isEmpty());
}

TEST_F(SettingsTest, AFailedWriteIsLoggedAndStillAnnounced)
{
    QDir().mkpath(settings().settingsFilePath()); // a folder where the file should be
    int announced = 0;
    const int observer = DistributedNotificationCenter::shared().observe(
        QString::fromLatin1(HotKeySettings::ChangedNotification), settings().currentAppIdentifier(),
        [&](const DistributedNotification &) { ++announced; });
    // The capture has to exist before the change, as the write and its error message happen within
    // setObject.
    LogCapture capture;
    settings().setObject(VXKeyComboDictionary(Command, 1), QStringLiteral("hotkey"));
    EXPECT_TRUE(capture.contains(QStringLiteral("Error: could not write settings file")));
    // Others are told of the change even though the file could not be written.
    EXPECT_TRUE(spinUntil([&] { return announced == 1; }));
    DistributedNotificationCenter::shared().removeObserver(observer);
    QDir(settings().settingsFilePath()).removeRecursively();
}

TEST_F(SettingsTest, OtherProcessesReadChangesAndWritersIgnoreTheirOwn)
{
    // Two counters keep the paths apart: reads rises when this process takes in a change from the
    // file, ownAnnouncements when its own distributed notice comes back.
    int reads = 0;
    const auto readObserver = NotificationCenter::local().addObserver(
        QString::fromLatin1(HotKeySettings::ReadNotification), &settings(),
        [&](const Notification &) { ++reads; });
    int ownAnnouncements = 0;
    const int announceObserver = DistributedNotificationCenter::shared().observe(
        QString::fromLatin1(HotKeySettings::ChangedNotification), settings().currentAppIdentifier(),
        [&](const DistributedNotification &) { ++ownAnnouncements; });

    {
        Helper watcher({ QStringLiteral("com.quillfen.test.watcher"), QStringLiteral("watch") });
        ASSERT_TRUE(watcher.waitFor(QStringLiteral("ready\n")));
        settings().setObject(VXKeyComboDictionary(Command | Shift, 12), QStringLiteral("hotkey"));
        // The helper prints the code before the flags, the reverse of the order in VXKeyCombo.
        EXPECT_TRUE(watcher.waitFor(QStringLiteral("read 12 1179648\n")))
            << watcher.output.toStdString();
        // Without this wait, reads could be 0 merely because the announcement had not arrived yet.
        // Once it has, the zero shows that the process ignored its own notice.
        ASSERT_TRUE(spinUntil([&] { return ownAnnouncements == 1; }));
        EXPECT_EQ(reads, 0);
    }

    // The watcher has ended with its block, so this helper is the sole other process writing or
    // listening here. It stores code 0 with the Command flag, and exactly one read is expected to
    // follow.
    Helper writer({ QStringLiteral("com.quillfen.test.writer"), QStringLiteral("set"),
        QStringLiteral("0"), QString::number(Command) });
    EXPECT_TRUE(spinUntil([&] { return reads == 1; }));
    EXPECT_EQ(
        settings().keyComboForIdentifier(QStringLiteral("hotkey")), (VXKeyCombo { Command, 0 }));

    NotificationCenter::local().removeObserver(readObserver);
    DistributedNotificationCenter::shared().removeObserver(announceObserver);
}

TEST(GroupColorTest, ArchivesWithItsKeys)
{
    // The four values differ and one is negative, so swapped fields or a lost sign would show.
    const GroupColor color { 200, 16, -3, 7 };
    const QByteArray data = color.archivedData();
    EXPECT_EQ(GroupColor::fromArchivedData(data), std::optional(color));

    const QVariantMap archive = PropertyList::read(data).toMap();
    const QVariantList objects = archive.value(QStringLiteral("$objects")).toList();
    bool found = false;
    // The object table of a keyed archive also holds entries that are not dictionaries. Those turn
    // into empty maps and are passed over.
    for (const QVariant &object : objects) {
        const QVariantMap map = object.toMap();
        if (map.contains(QStringLiteral("gr_red"))) {
            found = true;
            EXPECT_EQ(map.value(QStringLiteral("gr_red")).toLongLong(), 200);
            EXPECT_EQ(map.value(QStringLiteral("gr_offset")).toLongLong(), 7);
        }
    }
    // Guards against an archive without the expected key, for which the checks in the loop would
    // never run.
    EXPECT_TRUE(found);
    EXPECT_FALSE(GroupColor::fromArchivedData(QByteArray("garbage")));
}

// A server on 127.0.0.1 that answers every request with the response, or never answers.
class LocalServer
{
public:
    // Listens on a free port chosen by the system. The request is read but not interpreted, so
    // every path gets the same answer; that is what makes the redirection to /again endless. With
    // an empty response the connection stays open and silent.
    explicit LocalServer(QByteArray response)
        : m_response(std::move(response))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (!m_response.isEmpty())
                        socket->write(m_response);
                });
            }
        });
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/info.plist").arg(m_server.serverPort()));
    }

private:
    QTcpServer m_server;
    QByteArray m_response;
};

// Success has a flag of its own because a successful answer may have an empty body. The error
// needs none: it stays null until a failure is reported.
class RecordingDelegate : public URLDownloaderDelegate
{
public:
    void didSucceedWithData(const QByteArray &d) override { data = d, succeeded = true; }
    void didFailWithError(const Error &e) override { error = e; }
    bool done() const { return succeeded || !error.isNull(); }
    QByteArray data;
    bool succeeded = false;
    Error error;
};

// The length is computed from the body, so the header always agrees with what follows it.
QByteArray httpResponse(const QByteArray &status, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// Any answer is a success; silence times out. Answers are read up to a size limit and
// redirections followed a few times only: a server cannot make the program hold more than the
// limit, or chase it for ever.
TEST(URLDownloaderTest, DownloadsAnswersWithinLimitsAndTimesOutOnSilence)
{
    const QByteArray plist = PropertyList::write(QVariantMap { { QStringLiteral("version"), 7 } });
    // Three mebibytes exceed the default limit, so this body is refused whether its size is
    // declared in the header or found out while reading.
    const QByteArray big(3 * 1024 * 1024, 'c');
    constexpr qint64 Default = URLDownloader::DefaultMaximumSize;
    // The code and the limit have defaults, so a row names them where they matter. The limit
    // itself is still allowed: with 5 bytes, 12345 succeeds and 123456 fails with -1103.
    struct Case {
        const char *name;
        QByteArray response;
        bool succeeds;
        QByteArray data;
        qint64 code = 0;
        qint64 maximum = Default;
    } cases[] = {
        { "an answer", httpResponse("200 OK", plist), true, plist },
        { "an error page is still an answer", httpResponse("404 Not Found", "gone"), true, "gone" },
        { "silence", QByteArray(), false, QByteArray(), -1001 },
        { "exactly the limit", httpResponse("200 OK", "12345"), true, "12345", 0, 5 },
        { "one byte over", httpResponse("200 OK", "123456"), false, {}, -1103, 5 },
        { "declared too large", httpResponse("200 OK", big), false, {}, -1103 },
        { "too large without a length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big, false,
            {}, -1103 },
        { "redirected for ever",
            "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n", false, {},
            -1007 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server(c.response);
        // Declared before the downloader, the delegate is destroyed after it and stays valid for
        // as long as the downloader may call it.
        RecordingDelegate delegate;
        URLDownloader downloader;
        downloader.setURL(server.url());
        downloader.setDelegate(&delegate);
        // Silence this long means silence even on a busy machine.
        downloader.setTimeout(2000);
        downloader.setMaximumSize(c.maximum);
        downloader.start();
        ASSERT_TRUE(spinUntil([&] { return delegate.done(); }));
        EXPECT_EQ(delegate.succeeded, c.succeeds);
        // In the failing cases the expected data is empty: a body that breaks the limit is not
        // handed over in part.
        EXPECT_EQ(delegate.data, c.data);
        if (!c.succeeds) {
            EXPECT_EQ(delegate.error.domain, QStringLiteral("NSURLErrorDomain"));
            EXPECT_EQ(delegate.error.code, c.code)
                << delegate.error.localizedDescription().toStdString();
        }
    }
}

TEST(URLDownloaderTest, RefusedConnectionsFail)
{
    // Listening for a moment obtains a port number that was free. The server closes at the end of
    // the block, so the connection attempt meets a port where nobody answers.
    quint16 port;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        port = closed.serverPort();
    }
    RecordingDelegate delegate;
    URLDownloader downloader;
    downloader.setURL(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    downloader.setDelegate(&delegate);
    downloader.start();
    ASSERT_TRUE(spinUntil([&] { return delegate.done(); }));
    EXPECT_FALSE(delegate.succeeded);
    EXPECT_EQ(delegate.error.code, -1004);
}

TEST(URLDownloaderTest, PropertyListsFromData)
{
    // One list is written in the default format and one in binary, and both must be recognised
    // when read. Each typed reader gives an invalid value for the other kind of container.
    const QByteArray dictionary = PropertyList::write(QVariantMap { { QStringLiteral("a"), 1 } });
    const QByteArray array
        = PropertyList::write(QVariantList { 1, 2 }, PropertyList::Format::Binary);
    EXPECT_TRUE(URLDownloader::dictionaryWithData(dictionary).isValid());
    EXPECT_FALSE(URLDownloader::dictionaryWithData(array).isValid());
    EXPECT_EQ(URLDownloader::arrayWithData(array).toList().size(), 2);
    EXPECT_FALSE(URLDownloader::arrayWithData(dictionary).isValid());

    LogCapture capture;
    EXPECT_FALSE(URLDownloader::propertyListWithData("<html>").isValid());
    // Exactly one message is expected for the failed parse, and the assertion also makes sure
    // there is a first line to read.
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().contains(QStringLiteral("propertylist data error: ")));
}

} // namespace
