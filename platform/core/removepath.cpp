/*
 * Deletes a real folder recursively and anything else singly; isDir() follows links, hence the
 * separate isSymLink() test.
 */
#include "platform/core/removepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx
{

bool removePath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace vx
