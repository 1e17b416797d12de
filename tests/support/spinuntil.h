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

} // namespace vxtest
