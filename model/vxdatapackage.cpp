#include "model/vxdatapackage.h"

#include "platform/core/atomicfile.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/removepath.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char *ErrorDomain = "NSCocoaErrorDomain";
constexpr qint64 FileWriteUnknownError = 512;

vx::Error writeError(const QString &path, const QString &reason)
{
    return vx::Error(QString::fromLatin1(ErrorDomain), FileWriteUnknownError,
        QVariantMap { { vx::LocalizedDescriptionKey,
                          vx::format("The package “%@” could not be written: %@.",
                              QFileInfo(path).fileName(), reason) },
            { vx::FilePathErrorKey, path } });
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString parentOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// Names of what a writer puts beside the package while it works.
QString temporaryPrefix(const QString &path)
{
    return QStringLiteral(".") + QFileInfo(path).fileName() + QStringLiteral(".tmp-");
}

QString previousPath(const QString &path)
{
    return parentOf(path) + QStringLiteral("/.") + QFileInfo(path).fileName()
        + QStringLiteral(".previous");
}

mode_t processUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Puts the new package in the target's place. When a package is there already, the two are
// exchanged in one step and the old one ends up at `fresh`.
bool swapIntoPlace(const QString &fresh, const QString &target, QString *reason)
{
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray to = QFile::encodeName(target);
    if (!VXDataPackage::exists(target)) {
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
        *reason = systemReason();
        return false;
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        *reason = systemReason();
        return false;
    }
    // The file system cannot exchange. The old package waits under a fixed name while the new
    // one moves in, so that removeLeftovers() can put it back after a kill in between.
    const QString previous = previousPath(target);
    if (VXDataPackage::exists(previous) && !vx::removePath(previous)) {
        *reason = QStringLiteral("an earlier package could not be removed");
        return false;
    }
    const QByteArray aside = QFile::encodeName(previous);
    if (::rename(to.constData(), aside.constData()) != 0) {
        *reason = systemReason();
        return false;
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        *reason = systemReason();
        ::rename(aside.constData(), to.constData());
        return false;
    }
    vx::syncFolder(parentOf(target));
    ::rename(aside.constData(), from.constData());
    return true;
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray VXDataPackage::pkgInfoBytes()
{
    return QByteArrayLiteral("????????");
}

QByteArray VXDataPackage::versionPlistBytes()
{
    return vx::PropertyList::write(QVariantMap { { QStringLiteral("version"), Version } });
}

bool VXDataPackage::exists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

VXDataPackage::Contents VXDataPackage::read(const QString &path)
{
    Contents contents;
    if (!exists(path))
        return contents;
    auto keep = [&contents](const QString &problem) {
        contents.readable = false;
        if (contents.problem.isEmpty())
            contents.problem = problem;
    };
    const QFileInfo package(path);
    if (!package.isDir()) {
        keep(QStringLiteral("it is not a folder"));
        return contents;
    }
    const QDir root(path);
    const QStringList entries
        = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!package.isReadable() || !package.isExecutable()) {
        keep(QStringLiteral("the folder cannot be read"));
        return contents;
    }
    const QFileInfo contentsInfo(root.filePath(ContentsFolder));
    if (!contentsInfo.exists())
        return contents;
    if (!contentsInfo.isDir() || contentsInfo.isSymLink() || !contentsInfo.isReadable()
        || !contentsInfo.isExecutable()) {
        keep(QStringLiteral("its “Contents” cannot be read"));
        return contents;
    }
    const QDir folder(contentsInfo.filePath());
    const QFileInfoList children = folder.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &child : children) {
        const QString name = child.fileName();
        if (name == PkgInfoName)
            continue;
        if (name == VersionPlistName) {
            const QVariantMap version = vx::PropertyList::readFile(child.filePath()).toMap();
            contents.version = version.value(QStringLiteral("version")).toLongLong();
            continue;
        }
        if (!child.isFile() || child.isSymLink()) {
            keep(vx::format("“%@” is not a plain file", name));
            continue;
        }
        if (child.size() == 0)
            continue;
        QFile file(child.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            keep(vx::format("“%@” cannot be read: %@", name, file.errorString()));
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFile::NoError) {
            keep(vx::format("“%@” cannot be read: %@", name, file.errorString()));
            continue;
        }
        contents.members.append({ name, bytes });
    }
    return contents;
}

bool VXDataPackage::write(const QString &path, const QList<Member> &members, vx::Error *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = writeError(path, reason);
        return false;
    };
    const QString parent = parentOf(path);
    if (!QFileInfo(parent).isDir())
        return fail(QStringLiteral("its folder does not exist"));

    QTemporaryDir fresh(parent + u'/' + temporaryPrefix(path) + QStringLiteral("XXXXXX"));
    if (!fresh.isValid())
        return fail(fresh.errorString());
    // A temporary folder is private; the package gets the permissions a new folder gets.
    ::chmod(QFile::encodeName(fresh.path()).constData(), 0777 & ~processUmask());
    const QString contentsPath = fresh.path() + u'/' + ContentsFolder;
    if (!QDir().mkdir(contentsPath))
        return fail(QStringLiteral("its “Contents” folder could not be made"));
    for (const Member &member : members) {
        if (member.name.isEmpty() || member.name.contains(u'/') || member.name == u"."
            || member.name == u".." || member.name == PkgInfoName
            || member.name == VersionPlistName)
            return fail(vx::format("“%@” is not a member name", member.name));
        if (!vx::writeFileDurably(contentsPath + u'/' + member.name, member.bytes))
            return fail(vx::format("the member “%@” could not be written", member.name));
    }
    // Files of other programs beside "Contents" stay with the package.
    if (QFileInfo(path).isDir()) {
        const QDir old(path);
        for (const QString &entry :
            old.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry == ContentsFolder)
                continue;
            const QString source = old.filePath(entry);
            const QString target = fresh.path() + u'/' + entry;
            const QFileInfo info(source);
            bool copied = false;
            if (info.isSymLink())
                copied = QFile::link(info.symLinkTarget(), target);
            else if (info.isDir())
                copied = QDir().mkdir(target) && copyTree(source, target);
            else
                copied = QFile::copy(source, target);
            if (!copied)
                return fail(vx::format("“%@” of the old package could not be carried over", entry));
        }
    }
    if (!vx::writeFileDurably(contentsPath + u'/' + VersionPlistName, versionPlistBytes())
        || !vx::writeFileDurably(contentsPath + u'/' + PkgInfoName, pkgInfoBytes()))
        return fail(QStringLiteral("its description files could not be written"));
    if (!vx::syncFolder(contentsPath) || !vx::syncFolder(fresh.path()))
        return fail(systemReason());

    QString reason;
    if (!swapIntoPlace(fresh.path(), QFileInfo(path).absoluteFilePath(), &reason))
        return fail(reason);
    vx::syncFolder(parent);
    // After an exchange the temporary folder holds the old package, which goes with it; a
    // symbolic link that stood in the package's place goes alone, never what it points to.
    if (!exists(fresh.path())) {
        fresh.setAutoRemove(false);
    } else if (QFileInfo(fresh.path()).isSymLink()) {
        QFile::remove(fresh.path());
        fresh.setAutoRemove(false);
    }
    return true;
}

void VXDataPackage::removeLeftovers(const QString &path)
{
    const QString parent = parentOf(path);
    const QString previous = previousPath(path);
    if (exists(previous)) {
        if (!exists(path)) {
            if (::rename(
                    QFile::encodeName(previous).constData(), QFile::encodeName(path).constData())
                == 0)
                vx::log("The data package %@ was put back after an interrupted write.", path);
        } else {
            vx::removePath(previous);
        }
    }
    const QString prefix = temporaryPrefix(path);
    const QStringList names
        = QDir(parent).entryList({ prefix + u'*' }, QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (name.size() > prefix.size())
            vx::removePath(parent + u'/' + name);
    }
}

QString VXDataPackage::backUp(const QString &path, Backup how, vx::Error *error)
{
    const QString backup = freeBackupPath(path);
    const bool done
        = how == Backup::Copy ? copyAside(path, backup, error) : moveAside(path, backup, error);
    return done ? backup : QString();
}

QString VXDataPackage::freeBackupPath(const QString &path)
{
    QString candidate = path + QStringLiteral(".bak");
    for (int n = 1; exists(candidate); ++n)
        candidate = path + QStringLiteral(".bak.") + QString::number(n);
    return candidate;
}

bool VXDataPackage::moveAside(const QString &path, const QString &backupPath, vx::Error *error)
{
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(backupPath).constData())
        == 0) {
        vx::syncFolder(parentOf(path));
        return true;
    }
    if (error)
        *error = writeError(backupPath, systemReason());
    return false;
}

bool VXDataPackage::copyAside(const QString &path, const QString &backupPath, vx::Error *error)
{
    QTemporaryDir copy(parentOf(path) + u'/' + temporaryPrefix(path) + QStringLiteral("XXXXXX"));
    if (!copy.isValid() || !copyTree(path, copy.path())) {
        if (error)
            *error = writeError(backupPath, QStringLiteral("the package could not be copied"));
        return false;
    }
    ::chmod(QFile::encodeName(copy.path()).constData(), 0777 & ~processUmask());
    if (::rename(
            QFile::encodeName(copy.path()).constData(), QFile::encodeName(backupPath).constData())
        != 0) {
        if (error)
            *error = writeError(backupPath, systemReason());
        return false;
    }
    copy.setAutoRemove(false);
    vx::syncFolder(parentOf(path));
    return true;
}
