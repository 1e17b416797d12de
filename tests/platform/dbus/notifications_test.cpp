/*
 * Posts distributed notifications from this process over the session bus and checks what comes
 * back, both to observers in this process and to helper processes whose printed lines are parsed
 * into fields. An observer has to be in place before the post, so helpers are awaited with "ready"
 * and local observers are built first. The tests share one notification center and one bus, and
 * fresh random names keep their posts apart. That something did not arrive is shown by order: a
 * later post that did arrive proves the earlier one has had its turn.
 */
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/dbusnames.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "tests/platform/dbus/ipctestsupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace vx;

namespace
{

QString uniqueName()
{
    return QStringLiteral("VXTestNotification") + QUuid::createUuid().toString(QUuid::Id128);
}

// What a helper printed for one notification: name, object and userInfo.
struct Received {
    QString name;
    QString object;
    QVariantMap userInfo;
};

Received parse(const QString &line)
{
    // Field 0 is the word "notified". value() gives an empty string for a field that is not there,
    // so a short line leaves members empty instead of failing on an index.
    const QStringList fields = line.split(QLatin1Char('\t'));
    Received r;
    r.name = fields.value(1);
    r.object = fields.value(2);
    // The helper sends userInfo as a binary property list in Base64, which contains neither tabs
    // nor line breaks and so cannot upset the splitting. An empty userInfo is printed as an empty
    // field and stays an empty map here.
    const QByteArray info = QByteArray::fromBase64(fields.value(3).toLatin1());
    if (!info.isEmpty())
        r.userInfo = PropertyList::read(info).toMap();
    return r;
}

// Observes in this process and keeps what arrives.
class LocalObserver
{
public:
    LocalObserver(const QString &name, const QString &object)
        : m_id(DistributedNotificationCenter::shared().observe(
            name, object, [this](const DistributedNotification &n) { m_received.append(n); }))
    {
    }
    // The callback holds this and appends to m_received, so it must be unregistered before the
    // members go; the shared center outlives the observer.
    ~LocalObserver() { DistributedNotificationCenter::shared().removeObserver(m_id); }
    // observe() answers 0 when it could not register; the helper's observe mode tests its id the
    // same way.
    bool valid() const { return m_id != 0; }
    const QList<DistributedNotification> &received() const { return m_received; }

private:
    int m_id;
    QList<DistributedNotification> m_received;
};

TEST(DistributedNotifications, PostReachesOtherProcessesAndThePosterWithUserInfoIntact)
{
    const QString name = uniqueName();
    vxtest::Helper first({ QStringLiteral("observe"), QStringLiteral("--name"), name });
    vxtest::Helper second({ QStringLiteral("observe"), QStringLiteral("--name"), name });
    // A D-Bus signal is not kept for later subscribers, so a post sent before both helpers listen
    // would be lost to them.
    ASSERT_TRUE(first.waitForLine(QStringLiteral("ready")));
    ASSERT_TRUE(second.waitForLine(QStringLiteral("ready")));
    LocalObserver poster(name, QString());
    ASSERT_TRUE(poster.valid());

    // The values are ones a careless conversion would change: -9007199254740993 is -(2^53 + 1),
    // which a double cannot hold exactly, and 18446744073709551615 is 2^64 - 1, too large for a
    // signed 64-bit integer. The byte array is given its length because its first byte is zero and
    // would otherwise end it.
    const QVariantMap userInfo {
        { QStringLiteral("^^MASTER^^"),
            QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("Library") },
                { QStringLiteral("list"), QVariantList { QStringLiteral("#SPACER") } } } } },
        { QStringLiteral("text"), QStringLiteral("caf\u00e9 \U0001F600") },
        { QStringLiteral("negative"), qint64(-9007199254740993) },
        { QStringLiteral("big"), quint64(18446744073709551615ULL) },
        { QStringLiteral("real"), 0.1 },
        { QStringLiteral("flag"), false },
        { QStringLiteral("bytes"), QByteArray("\0\xff", 2) },
        { QStringLiteral("date"), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC) },
    };
    ASSERT_TRUE(
        DistributedNotificationCenter::shared().post(name, QStringLiteral("sender"), userInfo));

    ASSERT_TRUE(first.waitForLine(QStringLiteral("notified")));
    ASSERT_TRUE(second.waitForLine(QStringLiteral("notified")));
    // The poster hears its own post through the event loop too, so it has to be waited for even
    // though post() has returned.
    ASSERT_TRUE(vxtest::spinUntil([&] { return !poster.received().isEmpty(); }));
    for (vxtest::Helper *helper : { &first, &second }) {
        const Received r = parse(helper->linesStartingWith(QStringLiteral("notified")).first());
        EXPECT_EQ(r.name, name);
        EXPECT_EQ(r.object, QStringLiteral("sender"));
        EXPECT_EQ(r.userInfo, userInfo);
    }
    // Exactly one: a post handed to local observers directly and again from the bus would show up
    // twice here.
    ASSERT_EQ(poster.received().size(), 1);
    EXPECT_EQ(poster.received().first().userInfo, userInfo);
    EXPECT_EQ(poster.received().first().object, QStringLiteral("sender"));
}

TEST(DistributedNotifications, ObjectFilterDropsPostsForOtherObjects)
{
    const QString name = uniqueName();
    vxtest::Helper filtered({ QStringLiteral("observe"), QStringLiteral("--name"), name,
        QStringLiteral("--object"), QStringLiteral("wanted") });
    ASSERT_TRUE(filtered.waitForLine(QStringLiteral("ready")));
    // An empty object filter takes posts for every object, so this observer shows that "other"
    // really was delivered to this process and was held back only by the filter.
    LocalObserver any(name, QString());
    LocalObserver localFiltered(name, QStringLiteral("wanted"));
    LocalObserver otherName(uniqueName(), QString());

    // One poster's posts arrive in order: once "wanted" is seen, "other" has been dropped.
    ASSERT_TRUE(DistributedNotificationCenter::shared().post(name, QStringLiteral("other")));
    ASSERT_TRUE(DistributedNotificationCenter::shared().post(name, QStringLiteral("wanted")));
    ASSERT_TRUE(filtered.waitForLine(QStringLiteral("notified")));
    ASSERT_TRUE(vxtest::spinUntil(
        [&] { return any.received().size() == 2 && localFiltered.received().size() == 1; }));

    const QStringList remote = filtered.linesStartingWith(QStringLiteral("notified"));
    ASSERT_EQ(remote.size(), 1);
    EXPECT_EQ(parse(remote.first()).object, QStringLiteral("wanted"));
    EXPECT_TRUE(parse(remote.first()).userInfo.isEmpty());
    EXPECT_EQ(localFiltered.received().first().object, QStringLiteral("wanted"));
    EXPECT_EQ(any.received().at(0).object, QStringLiteral("other"));
    EXPECT_EQ(any.received().at(1).object, QStringLiteral("wanted"));
    // Checked after the other local observers have both posts, so a delivery under the wrong name
    // would have had time to show.
    EXPECT_TRUE(otherName.received().isEmpty());
}

TEST(DistributedNotifications, BadPostsAreRefusedAndDamagedOnesDropped)
{
    LogCapture capture;
    Error error;
    EXPECT_FALSE(DistributedNotificationCenter::shared().post(QString(), QString(), {}, &error));
    EXPECT_FALSE(error.isNull());
    // Reset, so that the check after the second post cannot pass on the error left by the first.
    error = Error();
    // A QUuid has no property list form, so the post has to fail as a whole with an error.
    EXPECT_FALSE(DistributedNotificationCenter::shared().post(uniqueName(), QString(),
        { { QStringLiteral("not a plist value"), QVariant::fromValue(QUuid::createUuid()) } },
        &error));
    EXPECT_FALSE(error.isNull());

    // A signal whose userInfo is not a property list is dropped; the next good one still arrives.
    const QString name = uniqueName();
    LocalObserver observer(name, QString());
    // Built by hand because post() takes a map and so offers no way to send broken bytes. The
    // arguments follow the order name, object, serialized userInfo.
    QDBusMessage damaged
        = QDBusMessage::createSignal(QLatin1String(dbus::DistributedNotificationsPath),
            QLatin1String(dbus::DistributedNotificationsInterface),
            QLatin1String(dbus::DistributedNotificationsSignal));
    // The bytes begin like a binary property list, but nothing readable follows. The name matches
    // the observer, so only the userInfo can be the reason for the drop.
    damaged.setArguments({ name, QStringLiteral("damaged"), QByteArray("bplist00 garbage") });
    ASSERT_TRUE(QDBusConnection::sessionBus().send(damaged));
    ASSERT_TRUE(DistributedNotificationCenter::shared().post(name, QStringLiteral("good")));
    ASSERT_TRUE(vxtest::spinUntil([&] { return !observer.received().isEmpty(); }));
    ASSERT_EQ(observer.received().size(), 1);
    EXPECT_EQ(observer.received().first().object, QStringLiteral("good"));
    // The sender gets no failure for a damaged signal, so the log line is the only trace of the
    // drop; the capture was set up at the start to catch it.
    EXPECT_TRUE(capture.contains(QStringLiteral("Dropped the distributed notification")));
}

TEST(DistributedNotifications, ObserverCanRemoveItselfWhileBeingCalled)
{
    const QString name = uniqueName();
    auto &center = DistributedNotificationCenter::shared();
    int calls = 0;
    int id = 0;
    // The callback reads id by reference and so sees the number assigned after observe() returned,
    // not the 0 from before.
    id = center.observe(name, QString(), [&](const DistributedNotification &) {
        ++calls;
        center.removeObserver(id);
    });
    // Seeing both posts here shows two things: the removal in the middle of a delivery did not
    // cost another observer its call, and the second post has already gone round when calls is
    // checked.
    LocalObserver witness(name, QString());
    ASSERT_TRUE(center.post(name));
    ASSERT_TRUE(center.post(name));
    ASSERT_TRUE(vxtest::spinUntil([&] { return witness.received().size() == 2; }));
    EXPECT_EQ(calls, 1);
}

} // namespace
