#include "platform/core/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx
{

namespace
{

    constexpr const char *CocoaErrorDomain = "NSCocoaErrorDomain";
    constexpr qint64 FileNoSuchFileError = 4;
    constexpr qint64 FileWriteUnknownError = 512;
    constexpr qint64 FileWriteNoPermissionError = 513;
    constexpr qint64 FileWriteOutOfSpaceError = 640;
    constexpr qint64 FileWriteVolumeReadOnlyError = 642;

    std::mutex faultsLock;
    InjectedWriteFaults injected;
    std::atomic<bool> anyInjected { false };

    InjectedWriteFaults currentFaults()
    {
        if (!anyInjected.load(std::memory_order_relaxed))
            return {};
        std::lock_guard<std::mutex> guard(faultsLock);
        return injected;
    }

    QString systemReason(int code)
    {
        return QString::fromLocal8Bit(std::strerror(code));
    }

    // An open file being written: every call checked, the first failure's errno kept.
    class DurableFile
    {
    public:
        explicit DurableFile(int fd)
            : m_fd(fd)
            , m_faults(currentFaults())
        {
        }
        ~DurableFile()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }

        bool writeAll(const char *data, qint64 left)
        {
            while (left > 0) {
                if (m_faults.writeErrno != 0 && m_written >= m_faults.afterBytes)
                    return failWith(m_faults.writeErrno);
                size_t chunk = size_t(left);
                if (m_faults.writeErrno != 0)
                    chunk = size_t(std::min<qint64>(left, m_faults.afterBytes - m_written));
                const ssize_t n = ::write(m_fd, data, chunk);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    return failWith(errno);
                }
                if (n == 0)
                    return failWith(EIO);
                data += n;
                left -= n;
                m_written += n;
            }
            return true;
        }

        bool sync()
        {
            if (m_faults.syncErrno != 0)
                return failWith(m_faults.syncErrno);
            if (::fsync(m_fd) != 0)
                return failWith(errno);
            return true;
        }

        bool close()
        {
            const int fd = m_fd;
            m_fd = -1;
            // close() is not retried on EINTR: the descriptor is gone either way.
            if (::close(fd) != 0)
                return failWith(errno);
            if (m_faults.closeErrno != 0)
                return failWith(m_faults.closeErrno);
            return true;
        }

        int error() const { return m_errno; }

    private:
        bool failWith(int code)
        {
            m_errno = code;
            return false;
        }

        int m_fd;
        InjectedWriteFaults m_faults;
        qint64 m_written = 0;
        int m_errno = 0;
    };

    // The device a producer writes to: each write goes to the file at once, checked; after
    // the first failure every write fails.
    class DurableDevice final : public QIODevice
    {
    public:
        explicit DurableDevice(DurableFile &file)
            : m_file(file)
        {
            open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        }

        bool failed() const { return m_failed; }

    protected:
        qint64 readData(char *, qint64) override { return -1; }
        qint64 writeData(const char *data, qint64 size) override
        {
            if (m_failed || !m_file.writeAll(data, size)) {
                m_failed = true;
                setErrorString(systemReason(m_file.error()));
                return -1;
            }
            return size;
        }

    private:
        DurableFile &m_file;
        bool m_failed = false;
    };

    using Producer = std::function<void(QIODevice &)>;

    bool writeAndClose(int fd, const Producer &produce, int *code)
    {
        DurableFile file(fd);
        {
            DurableDevice device(file);
            produce(device);
            if (device.failed()) {
                *code = file.error();
                return false;
            }
        }
        if (file.sync() && file.close())
            return true;
        *code = file.error();
        return false;
    }

    Producer producerOf(const QByteArray &bytes)
    {
        return [&bytes](QIODevice &device) { device.write(bytes); };
    }

    void setWriteError(Error *error, const QString &path, int code)
    {
        if (!error)
            return;
        const QString name = QFileInfo(path).fileName();
        qint64 cocoaCode = FileWriteUnknownError;
        QString description;
        switch (code) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            cocoaCode = FileWriteOutOfSpaceError;
            description = QStringLiteral("The file \u201c%1\u201d couldn\u2019t be saved because "
                                         "there isn\u2019t enough space.")
                              .arg(name);
            break;
        case EACCES:
        case EPERM:
            cocoaCode = FileWriteNoPermissionError;
            description = QStringLiteral("You don\u2019t have permission to save the file "
                                         "\u201c%1\u201d.")
                              .arg(name);
            break;
        case EROFS:
            cocoaCode = FileWriteVolumeReadOnlyError;
            description = QStringLiteral("The file \u201c%1\u201d couldn\u2019t be saved because "
                                         "the volume is read only.")
                              .arg(name);
            break;
        default:
            description = QStringLiteral("The file \u201c%1\u201d couldn\u2019t be saved.").arg(name);
            break;
        }
        *error = Error(QString::fromLatin1(CocoaErrorDomain), cocoaCode,
            QVariantMap { { LocalizedDescriptionKey, description },
                { QStringLiteral("NSDebugDescription"), systemReason(code) },
                { QString::fromLatin1(FilePathErrorKey), path },
                { QStringLiteral("NSPOSIXErrorCode"), code } });
    }

    // Opens a new file with a name no one else uses, beside the target.
    int createBeside(const QString &target, QString *created)
    {
        const QFileInfo info(target);
        const QString prefix
            = info.absolutePath() + QLatin1Char('/') + atomicWriteTemporaryPrefix(info.fileName());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString candidate = prefix
                + QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 36);
            const int fd = ::open(QFile::encodeName(candidate).constData(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                *created = candidate;
                return fd;
            }
            if (errno != EEXIST)
                return -1;
        }
        errno = EEXIST;
        return -1;
    }

} // namespace

QString atomicWriteTemporaryPrefix(const QString &targetName)
{
    return QLatin1Char('.') + targetName + QStringLiteral(".vxsave-");
}

void injectWriteFaultsForTesting(const InjectedWriteFaults &faults)
{
    std::lock_guard<std::mutex> guard(faultsLock);
    injected = faults;
    anyInjected = faults.writeErrno != 0 || faults.syncErrno != 0 || faults.closeErrno != 0;
}

bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *reason)
{
    const int fd = ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    int code = errno;
    if (fd >= 0 && writeAndClose(fd, producerOf(bytes), &code))
        return true;
    if (reason)
        *reason = systemReason(code);
    return false;
}

bool syncFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, Error *error)
{
    return writeFileAtomicallyWith(path, producerOf(bytes), error);
}

bool writeFileAtomicallyWith(const QString &path, const Producer &produce, Error *error)
{
    // A link is written through, so that the link itself stays.
    QString target = path;
    const QFileInfo linkInfo(path);
    if (linkInfo.isSymLink() && linkInfo.exists())
        target = linkInfo.canonicalFilePath();
    const QFileInfo info(target);
    if (!info.absoluteDir().exists()) {
        if (error)
            *error = Error(QString::fromLatin1(CocoaErrorDomain), FileNoSuchFileError,
                QVariantMap { { LocalizedDescriptionKey,
                                  QStringLiteral("The folder \u201c%1\u201d doesn\u2019t exist.")
                                      .arg(info.absoluteDir().dirName()) },
                    { QString::fromLatin1(FilePathErrorKey), path } });
        return false;
    }

    const QByteArray targetName = QFile::encodeName(target);
    struct stat old;
    const bool replacing = ::stat(targetName.constData(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) {
        setWriteError(error, path, EISDIR);
        return false;
    }

    QString temporary;
    const int fd = createBeside(target, &temporary);
    if (fd < 0) {
        setWriteError(error, path, errno);
        return false;
    }
    if (replacing) {
        // The new file takes the old one's permissions and, where allowed, its owner.
        ::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            ::fchmod(fd, old.st_mode & 0777);
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    int code = 0;
    if (!writeAndClose(fd, produce, &code)) {
        ::unlink(temporaryName.constData());
        setWriteError(error, path, code);
        return false;
    }
    if (::rename(temporaryName.constData(), targetName.constData()) != 0) {
        code = errno;
        ::unlink(temporaryName.constData());
        setWriteError(error, path, code);
        return false;
    }
    // The rename is what makes the new bytes the file; put the folder entry on the disk too.
    syncFolder(info.absolutePath());
    if (error)
        *error = Error();
    return true;
}

} // namespace vx
