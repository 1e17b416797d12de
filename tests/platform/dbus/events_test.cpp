/*
 * Sends events over D-Bus to a helper process and checks replies, errors and limits, both on the
 * shared session connection and on a blocking connection of its own. The fixture starts a fresh
 * helper under a unique identifier for each of its tests, so a test may leave its helper stuck or
 * killed without harm to the next. The echo event carries a property list as bytes under "data" in
 * its parameter map, and its answer comes back under the same key. Calls that have to be
 * malformed, oversized or left pending are built as raw D-Bus messages instead of going through
 * EventClient. One test needs no helper: it installs a handler in this process and sends to
 * itself.
 */
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/dbusnames.h"
#include "platform/dbus/dbusvalues.h"
#include "platform/dbus/directsessionbus.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/eventclient.h"
#include "platform/dbus/eventserver.h"
#include "platform/dbus/requestbudget.h"
#include "platform/dbus/runningapplications.h"
#include "tests/platform/dbus/ipctestsupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace vx;

namespace
{

// A helper serving the test events under a bundle identifier of its own.
class EventsTest : public ::testing::Test
{
protected:
    // The helper is already started by the member's initializer; this only waits until it can be
    // called. When the assertion fails, GoogleTest does not run the test body.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.waitForLine(QStringLiteral("ready")))
            << "helper " << vxtest::helperPath().toStdString();
    }

    // Wraps the request as an XML property list under "data" and returns the whole reply map, not
    // the decoded answer; the caller unpacks "data" itself. An empty result means that the send
    // failed and the error says why.
    std::optional<QVariantMap> echo(const QVariantMap &request, Error *error)
    {
        const QVariantMap parameters { { QStringLiteral("data"),
            PropertyList::write(request, PropertyList::Format::Xml) } };
        return EventClient::send(m_bundleId, QStringLiteral("Vxts"), QStringLiteral("echo"),
            parameters, true, 10000, error);
    }

    // A raw call of the Send method, so the test can break its shape on purpose.
    QDBusMessage rawSend(const QVariantList &arguments)
    {
        // EventClient is bypassed, so any argument list goes out as it is, and an error reply
        // comes back as a message to be looked at instead of being turned into an Error.
        QDBusMessage call = QDBusMessage::createMethodCall(m_bundleId,
            QLatin1String(dbus::AppleEventsPath), QLatin1String(dbus::AppleEventsInterface),
            QLatin1String(dbus::AppleEventsSendMethod));
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    }

    // Has to be declared before the helper: members are initialized in the order of their
    // declaration, and the helper's arguments read this identifier.
    const QString m_bundleId = vxtest::uniqueBundleId();
    vxtest::Helper m_server { { QStringLiteral("serve"), QStringLiteral("--bundle-id"),
        m_bundleId } };
};

TEST_F(EventsTest, PropertyListInDataComesBackInTheReply)
{
    // One value of each kind that could get lost on the way: text beyond the basic plane, a
    // negative integer, a real number, a boolean and bytes. The byte array is given its length of
    // 2 because it starts with a zero, at which a plain C string would end.
    const QVariantMap request { { QStringLiteral("command"), QStringLiteral("cleanText") },
        { QStringLiteral("param1"), QStringLiteral("vermiloxApp") },
        { QStringLiteral("param2"), QStringLiteral("#UPPERCASE \u00e9\u2014\U0001F600") },
        { QStringLiteral("nested"),
            QVariantList { qint64(-5), 2.5, true, QByteArray("\0\1", 2) } } };
    Error error;
    const std::optional<QVariantMap> reply = echo(request, &error);
    ASSERT_TRUE(reply) << error.localizedDescription().toStdString();
    // The type is checked first because toByteArray() would also accept a string and hide that the
    // reply carried the wrong kind.
    ASSERT_EQ(reply->value(QStringLiteral("data")).userType(), QMetaType::QByteArray);
    const QVariantMap answer
        = PropertyList::read(reply->value(QStringLiteral("data")).toByteArray()).toMap();
    EXPECT_EQ(answer.value(QStringLiteral("echo")).toMap(), request);
    // The handler adds its process identifier, which shows that the answer was made in the helper
    // and not in this process.
    EXPECT_EQ(answer.value(QStringLiteral("pid")).toLongLong(), m_server.pid());
}

// An open file travels with an event on either connection; the handler reads it from its own
// descriptor, whatever the sender does with its own afterwards.
TEST_F(EventsTest, AnOpenFileTravelsWithTheEvent)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // The 16 bytes are "caf", two for é, a zero, the nine of " and more" and the literal's own
    // closing zero. A handler that stopped at the first zero would give back 5.
    const QByteArray text("caf\xc3\xa9\0 and more", 16);
    ASSERT_EQ(file.write(text), text.size());
    // The handler reads through the descriptor and would not see bytes still in QFile's buffer.
    // The write leaves the file offset at 16, and a descriptor passed over the bus shares that
    // offset, so the handler gets the whole text, and gets it twice, only if it does not rely on
    // the position it finds.
    ASSERT_TRUE(file.flush());
    const QVariantMap parameters { { QString::fromLatin1(AppleEvent::FileKey),
        QVariant::fromValue(QDBusUnixFileDescriptor(file.handle())) } };
    // The direct connection is given the instance's own connection name here, not the bundle
    // identifier that EventClient::send() takes.
    const QString owner = RunningApplications::instances(m_bundleId).value(0);
    DirectSessionBus direct;
    ASSERT_TRUE(direct.isConnected());

    Error error;
    const std::optional<QVariantMap> shared = EventClient::send(m_bundleId, QStringLiteral("Vxts"),
        QStringLiteral("read"), parameters, true, 10000, &error);
    ASSERT_TRUE(shared) << error.localizedDescription().toStdString();
    EXPECT_EQ(shared->value(QStringLiteral("data")).toByteArray(), text);
    const std::optional<QVariantMap> own = direct.sendToInstance(
        owner, QStringLiteral("Vxts"), QStringLiteral("read"), parameters, 10000, &error);
    ASSERT_TRUE(own) << error.localizedDescription().toStdString();
    EXPECT_EQ(own->value(QStringLiteral("data")).toByteArray(), text);

    // No file, or something else under its key, is the handler's parameter error; a closed
    // descriptor cannot be sent at all.
    const struct {
        const char *what;
        QVariantMap parameters;
        qint64 code;
    } cases[] = {
        { "no file", {}, EventParameterMissing },
        { "a path", { { QString::fromLatin1(AppleEvent::FileKey), file.fileName() } },
            EventCoercionFailed },
        { "a closed descriptor",
            { { QString::fromLatin1(AppleEvent::FileKey),
                QVariant::fromValue(QDBusUnixFileDescriptor()) } },
            EventParameterError },
    };
    // Each row goes out on both connections and has to fail with the same code on either.
    for (const auto &c : cases) {
        Error failure;
        EXPECT_FALSE(direct.sendToInstance(
            owner, QStringLiteral("Vxts"), QStringLiteral("read"), c.parameters, 10000, &failure))
            << c.what;
        EXPECT_EQ(failure.code, c.code) << c.what;
        EXPECT_FALSE(EventClient::send(m_bundleId, QStringLiteral("Vxts"), QStringLiteral("read"),
            c.parameters, true, 10000, &failure))
            << c.what;
        EXPECT_EQ(failure.code, c.code) << c.what;
    }
}

TEST_F(EventsTest, HandlerThatNeverAnswersTimesTheClientOut)
{
    QElapsedTimer clock;
    clock.start();
    Error error;
    const auto reply = EventClient::send(
        m_bundleId, QStringLiteral("Vxts"), QStringLiteral("hang"), {}, true, 300, &error);
    EXPECT_FALSE(reply);
    EXPECT_EQ(error.code, EventTimedOut);
    EXPECT_EQ(error.domain, QLatin1String(OSStatusErrorDomain));
    // Far above the 300 ms asked for, to allow for a slow machine, yet well below the 25 seconds
    // D-Bus waits by default: it is the caller's limit that ended the wait.
    EXPECT_LT(clock.elapsed(), 5000);
    m_server.kill(); // its main thread is stuck for good
}

TEST_F(EventsTest, DeliveryFailuresAreErrorsAndNeverLaunchAnything)
{
    struct Case {
        const char *what;
        QString bundleId;
        QString eventID;
        QVariantMap parameters;
        qint64 code;
    };
    const QString absent = vxtest::uniqueBundleId();
    // The failures come from different places: nobody owns the name, the helper has no handler for
    // the event, the echo handler lacks its "data" or finds text there instead of bytes, or a
    // parameter has a type that events do not carry.
    const Case cases[] = {
        { "no such application", absent, QStringLiteral("echo"), {}, EventNoSuchProcess },
        { "no handler", m_bundleId, QStringLiteral("nope"), {}, EventNotHandled },
        { "missing 'data'", m_bundleId, QStringLiteral("echo"), {}, EventParameterMissing },
        { "'data' not bytes", m_bundleId, QStringLiteral("echo"),
            { { QStringLiteral("data"), QStringLiteral("<plist/>") } }, EventCoercionFailed },
        { "parameter that cannot travel", m_bundleId, QStringLiteral("echo"),
            { { QStringLiteral("when"), QDateTime::currentDateTimeUtc() } }, EventParameterError },
    };
    for (const Case &c : cases) {
        Error error;
        EXPECT_FALSE(EventClient::send(
            c.bundleId, QStringLiteral("Vxts"), c.eventID, c.parameters, true, 10000, &error))
            << c.what;
        EXPECT_EQ(error.code, c.code)
            << c.what << ": " << error.localizedDescription().toStdString();
    }
    // The first row addressed this identifier; a send that started applications on demand would
    // have brought it up by now.
    EXPECT_FALSE(RunningApplications::isRunning(absent));
}

TEST_F(EventsTest, MalformedCallsGetErrorRepliesAndTheServerKeepsServing)
{
    // A sound payload for the call after the loop, which then differs from the malformed ones in
    // nothing but being well formed.
    const QByteArray data
        = PropertyList::write(QVariantMap { { QStringLiteral("command"), QStringLiteral("x") } });
    // The rows go from the outside in. First the number and types of the arguments are wrong,
    // where a string, a string and a map are wanted; then "data" is a number or a list; then it is
    // bytes that are no property list; last it is a valid property list whose root is an array and
    // not a dictionary.
    const QList<QVariantList> malformed = {
        {},
        { 42 },
        { QStringLiteral("Vxts"), QStringLiteral("echo") },
        { QStringLiteral("Vxts"), QStringLiteral("echo"), QStringLiteral("not a map") },
        { QStringLiteral("Vxts"), QStringLiteral("echo"), QVariant::fromValue(QVariantMap {}),
            QStringLiteral("extra") },
        { QStringLiteral("Vxts"), QStringLiteral("echo"),
            QVariant::fromValue(QVariantMap { { QStringLiteral("data"), 7 } }) },
        { QStringLiteral("Vxts"), QStringLiteral("echo"),
            QVariant::fromValue(
                QVariantMap { { QStringLiteral("data"), QVariantList { 1, 2 } } }) },
        { QStringLiteral("Vxts"), QStringLiteral("echo"),
            QVariant::fromValue(
                QVariantMap { { QStringLiteral("data"), QByteArray("not a plist") } }) },
        { QStringLiteral("Vxts"), QStringLiteral("echo"),
            QVariant::fromValue(QVariantMap {
                { QStringLiteral("data"), PropertyList::write(QVariantList { 1 }) } }) },
    };
    for (const QVariantList &arguments : malformed) {
        const QDBusMessage reply = rawSend(arguments);
        // A call that nobody answers also comes back as an ErrorMessage, so it is the calls after
        // the loop that show the server still at work.
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << reply.signature().toStdString();
        EXPECT_FALSE(reply.errorName().isEmpty());
    }
    // The well-formed call after all of that is still served.
    const QDBusMessage good = rawSend({ QStringLiteral("Vxts"), QStringLiteral("echo"),
        QVariant::fromValue(QVariantMap { { QStringLiteral("data"), data } }) });
    ASSERT_EQ(good.type(), QDBusMessage::ReplyMessage) << good.errorMessage().toStdString();
    // The reply holds exactly one argument, a map from strings to variants.
    EXPECT_EQ(good.signature(), QLatin1String("a{sv}"));
    Error error;
    EXPECT_TRUE(echo({ { QStringLiteral("k"), QStringLiteral("v") } }, &error))
        << error.localizedDescription().toStdString();
}

// An event carrying more data than a call takes is refused before its handler runs, its data
// counted inside the parameter map; the server goes on serving.
TEST_F(EventsTest, AnEventOverTheBudgetIsRefusedAndTheServerKeepsServing)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(m_bundleId, QLatin1String(dbus::AppleEventsPath),
            QLatin1String(dbus::AppleEventsInterface), QLatin1String(dbus::AppleEventsSendMethod));
    // The byte array alone is as large as the whole budget and lies in a list under "data", so the
    // count has to go down through the map and the list to find it.
    call.setArguments({ QStringLiteral("Vxts"), QStringLiteral("echo"),
        QVariant::fromValue(QVariantMap {
            { QStringLiteral("data"), QVariantList { QByteArray(dbus::RequestBudget, 'x') } } }) });
    // Room for a loaded machine to move the megabytes.
    const QDBusMessage refused = QDBusConnection::sessionBus().call(call, QDBus::Block, 300000);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    // The name matters here: a list under "data" is an error to the echo handler as well, and only
    // this name shows that the budget refused the call.
    EXPECT_EQ(refused.errorName(), dbus::LimitsExceededError);
    Error error;
    EXPECT_TRUE(echo({ { QStringLiteral("k"), QStringLiteral("v") } }, &error))
        << error.localizedDescription().toStdString();
}

TEST(EventServer, InstallingTheSameEventTwiceFailsAndSelfSendsAreAnswered)
{
    // Has to exist before the second install, whose log message is looked for below.
    LogCapture capture;
    // The server is shared by the whole process and nothing here removes the handler again, so it
    // goes under "Vxtw", which no other test in this file uses.
    auto &server = EventServer::shared();
    const QString eventID = QStringLiteral("twic");
    // A handler fills in the reply and returns an empty Error for success.
    const auto handler = [](const QVariantMap &, QVariantMap &reply) {
        reply.insert(QStringLiteral("data"), QByteArray("self"));
        return Error();
    };
    ASSERT_TRUE(server.install(QStringLiteral("Vxtw"), eventID, handler));
    EXPECT_TRUE(server.isInstalled(QStringLiteral("Vxtw"), eventID));
    Error error;
    // The class and the event ID together make the key. The same pair is refused even with the
    // very same handler, and the same class with another ID, "othr", counts as not installed.
    EXPECT_FALSE(server.install(QStringLiteral("Vxtw"), eventID, handler, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(capture.contains(QStringLiteral("already installed")));
    EXPECT_FALSE(server.isInstalled(QStringLiteral("Vxtw"), QStringLiteral("othr")));

    // An event to this very process is answered, not left waiting for a loop that is blocked.
    const auto reply = EventClient::sendToInstance(QDBusConnection::sessionBus().baseService(),
        QStringLiteral("Vxtw"), eventID, {}, true, 5000, &error);
    ASSERT_TRUE(reply) << error.localizedDescription().toStdString();
    EXPECT_EQ(reply->value(QStringLiteral("data")).toByteArray(), QByteArray("self"));
}

// An event that arrives while a handler turns the event loop waits until that handler is done;
// both senders get their replies.
TEST_F(EventsTest, HandlersRunOneAtATime)
{
    // Sent without blocking, since a call that waited for the slow reply could not send the second
    // event while the first is being handled.
    auto call = [&](const QString &eventID) {
        QDBusMessage m = QDBusMessage::createMethodCall(m_bundleId,
            QLatin1String(dbus::AppleEventsPath), QLatin1String(dbus::AppleEventsInterface),
            QLatin1String(dbus::AppleEventsSendMethod));
        m.setArguments({ QStringLiteral("Vxts"), eventID, QVariant::fromValue(QVariantMap()) });
        return QDBusConnection::sessionBus().asyncCall(m, 10000);
    };
    QDBusPendingCall slow = call(QStringLiteral("slow"));
    // The two waits make sure that the events really overlap: the fast one is sent only once the
    // slow handler has begun, and the ".go" notification is posted only once the fast one has
    // reached the helper. Without them the events could simply follow one another, and the test
    // would pass without having tested anything.
    ASSERT_TRUE(m_server.waitForLine(QStringLiteral("slow begins")));
    QDBusPendingCall fast = call(QStringLiteral("fast"));
    ASSERT_TRUE(m_server.waitForLine(QStringLiteral("event arrived")));
    ASSERT_TRUE(DistributedNotificationCenter::shared().post(m_bundleId + QStringLiteral(".go")));
    QDBusPendingCallWatcher slowWatcher(slow), fastWatcher(fast); // their signals wake the loop
    ASSERT_TRUE(vxtest::spinUntil([&] { return slow.isFinished() && fast.isFinished(); }));

    QVariantMap replies[2];
    for (int i = 0; i < 2; ++i) {
        const QDBusMessage reply = (i == 0 ? slow : fast).reply();
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // Nested values arrive in Qt's D-Bus wrapper types; plainValue() turns them into ordinary
        // variants so that toMap() finds a map.
        replies[i] = dbus::plainValue(reply.arguments().value(0)).toMap();
    }
    // The slow event has to be number 1 and the fast one number 2, although the fast one came in
    // while the first was still being handled.
    EXPECT_EQ(replies[0].value(QStringLiteral("seq ")).toInt(), 1);
    EXPECT_EQ(replies[1].value(QStringLiteral("seq ")).toInt(), 2);
    EXPECT_FALSE(replies[1].value(QStringLiteral("nest")).toBool());
}

} // namespace

// The blocking connection of a command-line tool gives what the shared connection gives: the
// same owners, the same replies and the same errors.
TEST_F(EventsTest, ADirectConnectionAnswersAsTheSharedOne)
{
    DirectSessionBus direct;
    ASSERT_TRUE(direct.isConnected());
    const QStringList owners = direct.queuedOwners(m_bundleId);
    EXPECT_EQ(owners, RunningApplications::instances(m_bundleId));
    // Fatal, because owners.first() is used from here on and must not be called on an empty list.
    ASSERT_EQ(owners.size(), 1);
    EXPECT_TRUE(direct.queuedOwners(vxtest::uniqueBundleId()).isEmpty());

    const QVariantMap request { { QStringLiteral("command"), QStringLiteral("cleanText") },
        { QStringLiteral("param2"), QStringLiteral("#UPPERCASE \u00e9\U0001F600") } };
    // The same parameters that the fixture's echo() builds, so that the two replies can be
    // compared as a whole.
    const QVariantMap parameters { { QStringLiteral("data"),
        PropertyList::write(request, PropertyList::Format::Xml) } };
    Error error;
    const std::optional<QVariantMap> reply = direct.sendToInstance(
        owners.first(), QStringLiteral("Vxts"), QStringLiteral("echo"), parameters, 10000, &error);
    ASSERT_TRUE(reply) << error.localizedDescription().toStdString();
    // echo() returns an optional, and an empty one is unequal to any map, so a failure on the
    // shared connection fails this check too.
    EXPECT_EQ(*reply, echo(request, &error));

    struct Case {
        const char *what;
        QString instance;
        QString eventID;
        QVariantMap parameters;
        qint64 code;
    };
    // The first row has the form of a connection name that the bus hands out, but one that nobody
    // holds. The row with "hang" has to stay last: it blocks the helper's main thread, and a row
    // after it would time out instead of giving its own error.
    const Case cases[] = {
        { "an instance that is gone", QStringLiteral(":1.999999"), QStringLiteral("echo"),
            parameters, EventNoSuchProcess },
        { "no handler", owners.first(), QStringLiteral("nope"), {}, EventNotHandled },
        { "missing 'data'", owners.first(), QStringLiteral("echo"), {}, EventParameterMissing },
        { "'data' not bytes", owners.first(), QStringLiteral("echo"),
            { { QStringLiteral("data"), QStringLiteral("<plist/>") } }, EventCoercionFailed },
        { "parameter it cannot carry", owners.first(), QStringLiteral("echo"),
            { { QStringLiteral("when"), QDateTime::currentDateTimeUtc() } }, EventParameterError },
        { "no answer in time", owners.first(), QStringLiteral("hang"), {}, EventTimedOut },
    };
    // The 300 ms limit holds for each row. It is there for the last one, and the others have to
    // get their errors within it.
    for (const Case &c : cases) {
        Error failure;
        EXPECT_FALSE(direct.sendToInstance(
            c.instance, QStringLiteral("Vxts"), c.eventID, c.parameters, 300, &failure))
            << c.what;
        EXPECT_EQ(failure.code, c.code)
            << c.what << ": " << failure.localizedDescription().toStdString();
        EXPECT_EQ(failure.domain, QLatin1String(OSStatusErrorDomain)) << c.what;
    }
    m_server.kill(); // stuck in the handler that never answers
}
