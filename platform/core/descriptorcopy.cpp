/*
 * Moves bytes between descriptors in full, carrying on after short transfers, interrupted calls
 * and full non-blocking outputs. copyFileToDescriptor() lets the kernel copy first and goes over
 * to a read-and-write loop when that is refused, sharing one position so that nothing is sent
 * twice. Input is read by offset, so the file position of the input stays where it was.
 */
#include "platform/core/descriptorcopy.h"

#include <algorithm>
#include <memory>

#include <cerrno>
#include <poll.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace vx
{

namespace
{

    void waitForRoom(int fd)
    {
        // No timeout, so the caller blocks until the descriptor takes data or reports an error;
        // the next write then shows which.
        pollfd waiting { fd, POLLOUT, 0 };
        ::poll(&waiting, 1, -1);
    }

} // namespace

bool writeAllToDescriptor(int fd, const char *data, std::int64_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            waitForRoom(fd);
            continue;
        }
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool readExactlyAt(int fd, void *buffer, std::int64_t size, std::int64_t offset)
{
    auto *p = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // An early end returns 0 without setting errno, so a reason is set here for the caller.
        if (n == 0)
            errno = ENODATA;
        if (n <= 0)
            return false;
        p += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool copyFileToDescriptor(int in, std::int64_t offset, std::int64_t length, int out)
{
    off_t position = off_t(offset);
    const off_t end = position + off_t(length);
    while (position < end) {
        // sendfile() advances position by what it sent, so a partial copy needs no bookkeeping
        // before the next round or the loop below.
        const ssize_t n = ::sendfile(
            out, in, &position, size_t(std::min<std::int64_t>(end - position, 1 << 30)));
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        if (n < 0 && errno == EAGAIN) {
            waitForRoom(out);
            continue;
        }
        if (n < 0 && (errno == EINVAL || errno == ENOSYS))
            break; // not offered for this output
        if (n == 0)
            errno = ENODATA; // the file ended early
        return false;
    }
    constexpr std::int64_t SliceSize = 1 << 20;
    std::unique_ptr<char[]> slice;
    while (position < end) {
        if (!slice)
            slice = std::make_unique<char[]>(SliceSize);
        const ssize_t got = ::pread(
            in, slice.get(), size_t(std::min<std::int64_t>(end - position, SliceSize)), position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            errno = ENODATA;
        if (got <= 0 || !writeAllToDescriptor(out, slice.get(), got))
            return false;
        position += got;
    }
    return true;
}

} // namespace vx
