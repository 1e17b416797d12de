#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A batch's own account of what it writes, kept in a file its sender hands over open, so that
// the sender still knows which files were written when the process cleaning them ends in the
// middle of the batch. The batch notes how many files it sets out to write, and each result
// just before it replaces what is at its path, with what was there then; whoever reads the
// account afterwards compares that with what is there now. Writes are replaced whole (a new
// file or folder renamed into place), so a result that is no longer what was there is written
// whole, and one that still is was not written at all.
//
// The records are fields that end with a NUL byte, which no path holds: "F" and the number of
// files, or "W", the file, its result, and the result's identity before ("device:inode", empty
// when nothing was there).
namespace BatchProgress
{

// Each call appends one record with one write; the caller keeps two threads from writing to the
// same file at once. False when the record could not be written whole.
bool noteFileCount(int fd, qsizetype files);
bool noteWriting(int fd, const QString &file, const QString &result);

struct Account {
    // How many files the batch set out to write; nothing when it never started.
    std::optional<qsizetype> files;
    // The results now in place of what was at their paths before, in the order they were begun.
    QStringList written;
};

// Reads the whole account from the start of the file, whatever its offset, and finds out which
// results were written.
Account read(int fd);

} // namespace BatchProgress
