#pragma once

#include <QString>

// Copying, moving and removing file trees (an application folder, a data package), such that
// a failure never leaves the source half gone.
namespace FolderMove
{

// Copies a file or a folder tree with its permissions; false, with *error, at the first failure.
bool copyRecursively(const QString &from, const QString &to, QString *error);
// A name beside `path` that nothing has yet.
QString temporarySibling(const QString &path);
// Whether the two trees hold the same names, links and bytes.
bool sameTree(const QString &a, const QString &b, QString *error);

// Moves a file or folder to `to`, which must not exist: renamed where the filesystem allows,
// else (across filesystems) copied beside the target, compared with the source, put in
// place and only then removed from where it was. On failure the source is untouched, no
// partial copy is left and *error says why.
bool moveFolder(const QString &from, const QString &to, QString *error);

} // namespace FolderMove
