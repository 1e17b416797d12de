#pragma once
// A real full disk for tests of writers: a small tmpfs mounted on a fresh folder, which the
// test fills to its last block once its files are in place. Mounting needs the right to mount
// (root, as in CI); without it mounted() is false and the test injects failures instead.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vxtest
{

class FullDisk
{
public:
    explicit FullDisk(int kilobytes = 64)
    {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/vx-fulldisk-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        m_path = QString::fromLocal8Bit(pattern);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0777";
        m_mounted = ::geteuid() == 0
            && ::mount(
                   "tmpfs", pattern.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
                == 0;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }

    // Writes a file (before fill()); false when it could not be written whole.
    bool put(const QString &name, const QByteArray &bytes) const
    {
        QFile file(filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    }

    // Takes every free block with a filler file; true when the disk then reports ENOSPC.
    bool fill() const
    {
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData(),
            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const char block[4096] = {};
        int reason = 0;
        for (;;) {
            if (::write(fd, block, sizeof block) < 0) {
                reason = errno;
                break;
            }
        }
        // The last partial block too.
        while (reason == ENOSPC && ::write(fd, block, 1) == 1) { }
        ::close(fd);
        return reason == ENOSPC;
    }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace vxtest
