#pragma once

#include "model/vxcleaner.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Exported cleaner files: an XML property list whose root is one cleaner dictionary.
namespace VXCleanerFile
{

inline const QString Extension = QStringLiteral("vxcleaner");

// Cleaner files (and the old databases opened the same way) are read whole, on the thread that
// opens them: a larger file is refused before any of it is read.
inline constexpr qint64 MaximumFileSize = 8 * 1024 * 1024;

// The contents of a file that is read whole, when it holds at most `maximumSize` bytes:
// nothing, with the reason in *error, when it cannot be opened or is larger. Its size is
// looked at before reading; a file that grows meanwhile, or does not tell its size, is read
// one byte past the limit at most.
std::optional<QByteArray> readWhole(const QString &path, qint64 maximumSize, vx::Error *error);

// The property list of a cleaner file or an old database, read within MaximumFileSize; an
// invalid value, with the reason in *error, when it cannot be read.
QVariant readPropertyList(const QString &path, vx::Error *error = nullptr);

// Writes the cleaner's dictionary atomically. False, with *error, when it cannot be written.
bool write(const VXCleaner &cleaner, const QString &path, vx::Error *error = nullptr);

// Reads a cleaner file. A file that is not a property list, whose root is not a cleaner
// dictionary of the current format, or whose parts have the wrong types, gives no cleaner;
// the reason is logged and put into *error.
VXCleanerPtr read(const QString &path, vx::Error *error = nullptr);

// The reason a cleaner dictionary cannot be read as the current format; empty when it can.
QString problemWithDictionary(const QVariantMap &dictionary);

} // namespace VXCleanerFile
