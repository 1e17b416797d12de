/*
 * Moves a file or folder to a trash folder on its own device, because a plain rename cannot cross
 * devices. The home trash serves files on the device of the user's data folder, and a per-user
 * folder at the top of the device serves the rest. The info file is written first and reserves the
 * name; only then is the file itself moved, and if that fails the info file is taken away again.
 */
#include "platform/desktop/trash.h"

#include "platform/desktop/userfolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::Trash
{

namespace
{

    // The false result lets callers fill the error and return in one statement.
    bool fail(Error *error, const QString &path, const QString &reason)
    {
        if (error)
            *error = Error(QStringLiteral("NSCocoaErrorDomain"), 513,
                QStringLiteral("“%1” cannot be moved to the trash: %2").arg(path, reason));
        return false;
    }

    dev_t deviceOf(const QString &path, bool *ok)
    {
        // lstat looks at a symbolic link itself and not at its target, since it is the link that
        // gets moved. On failure the device is 0, so the flag has to be checked.
        struct stat info;
        *ok = ::lstat(QFile::encodeName(path).constData(), &info) == 0;
        return *ok ? info.st_dev : 0;
    }

    // The nearest existing folder of a path that may not exist yet.
    QString existingAncestor(QString path)
    {
        // The root ends the climb, as it is its own parent.
        while (!QFileInfo::exists(path) && path != u"/")
            path = QFileInfo(path).absolutePath();
        return path;
    }

    // The top folder of the device that holds the path: the highest ancestor on the same device.
    QString topDirectory(const QString &path, dev_t device)
    {
        // Climbs until the parent lies on another device. With a device mounted at /media/usb, the
        // path /media/usb/docs/a.txt starts at /media/usb/docs and stops at /media/usb.
        QString top = QFileInfo(path).absolutePath();
        while (top != u"/") {
            const QString parent = QFileInfo(top).absolutePath();
            bool ok = false;
            if (deviceOf(parent, &ok) != device || !ok)
                break;
            top = parent;
        }
        return top;
    }

    // A folder that is already there is accepted with the permissions it has; a new one is opened
    // to its owner only.
    bool makePrivateFolder(const QString &path)
    {
        if (QFileInfo(path).isDir())
            return true;
        return QDir().mkpath(path)
            && QFile::setPermissions(
                path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Reserves a name in the trash by creating its info file exclusively, so two processes
    // never pick the same one.
    QString reserveName(const QString &trash, const QString &name, const QByteArray &info)
    {
        for (int n = 0; n < 10000; ++n) {
            // A taken name gets a number at its end: "a.txt", then "a.txt.1", "a.txt.2" and so on
            // up to 9999.
            const QString candidate = n == 0 ? name : QStringLiteral("%1.%2").arg(name).arg(n);
            const QString infoPath
                = trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
            const int fd = ::open(QFile::encodeName(infoPath).constData(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                // Only an existing info file is a reason to try the next number; any other error
                // would come back for every name.
                if (errno == EEXIST)
                    continue;
                return {};
            }
            const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
            ::close(fd);
            // A partly written info file is removed, which frees the name again.
            if (!written) {
                QFile::remove(infoPath);
                return {};
            }
            return candidate;
        }
        return {};
    }

} // namespace

QString homeTrash()
{
    return UserFolders::dataHome() + QStringLiteral("/Trash");
}

bool moveToTrash(const QString &path, Error *error, QString *trashedPath)
{
    const QFileInfo source(path);
    // exists() follows links, so a link whose target is gone needs the second test to be accepted.
    if (!source.exists() && !source.isSymLink())
        return fail(error, path, QStringLiteral("there is no such file"));
    const QString absolute = source.absoluteFilePath();

    bool ok = false;
    const dev_t device = deviceOf(absolute, &ok);
    if (!ok)
        return fail(error, path, QString::fromLocal8Bit(std::strerror(errno)));
    bool homeOk = false;
    // The data folder may not have been made yet; the nearest folder above it tells which device
    // it would be on.
    const dev_t homeDevice = deviceOf(existingAncestor(UserFolders::dataHome()), &homeOk);

    QString trash;
    QString recordedPath = absolute;
    if (homeOk && device == homeDevice) {
        trash = homeTrash();
    } else {
        const QString top = topDirectory(absolute, device);
        // For user 1000 and /media/usb/docs/a.txt the trash is /media/usb/.Trash-1000 and the
        // recorded path docs/a.txt.
        trash = top + QStringLiteral("/.Trash-") + QString::number(::getuid());
        // Within a device's own trash the path is kept relative to the device's top.
        recordedPath = QDir(top).relativeFilePath(absolute);
    }
    // The order matters: the trash folder comes before the two folders inside it, and "info" must
    // exist before a name can be reserved.
    if (!makePrivateFolder(trash) || !makePrivateFolder(trash + QStringLiteral("/files"))
        || !makePrivateFolder(trash + QStringLiteral("/info")))
        return fail(error, path, QStringLiteral("the trash folder %1 cannot be made").arg(trash));

    // Slashes stay readable while other special characters are encoded, so "my file" becomes
    // "my%20file". The date is local time in the form yyyy-MM-ddTHH:mm:ss, which is 19 characters.
    const QByteArray info = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recordedPath, "/")
        + "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toUtf8()
        + "\n";
    const QString name = reserveName(trash, source.fileName(), info);
    if (name.isEmpty())
        return fail(error, path, QStringLiteral("no name is free in %1").arg(trash));

    const QString target = trash + QStringLiteral("/files/") + name;
    if (::rename(QFile::encodeName(absolute).constData(), QFile::encodeName(target).constData())
        != 0) {
        // The reason is read before the clean-up, whose own system calls could change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        return fail(error, path, reason);
    }
    // Set only on success, and it may differ from the original name by the added number.
    if (trashedPath)
        *trashedPath = target;
    return true;
}

} // namespace vx::Trash
