#include "platform/core/atomicfile.h"

#include "platform/core/removepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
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

    bool writeAndSync(DurableFile &file, const Producer &produce)
    {
        {
            DurableDevice device(file);
            produce(device);
            if (device.failed())
                return false;
        }
        return file.sync();
    }

    bool writeAndClose(int fd, const Producer &produce, int *code)
    {
        DurableFile file(fd);
        if (writeAndSync(file, produce) && file.close())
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
            description
                = QStringLiteral("The file \u201c%1\u201d couldn\u2019t be saved.").arg(name);
            break;
        }
        *error = Error(QString::fromLatin1(CocoaErrorDomain), cocoaCode,
            QVariantMap { { LocalizedDescriptionKey, description },
                { QStringLiteral("NSDebugDescription"), systemReason(code) },
                { QString::fromLatin1(FilePathErrorKey), path },
                { QStringLiteral("NSPOSIXErrorCode"), code } });
    }

    QString randomSuffix()
    {
        return QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 36);
    }

    QString temporaryPrefixFor(const QString &target)
    {
        const QFileInfo info(target);
        return info.absolutePath() + QLatin1Char('/') + atomicWriteTemporaryPrefix(info.fileName());
    }

    // Makes something under a name no one else uses: `make` answers false with errno; EEXIST
    // tries another name.
    bool underFreeName(const QString &prefix, const std::function<QString()> &suffix,
        const std::function<bool(const QByteArray &)> &make, QString *made)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString candidate = prefix + suffix();
            if (make(QFile::encodeName(candidate))) {
                *made = candidate;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        errno = EEXIST;
        return false;
    }

    // Opens a new file with a name no one else uses, beside the target.
    int createBeside(const QString &target, QString *created)
    {
        int fd = -1;
        underFreeName(
            temporaryPrefixFor(target), randomSuffix,
            [&fd](const QByteArray &name) {
                fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                return fd >= 0;
            },
            created);
        return fd;
    }

    // Whether open() answered that the file system makes no files without a name.
    bool unnamedFilesUnsupported(int code)
    {
        return code == EOPNOTSUPP || code == EISDIR || code == EINVAL || code == ENOSYS;
    }

    // Opens a new file without a name in the target's folder; -1 with errno otherwise. An
    // unnamed file is linked under its name through /proc, so without /proc there is none.
    int createUnnamedIn(const QString &folder)
    {
        static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
        if (!procMounted) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return ::open(
            QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    }

    // Gives an unnamed file a hidden name beside the target.
    bool linkBeside(int fd, const QString &target, QString *named)
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        return underFreeName(
            temporaryPrefixFor(target), randomSuffix,
            [&self](const QByteArray &name) {
                return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(),
                           AT_SYMLINK_FOLLOW)
                    == 0;
            },
            named);
    }

    qint64 nanoseconds(clockid_t clock)
    {
        struct timespec now;
        ::clock_gettime(clock, &now);
        return qint64(now.tv_sec) * 1000000000LL + qint64(now.tv_nsec);
    }

    // When this process started, in nanoseconds since the epoch (0 when unknown). The system
    // counts it in clock ticks since boot: never later than it was. Asked each time: a
    // process made by fork() has a start of its own.
    qint64 processStartNanoseconds()
    {
        const qint64 start = [] {
            QFile stat(QStringLiteral("/proc/self/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                return qint64(0);
            // The fields after the program's name, which may hold spaces and parentheses;
            // the start time is the 22nd field of the line, the 20th after the name.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields
                = line.mid(line.lastIndexOf(')') + 2).simplified().split(' ');
            const long perSecond = ::sysconf(_SC_CLK_TCK);
            if (fields.size() < 20 || perSecond <= 0)
                return qint64(0);
            const qint64 sinceBoot = fields.at(19).toLongLong() * (1000000000LL / perSecond);
            return nanoseconds(CLOCK_REALTIME) - (nanoseconds(CLOCK_BOOTTIME) - sinceBoot);
        }();
        return start;
    }

    // Removes the entry of the folder when it is a plain file, older than this process.
    void removeIfLeftover(int folder, const char *name, qint64 before)
    {
        struct stat info;
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            return;
        const qint64 modified
            = qint64(info.st_mtim.tv_sec) * 1000000000LL + qint64(info.st_mtim.tv_nsec);
        if (modified < before)
            ::unlinkat(folder, name, 0);
    }

    void sweepLeftovers(const QString &folder, const std::function<bool(QByteArrayView)> &matches)
    {
        const qint64 before = processStartNanoseconds();
        if (before == 0)
            return;
        DIR *dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir)
            return;
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
                continue;
            if (matches(QByteArrayView(entry->d_name)))
                removeIfLeftover(::dirfd(dir), entry->d_name, before);
        }
        ::closedir(dir);
    }

} // namespace

QString atomicWriteTemporaryPrefix(const QString &targetName)
{
    return QLatin1Char('.') + targetName + QStringLiteral(".vxsave-");
}

void removeAtomicWriteLeftovers(const QString &target)
{
    const QFileInfo info(target);
    const QByteArray prefix = QFile::encodeName(atomicWriteTemporaryPrefix(info.fileName()));
    sweepLeftovers(info.absolutePath(), [&prefix](QByteArrayView name) {
        return name.size() > prefix.size() && name.startsWith(prefix);
    });
}

void removeAtomicWriteLeftoversIn(const QString &folder)
{
    sweepLeftovers(folder, [](QByteArrayView view) {
        const QByteArray name = view.toByteArray();
        const qsizetype at = name.lastIndexOf(".vxsave-");
        return name.startsWith('.') && at > 0 && at + 8 < name.size();
    });
}

bool isOlderThanThisProcess(const QString &path)
{
    const qint64 before = processStartNanoseconds();
    struct stat info;
    if (before == 0 || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return qint64(info.st_mtim.tv_sec) * 1000000000LL + qint64(info.st_mtim.tv_nsec) < before;
}

bool isWriteInProgressName(QStringView name, bool isFolder)
{
    if (!name.startsWith(u'.'))
        return false;
    if (!isFolder) {
        const qsizetype at = name.lastIndexOf(u".vxsave-");
        return at > 1 && at + 8 < name.size();
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // The target's own name, which has an extension of its own.
    const QStringView target = name.mid(1, dot - 1);
    if (dot <= 1 || target.lastIndexOf(u'.') <= 0 || target.endsWith(u'.'))
        return false;
    QStringView suffix = name.mid(dot + 1);
    if (suffix == u"previous")
        return true;
    if (suffix.startsWith(u"tmp-"))
        suffix = suffix.mid(4);
    return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
        return c.unicode() < 0x80 && c.isLetterOrNumber();
    });
}

QString makeFolderBeside(const QString &target, const QString &infix, QString *reason)
{
    const QFileInfo info(target);
    const QString prefix
        = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + infix;
    const auto suffix = [] {
        static constexpr char Letters[]
            = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        QString six;
        for (int i = 0; i < 6; ++i)
            six += QLatin1Char(
                Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
        return six;
    };
    QString made;
    // The kernel applies the umask to the mode asked for: nothing needs to read it.
    if (underFreeName(
            prefix, suffix,
            [](const QByteArray &name) { return ::mkdir(name.constData(), 0777) == 0; }, &made))
        return made;
    if (reason)
        *reason = systemReason(errno);
    return {};
}

QString swapAsidePath(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName()
        + QStringLiteral(".previous");
}

bool swapIntoPlace(const QString &fresh, const QString &target, QString *reason)
{
    const auto fail = [reason](int code) {
        if (reason)
            *reason = systemReason(code);
        return false;
    };
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray to = QFile::encodeName(target);
    struct stat info;
    if (::lstat(to.constData(), &info) != 0)
        return ::rename(from.constData(), to.constData()) == 0 || fail(errno);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return fail(errno);
    // The file system cannot exchange. The old one waits under a fixed name while the new one
    // moves in, so that recoverInterruptedSwap() can put it back after a kill in between.
    const QString previous = swapAsidePath(target);
    const QByteArray aside = QFile::encodeName(previous);
    if (::lstat(aside.constData(), &info) == 0 && !removePath(previous)) {
        if (reason)
            *reason = QStringLiteral("an earlier copy set aside could not be removed");
        return false;
    }
    if (::rename(to.constData(), aside.constData()) != 0)
        return fail(errno);
    if (::rename(from.constData(), to.constData()) != 0) {
        const int code = errno;
        ::rename(aside.constData(), to.constData());
        return fail(code);
    }
    syncFolder(QFileInfo(target).absolutePath());
    ::rename(aside.constData(), from.constData());
    return true;
}

bool recoverInterruptedSwap(const QString &target)
{
    const QString previous = swapAsidePath(target);
    const QByteArray aside = QFile::encodeName(previous);
    struct stat info;
    if (::lstat(aside.constData(), &info) != 0)
        return false;
    if (::lstat(QFile::encodeName(target).constData(), &info) == 0) {
        removePath(previous);
        return false;
    }
    return ::rename(aside.constData(), QFile::encodeName(target).constData()) == 0;
}

void injectWriteFaultsForTesting(const InjectedWriteFaults &faults)
{
    std::lock_guard<std::mutex> guard(faultsLock);
    injected = faults;
    anyInjected = faults.writeErrno != 0 || faults.syncErrno != 0 || faults.closeErrno != 0
        || faults.withoutUnnamedFiles;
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

// writeFileAtomically(), with the folder flushed after the rename only when `unsyncedFolder`
// is null; otherwise the folder is left there for the caller to flush.
static bool writeAtomically(
    const QString &path, const Producer &produce, Error *error, QString *unsyncedFolder)
{
    // A link is written through, so that the link itself stays. One look at the path tells a
    // link from a file, and gives what the new file takes over from the old one.
    QString target = path;
    const QByteArray pathName = QFile::encodeName(path);
    struct stat old;
    bool replacing = ::lstat(pathName.constData(), &old) == 0;
    if (replacing && S_ISLNK(old.st_mode)) {
        replacing = ::stat(pathName.constData(), &old) == 0;
        if (replacing)
            target = QFileInfo(path).canonicalFilePath();
    }
    const QFileInfo info(target);
    const QByteArray targetName = QFile::encodeName(target);
    // A file that is there has its folder.
    if (!replacing && !info.absoluteDir().exists()) {
        if (error)
            *error = Error(QString::fromLatin1(CocoaErrorDomain), FileNoSuchFileError,
                QVariantMap { { LocalizedDescriptionKey,
                                  QStringLiteral("The folder \u201c%1\u201d doesn\u2019t exist.")
                                      .arg(info.absoluteDir().dirName()) },
                    { QString::fromLatin1(FilePathErrorKey), path } });
        return false;
    }
    if (replacing && S_ISDIR(old.st_mode)) {
        setWriteError(error, path, EISDIR);
        return false;
    }

    // The new file has no name until it is whole, so a kill leaves nothing of it. Where the
    // file system cannot do that, it is named at once, and what killed writers left is swept.
    QString temporary;
    int fd = -1;
    if (!currentFaults().withoutUnnamedFiles) {
        fd = createUnnamedIn(info.absolutePath());
        if (fd < 0 && !unnamedFilesUnsupported(errno)) {
            setWriteError(error, path, errno);
            return false;
        }
    }
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        removeAtomicWriteLeftovers(target);
        fd = createBeside(target, &temporary);
    }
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
    int code = 0;
    {
        DurableFile file(fd);
        bool written = writeAndSync(file, produce);
        code = file.error();
        if (written && unnamed && !linkBeside(fd, target, &temporary)) {
            written = false;
            code = errno;
        }
        if (written && !file.close()) {
            written = false;
            code = file.error();
        }
        if (!written) {
            if (!temporary.isEmpty())
                ::unlink(QFile::encodeName(temporary).constData());
            setWriteError(error, path, code);
            return false;
        }
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    if (::rename(temporaryName.constData(), targetName.constData()) != 0) {
        code = errno;
        ::unlink(temporaryName.constData());
        setWriteError(error, path, code);
        return false;
    }
    // The rename is what makes the new bytes the file; put the folder entry on the disk too.
    if (unsyncedFolder)
        *unsyncedFolder = info.absolutePath();
    else
        syncFolder(info.absolutePath());
    if (error)
        *error = Error();
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, Error *error)
{
    return writeAtomically(path, producerOf(bytes), error, nullptr);
}

bool writeFileAtomicallyWith(const QString &path, const Producer &produce, Error *error)
{
    return writeAtomically(path, produce, error, nullptr);
}

bool writeFileAtomicallyLeavingFolder(
    const QString &path, const QByteArray &bytes, QString *folder, Error *error)
{
    return writeAtomically(path, producerOf(bytes), error, folder);
}

} // namespace vx
