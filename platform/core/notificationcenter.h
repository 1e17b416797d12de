#pragma once

#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace vx
{

// A named announcement: who posted it (any object, compared by address; may be null) and
// details.
struct Notification {
    QString name;
    const void *object = nullptr;
    QVariantMap userInfo;
};

// In-process notifications. Delivery is synchronous, in the poster's thread, to the
// observers in the order they were added. An observer may add or remove observers (itself
// included) while a notification is being delivered: one removed before its turn is not
// called, one added during delivery first hears the next post.
class NotificationCenter
{
public:
    using Callback = std::function<void(const Notification &)>;
    using Token = quint64;

    static NotificationCenter &local();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // An empty name observes every name; a null object observes every poster.
    Token addObserver(const QString &name, const void *object, Callback callback);
    // Removing an unknown or already removed token does nothing.
    void removeObserver(Token token);

    void post(const Notification &notification);
    void post(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {})
    {
        post(Notification { name, object, userInfo });
    }

private:
    struct Observer {
        Token token;
        QString name;
        const void *object;
        std::shared_ptr<const Callback> callback;
    };

    bool isRegistered(Token token) const;

    mutable QMutex m_mutex;
    std::vector<Observer> m_observers;
    Token m_nextToken = 1;
};

} // namespace vx
