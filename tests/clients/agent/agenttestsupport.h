#pragma once
// The shared list file of the test session, and waiting on events with a deadline.

#include "common/foundation/supportfolder.h"
#include "model/sharedlistfile.h"
#include "platform/core/propertylist.h"
#include "tests/support/spinuntil.h"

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

using vxtest::spinUntil;

} // namespace agenttest
