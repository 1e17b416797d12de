/*
 * Keeps a mutex-guarded list of observers and hands a posted notification to those whose name and
 * object filters match. Posting copies the matching tokens and shared callbacks under the lock,
 * then calls them with the lock released and looks each token up again just before its turn.
 */
#include "platform/core/notificationcenter.h"

#include <algorithm>

namespace vx
{

NotificationCenter &NotificationCenter::local()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(
    const QString &name, const void *object, Callback callback)
{
    QMutexLocker lock(&m_mutex);
    // Tokens count up from 1 and are not reused, so removing with an old token cannot hit a later
    // observer.
    const Token token = m_nextToken++;
    m_observers.push_back(
        { token, name, object, std::make_shared<const Callback>(std::move(callback)) });
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_observers, [token](const Observer &o) { return o.token == token; });
}

bool NotificationCenter::isRegistered(Token token) const
{
    QMutexLocker lock(&m_mutex);
    return std::any_of(m_observers.cbegin(), m_observers.cend(),
        [token](const Observer &o) { return o.token == token; });
}

void NotificationCenter::post(const Notification &notification)
{
    // Deliver from a snapshot without holding the lock, so callbacks may post, add and
    // remove; the shared callback stays alive even if its observer removes itself.
    std::vector<std::pair<Token, std::shared_ptr<const Callback>>> matching;
    {
        QMutexLocker lock(&m_mutex);
        for (const Observer &o : m_observers) {
            if (!o.name.isEmpty() && o.name != notification.name)
                continue;
            if (o.object && o.object != notification.object)
                continue;
            matching.emplace_back(o.token, o.callback);
        }
    }
    for (const auto &[token, callback] : matching) {
        // An earlier callback or another thread may have removed this observer since the snapshot
        // was taken.
        if (isRegistered(token) && *callback)
            (*callback)(notification);
    }
}

} // namespace vx
