#pragma once
// The shared list file of the test session, and waiting on events with a deadline.

#include "common/foundation/supportfolder.h"
#include "model/sharedlistfile.h"
#include "platform/core/propertylist.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <functional>

namespace agenttest
{

inline QString listFilePath()
{
    return DirectoryLocations::applicationSupportDirectory() + u'/' + VXSharedListFile::FileName;
}

inline bool writeListFile(const QVariantMap &lists)
{
    return vx::PropertyList::writeFile(listFilePath(), lists);
}

inline void removeListFile()
{
    QFile::remove(listFilePath());
}

// Runs the event loop until the condition holds or the time-out passes.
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

} // namespace agenttest
