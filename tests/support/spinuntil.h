#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <functional>

namespace vxtest
{

// Runs the event loop until the condition holds or the time-out passes; never polls. The
// process goes on serving what others ask of it meanwhile (the clipboard it owns, a bus).
inline bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!condition()) {
        if (!deadline.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// As spinUntil, and asks the condition again every `tickMs` as well, for states no event
// announces (a file appearing, another process's counters).
inline bool spinUntilPolling(const std::function<bool()> &condition, int timeoutMs, int tickMs = 10)
{
    QTimer tick;
    tick.start(tickMs);
    return spinUntil(condition, timeoutMs);
}

} // namespace vxtest
