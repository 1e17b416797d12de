#include "platform/core/descriptorcopy.h"

#include <QByteArray>

#include <algorithm>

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
        pollfd waiting { fd, POLLOUT, 0 };
        ::poll(&waiting, 1, -1);
    }

} // namespace

bool writeAllToDescriptor(int fd, const char *data, qint64 size)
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

bool readExactlyAt(int fd, void *buffer, qint64 size, qint64 offset)
{
    auto *p = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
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

bool copyFileToDescriptor(int in, qint64 offset, qint64 length, int out)
{
    off_t position = off_t(offset);
    const off_t end = position + off_t(length);
    while (position < end) {
        const ssize_t n
            = ::sendfile(out, in, &position, size_t(std::min<qint64>(end - position, 1 << 30)));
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
    QByteArray slice;
    while (position < end) {
        if (slice.isEmpty())
            slice.resize(1 << 20);
        const ssize_t got = ::pread(
            in, slice.data(), size_t(std::min<qint64>(end - position, slice.size())), position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            errno = ENODATA;
        if (got <= 0 || !writeAllToDescriptor(out, slice.constData(), got))
            return false;
        position += got;
    }
    return true;
}

} // namespace vx
