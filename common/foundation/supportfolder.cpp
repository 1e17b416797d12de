/*
 * Finds the user's data folder, joins a name to it and creates the result on disk where the caller
 * needs it to exist. Most lookups pass through findOrCreateDirectory(), which reports failures by
 * an error object; the convenience functions above it turn that into a log line and a null string.
 * The read-only lookup bypasses all this and merely joins strings. No path is cached, so each call
 * looks up the data folder again.
 */
#include "common/foundation/supportfolder.h"

#include "platform/core/log.h"
#include "platform/core/stringstable.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace
{

vx::Error locationError(DirectoryLocations::ErrorCode code, const char *description,
    DirectoryLocations::SearchPathDirectory directory,
    DirectoryLocations::SearchPathDomainMask domain)
{
    return vx::Error(DirectoryLocations::ErrorDomain, code,
        QVariantMap {
            // The English text is the key of its translation.
            { vx::LocalizedDescriptionKey,
                vx::localized(QString::fromUtf8(description), QStringLiteral("Errors")) },
            { QStringLiteral("NSSearchPathDirectory"), qint64(directory) },
            { QStringLiteral("NSSearchPathDomainMask"), qint64(domain) },
        });
}

// mkdir -p that keeps the reason of a failure (QDir::mkpath answers only true or false).
bool createFolderWithParents(const QString &path, vx::Error *error)
{
    // Cleaning the path first removes doubled and trailing slashes, so each slash met below ends
    // exactly one new prefix. For "/a/b" the loop tries "/a" and then "/a/b".
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/')
            continue;
        const QByteArray prefix = native.left(i);
        // An existing entry is no failure, since parents are usually there and another process may
        // create the folder at the same moment. It must be a directory, though; stat() follows
        // symbolic links, so a link to one is accepted. The mode 0777 is narrowed by the process's
        // umask.
        if (::mkdir(prefix.constData(), 0777) == 0 || errno == EEXIST) {
            struct stat st;
            if (::stat(prefix.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            errno = ENOTDIR;
        }
        // Saved at once, because building the message makes calls that may change errno. Parents
        // created before the failure stay in place.
        const int code = errno;
        if (error)
            *error = vx::Error(QStringLiteral("NSPOSIXErrorDomain"), code,
                QVariantMap {
                    { vx::LocalizedDescriptionKey,
                        QStringLiteral("The folder “%1” could not be created: %2")
                            .arg(QFile::decodeName(prefix),
                                QString::fromLocal8Bit(std::strerror(code))) },
                    { vx::FilePathErrorKey, QFile::decodeName(prefix) },
                });
        return false;
    }
    return true;
}

} // namespace

QString DirectoryLocations::userDataFolder()
{
    // Honours XDG_DATA_HOME and falls back to ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString DirectoryLocations::findOrCreateDirectory(SearchPathDirectory directory,
    SearchPathDomainMask domain, const QString &appendComponent, vx::Error *error)
{
    QString base;
    // The domain is tested as a bit mask, so a combination that includes the user domain is
    // accepted too. Every other request leaves base empty and ends in NoPathFoundError.
    if (directory == ApplicationSupportDirectory && (domain & UserDomainMask))
        base = userDataFolder();
    if (base.isEmpty()) {
        if (error)
            *error = locationError(
                NoPathFoundError, "No path found for directory in domain.", directory, domain);
        return {};
    }

    const QString path
        = appendComponent.isEmpty() ? base : base + QLatin1Char('/') + appendComponent;
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isDir()) {
            if (error)
                *error = {};
            return path;
        }
        // Whatever the user keeps there is never moved aside or removed.
        if (error)
            *error = locationError(FileExistsAtLocationError,
                "File exists at requested directory location.", directory, domain);
        return {};
    }

    // Collected locally so that the reason is passed on only when the caller supplied a place for
    // it.
    vx::Error creationError;
    if (!createFolderWithParents(path, &creationError)) {
        if (error)
            *error = creationError;
        return {};
    }
    if (error)
        *error = {};
    return path;
}

QString DirectoryLocations::applicationSupportDirectory()
{
    return applicationSupportDirectoryWithName(FolderName);
}

QString DirectoryLocations::applicationSupportDirectoryWithName(const QString &name)
{
    vx::Error error;
    const QString path
        = findOrCreateDirectory(ApplicationSupportDirectory, UserDomainMask, name, &error);
    if (path.isNull())
        vx::log("Unable to find or create application support directory:\n%@", error);
    return path;
}

QString DirectoryLocations::readOnlyApplicationSupportDirectoryWithName(const QString &name)
{
    // An empty result here means that the system names no data folder, not that the folder is
    // missing on disk.
    const QString base = userDataFolder();
    if (base.isEmpty())
        return {};
    return name.isEmpty() ? base : base + QLatin1Char('/') + name;
}

QString DirectoryLocations::applicationSupportSubDirectory(const QString &component)
{
    const QString folder = applicationSupportDirectory();
    // The call above has already logged the actual reason, so this failure leaves two lines in the
    // log.
    if (folder.isNull()) {
        vx::log("Unable to find or create application support directory:\n%@", nullptr);
        return {};
    }
    // The component is joined as given and returned that way; only the creation step works on a
    // cleaned copy.
    const QString path = folder + QLatin1Char('/') + component;
    vx::Error error;
    if (!createFolderWithParents(path, &error)) {
        vx::log("Unable to find or create application support directory:\n%@", error);
        return {};
    }
    return path;
}

QString DirectoryLocations::fileInApplicationSupportDirectory(const QString &fileName)
{
    // Although the file itself is not touched, this call creates the folder when it is missing, so
    // a path returned here has an existing parent for a plain file name.
    const QString folder = applicationSupportDirectory();
    if (folder.isNull()) {
        vx::log("fileInApplicationSupportDirectory:%@ failed!", fileName);
        return {};
    }
    return folder + QLatin1Char('/') + fileName;
}
