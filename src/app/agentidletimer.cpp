#include "src/app/agentidletimer.h"

#include <limits>

AgentIdleTimer::AgentIdleTimer(std::chrono::milliseconds minute, QObject *parent)
    : QObject(parent)
    , m_minute(minute)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AgentIdleTimer::fired);
}

void AgentIdleTimer::rearm(qint64 minutes)
{
    m_timer.stop();
    if (minutes <= 0)
        return;
    // A timer holds at most INT_MAX milliseconds (some 24 days); a longer life is cut to that
    // rather than wrap around into an immediate quit.
    constexpr qint64 longest = std::numeric_limits<int>::max();
    const qint64 perMinute = std::max<qint64>(m_minute.count(), 1);
    const qint64 period = minutes > longest / perMinute ? longest : minutes * perMinute;
    m_timer.start(std::chrono::milliseconds(period));
}
