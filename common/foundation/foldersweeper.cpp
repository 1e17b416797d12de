/*
 * Walks a folder tree depth first and lets a delegate decide which folders to enter and which
 * files to receive as bytes. sweepFolder() resets the state and checks the root, sweepLevel()
 * reads one folder, and offerItem() resolves links, asks the delegate and then either calls
 * sweepLevel() again or handOverContents(). During a sweep m_object is the current item,
 * m_openFolders the chain of folders being read and m_error the first failure. A failure on a
 * single item is recorded and the sweep goes on. This state belongs to the object, so it can serve
 * one sweep at a time.
 */
#include "common/foundation/foldersweeper.h"

#include "platform/core/contenttypes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr int MaxLinkLevels = 32;
constexpr qsizetype MaxPathBytes = 4095;

int statusForErrno(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
        return FileNotFoundErr;
    case ENOTDIR:
        return DirectoryNotFoundErr;
    case EACCES:
    case EPERM:
        return AccessDeniedErr;
    case ENAMETOOLONG:
        return BadNameErr;
    case ENOMEM:
        return MemoryFullErr;
    case ENODEV:
    case ENXIO:
        return NoSuchVolumeErr;
    default:
        return IOErr;
    }
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

UTCDateTime dateFromTimespec(const struct timespec &ts)
{
    // 978307200 is the number of seconds from 1 January 1970 to 1 January 2001, so a file time
    // with that value becomes interval 0.
    return FolderSweeper::UTCDateTimeFromInterval(
        double(ts.tv_sec) - 978307200.0 + double(ts.tv_nsec) / 1e9);
}

CatalogInfo catalogInfoFromStat(const struct stat &st, quint32 bits)
{
    CatalogInfo info;
    // Node flags are always read: the sweep needs the folder bit.
    if (S_ISDIR(st.st_mode))
        info.nodeFlags |= CatalogInfo::NodeIsDirectory;
    if (bits & CatalogInfo::Volume)
        info.volume = st.st_dev;
    if (bits & CatalogInfo::NodeID)
        info.nodeID = st.st_ino;
    if (bits & CatalogInfo::ContentModificationDate)
        info.contentModificationDate = dateFromTimespec(st.st_mtim);
    // st_ctim is the last change of the file's metadata, not its creation.
    if (bits & CatalogInfo::AttributeModificationDate)
        info.attributeModificationDate = dateFromTimespec(st.st_ctim);
    if (bits & CatalogInfo::AccessDate)
        info.accessDate = dateFromTimespec(st.st_atim);
    if (bits & CatalogInfo::Permissions) {
        info.userID = st.st_uid;
        info.groupID = st.st_gid;
        info.mode = st.st_mode;
    }
    if (bits & CatalogInfo::DataSizes) {
        info.dataLogicalSize = quint64(st.st_size);
        // st_blocks counts units of 512 bytes whatever the file system's block size; a sparse file
        // can have a physical size below its logical one.
        info.dataPhysicalSize = quint64(st.st_blocks) * 512;
    }
    return info;
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "name" gives ".", "/name" gives "/" and "/a/b" gives "/a".
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The extension of a path's last component: what follows its last full stop, when that is
// not the component's first character.
QString extensionOf(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz"; ".profile" gives nothing because its only full stop comes first.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// Unmaps a file's contents when the hand-over ends, however it ends.
class MappedFile
{
public:
    MappedFile(const void *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<void *>(m_data), m_size);
    }
    // A copy would unmap the same memory a second time.
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

private:
    const void *m_data;
    size_t m_size;
};

} // namespace

double FolderSweeper::intervalFromUTCDateTime(UTCDateTime dateTime)
{
    // Only the low 48 bits of the seconds count, and the fraction is in 65536ths: 32768 adds half
    // a second.
    const double seconds
        = double(dateTime.seconds & 0xFFFFFFFFFFFFull) + dateTime.fraction / 65536.0;
    return seconds - double(EpochOffset);
}

// The test for a positive value is negated so that NaN, which fails every comparison, also gives
// the zero time.
UTCDateTime FolderSweeper::UTCDateTimeFromInterval(double interval)
{
    const double seconds = interval + double(EpochOffset);
    // The form holds no time before 1904 and nothing past 48 bits of seconds.
    if (!(seconds > 0))
        return {};
    constexpr double Limit = double(0xFFFFFFFFFFFFull);
    if (seconds >= Limit)
        return { 0xFFFFFFFFFFFFull, 0xFFFF };
    const double whole = std::floor(seconds);
    // A remainder of 0.25 seconds becomes 16384. Rounding down keeps the fraction within 16 bits,
    // so it never has to carry into the seconds.
    return { quint64(whole), quint16(std::min(65535.0, std::floor((seconds - whole) * 65536.0))) };
}

bool FolderSweeper::refForPath(const QString &path, FileRef *outRef, bool *isFolder)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    // stat() follows links: a link to a folder counts as a folder, and a dangling link fails. The
    // outputs are left untouched on failure.
    if (::stat(nativePath(path).constData(), &st) != 0)
        return false;
    if (outRef)
        outRef->path = path;
    if (isFolder)
        *isFolder = S_ISDIR(st.st_mode);
    return true;
}

QString FolderSweeper::pathForRef(const FileRef &ref)
{
    return ref.path.isEmpty() ? QString() : ref.path;
}

QString FolderSweeper::pathForRef(const FileRef *ref) const
{
    // An explicit reference wins, then the path set while the delegate holds a file's contents,
    // then the item the sweep is at.
    if (ref)
        return pathForRef(*ref);
    if (!m_path.isNull())
        return m_path;
    return pathForRef(m_object);
}

quint32 FolderSweeper::itemFlagsForRef(const FileRef &ref, QString *extension)
{
    // The extension comes from the text of the path alone, so it is filled in even when nothing
    // exists there and the flags are 0.
    if (extension)
        *extension = extensionOf(ref.path);
    struct stat st;
    const QByteArray native = nativePath(ref.path);
    if (ref.path.isEmpty() || ::lstat(native.constData(), &st) != 0)
        return 0;
    quint32 flags = 0;
    if (S_ISLNK(st.st_mode)) {
        flags |= ItemIsAliasFile | ItemIsSymlink;
        // After a failed stat() the structure cannot be relied on; putting the link type back
        // makes both type tests below fail.
        if (::stat(native.constData(), &st) != 0)
            st.st_mode = S_IFLNK; // dangling: nothing more to say about it
    }
    if (S_ISREG(st.st_mode)) {
        flags |= ItemIsPlainFile;
    } else if (S_ISDIR(st.st_mode)) {
        // A package is a folder whose extension names a package type (an RTFD document, the
        // user data package, ...): the user sees it as one document.
        flags |= ItemIsContainer;
        const QString type = vx::ContentTypes::typeForExtension(extensionOf(ref.path));
        if (vx::ContentTypes::conformsTo(type, QString::fromLatin1(vx::ContentTypes::Package)))
            flags |= ItemIsPackage;
    }
    const QString name = ref.path.mid(ref.path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.startsWith(QLatin1Char('.')))
        flags |= ItemIsInvisible;
    return flags;
}

quint32 FolderSweeper::itemFlagsForRef(const FileRef *ref, QString *extension) const
{
    if (ref)
        return itemFlagsForRef(*ref, extension);
    return itemFlagsForRef(FileRef { pathForRef(nullptr) }, extension);
}

void FolderSweeper::record(int status, const QString &what, const QString &path)
{
    // The first failure is kept and later ones are dropped until the next sweep clears it.
    if (!m_error.isNull())
        return;
    m_error = vx::Error(OSStatusErrorDomain, status,
        QVariantMap {
            { vx::LocalizedDescriptionKey, what },
            { vx::FilePathErrorKey, path },
        });
}

void FolderSweeper::recordErrno(int errorNumber, const QString &what, const QString &path)
{
    record(statusForErrno(errorNumber),
        QStringLiteral("%1 “%2”: %3")
            .arg(what, path, QString::fromLocal8Bit(std::strerror(errorNumber))),
        path);
}

bool FolderSweeper::sweepFolder(const QString &path, quint32 infoBits, vx::Error *error)
{
    if (error)
        *error = {};
    m_error = {};
    m_stop = false;
    m_openFolders.clear();

    struct stat st;
    if (!m_delegate || path.isEmpty() || ::stat(nativePath(path).constData(), &st) != 0) {
        record(ParamErr, QStringLiteral("There is no folder to sweep at “%1”.").arg(path), path);
        if (error)
            *error = m_error;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        record(NotAFolderErr, QStringLiteral("“%1” is not a folder.").arg(path), path);
        if (error)
            *error = m_error;
        return false;
    }

    // The root goes on the chain first, so a link leading back to it is recognised and its
    // subfolders get level 1.
    m_openFolders.push_back({ quint64(st.st_dev), quint64(st.st_ino) });
    const bool swept = sweepLevel(path, 0, infoBits);
    m_openFolders.clear();
    m_object = {};
    // The error is passed on even when the result is true: the result only says whether the root
    // could be opened, while the error may come from an item further down.
    if (error)
        *error = m_error;
    return swept;
}

bool FolderSweeper::sweepLevel(const QString &folder, int level, quint32 infoBits)
{
    // The folder stays open while deeper levels are read, so each level of depth holds one
    // descriptor.
    DIR *dir = ::opendir(nativePath(folder).constData());
    if (!dir) {
        recordErrno(errno, QStringLiteral("Cannot open the folder"), folder);
        return false;
    }
    for (;;) {
        // readdir() returns null both at the end and on failure, and only errno tells them apart.
        // It is cleared on each pass because offerItem() may have changed it.
        errno = 0;
        const struct dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                recordErrno(errno, QStringLiteral("Cannot read the folder"), folder);
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (m_stop)
            break;
        offerItem(folder, QFile::decodeName(entry->d_name), infoBits);
    }
    ::closedir(dir);
    // Only the outermost level clears the stop flag. A nested level leaves it set so that each
    // parent sees it on its next entry and ends too.
    if (level == 0)
        m_stop = false;
    return true;
}

void FolderSweeper::offerItem(const QString &folder, const QString &name, quint32 infoBits)
{
    QString itemPath = joined(folder, name);
    struct stat st;
    if (::lstat(nativePath(itemPath).constData(), &st) != 0) {
        recordErrno(errno, QStringLiteral("Cannot read the item"), itemPath);
        return;
    }

    // For a link a to a link b to a file c, the loop runs twice and ends with c in resolved. When
    // resolving fails, itemPath and st still describe the link, which is then offered as itself.
    if (m_followsLinks && S_ISLNK(st.st_mode)) {
        // Resolve one level at a time; a target that is gone leaves the link as it is.
        QString resolved = itemPath;
        struct stat target = st;
        int levels = 0;
        bool gone = false;
        while (S_ISLNK(target.st_mode) && levels < MaxLinkLevels) {
            const QByteArray native = nativePath(resolved);
            // The buffer is one byte longer than the limit, so a text that is too long shows as n
            // above MaxPathBytes. readlink() writes no terminator, hence the cut to n bytes.
            QByteArray buffer(MaxPathBytes + 1, Qt::Uninitialized);
            const ssize_t n = ::readlink(native.constData(), buffer.data(), size_t(buffer.size()));
            if (n < 0 || n > MaxPathBytes) {
                recordErrno(n < 0 ? errno : ENAMETOOLONG, QStringLiteral("Cannot resolve the link"),
                    resolved);
                break;
            }
            const QString text = QFile::decodeName(buffer.left(n));
            // A relative target counts from the folder of the link that holds it: "../b" in
            // "/a/link" becomes "/a/../b".
            const QString next
                = text.startsWith(QLatin1Char('/')) ? text : joined(parentOf(resolved), text);
            struct stat nextStat;
            if (::lstat(nativePath(next).constData(), &nextStat) != 0) {
                if (errno == ENOENT || errno == ENOTDIR || errno == ENODEV || errno == ENXIO)
                    gone = true;
                else
                    recordErrno(errno, QStringLiteral("Cannot resolve the link"), resolved);
                break;
            }
            resolved = next;
            target = nextStat;
            ++levels;
        }
        // Links that point at each other never reach a target and end here after 32 rounds.
        if (S_ISLNK(target.st_mode) && levels == MaxLinkLevels)
            recordErrno(ELOOP, QStringLiteral("Cannot resolve the link"), itemPath);
        if (!gone && !S_ISLNK(target.st_mode) && levels > 0) {
            // Read the target afresh: it is what the delegate gets to judge.
            if (::stat(nativePath(resolved).constData(), &st) != 0) {
                recordErrno(errno, QStringLiteral("Cannot read the link's target"), resolved);
                return;
            }
            // From here the path and the file data are the target's, while the name given to the
            // delegate is still the link's.
            itemPath = resolved;
        }
    }

    const bool isFolder = S_ISDIR(st.st_mode);
    // Inode numbers repeat between file systems, so a folder is identified by device and inode
    // together. Only folders now open are compared: one reached by two separate branches is swept
    // twice.
    const FolderId id { quint64(st.st_dev), quint64(st.st_ino) };
    if (isFolder
        && std::find(m_openFolders.begin(), m_openFolders.end(), id) != m_openFolders.end())
        return; // an ancestor reached again through a link

    const CatalogInfo info = catalogInfoFromStat(st, infoBits | CatalogInfo::NodeFlags);
    // This is set before the delegate is asked, so that pathForRef() without a reference answers
    // with this item during the call.
    m_object = FileRef { itemPath };
    if (!m_delegate->sweeperShouldProcessObject(*this, m_object, name, info, isFolder))
        return;

    if (isFolder) {
        m_openFolders.push_back(id);
        // The level is the depth of the chain less one: with the root and one subfolder open it is
        // 1, so level 0 stays reserved for the root.
        sweepLevel(itemPath, int(m_openFolders.size()) - 1, infoBits);
        m_openFolders.pop_back();
    } else if (m_delegate->wantsFileContents()) {
        // Everything that is not a folder arrives here, including pipes and unresolved links,
        // which the hand-over turns down with an error.
        handOverContents(name, info);
    }
}

void FolderSweeper::handOverContents(const QString &name, const CatalogInfo &info)
{
    const QString path = m_object.path;
    const QByteArray native = nativePath(path);
    if (native.size() > MaxPathBytes) {
        recordErrno(ENAMETOOLONG, QStringLiteral("Cannot build the path of"), path);
        return;
    }
    // Never follow a link here and never wait on a pipe: only regular files are read.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int code = errno;
        if (code == ELOOP) {
            // A link the sweep did not resolve: say why it has no contents.
            struct stat target;
            // O_NOFOLLOW reports ELOOP for any link, so stat() is asked for the real cause: a
            // dangling link yields ENOENT and is recorded as a file not found.
            code = ::stat(native.constData(), &target) != 0 ? errno : ELOOP;
            if (code == ELOOP) {
                record(
                    IOErr, QStringLiteral("“%1” is a link, not a regular file.").arg(path), path);
                return;
            }
        }
        recordErrno(code, QStringLiteral("Cannot open the file"), path);
        return;
    }
    struct stat st;
    // The check uses the open descriptor, so it concerns the very file that will be mapped even if
    // the path has since been replaced.
    if (::fstat(fd, &st) != 0) {
        // errno is saved first because close() may overwrite it.
        const int code = errno;
        ::close(fd);
        recordErrno(code, QStringLiteral("Cannot read the file"), path);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        record(IOErr, QStringLiteral("“%1” is not a regular file.").arg(path), path);
        return;
    }
    const size_t size = size_t(st.st_size);
    const void *data = nullptr;
    // Mapping zero bytes is an error, so an empty file is handed over as a null pointer with size
    // 0.
    if (size > 0) {
        data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            const int code = errno;
            ::close(fd);
            recordErrno(code, QStringLiteral("Cannot map the file"), path);
            return;
        }
    }
    ::close(fd);
    // The mapping outlives the closed descriptor and ends when this method returns, so a delegate
    // that wants to keep the bytes must copy them.
    const MappedFile mapping(data, size);

    // The current path answers pathForRef() only while the delegate has the file.
    struct CurrentPath {
        QString &slot;
        CurrentPath(QString &s, const QString &path)
            : slot(s)
        {
            slot = path;
        }
        // The path goes back to a null string because pathForRef() tests isNull() to decide
        // whether a file is being handed over.
        ~CurrentPath() { slot = QString(); }
    } current(m_path, path);
    const FileRef ref = m_object;
    m_delegate->sweeperProcessFile(
        *this, ref, name, info, QByteArrayView(static_cast<const char *>(data), qsizetype(size)));
}
