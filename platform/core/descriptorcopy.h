#pragma once

// Plain C++ and the system's calls only: the lean front of textapply uses these too.
#include <cstdint>

namespace vx
{

// Writes every byte to the descriptor, waiting where it is non-blocking and full; false, with
// errno, when it cannot.
bool writeAllToDescriptor(int fd, const char *data, std::int64_t size);

// Reads exactly `size` bytes at `offset` into the buffer; false, with errno (ENODATA when the
// file ends early), when it cannot.
bool readExactlyAt(int fd, void *buffer, std::int64_t size, std::int64_t offset);

// Copies `length` bytes of the file `in` from `offset` to `out` at its position: by the system
// where it can (sendfile), so the bytes never pass through this process, and through a small
// buffer where it cannot (an output opened for appending, a terminal). False, with errno, when
// a read or write fails or the file ends early.
bool copyFileToDescriptor(int in, std::int64_t offset, std::int64_t length, int out);

} // namespace vx
