// Hot keys through the desktop portal's global shortcuts, against a portal served on the test's
// session bus by a second connection, as the desktop's portal service would serve it.

#include "extras/vermiloxmenu/hotkeycenter.h"
#include "extras/vermiloxmenu/hotkeycombo.h"
#include "platform/desktop/globalshortcutsportal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace
{

// Modifier bits, joined with |. The triggers expected below show Command as CTRL and Option as
// ALT, so 0x900 becomes CTRL+ALT.
constexpr quint64 Command = 0x100, Option = 0x800;
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Shortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The portal side, on a thread of its own as a portal is a process of its own (the client's
// availability check blocks): answers each request with a Response signal on the request's
// path, keeps the last bound list, and can press a shortcut. `refuseBind` answers binds as
// cancelled.
class FakePortal : public QDBusVirtualObject
{
public:
    explicit FakePortal(QDBusConnection bus)
        : m_bus(bus)
    {
    }

    QString introspect(const QString &) const override { return {}; }

    // Runs on the portal's thread. A shortcuts call gets two answers: first the reply naming the
    // request path, then the Response signal sent on that path. Returning false leaves the message
    // to QtDBus as unhandled.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString member = message.member();
        // Whichever property is asked for, the answer is 1, wrapped in a QDBusVariant because
        // Properties.Get returns a variant.
        if (message.interface() == u"org.freedesktop.DBus.Properties" && member == u"Get") {
            m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (message.interface() != Shortcuts)
            return false;
        const auto options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        // The caller's unique name becomes a path element without its colon and with dots
        // replaced: ":1.42" turns into "1_42". With a handle token "t1" the request path then ends
        // in /request/1_42/t1, which a client can work out before it calls.
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request = PortalPath + QStringLiteral("/request/") + sender + u'/'
            + options.value(QStringLiteral("handle_token")).toString();
        m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        uint response = 0;
        // Guards the fields below, which the test's thread looks at through read().
        QMutexLocker locker(&mutex);
        if (member == u"CreateSession") {
            session = PortalPath + QStringLiteral("/session/") + sender + u'/'
                + options.value(QStringLiteral("session_handle_token")).toString();
            results.insert(QStringLiteral("session_handle"), session);
            ++sessions;
        } else if (member == u"BindShortcuts") {
            // A bind replaces the whole list instead of adding to it, so a shortcut left out of
            // the next bind disappears here.
            bound.clear();
            // The list arrives as a raw QDBusArgument and is unpacked by hand: an array of
            // structures, each an identifier and its properties. Of the properties only the
            // preferred trigger is kept.
            const auto list = message.arguments().at(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                bound.insert(id, properties.value(QStringLiteral("preferred_trigger")).toString());
            }
            list.endArray();
            ++binds;
            // Zero means success and 1 cancelled. A refused bind is still counted and its list
            // still kept.
            response = refuseBind ? 1 : 0;
        } else {
            return false;
        }
        QDBusMessage answer = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        answer << response << results;
        m_bus.send(answer);
        return true;
    }

    // The session is a parameter so that a test can also send a press belonging to a session the
    // client does not own.
    void press(const QString &id, const QString &inSession)
    {
        QDBusMessage signal
            = QDBusMessage::createSignal(PortalPath, Shortcuts, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(inSession)) << id << qulonglong(0)
               << QVariantMap();
        m_bus.send(signal);
    }

    // The field comes in by reference and goes out by value, so the copy is made while the lock is
    // held.
    template <typename T> T read(const T &field)
    {
        QMutexLocker locker(&mutex);
        return field;
    }

    QMutex mutex;
    QString session;
    QMap<QString, QString> bound;
    int sessions = 0;
    int binds = 0;
    // Set by the test's thread without the mutex, hence atomic.
    std::atomic<bool> refuseBind = false;

private:
    QDBusConnection m_bus;
};

// Keeps the test's own event loop turning, which the client's signals need, for at most five
// seconds. The condition is asked once more at the end even after it held, so it must stay true
// when repeated.
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return condition();
}

class PortalHotKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!portalBus.isConnected())
            GTEST_SKIP() << "no session bus";
        // The other test of this fixture may hold the name in a process of its own for a moment.
        if (!waitFor([&] {
                return portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
            }))
            GTEST_SKIP() << "the session bus already has a portal";
        // The move comes before the object is registered, so that calls are handled on the
        // portal's thread from the first one and a client blocking the test's thread still gets
        // its answer.
        portal.moveToThread(&portalThread);
        portalThread.start();
        portalBus.registerVirtualObject(PortalPath, &portal);
    }
    void TearDown() override
    {
        // The thread ends before the object leaves the bus, so no handler is running by then. This
        // is also reached after a skip in SetUp, where waiting for a thread that never started
        // returns at once.
        portalThread.quit();
        portalThread.wait();
        portalBus.unregisterObject(PortalPath);
        portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        // Frees the name; otherwise the next fixture's connectToBus would be given this connection
        // again instead of a new one.
        QDBusConnection::disconnectFromBus(QStringLiteral("fakeportal"));
    }

    // Declared before the portal, which is initialised with it.
    QDBusConnection portalBus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fakeportal"));
    FakePortal portal { portalBus };
    QThread portalThread;
};

TEST_F(PortalHotKeys, combinationsAreBoundInOneSessionAndPressesReachTheirHotKey)
{
    auto backend = PortalHotKeyBackend::create();
    ASSERT_TRUE(backend);
    HotKeyCenter center(std::move(backend));
    ASSERT_TRUE(center.hasBackend());

    int upper = 0, lower = 0;
    auto upperKey
        = std::make_shared<HotKey>(QStringLiteral("upper"), HotKeyCombo(32, Command | Option));
    upperKey->setAction([&](HotKey *) { ++upper; });
    auto lowerKey = std::make_shared<HotKey>(QStringLiteral("lower"), HotKeyCombo(37, Command));
    lowerKey->setAction([&](HotKey *) { ++lower; });
    ASSERT_TRUE(center.registerHotKey(upperKey));
    ASSERT_TRUE(center.registerHotKey(lowerKey));

    // The list arrives from the other thread some time after registerHotKey returns, so its size
    // is awaited before the counters are compared.
    ASSERT_TRUE(waitFor([&] { return portal.read(portal.bound).size() == 2; }));
    EXPECT_EQ(portal.read(portal.sessions), 1);
    EXPECT_EQ(portal.read(portal.binds), 1) << "registrations of one moment are bound together";
    EXPECT_EQ(portal.read(portal.bound)
                  .value(PortalHotKeyBackend::shortcutIdentifier(upperKey->carbonHotKeyID())),
        QStringLiteral("CTRL+ALT+u"));
    EXPECT_EQ(portal.read(portal.bound)
                  .value(PortalHotKeyBackend::shortcutIdentifier(lowerKey->carbonHotKeyID())),
        QStringLiteral("CTRL+l"));

    portal.press(PortalHotKeyBackend::shortcutIdentifier(upperKey->carbonHotKeyID()),
        portal.read(portal.session));
    ASSERT_TRUE(waitFor([&] { return upper == 1; }));
    // Presses of another session or of an unknown shortcut reach nothing.
    portal.press(PortalHotKeyBackend::shortcutIdentifier(lowerKey->carbonHotKeyID()),
        PortalPath + QStringLiteral("/session/other/x"));
    portal.press(QStringLiteral("vermilox-hotkey-99"), portal.read(portal.session));
    // Messages of one connection keep their order, so once this press has arrived the two stray
    // ones before it were delivered as well.
    portal.press(PortalHotKeyBackend::shortcutIdentifier(lowerKey->carbonHotKeyID()),
        portal.read(portal.session));
    ASSERT_TRUE(waitFor([&] { return lower == 1; }));
    EXPECT_EQ(upper, 1);

    // Removing a key sends the remaining list again within the same session: binds rises to 2
    // while sessions stays at 1.
    center.unregisterHotKey(upperKey);
    ASSERT_TRUE(waitFor([&] { return portal.read(portal.binds) == 2; }));
    EXPECT_EQ(portal.read(portal.bound).keys(),
        QStringList { PortalHotKeyBackend::shortcutIdentifier(lowerKey->carbonHotKeyID()) });
    EXPECT_EQ(portal.read(portal.sessions), 1);
}

TEST_F(PortalHotKeys, aRefusedBindIsReported)
{
    portal.refuseBind = true;
    // The portal client is used directly here, without the hot key classes above it.
    vx::GlobalShortcutsPortal client;
    QString failure;
    QObject::connect(&client, &vx::GlobalShortcutsPortal::failed,
        [&](const QString &message) { failure = message; });
    client.setShortcuts({ { QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("CTRL+a") } });
    ASSERT_TRUE(waitFor([&] { return !failure.isEmpty(); }));
    // Only the bind was answered with 1; the session had been created with 0 before it and
    // outlasts the refusal.
    EXPECT_TRUE(client.hasSession());
}

TEST(PortalHotKeyTrigger, modifiersAndKeysInTheDesktopsNotation)
{
    constexpr quint64 Shift = 0x200, Control = 0x1000;
    // Control is written as LOGO, since CTRL already stands for Command. Key 122 with 0x1200
    // therefore gives SHIFT+LOGO+F1.
    EXPECT_EQ(PortalHotKeyBackend::trigger(HotKeyCombo(122, Shift | Control)),
        QStringLiteral("SHIFT+LOGO+F1"));
    EXPECT_EQ(
        PortalHotKeyBackend::trigger(HotKeyCombo(36, Command)), QStringLiteral("CTRL+Return"));
}

TEST(PortalHotKeyBackend, noPortalNoBackend)
{
    // A bus of its own with no portal on it.
    QDBusConnection bus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("noportal"));
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    // A portal that is not running but can be started by the bus counts as present too, since a
    // call to its name could launch it.
    if (bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"))
        || bus.interface()->activatableServiceNames().value().contains(
            QStringLiteral("org.freedesktop.portal.Desktop")))
        GTEST_SKIP() << "this session has a portal";
    EXPECT_FALSE(PortalHotKeyBackend::create(bus));
}

} // namespace
