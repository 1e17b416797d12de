#pragma once

#include "platform/core/error.h"
#include "platform/core/propertylist.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace vx
{

// writeFileAtomically() (declared with the property lists, which were its first users) is the
// one way the suite writes a file it owns. The bytes go to a new hidden file beside the target;
// every write is checked, the file is flushed to the disk (fsync) and closed, and only then
// renamed over the target. Any failure removes the new file, leaves the old one exactly as it
// was, and answers false with *error (domain "NSCocoaErrorDomain": 640 when the disk is full,
// 513 when permission is missing, 642 on a read-only volume, 512 otherwise; the system's reason
// under "NSDebugDescription", the path under NSFilePath). A symbolic link is written through,
// to the file it names. Creates no folders.

// writeFileAtomically() for a file produced piece by piece: `produce` writes the contents to the
// device it is given (write-only, unbuffered), so a large file is never held whole in memory
// a second time. Every write to the device goes to the disk checked; the first one that fails
// fails the rest and the whole call, with the same errors and the same old file kept.
bool writeFileAtomicallyWith(
    const QString &path, const std::function<void(QIODevice &)> &produce, Error *error = nullptr);

// Writes a whole new file durably: created (or truncated), every write checked, fsync'd and
// closed. For writers that build a folder beside its target and publish it by renaming it.
// On failure *reason holds the system's words.
bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *reason = nullptr);

// Flushes a folder's entries (after a rename into it) to the disk; false when that fails.
bool syncFolder(const QString &path);

// The prefix of the names writeFileAtomically() gives its files while it works; a file of this
// name that is not being written is a leftover of a killed process.
QString atomicWriteTemporaryPrefix(const QString &targetName);

// Only for tests: makes the next system calls of the writers above fail the way a failing
// device does. A non-zero `writeErrno` fails the first write() that comes after `afterBytes`
// bytes were written; `syncErrno` fails fsync(); `closeErrno` fails close() (after closing).
// Each applies to every file until cleared with an all-zero value.
struct InjectedWriteFaults {
    int writeErrno = 0;
    qint64 afterBytes = 0;
    int syncErrno = 0;
    int closeErrno = 0;
};
void injectWriteFaultsForTesting(const InjectedWriteFaults &faults);

} // namespace vx
