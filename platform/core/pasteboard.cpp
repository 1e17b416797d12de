#include "platform/core/pasteboard.h"

#include "platform/core/log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <mutex>

#include <cerrno>
#include <cstring>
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
    for (const auto &entry : m_entries)
        if (entry.first == type)
            return true;
    return false;
}

QByteArray PasteboardItem::dataForType(const QString &type) const
{
    for (const auto &[t, data] : m_entries)
        if (t == type)
            return data;
    return {};
}

QString PasteboardItem::stringForType(const QString &type) const
{
    const QByteArray data = dataForType(type);
    return data.isNull() ? QString() : QString::fromUtf8(data);
}

void PasteboardItem::setData(const QByteArray &data, const QString &type)
{
    // Null marks "declared without data", so stored data is never null, even when empty.
    const QByteArray stored = data.isNull() ? QByteArray("", 0) : data;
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
    if (!hasType(type))
        m_entries.append({ type, QByteArray() });
}

bool PasteboardItem::isComplete() const
{
    for (const auto &entry : m_entries)
        if (entry.second.isNull())
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The per-user store

void writePasteboardItems(QDataStream &out, const QList<PasteboardItem> &items)
{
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
        if (in.status() != QDataStream::Ok || length == 0xFFFFFFFFu)
            return {};
        const QIODevice *device = in.device();
        const bool sized = device && !device->isSequential();
        if (sized && qint64(length) > device->size() - device->pos()) {
            in.setStatus(QDataStream::ReadPastEnd);
            return {};
        }
        QByteArray data("", 0);
        // Without a size to check against, the buffer grows only as the bytes come.
        constexpr quint32 slice = 1u << 24;
        if (sized)
            data.resize(qsizetype(length));
        for (quint32 done = 0; done < length;) {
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
    constexpr quint32 ContentsVersion = 1;
    constexpr const char *ContentsFile = "contents";
    constexpr const char *ContentsTempFile = "contents.new";
    constexpr const char *LockFile = "lock";

    // The contents file is streamed to and from the file itself, so an item's data is copied
    // once between the file and its own buffer, whatever its size.
    void serialize(QDataStream &out, const PasteboardContents &contents, bool withItems = true)
    {
        out.setVersion(QDataStream::Qt_6_4);
        out << ContentsMagic << ContentsVersion << contents.changeCount;
        if (withItems)
            writePasteboardItems(out, contents.items);
    }

    // The change count of the file's header; nothing when the header is damaged.
    std::optional<qint64> deserializeHeader(QDataStream &in)
    {
        in.setVersion(QDataStream::Qt_6_4);
        quint32 magic = 0, version = 0;
        qint64 changeCount = 0;
        in >> magic >> version >> changeCount;
        if (in.status() != QDataStream::Ok || magic != ContentsMagic || version != ContentsVersion
            || changeCount < 0)
            return std::nullopt;
        return changeCount;
    }

    std::optional<PasteboardContents> deserialize(QDataStream &in)
    {
        PasteboardContents contents;
        const std::optional<qint64> changeCount = deserializeHeader(in);
        if (!changeCount)
            return std::nullopt;
        contents.changeCount = *changeCount;
        if (!readPasteboardItems(in, &contents.items) || !in.atEnd())
            return std::nullopt;
        return contents;
    }

    // A folder name for any pasteboard name: no separators, no dot names, bounded length.
    QString folderNameFor(const QString &name)
    {
        QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArray(), ".~"));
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

    Error ioError(const QString &what, const QString &path, int errnoValue)
    {
        return ioError(what, path, QString::fromLocal8Bit(std::strerror(errnoValue)));
    }

    void report(const Error &e, Error *error)
    {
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
        for (const QString &dir : { parent, store }) {
            if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) {
                report(ioError(QStringLiteral("create"), dir, errno), error);
                return false;
            }
        }
        struct stat st {
        };
        if (::lstat(QFile::encodeName(store).constData(), &st) != 0) {
            report(ioError(QStringLiteral("inspect"), store, errno), error);
            return false;
        }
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

    // An exclusive lock on one pasteboard folder, held for the lifetime of the object. The lock
    // file is checked to still be the one in the folder after locking, because a release may
    // have removed the folder while this process waited.
    class FolderLock
    {
    public:
        ~FolderLock()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }

        // With `missing`, a folder that does not exist (or was released) is not created: the
        // lock fails without an error and *missing is set.
        bool acquire(const QString &folder, Error *error, bool *missing = nullptr)
        {
            const QByteArray lockPath
                = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(LockFile));
            for (int attempt = 0; attempt < 100; ++attempt) {
                if (!missing && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0
                    && errno != EEXIST) {
                    report(ioError(QStringLiteral("create"), folder, errno), error);
                    return false;
                }
                const int fd = ::open(lockPath.constData(),
                    O_RDWR | O_CLOEXEC | O_NOFOLLOW | (missing ? 0 : O_CREAT), 0600);
                if (fd < 0) {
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
                do {
                    rc = ::flock(fd, LOCK_EX);
                } while (rc != 0 && errno == EINTR);
                struct stat locked {
                }, current {};
                if (rc == 0 && ::fstat(fd, &locked) == 0
                    && ::lstat(lockPath.constData(), &current) == 0
                    && locked.st_ino == current.st_ino && locked.st_dev == current.st_dev) {
                    m_fd = fd;
                    return true;
                }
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
            report(ioError(QStringLiteral("lock"), QFile::decodeName(lockPath), EAGAIN), error);
            return false;
        }

    private:
        int m_fd = -1;
    };

    class StoreBackend final : public PasteboardBackend
    {
    public:
        explicit StoreBackend(QString name)
            : m_name(std::move(name))
        {
        }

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
            std::optional<PasteboardContents> contents = readContents(folder, error);
            if (!contents)
                contents = PasteboardContents {}; // unreadable contents were logged; start afresh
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
            if (!lock.acquire(folder, error, &missing))
                return missing;
            std::optional<PasteboardContents> contents = readContents(folder, error);
            if (!contents)
                return false;
            if (!condition(*contents))
                return true;
            change(*contents);
            *applied = writeContents(folder, *contents, error);
            return *applied;
        }

        bool release(Error *error)
        {
            QString folder;
            FolderLock lock;
            if (!openLocked(&folder, lock, error))
                return false;
            for (const char *file : { ContentsFile, ContentsTempFile, LockFile }) {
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
            return openFolder(folder, error) && lock.acquire(*folder, error);
        }

        bool openFolder(QString *folder, Error *error) const
        {
            QString store;
            if (!openStore(&store, error))
                return false;
            *folder = store + QLatin1Char('/') + folderNameFor(m_name);
            return true;
        }

        std::optional<PasteboardContents> readContents(const QString &folder, Error *error) const
        {
            const QString path = folder + QLatin1Char('/') + QLatin1String(ContentsFile);
            const int fd
                = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                if (errno == ENOENT)
                    return PasteboardContents {}; // never written, or released
                report(ioError(QStringLiteral("read"), path, errno), error);
                return std::nullopt;
            }
            QFile file;
            const bool opened = file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
            if (!opened)
                ::close(fd);
            std::optional<PasteboardContents> contents;
            if (opened) {
                QDataStream in(&file);
                contents = deserialize(in);
            }
            if (!contents)
                report(
                    Error(PasteboardErrorDomain, PasteboardStoreIOFailed,
                        QStringLiteral("Pasteboard %1: the contents file %2 is damaged (%3 bytes)")
                            .arg(m_name, path, QString::number(opened ? file.size() : 0))),
                    error);
            return contents;
        }

        qint64 touch(Error *error) override
        {
            QString folder;
            FolderLock lock;
            if (!openLocked(&folder, lock, error))
                return -1;
            QFile old(folder + QLatin1Char('/') + QLatin1String(ContentsFile));
            std::optional<qint64> count;
            if (old.open(QIODevice::ReadOnly)) {
                QDataStream in(&old);
                count = deserializeHeader(in);
            }
            if (!count) {
                // Nothing to keep (never written, released or damaged): an empty pasteboard.
                PasteboardContents contents;
                contents.changeCount = 1;
                return writeContents(folder, contents, error) ? 1 : -1;
            }
            // A new header, then the items' bytes as they are, copied by the system.
            const qint64 body = old.pos();
            PasteboardContents header;
            header.changeCount = *count + 1;
            const bool ok = writeContents(folder, header, error, [&](QFile &out) {
                return copyRest(old, body, out);
            });
            return ok ? header.changeCount : -1;
        }

        // Copies the file from `from` to its end after what `out` holds.
        static bool copyRest(QFile &in, qint64 from, QFile &out)
        {
            if (!out.flush())
                return false;
            loff_t inOffset = from;
            const qint64 size = in.size();
            while (inOffset < size) {
                const ssize_t n = ::copy_file_range(
                    in.handle(), &inOffset, out.handle(), nullptr, size_t(size - inOffset), 0);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    // Not offered between these files: copy through memory, a slice at a time.
                    if (!in.seek(inOffset))
                        return false;
                    while (!in.atEnd()) {
                        const QByteArray slice = in.read(1 << 20);
                        if (slice.isEmpty() || out.write(slice) != slice.size())
                            return false;
                    }
                    return true;
                }
            }
            return true;
        }

        // The change count of the contents file; nothing when there is none or it is damaged.
        std::optional<qint64> readChangeCount(const QString &folder) const
        {
            QFile file(folder + QLatin1Char('/') + QLatin1String(ContentsFile));
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            QDataStream in(&file);
            return deserializeHeader(in);
        }

        // Writes the contents beside the file and puts it in place; with `more`, only the header of
    // the contents is written, and `more` adds the rest.
        bool writeContents(const QString &folder, const PasteboardContents &contents, Error *error,
            const std::function<bool(QFile &)> &more = {}) const
        {
            const QString temp = folder + QLatin1Char('/') + QLatin1String(ContentsTempFile);
            const QString target = folder + QLatin1Char('/') + QLatin1String(ContentsFile);
            const int fd = ::open(QFile::encodeName(temp).constData(),
                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                report(ioError(QStringLiteral("write"), temp, errno), error);
                return false;
            }
            QFile file;
            if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                ::unlink(QFile::encodeName(temp).constData());
                report(ioError(QStringLiteral("write"), temp, file.errorString()), error);
                return false;
            }
            QDataStream out(&file);
            serialize(out, contents, !more);
            const bool written
                = out.status() == QDataStream::Ok && (!more || more(file)) && file.flush();
            const QString reason = file.errorString();
            file.close();
            if (!written) {
                ::unlink(QFile::encodeName(temp).constData());
                report(ioError(QStringLiteral("write"), temp, reason), error);
                return false;
            }
            if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData())
                != 0) {
                report(ioError(QStringLiteral("replace"), target, errno), error);
                return false;
            }
            return true;
        }

        QString m_name;
    };

    std::mutex &providerMutex()
    {
        static std::mutex m;
        return m;
    }

    Pasteboard::ProviderFactory &providerFactory()
    {
        static Pasteboard::ProviderFactory factory;
        return factory;
    }

    bool guiApplicationExists()
    {
        const QCoreApplication *app = QCoreApplication::instance();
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
    if (!condition(*current))
        return true;
    return modify(
        [&](PasteboardContents &c) {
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
        factory = providerFactory();
    }
    if (factory && guiApplicationExists()) {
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
    if (name.isEmpty())
        throw Exception(InvalidArgumentException, QStringLiteral("A pasteboard needs a name"));
    // Asking for "general" by name means the general pasteboard, whichever backs it.
    if (name == QLatin1String(GeneralPasteboardName))
        return general();
    return Pasteboard(name, std::make_shared<StoreBackend>(name));
}

Pasteboard Pasteboard::withUniqueName()
{
    return named(QStringLiteral("vx-unique-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

QString Pasteboard::storePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QStringLiteral("/vermilox/pasteboards");
}

void Pasteboard::setGeneralProviderFactory(ProviderFactory factory)
{
    std::lock_guard lock(providerMutex());
    providerFactory() = std::move(factory);
}

std::optional<PasteboardContents> Pasteboard::contents(Error *error) const
{
    return m_backend->read(error);
}

qint64 PasteboardBackend::touch(Error *error)
{
    qint64 count = -1;
    const bool ok = modify([&](PasteboardContents &c) { count = ++c.changeCount; }, error);
    return ok ? count : -1;
}

qint64 Pasteboard::touchContents(Error *error)
{
    return m_backend->touch(error);
}

qint64 PasteboardBackend::replace(const QList<PasteboardItem> &items, Error *error)
{
    qint64 count = -1;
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
    return m_backend->modify(change, error);
}

qint64 Pasteboard::changeCount(Error *error) const
{
    const std::optional<PasteboardContents> c = contents(error);
    return c ? c->changeCount : 0;
}

qint64 Pasteboard::clearContents(Error *error)
{
    qint64 count = -1;
    const bool ok = change(
        [&](PasteboardContents &c) {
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
        for (const PasteboardItem &item : c->items)
            if (item.hasType(type))
                return item.dataForType(type);
    }
    return {};
}

QString Pasteboard::stringForType(const QString &type, Error *error) const
{
    const QByteArray data = dataForType(type, error);
    return data.isNull() ? QString() : QString::fromUtf8(data);
}

QStringList Pasteboard::types(Error *error) const
{
    QStringList result;
    if (const std::optional<PasteboardContents> c = contents(error)) {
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
    return change([&](PasteboardContents &c) { c.items.append(items); }, error);
}

QList<PasteboardItem> Pasteboard::items(Error *error) const
{
    const std::optional<PasteboardContents> c = contents(error);
    return c ? c->items : QList<PasteboardItem>();
}

bool Pasteboard::releaseGlobally(Error *error)
{
    if (auto *store = dynamic_cast<StoreBackend *>(m_backend.get()))
        return store->release(error);
    return clearContents(error) >= 0; // the clipboard cannot be released, only emptied
}

} // namespace vx
