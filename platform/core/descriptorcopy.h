#pragma once

#include <QtGlobal>

namespace vx
{

// Writes every byte to the descriptor, waiting where it is non-blocking and full; false, with
// errno, when it cannot.
bool writeAllToDescriptor(int fd, const char *data, qint64 size);

// Reads exactly `size` bytes at `offset` into the buffer; false, with errno (ENODATA when the
// file ends early), when it cannot.
bool readExactlyAt(int fd, void *buffer, qint64 size, qint64 offset);

// Copies `length` bytes of the file `in` from `offset` to `out` at its position: by the system
// where it can (sendfile), so the bytes never pass through this process, and through a small
// buffer where it cannot (an output opened for appending, a terminal). False, with errno, when
// a read or write fails or the file ends early.
bool copyFileToDescriptor(int in, qint64 offset, qint64 length, int out);

} // namespace vx
