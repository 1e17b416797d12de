/*
 * Sends a request to a bus name that nobody owns yet and expects the bus to start the program and
 * deliver the reply. All of it runs on a private session bus, apart from the user's own. The order
 * matters: the name must be free before the first call, and the watcher must exist before the quit
 * event is sent.
 */
#include "privatesessionbus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace
{

using apptest::PrivateSessionBus;

QDBusMessage engineEvent(const QString &eventID, const QVariantMap &request)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("com.quillfen.vermilox7"),
        QStringLiteral("/com/quillfen/AppleEvents"), QStringLiteral("com.quillfen.AppleEvents"),
        QStringLiteral("Send"));
    // The request travels as a serialized property list under "data"; the reply below is unpacked
    // the same way.
    call.setArguments({ QStringLiteral("Vrmx"), eventID, apptest::eventWith(request) });
    return call;
}

// A client's first request reaches an engine the bus starts for it, as an agent.
TEST(Activation, TheBusStartsTheAgentForTheFirstRequest)
{
    PrivateSessionBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "no dbus-daemon to run a private session bus";
    QDBusConnection connection = bus.connect();
    ASSERT_TRUE(connection.isConnected());
    const QString name = QStringLiteral("com.quillfen.vermilox7");
    // If the name were already owned, an answer would prove nothing about activation.
    ASSERT_FALSE(connection.interface()->isServiceRegistered(name).value());

    // The long timeout covers the program's start-up as well as the answer itself.
    const QDBusMessage reply = connection.call(
        engineEvent(QStringLiteral("vxSv"), { { QStringLiteral("command"), "textEncodingList" } }),
        QDBus::Block, 30000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QVariantMap parameters = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    EXPECT_FALSE(vx::PropertyList::read(parameters.value(QStringLiteral("data")).toByteArray())
                     .toList()
                     .isEmpty());

    // It is an agent of the installed kind: the control event ends it and it leaves its data.
    QDBusServiceWatcher watcher(name, connection, QDBusServiceWatcher::WatchForUnregistration);
    bool gone = false;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, [&] { gone = true; });
    // "quit" has to go out as "eCmd"; sent as a "vxSv" command it is answered but ends nothing.
    const QDBusMessage quit = connection.call(
        engineEvent(QStringLiteral("eCmd"), { { QStringLiteral("command"), "quit" } }));
    ASSERT_EQ(quit.type(), QDBusMessage::ReplyMessage) << quit.errorMessage().toStdString();
    EXPECT_TRUE(apptest::spinUntil([&] { return gone; }, 15000));
    EXPECT_TRUE(QFileInfo::exists(bus.packagePath() + QStringLiteral("/Contents/general.plist")));
}

} // namespace
