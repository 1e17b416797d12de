/*
 * Moves a folder by a plain rename or, when source and target lie on different filesystems, by
 * copying. The copy is built under a temporary name beside the target, compared with the source
 * and only then renamed into place; the source is removed last. Failures return false with a text
 * in the caller's error string, which must be given.
 */
#include "src/app/move/foldermove.h"

#include "platform/core/removepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FolderMove
{

bool copyRecursively(const QString &from, const QString &to, QString *error)
{
    const QFileInfo source(from);
    // Links are tested first because isFile() and isDir() follow them: a link to a folder would
    // otherwise be copied as the whole folder.
    if (source.isSymLink()) {
        if (!QFile::link(source.symLinkTarget(), to)) {
            *error = QStringLiteral("cannot link “%1”").arg(to);
            return false;
        }
        return true;
    }
    if (source.isFile()) {
        QFile file(from);
        if (!file.copy(to)) {
            *error = file.errorString();
            return false;
        }
        QFile::setPermissions(to, source.permissions());
        return true;
    }
    if (!source.isDir()) {
        *error = QStringLiteral("“%1” does not exist").arg(from);
        return false;
    }
    // mkdir() fails on an existing folder, so a copy is not merged into one.
    if (!QDir().mkdir(to)) {
        *error = QStringLiteral("cannot create “%1”").arg(to);
        return false;
    }
    const QFileInfoList items = QDir(from).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &item : items)
        if (!copyRecursively(item.filePath(), to + QLatin1Char('/') + item.fileName(), error))
            return false;
    // Set after the contents: a folder without write permission would otherwise refuse its own
    // files.
    QFile::setPermissions(to, source.permissions());
    return true;
}

QString temporarySibling(const QString &path)
{
    const QFileInfo info(path);
    // "/opt/App" gives "/opt/.App.moving-" and eight hexadecimal digits. The same parent folder
    // keeps the final rename within one filesystem.
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".moving-")
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

bool sameTree(const QString &a, const QString &b, QString *error)
{
    const QFileInfo left(a);
    const QFileInfo right(b);
    const auto differ = [error, &b](const QString &why) {
        *error = QStringLiteral("the copy \u201c%1\u201d %2").arg(b, why);
        return false;
    };
    if (left.isSymLink() || right.isSymLink()) {
        if (left.symLinkTarget() != right.symLinkTarget())
            return differ(QStringLiteral("has a different link"));
        return true;
    }
    if (left.isFile()) {
        QFile one(a);
        QFile two(b);
        if (!right.isFile() || left.size() != right.size())
            return differ(QStringLiteral("differs in size"));
        if (!one.open(QIODevice::ReadOnly) || !two.open(QIODevice::ReadOnly))
            return differ(QStringLiteral("cannot be read back"));
        // The sizes are equal here, so both files end together. Blocks of 1 MiB limit the memory
        // used: a file of 2.5 MiB takes three rounds.
        while (!one.atEnd())
            if (one.read(1 << 20) != two.read(1 << 20))
                return differ(QStringLiteral("differs from the original"));
        return true;
    }
    if (!right.isDir())
        return differ(QStringLiteral("is missing"));
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList names = QDir(a).entryList(filters, QDir::Name);
    // Both lists use the same filter and order, so one comparison finds missing as well as extra
    // entries.
    if (names != QDir(b).entryList(filters, QDir::Name))
        return differ(QStringLiteral("holds other files"));
    for (const QString &name : names)
        if (!sameTree(a + QLatin1Char('/') + name, b + QLatin1Char('/') + name, error))
            return false;
    return true;
}

bool moveFolder(const QString &from, const QString &to, QString *error)
{
    // exists() follows links and is false for one whose target is gone; the second test still lets
    // such a link be moved.
    if (!QFileInfo::exists(from) && !QFileInfo(from).isSymLink()) {
        *error = QStringLiteral("\u201c%1\u201d does not exist").arg(from);
        return false;
    }
    // Checked beforehand because rename() may replace an existing file or empty folder without an
    // error.
    if (QFileInfo::exists(to)) {
        *error = QStringLiteral("\u201c%1\u201d exists already").arg(to);
        return false;
    }
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // Only EXDEV, a rename across filesystems, leads on to copying; other errors end here with the
    // source in place.
    if (errno != EXDEV) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Another filesystem: copy beside the target, check the copy, then let go of the source.
    const QString temporary = temporarySibling(to);
    if (!copyRecursively(from, temporary, error) || !sameTree(from, temporary, error)) {
        vx::removePath(temporary);
        return false;
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(to).constData())
        != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        vx::removePath(temporary);
        return false;
    }
    if (!vx::removePath(from)) {
        // Both now exist; the copy is complete and the one in use from now on.
        *error = QStringLiteral("the original \u201c%1\u201d could not be removed").arg(from);
    }
    // Also true when the original stayed behind, with the error text set; the return value alone
    // tells whether the target is in place.
    return true;
}

} // namespace FolderMove
