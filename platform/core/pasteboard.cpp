/*
 * Keeps named pasteboards that processes of one user share, each as a folder with a contents file
 * (a change count and a list of typed items) and a lock file. A Pasteboard passes its calls to a
 * backend: StoreBackend for the files, or one from the provider factory for the general
 * pasteboard. Changes hold the folder's exclusive lock and either put a whole new contents file in
 * place or overwrite the count alone. Readers hold a shared lock just for the header and read the
 * items afterwards. The PasteboardBackend defaults build the remaining operations from read and
 * modify.
 */
#include "platform/core/pasteboard.h"

#include "platform/core/atomicfile.h"
#include "platform/core/descriptorcopy.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <mutex>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx
{

// ---------------------------------------------------------------------------------------------
// PasteboardItem

QStringList PasteboardItem::types() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const auto &[type, data] : m_entries)
        result.append(type);
    return result;
}

bool PasteboardItem::hasType(const QString &type) const
{
    // A type that was declared without data counts as present too; isComplete or a null result of
    // dataForType tells the difference.
    for (const auto &entry : m_entries)
        if (entry.first == type)
            return true;
    return false;
}

QByteArray PasteboardItem::dataForType(const QString &type) const
{
    // The result is null both for an absent type and for one declared without data. Data that was
    // stored empty comes back empty but not null, because setData keeps the two apart.
    for (const auto &[t, data] : m_entries)
        if (t == type)
            return data;
    return {};
}

QString PasteboardItem::stringForType(const QString &type) const
{
    const QByteArray data = dataForType(type);
    return textOfUtf8(data);
}

void PasteboardItem::setData(const QByteArray &data, const QString &type)
{
    // Null marks "declared without data", so stored data is never null, even when empty.
    const QByteArray stored = data.isNull() ? QByteArray("", 0) : data;
    // A type occurs once per item: new data replaces the old in its place, so the order of the
    // types stays as they were first added.
    for (auto &entry : m_entries) {
        if (entry.first == type) {
            entry.second = stored;
            return;
        }
    }
    m_entries.append({ type, stored });
}

void PasteboardItem::setString(const QString &string, const QString &type)
{
    setData(string.toUtf8(), type);
}

void PasteboardItem::declareType(const QString &type)
{
    // Declaring a type that is already there leaves its data alone, so a declaration cannot wipe
    // what setData stored.
    if (!hasType(type))
        m_entries.append({ type, QByteArray() });
}

bool PasteboardItem::isComplete() const
{
    // One type still without data makes the item incomplete. An item with no types at all counts
    // as complete.
    for (const auto &entry : m_entries)
        if (entry.second.isNull())
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The per-user store

void writePasteboardItems(QDataStream &out, const QList<PasteboardItem> &items)
{
    // Each list is written as its count and then its elements. Null data goes out as the length
    // 0xFFFFFFFF, so a type declared without data is still told from one with empty data when it
    // is read back.
    out << quint32(items.size());
    for (const PasteboardItem &item : items) {
        out << quint32(item.entries().size());
        for (const auto &[type, data] : item.entries())
            out << type << data;
    }
}

namespace
{

    // Reads a byte array as QDataStream writes it (a 32-bit length, 0xFFFFFFFF for null, then
    // the bytes) into one buffer of its final size: the stream's own reader grows its buffer a
    // megabyte at a time, copying it each time, which makes reading a long text slow. A length
    // beyond the bytes left is a damaged stream, not an allocation.
    QByteArray readByteArray(QDataStream &in)
    {
        quint32 length = 0;
        in >> length;
        // A null array and a failed stream both give a null result here; the caller tells them
        // apart by the stream's status.
        if (in.status() != QDataStream::Ok || length == 0xFFFFFFFFu)
            return {};
        const QIODevice *device = in.device();
        const bool sized = device && !device->isSequential();
        // The length is compared with the bytes left before anything is allocated. A damaged
        // length of 4,000,000,000 in a 100-byte file therefore ends as ReadPastEnd and not as a
        // request for 4 GB.
        if (sized && qint64(length) > device->size() - device->pos()) {
            in.setStatus(QDataStream::ReadPastEnd);
            return {};
        }
        // The buffer starts empty but not null, so a stored length of 0 comes back as empty data
        // and is not mistaken for a type declared without data.
        QByteArray data("", 0);
        // Without a size to check against, the buffer grows only as the bytes come.
        constexpr quint32 slice = 1u << 24;
        if (sized)
            data.resize(qsizetype(length));
        for (quint32 done = 0; done < length;) {
            // A slice is at most 16 MiB. An array of 40 MiB is read as 16, 16 and 8 MiB, and from
            // a sequential device the buffer grows by the same steps, so a false length costs at
            // most one slice beyond the bytes that really came.
            const int n = int(std::min(length - done, slice));
            if (!sized)
                data.resize(qsizetype(done) + n);
            if (in.readRawData(data.data() + done, n) != n) {
                in.setStatus(QDataStream::ReadPastEnd);
                return {};
            }
            done += quint32(n);
        }
        return data;
    }

} // namespace

// Appends to the list without clearing it. When the result is false, the list may already hold
// items read before the stream failed, so the caller has to check the result before using them.
// The stream's version is the caller's to set, and it must be the one the items were written with.
bool readPasteboardItems(QDataStream &in, QList<PasteboardItem> *items)
{
    quint32 count = 0;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint32 entryCount = 0;
        in >> entryCount;
        PasteboardItem item;
        for (quint32 e = 0; e < entryCount && in.status() == QDataStream::Ok; ++e) {
            QString type;
            in >> type;
            const QByteArray data = readByteArray(in);
            // Null data stands for a type that was only declared, the counterpart of what
            // writePasteboardItems streams for it.
            if (data.isNull())
                item.declareType(type);
            else
                item.setData(data, type);
        }
        items->append(item);
    }
    return in.status() == QDataStream::Ok;
}

namespace
{

    constexpr quint32 ContentsMagic = 0x56585042; // "VXPB"
    // readHeader accepts this number alone: a file with another version counts as damaged. A
    // change to the layout needs a new number, or old files would be parsed by the new rules.
    constexpr quint32 ContentsVersion = 1;
    constexpr const char *ContentsFile = "contents";
    constexpr const char *ContentsTempFile = "contents.new"; // what earlier versions wrote beside
    constexpr const char *LockFile = "lock";

    // Layout of the contents file: magic, version and change count (big-endian, as QDataStream
    // writes them), then the items as writePasteboardItems streams them.
    constexpr qint64 ChangeCountOffset = 8;
    // Magic and version take 4 bytes each and the change count 8, so the item list starts at byte
    // 16. readLayout begins there.
    constexpr qint64 HeaderSize = 16;

    // The contents file is streamed to the file itself, so an item's data is copied once
    // between its own buffer and the file, whatever its size.
    void serialize(QDataStream &out, const PasteboardContents &contents)
    {
        // The pinned stream version keeps the bytes the same whichever Qt the program runs with.
        // readLayout depends on that, since it parses strings and byte arrays by hand without a
        // QDataStream.
        out.setVersion(QDataStream::Qt_6_4);
        out << ContentsMagic << ContentsVersion << contents.changeCount;
        writePasteboardItems(out, contents.items);
    }

    // The change count of the file's header; nothing when the header is damaged or missing.
    std::optional<qint64> readHeader(int fd)
    {
        uchar header[HeaderSize];
        if (!readExactlyAt(fd, header, HeaderSize, 0))
            return std::nullopt;
        const qint64 changeCount = qFromBigEndian<qint64>(header + ChangeCountOffset);
        // A negative count is refused along with a wrong magic or version, because the touching
        // and replacing methods return -1 to mean failure.
        if (qFromBigEndian<quint32>(header) != ContentsMagic
            || qFromBigEndian<quint32>(header + 4) != ContentsVersion || changeCount < 0)
            return std::nullopt;
        return changeCount;
    }

    // Where each type of each item keeps its data in a contents file, found without reading
    // the data itself.
    struct StoredEntry {
        QString type;
        qint64 offset = 0;
        qint64 length = -1; // -1: declared without data
    };
    using StoredItem = QList<StoredEntry>;

    // The items after the header, as far as the file holds whole ones to its very end; nothing
    // when it does not.
    std::optional<QList<StoredItem>> readLayout(int fd)
    {
        struct stat st {
        };
        if (::fstat(fd, &st) != 0)
            return std::nullopt;
        // For one item with the type "a" and the data "hi" the file has 36 bytes: the header to
        // 16, the item count to 20, the entry count to 24, the type length to 28, two bytes of
        // type to 30, the data length to 34 and the data to 36. The entry then gets offset 34 and
        // length 2.
        const qint64 size = st.st_size;
        qint64 offset = HeaderSize;
        // Reads one big-endian number at the current offset and moves past it. It fails when fewer
        // than four bytes are left, so the loops below stop at the end of the file.
        const auto next32 = [&](quint32 *value) {
            uchar bytes[4];
            if (size - offset < 4 || !readExactlyAt(fd, bytes, 4, offset))
                return false;
            offset += 4;
            *value = qFromBigEndian<quint32>(bytes);
            return true;
        };
        quint32 itemCount = 0;
        if (!next32(&itemCount))
            return std::nullopt;
        QList<StoredItem> items;
        // The counts read from the file are not used to reserve memory. Each item and each entry
        // takes at least four bytes, so a damaged count of billions runs into the end of the file
        // and fails there.
        for (quint32 i = 0; i < itemCount; ++i) {
            quint32 entryCount = 0;
            if (!next32(&entryCount))
                return std::nullopt;
            StoredItem item;
            for (quint32 e = 0; e < entryCount; ++e) {
                StoredEntry entry;
                quint32 typeBytes = 0;
                if (!next32(&typeBytes))
                    return std::nullopt;
                // A null string has this length and no bytes after it, so the type stays empty and
                // the offset stays where it is.
                if (typeBytes != 0xFFFFFFFFu) {
                    // A type name is UTF-16 in big-endian order.
                    if (typeBytes % 2 || typeBytes > size - offset)
                        return std::nullopt;
                    QByteArray bytes(qsizetype(typeBytes), Qt::Uninitialized);
                    if (!readExactlyAt(fd, bytes.data(), typeBytes, offset))
                        return std::nullopt;
                    offset += typeBytes;
                    // Two bytes make one UTF-16 unit: 8 bytes become 4 characters. Odd lengths
                    // were turned away above, so nothing is cut off here.
                    entry.type.resize(typeBytes / 2);
                    qFromBigEndian<char16_t>(bytes.constData(), typeBytes / 2, entry.type.data());
                }
                quint32 dataBytes = 0;
                if (!next32(&dataBytes))
                    return std::nullopt;
                if (dataBytes != 0xFFFFFFFFu) {
                    // The length is compared with what is left of the file, not added to the
                    // offset first, so an entry that is accepted lies wholly inside the file.
                    if (dataBytes > size - offset)
                        return std::nullopt;
                    // Only the place of the data is noted and the offset jumps over it. The cost
                    // of a layout thus depends on the number of entries, not on the size of their
                    // data.
                    entry.offset = offset;
                    entry.length = dataBytes;
                    offset += dataBytes;
                }
                item.append(std::move(entry));
            }
            items.append(std::move(item));
        }
        // Bytes left over after the last item mean that a count or length was wrong, so the whole
        // layout is refused.
        if (offset != size)
            return std::nullopt;
        return items;
    }

    // The data of an entry, read into one buffer of its final size.
    std::optional<QByteArray> readEntryData(int fd, const StoredEntry &entry)
    {
        // A type declared without data has the length -1 and yields null data, which is a success;
        // nullopt is kept for a failed read.
        if (entry.length < 0)
            return QByteArray();
        QByteArray data(qsizetype(entry.length), Qt::Uninitialized);
        if (!readExactlyAt(fd, data.data(), entry.length, entry.offset))
            return std::nullopt;
        // Data of length zero must not come back null, or readContents would turn it into a type
        // declared without data.
        return data.isNull() ? QByteArray("", 0) : data;
    }

    // A folder name for any pasteboard name: no separators, no dot names, bounded length.
    QString folderNameFor(const QString &name)
    {
        // Slashes, dots and tildes are percent-encoded: "a/b" becomes "a%2Fb" and ".." becomes
        // "%2E%2E". A name can therefore not lead out of the store folder.
        QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArray(), ".~"));
        // The result is plain ASCII, so characters equal bytes. A longer one becomes its first 100
        // characters, a dash and 64 hex digits, 165 in all, which fits the usual limit of 255
        // bytes for a file name. The digest covers the full name, so long names that begin alike
        // still get different folders.
        if (encoded.size() > 200) {
            const QByteArray digest
                = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
            encoded = encoded.left(100) + QLatin1Char('-') + QString::fromLatin1(digest);
        }
        return encoded;
    }

    Error ioError(const QString &what, const QString &path, const QString &reason)
    {
        return Error(PasteboardErrorDomain, PasteboardStoreIOFailed,
            QStringLiteral("Pasteboard store: cannot %1 %2: %3").arg(what, path, reason));
    }

    // The errno value is a parameter so that callers can save it before a close or another call
    // overwrites it.
    Error ioError(const QString &what, const QString &path, int errnoValue)
    {
        return ioError(what, path, QString::fromLocal8Bit(std::strerror(errnoValue)));
    }

    void report(const Error &e, Error *error)
    {
        // The message is logged even when the caller passed no place for the error, so a failure
        // leaves a trace either way.
        log("%@", e.localizedDescription());
        if (error)
            *error = e;
    }

    // Creates the store folder when missing and checks that only this user can reach it.
    bool openStore(QString *path, Error *error)
    {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (runtime.isEmpty()) {
            report(Error(PasteboardErrorDomain, PasteboardStoreRefused,
                       QStringLiteral("Pasteboard store: there is no runtime folder")),
                error);
            return false;
        }
        const QString parent = runtime + QStringLiteral("/vermilox");
        const QString store = parent + QStringLiteral("/pasteboards");
        // The parent comes first because mkdir makes one level at a time. A folder that exists
        // already is accepted here, whatever its owner and mode; the check of the store folder
        // follows below.
        for (const QString &dir : { parent, store }) {
            if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) {
                report(ioError(QStringLiteral("create"), dir, errno), error);
                return false;
            }
        }
        struct stat st {
        };
        // lstat looks at the entry itself, so a symbolic link in place of the store folder is seen
        // as a link and refused as "no folder", wherever it leads.
        if (::lstat(QFile::encodeName(store).constData(), &st) != 0) {
            report(ioError(QStringLiteral("inspect"), store, errno), error);
            return false;
        }
        // The mode has to be exactly 0700, with the set-id and sticky bits compared as well. A
        // folder with mode 0755 is refused, not corrected, and the message shows owner and mode in
        // octal so the user can put it right.
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
            report(Error(PasteboardErrorDomain, PasteboardStoreRefused,
                       QStringLiteral("Pasteboard store %1 refused: it must be a folder owned by "
                                      "user %2 with mode 0700 (found %3 owned by user %4, mode %5)")
                           .arg(store, QString::number(::geteuid()),
                               S_ISDIR(st.st_mode) ? QStringLiteral("a folder")
                                                   : QStringLiteral("no folder"),
                               QString::number(st.st_uid),
                               QString::number(st.st_mode & 07777, 8)
                                   .rightJustified(4, QLatin1Char('0')))),
                error);
            return false;
        }
        *path = store;
        return true;
    }

    // A lock on one pasteboard folder, held for the lifetime of the object.
    // Every change holds it exclusively; a reader holds it shared while it reads the header,
    // which a touch rewrites in place. The lock file is checked to still be the one in the
    // folder after locking, because a release may have removed the folder while this process
    // waited.
    class FolderLock
    {
    public:
        ~FolderLock()
        {
            // Closing the descriptor gives up the flock, so the lock ends on each return path of
            // the method that holds this object.
            if (m_fd >= 0)
                ::close(m_fd);
        }

        // With `missing`, a folder that does not exist (or was released) is not created: the
        // lock fails without an error and *missing is set.
        bool acquire(
            const QString &folder, Error *error, bool *missing = nullptr, int operation = LOCK_EX)
        {
            const QByteArray lockPath
                = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(LockFile));
            // An attempt is lost when the folder or its lock file is released between two steps.
            // The next one starts from mkdir again, and the limit keeps a steady stream of
            // releases from holding this process here forever.
            for (int attempt = 0; attempt < 100; ++attempt) {
                if (!missing && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0
                    && errno != EEXIST) {
                    report(ioError(QStringLiteral("create"), folder, errno), error);
                    return false;
                }
                // O_CLOEXEC keeps the descriptor out of programs this process starts, which would
                // otherwise hold the lock on after it was closed here. O_NOFOLLOW refuses a
                // symbolic link in the lock file's place.
                const int fd = ::open(lockPath.constData(),
                    O_RDWR | O_CLOEXEC | O_NOFOLLOW | (missing ? 0 : O_CREAT), 0600);
                if (fd < 0) {
                    // Nothing is created in this mode, so ENOENT means that the folder or its lock
                    // file is not there. Both count as a pasteboard that does not exist.
                    if (errno == ENOENT && missing) {
                        *missing = true;
                        return false;
                    }
                    if (errno == ENOENT)
                        continue; // the folder was released between mkdir and open
                    report(
                        ioError(QStringLiteral("open"), QFile::decodeName(lockPath), errno), error);
                    return false;
                }
                int rc;
                // flock waits until the other holders let go, and a signal may interrupt that
                // wait, so it is simply asked again.
                do {
                    rc = ::flock(fd, operation);
                } while (rc != 0 && errno == EINTR);
                struct stat locked {
                }, current {};
                // Device and inode of the locked descriptor must match the file now found under
                // the path. If a release removed the file and another process created a new one,
                // this lock is on a file nobody else will open, and two writers could work at
                // once.
                if (rc == 0 && ::fstat(fd, &locked) == 0
                    && ::lstat(lockPath.constData(), &current) == 0
                    && locked.st_ino == current.st_ino && locked.st_dev == current.st_dev) {
                    m_fd = fd;
                    return true;
                }
                // The close below may change errno, which the error message still needs.
                const int savedErrno = errno;
                ::close(fd);
                if (rc == 0 && missing && ::access(lockPath.constData(), F_OK) != 0) {
                    *missing = true; // released while this process waited for the lock
                    return false;
                }
                if (rc != 0) {
                    report(ioError(QStringLiteral("lock"), QFile::decodeName(lockPath), savedErrno),
                        error);
                    return false;
                }
            }
            // All attempts were lost to releases by others. EAGAIN tells the reader of the log
            // that the lock was busy, not broken.
            report(ioError(QStringLiteral("lock"), QFile::decodeName(lockPath), EAGAIN), error);
            return false;
        }

    private:
        int m_fd = -1;
    };

    // A pasteboard kept in the store. Nothing but the name is held between calls: each call opens
    // the folder again and works on what it finds, so changes by other processes are seen without
    // any notice. Each method that changes the contents keeps the exclusive lock until its write
    // is finished.
    class StoreBackend final : public PasteboardBackend
    {
    public:
        explicit StoreBackend(QString name)
            : m_name(std::move(name))
        {
        }

        // Reading does not create the pasteboard's folder. One that was never written, or was
        // released, reads as no items with the count 0, which is a success.
        std::optional<PasteboardContents> read(Error *error) override
        {
            QString folder;
            if (!openFolder(&folder, error))
                return std::nullopt;
            return readContents(folder, error);
        }

        bool modify(const std::function<void(PasteboardContents &)> &change, Error *error) override
        {
            QString folder;
            FolderLock lock;
            if (!openLocked(&folder, lock, error))
                return false;
            std::optional<PasteboardContents> contents = readContents(folder, error, true);
            if (!contents)
                contents = PasteboardContents {}; // unreadable contents were logged; start afresh
            // The lock has been held since before the read, so the change works on the newest
            // contents and no other process's change is lost in between. The change function
            // raises the count itself when it wants a new one; nothing here does it.
            change(*contents);
            return writeContents(folder, *contents, error);
        }

        qint64 replace(const QList<PasteboardItem> &items, Error *error) override
        {
            QString folder;
            FolderLock lock;
            if (!openLocked(&folder, lock, error))
                return -1;
            // Only the change count of what is replaced is read.
            PasteboardContents contents;
            // With a count of 7 in the file the new one is 8; with no file, or a damaged one, it
            // is 1. The old items are not parsed, so replacing a very large content costs only the
            // write of the new one.
            contents.changeCount = readChangeCount(folder).value_or(0) + 1;
            contents.items = items;
            return writeContents(folder, contents, error) ? contents.changeCount : -1;
        }

        bool modifyIf(const std::function<bool(const PasteboardContents &)> &condition,
            const std::function<void(PasteboardContents &)> &change, bool *applied,
            Error *error) override
        {
            *applied = false;
            QString folder;
            if (!openFolder(&folder, error))
                return false;
            FolderLock lock;
            bool missing = false;
            // A pasteboard without a folder returns true with *applied false, and the condition is
            // not asked. A lock that failed for another reason returns false.
            if (!lock.acquire(folder, error, &missing))
                return missing;
            // Unlike modify, contents that cannot be read end the call: the condition cannot be
            // judged on them, so they are not replaced with fresh ones.
            std::optional<PasteboardContents> contents = readContents(folder, error, true);
            if (!contents)
                return false;
            if (!condition(*contents))
                return true;
            // Condition, change and write happen under one exclusive lock, so what the condition
            // saw is what the change gets.
            change(*contents);
            *applied = writeContents(folder, *contents, error);
            return *applied;
        }

        bool release(Error *error)
        {
            QString folder;
            FolderLock lock;
            // The folder is created if it was missing, so a release of a pasteboard that does not
            // exist goes the same way as any other and succeeds.
            if (!openLocked(&folder, lock, error))
                return false;
            removeUnfinishedWrites(folder);
            // The lock file goes last, while its lock is still held. A process waiting on it gets
            // the lock once this one closes it, finds that the path no longer leads to the same
            // file, and then starts over or reports the pasteboard as missing.
            for (const char *file : { ContentsFile, LockFile }) {
                const QByteArray path
                    = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(file));
                if (::unlink(path.constData()) != 0 && errno != ENOENT) {
                    report(
                        ioError(QStringLiteral("remove"), QFile::decodeName(path), errno), error);
                    return false;
                }
            }
            ::rmdir(QFile::encodeName(folder).constData()); // stays when someone put more inside
            return true;
        }

    private:
        // The pasteboard's folder, locked for a change.
        bool openLocked(QString *folder, FolderLock &lock, Error *error) const
        {
            // The path is worked out first and the lock taken second. Since no `missing` is
            // passed, acquire creates the folder and the lock file when they are not there.
            return openFolder(folder, error) && lock.acquire(*folder, error);
        }

        bool openFolder(QString *folder, Error *error) const
        {
            QString store;
            // The store folder is made and checked on each call. The pasteboard's own folder is
            // only named here, not created.
            if (!openStore(&store, error))
                return false;
            *folder = store + QLatin1Char('/') + folderNameFor(m_name);
            return true;
        }

        // The contents file, open for reading with its change count read under the shared lock
        // (a touch rewrites the count in place); the rest of the file never changes in place, so
        // it can be read after the lock is let go. An fd of -1 and a count of 0 when there is no
        // contents file (never written, or released).
        struct OpenContents {
            int fd = -1;
            qint64 changeCount = 0;
            ~OpenContents()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        };

        // `locked`: this process holds the exclusive lock already (a second lock of its own
        // would wait for it forever).
        bool openContents(
            const QString &folder, OpenContents *contents, Error *error, bool locked = false) const
        {
            FolderLock lock;
            bool missing = false;
            // A missing folder or lock file is not a failure: the open below still decides whether
            // there is a file, and ENOENT there means an empty pasteboard.
            if (!locked && !lock.acquire(folder, error, &missing, LOCK_SH) && !missing)
                return false;
            const QString path = folder + QLatin1Char('/') + QLatin1String(ContentsFile);
            contents->fd
                = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (contents->fd < 0) {
                if (errno == ENOENT)
                    return true;
                report(ioError(QStringLiteral("read"), path, errno), error);
                return false;
            }
            // The lock is a local object, so it is let go on return, while the descriptor stays
            // with the caller for reading the items.
            if (const std::optional<qint64> count = readHeader(contents->fd)) {
                contents->changeCount = *count;
                return true;
            }
            reportDamaged(folder, contents->fd, error);
            return false;
        }

        void reportDamaged(const QString &folder, int fd, Error *error) const
        {
            struct stat st {
            };
            // The size is only for the message; it shows as 0 when it cannot be determined.
            const qint64 size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
            const QString path = folder + QLatin1Char('/') + QLatin1String(ContentsFile);
            report(Error(PasteboardErrorDomain, PasteboardStoreIOFailed,
                       QStringLiteral("Pasteboard %1: the contents file %2 is damaged (%3 bytes)")
                           .arg(m_name, path, QString::number(size))),
                error);
        }

        std::optional<PasteboardContents> readContents(
            const QString &folder, Error *error, bool locked = false) const
        {
            OpenContents file;
            if (!openContents(folder, &file, error, locked))
                return std::nullopt;
            PasteboardContents contents;
            contents.changeCount = file.changeCount;
            if (file.fd < 0)
                return contents;
            // The lock may be gone by now. A writer puts a new file under the name and does not
            // alter the items of this one, so the open descriptor keeps showing the old list
            // whole, even when another process replaces it during the loop below.
            const std::optional<QList<StoredItem>> layout = readLayout(file.fd);
            if (!layout) {
                reportDamaged(folder, file.fd, error);
                return std::nullopt;
            }
            for (const StoredItem &stored : *layout) {
                PasteboardItem item;
                for (const StoredEntry &entry : stored) {
                    const std::optional<QByteArray> data = readEntryData(file.fd, entry);
                    if (!data) {
                        report(ioError(QStringLiteral("read"),
                                   folder + QLatin1Char('/') + QLatin1String(ContentsFile), errno),
                            error);
                        return std::nullopt;
                    }
                    // Null data marks a type that was declared only. Calling setData for it would
                    // store empty data and lose that mark.
                    if (data->isNull())
                        item.declareType(entry.type);
                    else
                        item.setData(*data, entry.type);
                }
                contents.items.append(std::move(item));
            }
            return contents;
        }

        // Writes the new change count over the old one in the contents file. Readers take the
        // count under the shared lock and the items never change in place, so every reader sees
        // the old count or the new one with the same items; a kill cannot stop an eight-byte
        // write half-way.
        static bool writeCountInPlace(int fd, qint64 changeCount)
        {
            uchar bytes[8];
            // The same byte order as in the streamed header, at bytes 8 to 15: a count of 5 puts
            // seven zero bytes first and the 5 at byte 15.
            qToBigEndian<qint64>(changeCount, bytes);
            ssize_t n;
            do {
                n = ::pwrite(fd, bytes, sizeof bytes, ChangeCountOffset);
            } while (n < 0 && errno == EINTR);
            return n == sizeof bytes;
        }

        // Increments the change count under the exclusive lock, without touching the items.
        // With `expected`, only a pasteboard that exists with that count is touched; otherwise
        // one without (readable) contents becomes an empty pasteboard. The new count, 0 when
        // `expected` did not hold, -1 on an error.
        qint64 touchCount(std::optional<qint64> expected, Error *error)
        {
            QString folder;
            if (!openFolder(&folder, error))
                return -1;
            FolderLock lock;
            bool missing = false;
            // With `expected`, a missing folder is not created and gives 0, since there is nothing
            // that could hold that count. Without it, the folder is created and the touch goes on.
            if (!lock.acquire(folder, error, expected ? &missing : nullptr))
                return missing ? 0 : -1;
            const QString path = folder + QLatin1Char('/') + QLatin1String(ContentsFile);
            const int fd
                = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            // Kept at once, because reading the header or closing the descriptor may change errno
            // before the code below asks why the open failed.
            const int openErrno = errno;
            const std::optional<qint64> count = fd >= 0 ? readHeader(fd) : std::nullopt;
            // With a count of 7 in the file, touchIf(7) writes 8 and returns 8, while touchIf(6)
            // falls through and returns 0. A plain touch takes this path for whatever count the
            // header holds.
            if (count && (!expected || *count == *expected)) {
                const bool written = writeCountInPlace(fd, *count + 1);
                const int writeErrno = errno;
                ::close(fd);
                if (!written) {
                    report(ioError(QStringLiteral("write"), path, writeErrno), error);
                    return -1;
                }
                return *count + 1;
            }
            if (fd >= 0)
                ::close(fd);
            if (expected) {
                if (count)
                    return 0; // changed meanwhile
                if (fd >= 0 || openErrno != ENOENT) {
                    // Damaged or unreadable: what was read cannot be this state.
                    if (fd >= 0)
                        report(Error(PasteboardErrorDomain, PasteboardStoreIOFailed,
                                   QStringLiteral("Pasteboard %1: the contents file %2 is damaged")
                                       .arg(m_name, path)),
                            error);
                    else
                        report(ioError(QStringLiteral("read"), path, openErrno), error);
                    return -1;
                }
                // A folder without a contents file reads as the count 0, so an expected 0 holds
                // here and goes on to the first write; another number does not.
                if (*expected != 0)
                    return 0;
            }
            // Nothing to keep (never written, released or damaged): an empty pasteboard.
            PasteboardContents contents;
            // The first count is 1, as in replace, since 0 is what a pasteboard without a contents
            // file reads as.
            contents.changeCount = 1;
            return writeContents(folder, contents, error) ? 1 : -1;
        }

        int openItemsFile() override
        {
            QString folder;
            if (!openFolder(&folder, nullptr))
                return -1;
            // No lock is needed, as the descriptor serves to tell which file it is and not to read
            // it. Without a contents file the result is -1, which makes the mark invalid.
            return ::open(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(ContentsFile))
                              .constData(),
                O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }

        // The marked file is held open, so its identity cannot pass to a newer file.
        bool holdsItemsFile(int fd) override
        {
            QString folder;
            if (!openFolder(&folder, nullptr))
                return false;
            struct stat held {
            }, current {};
            // New items come as a new file, so the same device and inode mean the same items. A
            // touch that rewrites the count in place keeps the file, and a mark taken before it
            // still holds.
            return ::fstat(fd, &held) == 0
                && ::lstat(
                       QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(ContentsFile))
                           .constData(),
                       &current)
                == 0
                && held.st_ino == current.st_ino && held.st_dev == current.st_dev;
        }

        bool writeData(const QString &type, int fd, bool *found, Error *error) override
        {
            *found = false;
            QString folder;
            if (!openFolder(&folder, error))
                return false;
            OpenContents file;
            if (!openContents(folder, &file, error))
                return false;
            if (file.fd < 0)
                return true;
            // The layout gives the place of the data without loading it, so even a very large
            // entry is copied from file to descriptor without being held whole as an item.
            const std::optional<QList<StoredItem>> layout = readLayout(file.fd);
            if (!layout) {
                reportDamaged(folder, file.fd, error);
                return false;
            }
            for (const StoredItem &item : *layout) {
                for (const StoredEntry &entry : item) {
                    // The first entry with this type decides, going through the items in order. If
                    // it was declared without data, the search ends there, even when a later item
                    // has data for the type.
                    if (entry.type != type)
                        continue;
                    if (entry.length < 0)
                        return true; // declared only: no data
                    *found = true;
                    // *found is set before the copy, so after a failed copy it is true while the
                    // result is false: the data exists but could not be passed on.
                    if (!copyFileToDescriptor(file.fd, entry.offset, entry.length, fd)) {
                        report(ioError(QStringLiteral("copy the data of"),
                                   folder + QLatin1Char('/') + QLatin1String(ContentsFile), errno),
                            error);
                        return false;
                    }
                    return true;
                }
            }
            return true;
        }

        qint64 touch(Error *error) override { return touchCount(std::nullopt, error); }

        qint64 touchIf(qint64 changeCount, Error *error) override
        {
            return touchCount(changeCount, error);
        }

        // The change count of the contents file, read under the caller's exclusive lock;
        // nothing when there is none or it is damaged.
        std::optional<qint64> readChangeCount(const QString &folder) const
        {
            const int fd
                = ::open(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(ContentsFile))
                             .constData(),
                    O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                return std::nullopt;
            const std::optional<qint64> count = readHeader(fd);
            ::close(fd);
            return count;
        }

        // The caller must hold the exclusive lock, or the temporary file of a writer still at work
        // would be deleted under it. A folder that cannot be opened is left as it is, without an
        // error.
        static void removeUnfinishedWrites(const QString &folder)
        {
            // Read by hand: a name filter would compile a pattern on every change.
            DIR *dir = ::opendir(QFile::encodeName(folder).constData());
            if (!dir)
                return;
            // The prefix comes from the code that writes the temporary files, so both sides agree
            // on the names. Files with the older fixed name are removed as well.
            const QByteArray unfinished
                = QFile::encodeName(atomicWriteTemporaryPrefix(QLatin1String(ContentsFile)));
            while (const dirent *entry = ::readdir(dir)) {
                const QByteArrayView name(entry->d_name);
                if (entry->d_type != DT_DIR
                    && (name.startsWith(unfinished) || name == QByteArrayView(ContentsTempFile)))
                    ::unlinkat(::dirfd(dir), entry->d_name, 0);
            }
            ::closedir(dir);
        }

        // Writes the contents beside the file and puts it in place; the old contents stay
        // whole when the new ones cannot be written.
        bool writeContents(
            const QString &folder, const PasteboardContents &contents, Error *error) const
        {
            const QString target = folder + QLatin1Char('/') + QLatin1String(ContentsFile);
            // Under the exclusive lock no one else writes: a half-written file is a killed
            // writer's.
            removeUnfinishedWrites(folder);
            Error failure;
            // The lambda streams straight into the device it is given, so no second copy of all
            // items is built in memory first.
            if (writeFileAtomicallyWith(
                    target,
                    [&contents](QIODevice &device) {
                        QDataStream out(&device);
                        serialize(out, contents);
                    },
                    &failure))
                return true;
            // The debug description is preferred for the log; the localized text is used when
            // there is none.
            report(
                ioError(QStringLiteral("write"), target,
                    failure.userInfo
                        .value(QStringLiteral("NSDebugDescription"), failure.localizedDescription())
                        .toString()),
                error);
            return false;
        }

        // The pasteboard's own name, as used in messages. folderNameFor turns it into the folder
        // name for each call.
        QString m_name;
    };

    std::mutex &providerMutex()
    {
        // Built on first use, so a factory can be set even while other static objects are still
        // being constructed.
        static std::mutex m;
        return m;
    }

    Pasteboard::ProviderFactory &providerFactory()
    {
        // To be read or written only with providerMutex held; general and
        // setGeneralProviderFactory both do so.
        static Pasteboard::ProviderFactory factory;
        return factory;
    }

    bool guiApplicationExists()
    {
        const QCoreApplication *app = QCoreApplication::instance();
        // Asking by class name needs no Qt GUI header here, and it also holds for QApplication,
        // which derives from QGuiApplication.
        return app && app->inherits("QGuiApplication");
    }

} // namespace

// ---------------------------------------------------------------------------------------------
// PasteboardBackend

bool PasteboardBackend::modifyIf(const std::function<bool(const PasteboardContents &)> &condition,
    const std::function<void(PasteboardContents &)> &change, bool *applied, Error *error)
{
    *applied = false;
    // Asked first, so a state that fails the condition is not written back at all.
    const std::optional<PasteboardContents> current = read(error);
    if (!current)
        return false;
    // A condition that does not hold is a success with *applied false, so callers can tell
    // "changed meanwhile" from a failure.
    if (!condition(*current))
        return true;
    return modify(
        [&](PasteboardContents &c) {
            // The condition is asked a second time because the contents may have changed between
            // the read above and this modify. Without it, a change meant for the old state could
            // overwrite a newer one.
            if (condition(c)) {
                change(c);
                *applied = true;
            }
        },
        error);
}

// ---------------------------------------------------------------------------------------------
// Pasteboard

Pasteboard::Pasteboard(QString name, std::shared_ptr<PasteboardBackend> backend)
    : m_name(std::move(name))
    , m_backend(std::move(backend))
{
}

Pasteboard Pasteboard::general()
{
    ProviderFactory factory;
    {
        std::lock_guard lock(providerMutex());
        // The factory is copied under the lock and called after it, so a factory that itself sets
        // another one, or takes long, does not block on this mutex or hold others up.
        factory = providerFactory();
    }
    if (factory && guiApplicationExists()) {
        // A factory may return null, and then the general pasteboard is the stored one, as it is
        // in a program without a GUI application.
        if (std::shared_ptr<PasteboardBackend> provider = factory())
            return Pasteboard(QLatin1String(GeneralPasteboardName), std::move(provider));
    }
    const QString name = QLatin1String(GeneralPasteboardName);
    return Pasteboard(name, std::make_shared<StoreBackend>(name));
}

Pasteboard Pasteboard::find()
{
    return named(QLatin1String(FindPasteboardName));
}

Pasteboard Pasteboard::named(const QString &name)
{
    // An empty name is a caller's mistake and raises an exception; it does not go through an
    // Error.
    if (name.isEmpty())
        throw Exception(InvalidArgumentException, QStringLiteral("A pasteboard needs a name"));
    // Asking for "general" by name means the general pasteboard, whichever backs it.
    if (name == QLatin1String(GeneralPasteboardName))
        return general();
    // Nothing is touched on disk yet: the folder of the pasteboard appears with its first change.
    return Pasteboard(name, std::make_shared<StoreBackend>(name));
}

Pasteboard Pasteboard::withUniqueName()
{
    // A new UUID keeps the name apart from others. Once it has been written, nothing here but
    // releaseGlobally removes its folder.
    return named(QStringLiteral("vx-unique-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

QString Pasteboard::storePath()
{
    // The same path that openStore builds, without creating or checking it. The two have to be
    // changed together.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QStringLiteral("/vermilox/pasteboards");
}

void Pasteboard::setGeneralProviderFactory(ProviderFactory factory)
{
    std::lock_guard lock(providerMutex());
    // This affects later calls of general; a Pasteboard that was made before keeps the backend it
    // has.
    providerFactory() = std::move(factory);
}

std::optional<PasteboardContents> Pasteboard::contents(Error *error) const
{
    return m_backend->read(error);
}

qint64 PasteboardBackend::touch(Error *error)
{
    qint64 count = -1;
    // The count is taken inside the change, from the contents actually being written. It is
    // returned only if the write succeeded, otherwise the result is -1.
    const bool ok = modify([&](PasteboardContents &c) { count = ++c.changeCount; }, error);
    return ok ? count : -1;
}

qint64 Pasteboard::touchContents(Error *error)
{
    return m_backend->touch(error);
}

qint64 PasteboardBackend::touchIf(qint64 changeCount, Error *error)
{
    qint64 count = -1;
    bool applied = false;
    const bool ok
        = modifyIf([&](const PasteboardContents &c) { return c.changeCount == changeCount; },
            [&](PasteboardContents &c) { count = ++c.changeCount; }, &applied, error);
    // Three outcomes: -1 for an error, 0 when the count was no longer the expected one, and
    // otherwise the new count. Expecting 4 and finding 4 gives 5.
    if (!ok)
        return -1;
    return applied ? count : 0;
}

qint64 Pasteboard::touchContentsIfUnchanged(qint64 changeCount, Error *error)
{
    return m_backend->touchIf(changeCount, error);
}

bool PasteboardBackend::writeData(const QString &type, int fd, bool *found, Error *error)
{
    *found = false;
    const std::optional<PasteboardContents> contents = read(error);
    if (!contents)
        return false;
    for (const PasteboardItem &item : contents->items) {
        if (!item.hasType(type))
            continue;
        // The first item that has the type decides. If it was only declared there, the data is
        // null, *found stays false and zero bytes are written.
        const QByteArray data = item.dataForType(type);
        *found = !data.isNull();
        if (!writeAllToDescriptor(fd, data.constData(), data.size())) {
            report(ioError(QStringLiteral("write"), QStringLiteral("the output"), errno), error);
            return false;
        }
        return true;
    }
    return true;
}

bool Pasteboard::writeDataForType(const QString &type, int fd, bool *found, Error *error) const
{
    // Backends set *found without testing it for null, so a caller who does not care gets a local
    // one in its place.
    bool foundHere = false;
    return m_backend->writeData(type, fd, found ? found : &foundHere, error);
}

qint64 PasteboardBackend::replace(const QList<PasteboardItem> &items, Error *error)
{
    qint64 count = -1;
    // Goes through modify and therefore reads the old items just to drop them. StoreBackend
    // overrides this and reads the old count alone.
    const bool ok = modify(
        [&](PasteboardContents &c) {
            c.items = items;
            count = ++c.changeCount;
        },
        error);
    return ok ? count : -1;
}

bool Pasteboard::change(const std::function<void(PasteboardContents &)> &change, Error *error)
{
    // The change function sees the contents as the backend holds them now. The methods below that
    // return a count raise it inside this function, as the backend does not.
    return m_backend->modify(change, error);
}

qint64 Pasteboard::changeCount(Error *error) const
{
    const std::optional<PasteboardContents> c = contents(error);
    // 0 stands for a failed read as well as for a pasteboard that was never written; only the
    // error tells them apart. The items are read along with the count.
    return c ? c->changeCount : 0;
}

qint64 Pasteboard::clearContents(Error *error)
{
    qint64 count = -1;
    const bool ok = change(
        [&](PasteboardContents &c) {
            // Only the items go. The count rises and does not start again, so others who remember
            // the old one notice the clearing.
            c.items.clear();
            count = ++c.changeCount;
        },
        error);
    return ok ? count : -1;
}

qint64 Pasteboard::declareTypes(const QStringList &types, Error *error)
{
    qint64 count = -1;
    const bool ok = change(
        [&](PasteboardContents &c) {
            c.items.clear();
            PasteboardItem item;
            for (const QString &type : types)
                item.declareType(type);
            // All types go into one item, and a type named twice is declared once: "a", "b", "a"
            // gives one item with "a" and "b". An empty list leaves no item at all, like
            // clearContents.
            if (!item.isEmpty())
                c.items.append(item);
            count = ++c.changeCount;
        },
        error);
    return ok ? count : -1;
}

bool Pasteboard::setData(const QByteArray &data, const QString &type, Error *error)
{
    return change(
        [&](PasteboardContents &c) {
            // The data goes into the first item, which is created when there is none. The change
            // count stays the same: after declareTypes returned 5, filling in the data leaves it
            // at 5.
            if (c.items.isEmpty())
                c.items.append(PasteboardItem());
            c.items.first().setData(data, type);
        },
        error);
}

bool Pasteboard::setString(const QString &string, const QString &type, Error *error)
{
    return setData(string.toUtf8(), type, error);
}

QByteArray Pasteboard::dataForType(const QString &type, Error *error) const
{
    const std::optional<PasteboardContents> c = contents(error);
    if (c) {
        // The search ends at the first item with the type, even if it was declared there without
        // data. The null result is then the same as for an unknown type or a failed read.
        for (const PasteboardItem &item : c->items)
            if (item.hasType(type))
                return item.dataForType(type);
    }
    return {};
}

QString Pasteboard::stringForType(const QString &type, Error *error) const
{
    const QByteArray data = dataForType(type, error);
    return textOfUtf8(data);
}

QStringList Pasteboard::types(Error *error) const
{
    QStringList result;
    if (const std::optional<PasteboardContents> c = contents(error)) {
        // Each type is listed once, where it first appears: items with "a", "b" and with "b", "c"
        // give "a", "b", "c".
        for (const PasteboardItem &item : c->items)
            for (const QString &type : item.types())
                if (!result.contains(type))
                    result.append(type);
    }
    return result;
}

qint64 Pasteboard::replaceContents(const QList<PasteboardItem> &items, Error *error)
{
    return m_backend->replace(items, error);
}

qint64 Pasteboard::replaceContentsIfUnchanged(
    const QList<PasteboardItem> &items, qint64 changeCount, Error *error)
{
    qint64 count = -1;
    bool applied = false;
    // The comparison and the replacement belong to one modifyIf, so a change by another process
    // between the two cannot be overwritten. With 4 expected and found, the result is 5; with
    // another count found it is 0 and the items stay.
    const bool ok = m_backend->modifyIf(
        [&](const PasteboardContents &c) { return c.changeCount == changeCount; },
        [&](PasteboardContents &c) {
            c.items = items;
            count = ++c.changeCount;
        },
        &applied, error);
    if (!ok)
        return -1;
    return applied ? count : 0;
}

qint64 Pasteboard::replaceWithString(const QString &string, const QString &type, Error *error)
{
    PasteboardItem item;
    item.setString(string, type);
    return replaceContents({ item }, error);
}

bool Pasteboard::writeItems(const QList<PasteboardItem> &items, Error *error)
{
    // The new items go behind those already there and the change count is not raised. A caller who
    // wants to replace the contents clears them first or uses replaceContents.
    return change([&](PasteboardContents &c) { c.items.append(items); }, error);
}

QList<PasteboardItem> Pasteboard::items(Error *error) const
{
    const std::optional<PasteboardContents> c = contents(error);
    // An empty list is returned for a failed read too, so a caller who must know the difference
    // passes an error.
    return c ? c->items : QList<PasteboardItem>();
}

PasteboardItemsMark::~PasteboardItemsMark()
{
    // The mark owns its descriptor. While it is open, the system cannot give the file's inode to a
    // newer one, which is what makes the comparison in holdsItemsFile reliable.
    if (m_fd >= 0)
        ::close(m_fd);
}

PasteboardItemsMark Pasteboard::markItems() const
{
    return PasteboardItemsMark(m_backend->openItemsFile());
}

bool Pasteboard::stillHoldsItems(const PasteboardItemsMark &mark) const
{
    // A mark taken when there was no contents file is invalid and does not hold, even if there
    // still is none.
    return mark.isValid() && m_backend->holdsItemsFile(mark.descriptor());
}

bool Pasteboard::releaseGlobally(Error *error)
{
    // Removing files is something only the store can do, so release is not part of the backend
    // interface and is reached through the cast.
    if (auto *store = dynamic_cast<StoreBackend *>(m_backend.get()))
        return store->release(error);
    return clearContents(error) >= 0; // the clipboard cannot be released, only emptied
}

} // namespace vx
