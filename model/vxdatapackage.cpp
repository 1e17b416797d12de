/*
 * Reads, replaces and backs up a package folder through the file system alone, keeping no state
 * between calls. A write builds a complete new folder next to the old one, flushes it to disk,
 * swaps the two, and leaves it to the temporary folder's destructor to delete what then lies under
 * the temporary name. Reading collects the member files and records the first problem it meets,
 * without discarding members it could read. Backups go to a name that is still free, so an earlier
 * backup is not replaced. Clearing leftovers belongs before a write, not during one, because it
 * deletes by name pattern.
 */
#include "model/vxdatapackage.h"

#include "platform/core/atomicfile.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/removepath.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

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

// The message shows only the last path component; the full path travels under FilePathErrorKey.
// The backup functions pass the backup's path, so their errors name the copy that could not be
// made.
vx::Error writeError(const QString &path, const QString &reason)
{
    return vx::Error(QString::fromLatin1(ErrorDomain), FileWriteUnknownError,
        QVariantMap { { vx::LocalizedDescriptionKey,
                          vx::format("The package “%@” could not be written: %@.",
                              QFileInfo(path).fileName(), reason) },
            { vx::FilePathErrorKey, path } });
}

// Reads errno, so it has to be called directly after the system call that failed; another call in
// between may overwrite the value.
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
    // For "/d/a.pkg" this gives ".a.pkg.tmp-". The leading dot hides the entry, so a listing that
    // looks for it needs QDir::Hidden.
    return QStringLiteral(".") + QFileInfo(path).fileName() + QStringLiteral(".tmp-");
}

// A folder beside the package, removed when it goes out of scope unless kept.
class FolderBeside
{
public:
    explicit FolderBeside(const QString &package)
        : m_path(vx::makeFolderBeside(package, QStringLiteral("tmp-"), &m_reason))
    {
    }
    // Runs on each early return of write() and copyAside(), so a failed attempt takes its
    // half-built folder with it.
    ~FolderBeside()
    {
        if (!m_kept && !m_path.isEmpty())
            vx::removePath(m_path);
    }
    FolderBeside(const FolderBeside &) = delete;
    FolderBeside &operator=(const FolderBeside &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }
    const QString &errorString() const { return m_reason; }
    void keep() { m_kept = true; }

private:
    QString m_path;
    QString m_reason;
    bool m_kept = false;
};

// Copies what lies inside one folder into another that must already exist, since only subfolders
// are created here. It stops at the first failure and leaves the partial result for the caller to
// remove.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The remainder keeps its leading slash: from "/a/p", the source "/a/p/x/y" leaves "/x/y",
        // which is appended to the target folder.
        const QString target = to + source.mid(from.size());
        const QFileInfo info = it.fileInfo();
        // isDir() follows symbolic links, so the second test keeps a link to a folder from being
        // recreated as an empty folder.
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
    // Marks the package unreadable but keeps only the first problem. The member loop goes on after
    // calling it, so the result can be unreadable and still carry members.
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
    // Listing a folder needs read permission and reaching its entries needs execute permission.
    // This test has to come before the lookup of "Contents": in a folder that cannot be entered,
    // "Contents" would seem to be missing and the package would pass as an empty, readable one.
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
            // When this yields no map, toMap() is empty and the version becomes 0. That alone does
            // not mark the package unreadable.
            const QVariantMap version = vx::PropertyList::readFile(child.filePath()).toMap();
            contents.version = version.value(QStringLiteral("version")).toLongLong();
            continue;
        }
        if (!child.isFile() || child.isSymLink()) {
            keep(vx::format("“%@” is not a plain file", name));
            continue;
        }
        // An empty file counts neither as a member nor as a problem, so its name is absent from
        // the result.
        if (child.size() == 0)
            continue;
        QFile file(child.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            keep(vx::format("“%@” cannot be read: %@", name, file.errorString()));
            continue;
        }
        const QByteArray bytes = file.readAll();
        // readAll() returns whatever it got before an error, so the check comes after it;
        // otherwise a truncated member would be taken for a whole one.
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
    // Returns false so that each failing step can report and leave in one statement. All uses come
    // before or at the swap, while the new package still lies under its temporary name.
    auto fail = [&](const QString &reason) {
        if (error)
            *error = writeError(path, reason);
        return false;
    };
    const QString parent = parentOf(path);
    if (!QFileInfo(parent).isDir())
        return fail(QStringLiteral("its folder does not exist"));

    // Built beside the package so that both are on the same file system, which a rename requires.
    FolderBeside fresh(QFileInfo(path).absoluteFilePath());
    if (!fresh.isValid())
        return fail(fresh.errorString());
    const QString contentsPath = fresh.path() + u'/' + ContentsFolder;
    if (!QDir().mkdir(contentsPath))
        return fail(QStringLiteral("its “Contents” folder could not be made"));
    // The list is the complete new content of "Contents": a file there that is not in the list is
    // gone after the swap. Names with a slash, "." or ".." could lead out of the folder, and the
    // two description files are written further down.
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
            // The link test comes first because isDir() would follow a link to a folder and copy
            // the contents in its place.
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
    // Contents and folder entries are flushed before the swap; otherwise a power loss could leave
    // the new name on disk with files that are not yet there.
    if (!vx::syncFolder(contentsPath) || !vx::syncFolder(fresh.path()))
        return fail(systemReason());

    QString reason;
    if (!vx::swapIntoPlace(fresh.path(), QFileInfo(path).absoluteFilePath(), &reason))
        return fail(reason);
    vx::syncFolder(parent);
    // After an exchange the temporary folder holds the old package, which goes with it; a
    // symbolic link that stood in the package's place goes alone, never what it points to
    // (removePath never follows one).
    return true;
}

void VXDataPackage::removeLeftovers(const QString &path)
{
    const QString parent = parentOf(path);
    // Recovery precedes the sweep, so a package that was moved aside is back in its place before
    // anything beside it is deleted.
    if (vx::recoverInterruptedSwap(QFileInfo(path).absoluteFilePath()))
        vx::log("The data package %@ was put back after an interrupted write.", path);
    const QString prefix = temporaryPrefix(path);
    const QStringList names
        = QDir(parent).entryList({ prefix + u'*' }, QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // The pattern also matches the bare prefix, which has no suffix and is left alone.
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
    // With ".bak" and ".bak.1" present, the loop tries both and returns ".bak.2". The name must be
    // free because rename() can replace an existing target.
    for (int n = 1; exists(candidate); ++n)
        candidate = path + QStringLiteral(".bak.") + QString::number(n);
    return candidate;
}

bool VXDataPackage::moveAside(const QString &path, const QString &backupPath, vx::Error *error)
{
    // rename() acts on a symbolic link itself, so a linked package has its link moved and the
    // folder it points to stays put.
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
    FolderBeside copy(QFileInfo(path).absoluteFilePath());
    if (!copy.isValid() || !copyTree(path, copy.path())) {
        if (error)
            *error = writeError(backupPath, QStringLiteral("the package could not be copied"));
        return false;
    }
    if (::rename(
            QFile::encodeName(copy.path()).constData(), QFile::encodeName(backupPath).constData())
        != 0) {
        if (error)
            *error = writeError(backupPath, systemReason());
        return false;
    }
    // The copy now lives under the backup name, so the destructor must no longer act on the
    // temporary one.
    copy.keep();
    vx::syncFolder(parentOf(path));
    return true;
}
