#include "platform/core/rtfd.h"

#include "platform/core/atomicfile.h"
#include "platform/core/format.h"
#include "platform/core/log.h"
#include "platform/core/readbudget.h"
#include "platform/core/rtfwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::Rtfd
{

namespace
{

    // Flat form: magic and version, the number of files, then per file the length of its UTF-8
    // name, the name, the length of its data and the data. Numbers are big-endian; name lengths
    // are 32-bit, data lengths 64-bit.
    constexpr char FlatMagic[8] = { 'V', 'X', 'R', 'T', 'F', 'D', '\0', '\1' };
    constexpr quint32 MaxNameLength = 4096;

    Error readError(const QString &message)
    {
        return Error(RtfErrorDomain, RtfReadCorruptError, message);
    }

    Error writeError(const QString &path, const QString &reason)
    {
        return Error(RtfErrorDomain, RtfWriteError,
            QVariantMap {
                { LocalizedDescriptionKey,
                    format("The RTFD folder “%@” could not be written: %@.", path, reason) },
                { FilePathErrorKey, path } });
    }

    QString extensionFor(const QByteArray &data)
    {
        if (data.startsWith("\x89PNG\r\n\x1a\n"))
            return QStringLiteral(".png");
        if (data.startsWith("\xFF\xD8"))
            return QStringLiteral(".jpg");
        return {};
    }

    // A file name for an attachment: its own name made safe, or a generic one.
    QString baseName(const TextAttachment &attachment)
    {
        QString name = attachment.fileName.section(u'/', -1);
        name.removeIf([](QChar c) { return c.unicode() < 0x20; });
        name = name.trimmed();
        if (!isSafeFileName(name)
            || name.compare(QLatin1String(TextFileName), Qt::CaseInsensitive) == 0)
            name = QStringLiteral("Attachment") + extensionFor(attachment.data);
        return name;
    }

    // Gives every attachment a unique name (compared without case, so the folder also works on
    // case-insensitive disks); equal attachments under the same name share one file.
    class NameAllocator
    {
    public:
        // The name the attachment is stored under, and whether that file is new.
        std::pair<QString, bool> allocate(const TextAttachment &attachment)
        {
            const QString wanted = baseName(attachment);
            const qsizetype dot = wanted.lastIndexOf(u'.');
            const QString stem = dot > 0 ? wanted.left(dot) : wanted;
            const QString suffix = dot > 0 ? wanted.mid(dot) : QString();
            QString name = wanted;
            for (int n = 1;; ++n) {
                const auto found = m_used.constFind(name.toLower());
                if (found == m_used.constEnd()) {
                    m_used.insert(name.toLower(), attachment.data);
                    return { name, true };
                }
                // One picture used many times shares its bytes: no need to compare them.
                if ((found->constData() == attachment.data.constData()
                        && found->size() == attachment.data.size())
                    || *found == attachment.data)
                    return { name, false };
                name = stem + u' ' + QString::number(n) + suffix;
            }
        }

    private:
        QHash<QString, QByteArray> m_used;
    };

    // The contents of a file of an RTFD folder: a regular file directly inside it, never read
    // through a link (the link may point anywhere), nor a FIFO or a device, which could block
    // or never end. Nothing, with the reason in *why, for anything else or a file larger than
    // `largest` bytes (no limit when negative).
    std::optional<QByteArray> readFolderEntry(
        const QString &folder, const QString &name, qint64 largest, QString *why = nullptr)
    {
        const auto refuse = [why](const QString &reason) -> std::optional<QByteArray> {
            if (why)
                *why = reason;
            return std::nullopt;
        };
        if (!isSafeFileName(name))
            return refuse(QStringLiteral("its name leads outside the folder"));
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return refuse(errno == ELOOP ? QStringLiteral("it is a symbolic link")
                                         : QString::fromLocal8Bit(std::strerror(errno)));
        struct stat status {
        };
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            return refuse(QStringLiteral("it is no regular file"));
        }
        if (largest >= 0 && status.st_size > largest) {
            ::close(fd);
            return refuse(QStringLiteral("it is larger than %1 bytes").arg(largest));
        }
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return refuse(file.errorString());
        }
        // Read no further than the limit, whatever the file has grown to since.
        QByteArray data = largest >= 0 ? file.read(largest + 1) : file.readAll();
        if (largest >= 0 && data.size() > largest)
            return refuse(QStringLiteral("it is larger than %1 bytes").arg(largest));
        return data;
    }

} // namespace

bool isSafeFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(u'/') && !name.contains(QChar(0));
}

QList<File> files(const AttributedString &text, const QVariantMap &documentAttributes)
{
    QList<File> result { { QString::fromLatin1(TextFileName), {} } };
    RtfWriteOptions options;
    options.fileReferences = true;
    NameAllocator names;
    const QString &string = text.string();
    text.enumerateAttribute(AttachmentAttributeName, Range { 0, text.length() },
        [&](const QVariant &value, Range range, bool *) {
            if (!value.isValid() || !value.canConvert<TextAttachment>())
                return;
            const TextAttachment attachment = value.value<TextAttachment>();
            // An attachment without data is a picture the document never held: it gets no
            // file (an empty file of its name would stand for it).
            if (attachment.data.isEmpty())
                return;
            for (qsizetype i = range.location; i < range.end(); ++i) {
                if (string[i] != AttachmentCharacter)
                    continue;
                const auto [name, isNew] = names.allocate(attachment);
                options.attachmentFileNames.insert(i, name);
                if (isNew)
                    result.append({ name, attachment.data });
            }
        });
    result.first().data = RtfWriter(options).write(text, documentAttributes);
    return result;
}

std::optional<RichTextDocument> fromFiles(
    const QList<File> &files, Error *error, const RtfReadOptions &options)
{
    const File *rtf = nullptr;
    QHash<QString, const File *> byName;
    for (const File &file : files) {
        if (file.name == QLatin1String(TextFileName))
            rtf = &file;
        byName.insert(file.name, &file);
    }
    if (!rtf) {
        if (error)
            *error = readError(QStringLiteral("The RTFD data has no TXT.rtf."));
        return std::nullopt;
    }
    RtfReadOptions readOptions = options;
    if (readOptions.sourceSize < 0) {
        readOptions.sourceSize = 0;
        for (const File &file : files)
            readOptions.sourceSize += file.data.size();
    }
    readOptions.attachmentLoader = [&byName](const QString &name) -> std::optional<QByteArray> {
        const File *file = byName.value(name);
        if (!file)
            return std::nullopt;
        return file->data;
    };
    std::optional<RichTextDocument> document = RtfReader(readOptions).read(rtf->data, error);
    if (document)
        document->documentAttributes.insert(
            DocumentAttribute::DocumentType, QString(RtfdDocumentType));
    return document;
}

std::optional<RichTextDocument> readFolder(
    const QString &path, Error *error, const RtfReadOptions &options)
{
    const auto fail = [&](const QString &message) -> std::optional<RichTextDocument> {
        if (error)
            *error = Error(RtfErrorDomain, RtfReadCorruptError,
                QVariantMap { { LocalizedDescriptionKey, message }, { FilePathErrorKey, path } });
        return std::nullopt;
    };
    if (!QFileInfo(path).isDir())
        return fail(format("“%@” is not an RTFD folder with a TXT.rtf.", path));
    // The text follows the attachments' rule: a regular file of the folder itself.
    QString why;
    const std::optional<QByteArray> rtf
        = readFolderEntry(path, QString::fromLatin1(TextFileName), -1, &why);
    if (!rtf) {
        const QFileInfo text(QDir(path).filePath(QLatin1String(TextFileName)));
        if (!text.exists() && !text.isSymLink())
            return fail(format("“%@” is not an RTFD folder with a TXT.rtf.", path));
        return fail(
            format("The RTFD “%@” is damaged: its TXT.rtf cannot be read (%@).", path, why));
    }
    RtfReadOptions readOptions = options;
    // What the folder holds bounds what its text may make: the text and every file that can be
    // a picture of it.
    if (readOptions.sourceSize < 0) {
        readOptions.sourceSize = rtf->size();
        const QFileInfoList entries
            = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo &entry : entries) {
            if (entry.fileName() != QLatin1String(TextFileName) && entry.isFile())
                readOptions.sourceSize += std::min(entry.size(), LargestPictureFile);
        }
    }
    // Each file is read once, however many references name it.
    auto loaded = std::make_shared<QHash<QString, std::optional<QByteArray>>>();
    readOptions.attachmentLoader
        = [folder = path, loaded](const QString &name) -> std::optional<QByteArray> {
        auto found = loaded->constFind(name);
        if (found == loaded->constEnd())
            found = loaded->insert(name, readFolderEntry(folder, name, LargestPictureFile));
        return *found;
    };
    std::optional<RichTextDocument> document = RtfReader(readOptions).read(*rtf, error);
    if (document)
        document->documentAttributes.insert(
            DocumentAttribute::DocumentType, QString(RtfdDocumentType));
    return document;
}

void removeWriteLeftovers(const QString &path, bool onlyOlderThanThisProcess)
{
    // A kill between the two steps of a swap left the old document aside.
    if (recoverInterruptedSwap(path))
        vx::log("The RTFD folder %@ was put back after an interrupted write.", path);
    const QFileInfo target(path);
    const QString prefix = QStringLiteral(".") + target.fileName() + QStringLiteral(".");
    const QDir parent(target.absolutePath());
    const QStringList names = parent.entryList(
        { prefix + QStringLiteral("??????") }, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QStringView suffix = QStringView(name).mid(prefix.size());
        if (suffix.size() != 6 || !std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
                return c.isLetterOrNumber() && c.unicode() < 0x80;
            }))
            continue;
        if (onlyOlderThanThisProcess && !isOlderThanThisProcess(parent.filePath(name)))
            continue;
        if (QDir(parent.filePath(name)).removeRecursively())
            vx::log(
                "A folder %@ that an interrupted write left was removed.", parent.filePath(name));
    }
}

namespace
{

    QString pendingWritesFolder()
    {
        QString state = qEnvironmentVariable("XDG_STATE_HOME");
        if (state.isEmpty() || !QDir::isAbsolutePath(state))
            state = QDir::homePath() + QStringLiteral("/.local/state");
        return state + QStringLiteral("/Vermilox/rtfd-writes");
    }

    // A note "<pid>-<n>" holding the document's path, removed when the write ends however it
    // ends; only a killed process leaves it behind.
    class PendingWriteNote
    {
    public:
        explicit PendingWriteNote(const QString &document)
        {
            static std::atomic<int> counter { 0 };
            const QString folder = pendingWritesFolder();
            if (!QDir().mkpath(folder))
                return;
            m_path = folder + QLatin1Char('/') + QString::number(::getpid()) + QLatin1Char('-')
                + QString::number(counter++);
            QFile note(m_path);
            if (!note.open(QIODevice::WriteOnly) || note.write(QFile::encodeName(document)) < 0)
                m_path.clear();
        }
        ~PendingWriteNote()
        {
            if (!m_path.isEmpty())
                QFile::remove(m_path);
        }
        PendingWriteNote(const PendingWriteNote &) = delete;
        PendingWriteNote &operator=(const PendingWriteNote &) = delete;

    private:
        QString m_path;
    };

    bool processRuns(qint64 pid)
    {
        return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
    }

} // namespace

void removeLeftoversOfInterruptedWrites()
{
    const QDir folder(pendingWritesFolder());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
        const qint64 pid = name.section(QLatin1Char('-'), 0, 0).toLongLong();
        if (processRuns(pid))
            continue;
        QFile note(folder.filePath(name));
        if (note.open(QIODevice::ReadOnly)) {
            const QString document = QFile::decodeName(note.readAll());
            if (QDir::isAbsolutePath(document))
                removeWriteLeftovers(document);
        }
        note.close();
        QFile::remove(folder.filePath(name));
    }
}

bool writeFolder(const QString &path, const AttributedString &text,
    const QVariantMap &documentAttributes, Error *error)
{
    const QFileInfo target(path);
    const QString parent = target.absolutePath();
    if (!QFileInfo(parent).isDir()) {
        if (error)
            *error = writeError(path, QStringLiteral("its parent folder does not exist"));
        return false;
    }
    // A writer killed mid-way (ours or an earlier run's) leaves its hidden folder beside the
    // document; without this sweep they would pile up there forever. Another writer of this
    // process (a batch, a save) may be filling its folder now: its folder is left alone.
    removeWriteLeftovers(path, true);
    const PendingWriteNote note(target.absoluteFilePath());
    QString reason;
    const QString made = makeFolderBeside(target.absoluteFilePath(), QString(), &reason);
    if (made.isEmpty()) {
        if (error)
            *error = writeError(path, reason);
        return false;
    }
    // Removed again on any failure below.
    struct RemoveUnlessDone {
        QString path;
        bool done = false;
        ~RemoveUnlessDone()
        {
            if (!done)
                QDir(path).removeRecursively();
        }
    } unfinished { made };
    for (const File &file : files(text, documentAttributes)) {
        QString failure;
        if (!writeFileDurably(made + u'/' + file.name, file.data, &failure)) {
            if (error)
                *error = writeError(
                    path, format("the file “%@” could not be written (%@)", file.name, failure));
            return false;
        }
    }
    syncFolder(made);
    if (!swapIntoPlace(made, target.absoluteFilePath(), &reason)) {
        if (error)
            *error = writeError(path, reason);
        return false;
    }
    unfinished.done = true;
    // After an exchange the temporary path holds what was there before. A link or a file is
    // removed itself: removing recursively would follow a link into someone else's folder.
    const QFileInfo old(made);
    if (old.isSymLink() || (old.exists() && !old.isDir()))
        QFile::remove(made);
    else if (old.isDir())
        QDir(made).removeRecursively();
    return true;
}

QByteArray flatten(const AttributedString &text, const QVariantMap &documentAttributes)
{
    const QList<File> all = files(text, documentAttributes);
    QByteArray out(FlatMagic, sizeof FlatMagic);
    auto number = [&out](quint64 value, int bytes) {
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
            out += char((value >> shift) & 0xFF);
    };
    number(quint64(all.size()), 4);
    for (const File &file : all) {
        const QByteArray name = file.name.toUtf8();
        number(quint64(name.size()), 4);
        out += name;
        number(quint64(file.data.size()), 8);
        out += file.data;
    }
    return out;
}

std::optional<RichTextDocument> readFlat(
    const QByteArray &data, Error *error, const RtfReadOptions &options)
{
    auto fail = [error](const QString &message) -> std::optional<RichTextDocument> {
        if (error)
            *error = readError(message);
        return std::nullopt;
    };
    qsizetype position = 0;
    auto number = [&](int bytes, quint64 *value) {
        if (data.size() - position < bytes)
            return false;
        *value = 0;
        for (int i = 0; i < bytes; ++i)
            *value = (*value << 8) | quint8(data[position++]);
        return true;
    };
    if (!data.startsWith(QByteArray(FlatMagic, sizeof FlatMagic)))
        return fail(QStringLiteral("The data is not flat RTFD."));
    position = sizeof FlatMagic;
    quint64 count = 0;
    if (!number(4, &count))
        return fail(QStringLiteral("The flat RTFD data is truncated."));
    QList<File> files;
    QHash<QString, bool> seen;
    for (quint64 i = 0; i < count; ++i) {
        quint64 nameLength = 0;
        quint64 dataLength = 0;
        if (!number(4, &nameLength) || nameLength > MaxNameLength
            || nameLength > quint64(data.size() - position))
            return fail(QStringLiteral("The flat RTFD data has a damaged file name."));
        const QString name = QString::fromUtf8(data.mid(position, qsizetype(nameLength)));
        position += qsizetype(nameLength);
        if (!isSafeFileName(name) || seen.contains(name))
            return fail(format("The flat RTFD data names an invalid file “%@”.", name));
        seen.insert(name, true);
        if (!number(8, &dataLength) || dataLength > quint64(data.size() - position))
            return fail(format("The flat RTFD data of “%@” is truncated.", name));
        files.append({ name, data.mid(position, qsizetype(dataLength)) });
        position += qsizetype(dataLength);
    }
    if (position != data.size())
        return fail(QStringLiteral("The flat RTFD data has bytes after its last file."));
    return fromFiles(files, error, options);
}

} // namespace vx::Rtfd
