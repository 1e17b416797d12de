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
// one way the suite writes a file it owns. The bytes go to a new file without a name in the
// target's folder (O_TMPFILE), or, where the file system cannot make one, to a new hidden file
// beside the target; every write is checked, the file is flushed to the disk (fsync), given a
// hidden name beside the target and closed, and only then renamed over the target. A process
// killed while it writes leaves nothing behind where the file had no name; a named file it
// leaves is swept before the next write of the same target (removeAtomicWriteLeftovers). Any
// failure removes the new file, leaves the old one exactly as it was, and answers false with *error
// (domain "NSCocoaErrorDomain": 640 when the disk is full, 513 when permission is missing, 642 on a
// read-only volume, 512 otherwise; the system's reason under "NSDebugDescription", the path under
// NSFilePath). A symbolic link is written through, to the file it names. Creates no folders.

// writeFileAtomically() for a file produced piece by piece: `produce` writes the contents to the
// device it is given (write-only, unbuffered), so a large file is never held whole in memory
// a second time. Every write to the device goes to the disk checked; the first one that fails
// fails the rest and the whole call, with the same errors and the same old file kept.
bool writeFileAtomicallyWith(
    const QString &path, const std::function<void(QIODevice &)> &produce, Error *error = nullptr);

// writeFileAtomically() but for the last flush, of the folder after the rename, which is left to
// the caller: *folder names it. A writer of many files into few folders flushes each folder once
// (syncFolder) before it tells anyone the files are written.
bool writeFileAtomicallyLeavingFolder(
    const QString &path, const QByteArray &bytes, QString *folder, Error *error = nullptr);

// Writes a whole new file durably: created (or truncated), every write checked, fsync'd and
// closed. For writers that build a folder beside its target and publish it by renaming it.
// On failure *reason holds the system's words.
bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *reason = nullptr);

// Flushes a folder's entries (after a rename into it) to the disk; false when that fails.
bool syncFolder(const QString &path);

// The prefix of the names writeFileAtomically() gives its files while it works; a file of this
// name that is not being written is a leftover of a killed process.
QString atomicWriteTemporaryPrefix(const QString &targetName);
// Removes the files writeFileAtomically() left beside the target, or in the folder for any
// target, when a process was killed while it wrote them. Only files older than this process
// go: a write of this process, or of another still writing, is left alone.
void removeAtomicWriteLeftovers(const QString &target);
void removeAtomicWriteLeftoversIn(const QString &folder);
// Whether a file or folder was last modified before this process started: work in progress of
// an earlier process, never of a writer of this one still at work.
bool isOlderThanThisProcess(const QString &path);
// Whether a name is one the writers here give their work in progress beside a target: a file
// of writeFileAtomically() (".NAME.vxsave-…"), or a folder of makeFolderBeside() (".NAME.…"
// and six letters or digits, with no infix or "tmp-") or one swapIntoPlace() set aside
// (".NAME.previous"), where NAME has an extension as the documents written whole do. Such an
// item belongs to a write of this or another process, finished or not: it is nobody's document,
// and whoever walks a folder for documents passes it over.
bool isWriteInProgressName(QStringView name, bool isFolder);

// Folders written whole and put in place in one step (an RTFD document, the data package).
// None of these changes anything process-wide (the umask, the current folder): any thread may
// use them while others write files.
//
// A new, empty folder beside the target, named ".NAME.<infix>" and six letters and digits,
// with the permissions a new folder gets (the umask applies). Empty on failure, *reason then
// saying why.
QString makeFolderBeside(const QString &target, const QString &infix, QString *reason = nullptr);
// Puts `fresh` (a folder or a file) in the place of the target. When something is there, the
// two are exchanged in one step, and the old one ends up at `fresh` for the caller to remove.
// Where the file system cannot exchange, the old one waits at swapAsidePath() while the new
// one moves in, then goes to `fresh`; recoverInterruptedSwap() puts it back after a kill in
// between.
bool swapIntoPlace(const QString &fresh, const QString &target, QString *reason = nullptr);
QString swapAsidePath(const QString &target);
// After a kill in the middle of swapIntoPlace(): what waited aside goes back when the target
// is missing, and is removed otherwise. True when it put something back.
bool recoverInterruptedSwap(const QString &target);

// Only for tests: makes the next system calls of the writers above fail the way a failing
// device does. A non-zero `writeErrno` fails the first write() that comes after `afterBytes`
// bytes were written; `syncErrno` fails fsync(); `closeErrno` fails close() (after closing).
// Each applies to every file until cleared with an all-zero value.
// `withoutUnnamedFiles` writes as on a file system that cannot make files without a name.
struct InjectedWriteFaults {
    int writeErrno = 0;
    qint64 afterBytes = 0;
    int syncErrno = 0;
    int closeErrno = 0;
    bool withoutUnnamedFiles = false;
};
void injectWriteFaultsForTesting(const InjectedWriteFaults &faults);

} // namespace vx
