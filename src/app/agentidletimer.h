#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// The idle timer of an agent: armed for a number of minutes, re-armed by every request, and
// announcing when that many minutes passed without one. The length of a minute can be
// shortened, so tests need not wait for real minutes.
class AgentIdleTimer : public QObject
{
    Q_OBJECT
public:
    explicit AgentIdleTimer(
        std::chrono::milliseconds minute = std::chrono::minutes(1), QObject *parent = nullptr);

    // Starts the period afresh; 0 or fewer minutes leave no timer, so the agent stays.
    void rearm(qint64 minutes);
    void stop() { m_timer.stop(); }
    bool isArmed() const { return m_timer.isActive(); }
    // The period of the armed timer.
    std::chrono::milliseconds interval() const { return m_timer.intervalAsDuration(); }

Q_SIGNALS:
    void fired();

private:
    std::chrono::milliseconds m_minute;
    QTimer m_timer;
};
