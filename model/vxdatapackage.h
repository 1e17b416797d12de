#pragma once

#include "platform/core/error.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The user data package on disk: a folder holding "Contents", which holds "PkgInfo",
// "version.plist" and one file per member. This class only moves bytes; what the members mean
// is the data store's business.
//
// A package is always replaced as a whole: the new one is built in a hidden folder beside it
// and exchanged with the old one in one rename, so a reader, or a process killed at any
// moment, finds either the old package or the new one, never a mixture. What a killed writer
// leaves beside the package is cleaned up by removeLeftovers().
class VXDataPackage
{
public:
    struct Member {
        QString name;
        QByteArray bytes;
    };

    struct Contents {
        // False when something exists at the path that cannot be read as a package (a plain
        // file, a folder without a readable "Contents", a member that cannot be opened).
        bool readable = true;
        QString problem;
        // Every regular, non-empty file of "Contents" but "PkgInfo" and "version.plist", in
        // name order.
        QList<Member> members;
        // The "version" of "version.plist"; 0 when it is missing or unreadable.
        qint64 version = 0;
    };

    inline static const QString ContentsFolder = QStringLiteral("Contents");
    inline static const QString PkgInfoName = QStringLiteral("PkgInfo");
    inline static const QString VersionPlistName = QStringLiteral("version.plist");

    // The package layout this version writes.
    static constexpr qint64 Version = 1;

    // "????????": no type, no creator.
    static QByteArray pkgInfoBytes();
    // The XML property list {"version" = 1}.
    static QByteArray versionPlistBytes();

    // Whether anything (a dangling symbolic link included) lies at the path.
    static bool exists(const QString &path);

    static Contents read(const QString &path);

    // Writes the members, "version.plist" and "PkgInfo" as a new package that replaces
    // whatever package is at the path. Anything else the old package holds beside "Contents"
    // (another program's files) is carried over unchanged. The parent folder must exist. False,
    // with *error, when the package could not be written; the previous package is then untouched.
    static bool write(
        const QString &path, const QList<Member> &members, vx::Error *error = nullptr);

    // Removes the half-built or superseded packages that a writer killed mid-way left beside
    // the package, and puts back a package that the fallback swap had moved aside.
    static void removeLeftovers(const QString &path);

    enum class Backup { Copy, Move };
    // Copies or moves the package to freeBackupPath(); the backup's path, or empty with
    // *error when that failed.
    static QString backUp(const QString &path, Backup how, vx::Error *error = nullptr);

    // The first of "<path>.bak", "<path>.bak.1", "<path>.bak.2", ... that does not exist.
    static QString freeBackupPath(const QString &path);
    // Moves whatever is at the path to the backup path (one rename). False, with *error, when
    // it cannot be moved.
    static bool moveAside(
        const QString &path, const QString &backupPath, vx::Error *error = nullptr);
    // Copies the package folder to the backup path (built beside, then renamed into place).
    static bool copyAside(
        const QString &path, const QString &backupPath, vx::Error *error = nullptr);
};
