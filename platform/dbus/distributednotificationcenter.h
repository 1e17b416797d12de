#pragma once

#include "platform/core/error.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace vx
{

struct DistributedNotification {
    QString name;
    QString object;
    QVariantMap userInfo;
};

// Notifications that reach every process of the user's session, the poster included. A post
// is the session-bus signal com.quillfen.DistributedNotifications.Posted(s name, s object,
// ay userInfo) at /com/quillfen/DistributedNotifications, userInfo as a binary property list
// (empty bytes for none). Delivery is asynchronous, on the thread of the center (the main
// thread), in the order each poster posted.
class DistributedNotificationCenter : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const DistributedNotification &)>;

    static DistributedNotificationCenter &shared();

    // Calls back for every post whose name equals `name` (any name when empty) and whose object
    // equals `object` (any object when empty). Once this returns, every later post of any
    // process reaches the callback. Returns an id for removeObserver, or 0 when the session
    // bus cannot be reached (logged).
    int observe(const QString &name, const QString &object, Callback callback);
    void removeObserver(int id);

    // Fails (false, error filled and logged) for an empty name, a userInfo that is not a
    // property list, or an unreachable bus.
    bool post(const QString &name, const QString &object = QString(),
        const QVariantMap &userInfo = QVariantMap(), Error *error = nullptr);

private Q_SLOTS:
    void onPosted(const QString &name, const QString &object, const QByteArray &userInfo);

private:
    DistributedNotificationCenter();
    bool subscribe();

    struct Observer {
        QString name;
        QString object;
        Callback callback;
    };
    QHash<int, Observer> m_observers;
    int m_nextId = 1;
    bool m_subscribed = false;
};

} // namespace vx
