#pragma once

#include "model/vxcleaner.h"
#include "platform/core/error.h"

#include <QString>

// Exported cleaner files: an XML property list whose root is one cleaner dictionary.
namespace VXCleanerFile
{

inline const QString Extension = QStringLiteral("vxcleaner");

// Writes the cleaner's dictionary atomically. False, with *error, when it cannot be written.
bool write(const VXCleaner &cleaner, const QString &path, vx::Error *error = nullptr);

// Reads a cleaner file. A file that is not a property list, whose root is not a cleaner
// dictionary of the current format, or whose parts have the wrong types, gives no cleaner;
// the reason is logged and put into *error.
VXCleanerPtr read(const QString &path, vx::Error *error = nullptr);

// The reason a cleaner dictionary cannot be read as the current format; empty when it can.
QString problemWithDictionary(const QVariantMap &dictionary);

} // namespace VXCleanerFile
