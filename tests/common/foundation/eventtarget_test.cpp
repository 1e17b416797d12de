/*
 * Checks that an event addressed to a bundle identifier goes to the instance that started last.
 * The test program runs itself again as a child process, and an environment variable puts that
 * child in the instance role, where it queues for the identifier on the session bus and answers
 * with its process id. Pipes keep both sides in step: a "ready" line says the child can be sent
 * to, and closing its standard input ends it. The test then compares process ids, so the order in
 * which the children start matters.
 */
#include "common/foundation/eventtarget.h"

#include "platform/dbus/appleevent.h"
#include "platform/dbus/eventserver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace
{

const char *const InstanceVariable = "VX_EVENT_TARGET_INSTANCE";
const QString TestClass = QStringLiteral("Vxft");
const QString WhoEvent = QStringLiteral("whoo");

// Plays one instance of an application: queues for the bundle identifier, answers the test
// event with its process id, and ends when standard input closes.
void serveAsInstance(const QString &bundleId)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    // A second instance waits behind the first as owner of the name instead of replacing it or
    // failing, so both stay registered at once.
    bus.interface()->registerService(bundleId, QDBusConnectionInterface::QueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    ASSERT_TRUE(vx::EventServer::shared().install(
        TestClass, WhoEvent, [](const QVariantMap &, QVariantMap &reply) {
            reply.insert(QStringLiteral("pid"), qint64(::getpid()));
            return vx::Error();
        }));
    std::fputs("ready\n", stdout);
    // Standard output is a pipe here and therefore buffered; without the flush the parent would
    // wait for a line that never leaves this process.
    std::fflush(stdout);
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[64];
        // Input is read and dropped; 0 means the parent closed its end, and a negative result ends
        // the loop as well.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            loop.quit();
    });
    loop.exec();
}

// Another run of this test program in the instance role.
class Instance
{
public:
    explicit Instance(const QString &bundleId)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(InstanceVariable), bundleId);
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QCoreApplication::applicationFilePath());
        // The filter must match the name of the test below, or the child runs no test and never
        // reports ready.
        m_process.setArguments(
            { QStringLiteral("--gtest_filter=EventTarget.EventsGoToTheLastInstanceOnly") });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // The test program prints its own lines first.
        while (!m_ready) {
            // Each wait lasts at most 10 seconds; a timeout or an early exit of the child leaves
            // m_ready false for the caller to assert on.
            while (!m_process.canReadLine())
                if (!m_process.waitForReadyRead(10000))
                    return;
            m_ready = m_process.readLine().startsWith("ready");
        }
    }
    ~Instance() { end(); }

    bool ready() const { return m_ready; }
    qint64 pid() const { return m_process.processId(); }
    void end()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // The child sees the end of its input and quits its loop; it is killed only if it is still
        // running 10 seconds later.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

} // namespace

TEST(EventTarget, EventsGoToTheLastInstanceOnly)
{
    // This comes first because the child enters the same test; without the early return it would
    // start children of its own.
    const QString role = qEnvironmentVariable(InstanceVariable);
    if (!role.isEmpty())
        return serveAsInstance(role);

    // Id128 gives 32 hex digits without braces or hyphens, which fit in a bus name, and a new one
    // per run keeps parallel runs out of each other's queue.
    const QString bundleId
        = QStringLiteral("com.quillfen.test.target") + QUuid::createUuid().toString(QUuid::Id128);
    // Nobody runs: process 0, and the event reaches no one.
    const AppleEventTarget none = AppleEventDescriptor::rq_targetDescriptorForBundleID(bundleId);
    EXPECT_EQ(none.processId, 0);
    EXPECT_EQ(none.data(), QByteArray(4, '\0'));
    vx::Error error;
    EXPECT_FALSE(AppleEventDescriptor::rq_appleEventWithEventClass(TestClass, WhoEvent, bundleId)
                     .send(true, 5000, &error));
    EXPECT_EQ(error.code, vx::EventNoSuchProcess);

    Instance first(bundleId);
    ASSERT_TRUE(first.ready());
    // Started only once the first is ready, so the queue order is certain.
    Instance second(bundleId);
    ASSERT_TRUE(second.ready());

    const OutgoingAppleEvent event
        = AppleEventDescriptor::rq_appleEventWithEventClass(TestClass, WhoEvent, bundleId);
    EXPECT_EQ(event.eventClass, TestClass);
    EXPECT_EQ(event.returnID, -1);
    EXPECT_EQ(event.transactionID, 0);
    EXPECT_EQ(event.target.processId, second.pid());
    // The descriptor data is the process id as four bytes in the machine's own byte order, hence
    // the narrowing from 64 bits.
    const qint32 pid = qint32(second.pid());
    EXPECT_EQ(event.target.data(), QByteArray(reinterpret_cast<const char *>(&pid), 4));
    const std::optional<QVariantMap> reply = event.send(true, 10000, &error);
    ASSERT_TRUE(reply) << error.localizedDescription().toStdString();
    EXPECT_EQ(reply->value("pid").toLongLong(), second.pid());

    // The event keeps its target: once that process is gone it reaches no other instance.
    second.end();
    EXPECT_FALSE(event.send(true, 5000, &error));
    EXPECT_EQ(
        AppleEventDescriptor::rq_targetDescriptorForBundleID(bundleId).processId, first.pid());
}
