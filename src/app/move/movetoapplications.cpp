/*
 * Offers to move the running AppImage or unpacked folder into an applications folder and carries
 * the move out. offerToMove() drives it: shouldOffer() and destination() decide, a modal alert
 * asks, one of two copy routines puts the new copy in place, and finishMove() deletes the old one,
 * schedules the relaunch and ends the process. Both copy routines fill a sibling of the target
 * first, so an installed copy is touched only once its replacement is complete. Running programs,
 * looking for a running copy and exiting go through the callables in Environment, each tested for
 * being set before it is called.
 */
#include "src/app/move/movetoapplications.h"
#include "src/app/move/foldermove.h"

#include "platform/core/log.h"
#include "platform/core/removepath.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/desktop/trash.h"
#include "src/app/appalerts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace
{

// pkexec's status when the user dismissed the authentication dialog.
constexpr int AuthorizationDismissed = 126;

// A file counts by its suffix, in whatever case; a folder counts only by an "AppRun" directly
// inside it, so a folder merely named "Foo.AppImage" does not.
bool isApplicationItem(const QFileInfo &item)
{
    if (item.isFile())
        return item.fileName().endsWith(QLatin1String(".AppImage"), Qt::CaseInsensitive);
    return item.isDir() && QFileInfo::exists(item.filePath() + QStringLiteral("/AppRun"));
}

// Looks at the top level only. Hidden entries are not listed, and a missing or empty folder gives
// an empty list, for which any_of() is false.
bool holdsAnApplication(const QString &folder)
{
    const QFileInfoList items
        = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(items.cbegin(), items.cend(), isApplicationItem);
}

// canonicalFilePath() follows links but is empty for a path that does not exist, such as an
// applications folder not yet created; the cleaned path then stands in, so that callers still have
// something to compare.
QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// Compares text by whole path components: "/opt/Foo" and "/opt" itself are below "/opt", while
// "/optical/Foo" is not, thanks to the added slash. Only `folder` is cleaned here, so `path` has
// to arrive clean.
bool isBelow(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString base = QDir::cleanPath(folder);
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

} // namespace

MoveToApplications::Environment MoveToApplications::systemEnvironment()
{
    Environment environment;
    environment.bundlePath = relocatableBundlePath(
        QCoreApplication::applicationFilePath(), qEnvironmentVariable("APPIMAGE"));
    environment.homeApplications = QDir::homePath() + QStringLiteral("/Applications");
    environment.localApplications = QStringLiteral("/opt");
    environment.downloadFolders
        = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    environment.processIdentifier = qint64(::getpid());
    environment.run = [](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.start(program, arguments);
        // The wait has no time limit because pkexec stays up until the user has answered its
        // password dialog. -1 lies outside the 0 to 255 a program can exit with, so a failed start
        // or a crash cannot pass for a real status.
        if (!process.waitForStarted() || !process.waitForFinished(-1))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    environment.startDetached = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    environment.isRunningAt = [](const QString &path) {
        // Another process of this user whose program lies inside the copy, or an AppImage
        // started from it.
        const QString own = QString::number(::getpid());
        const QStringList processes
            = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &pid : processes) {
            // /proc also lists entries that are not processes; those have names that do not start
            // with a digit. Without the test for `own`, a program started from `path` would find
            // itself.
            if (pid == own || !pid.at(0).isDigit())
                continue;
            // A link that cannot be read gives an empty target, which isBelow() turns down, so
            // such a process is simply passed over.
            const QString executable
                = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
            if (isBelow(executable, path))
                return true;
            // An AppImage runs its program from a mount point outside `path`, so the test above
            // misses it, but its runtime puts the file's path in APPIMAGE. Zero bytes separate the
            // variables, and matching a whole entry keeps "/opt/Foo.AppImage.old" from counting as
            // "/opt/Foo.AppImage".
            QFile variables(QStringLiteral("/proc/%1/environ").arg(pid));
            if (variables.open(QIODevice::ReadOnly)
                && variables.readAll().split('\0').contains(
                    QByteArray("APPIMAGE=") + QFile::encodeName(path)))
                return true;
        }
        return false;
    };
    environment.exit = [] { std::exit(0); };
    return environment;
}

QString MoveToApplications::relocatableBundlePath(
    const QString &executable, const QString &appImage)
{
    if (!appImage.isEmpty())
        return QFileInfo(appImage).absoluteFilePath();
    QString folder = QFileInfo(executable).absolutePath();
    // Climbs from the program's own folder: for "/home/u/Foo/usr/bin/foo" it tries
    // "/home/u/Foo/usr/bin", "/home/u/Foo/usr" and then "/home/u/Foo", where the AppRun is. The
    // root is not tried, since "/" has size 1 and ends the loop.
    while (folder.size() > 1) {
        if (QFileInfo(folder + QStringLiteral("/AppRun")).isFile())
            return folder;
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return {};
}

// The defaults are kept by reference and must outlive this object; the environment becomes its
// own.
MoveToApplications::MoveToApplications(vx::UserDefaults &defaults, Environment environment)
    : m_defaults(defaults)
    , m_environment(std::move(environment))
{
}

QString MoveToApplications::localizedText(const char *key) const
{
    return vx::localized(QString::fromUtf8(key), StringsTable);
}

bool MoveToApplications::shouldOffer() const
{
    if (m_environment.bundlePath.isEmpty() || m_defaults.boolForKey(SuppressKey))
        return false;
    const QString bundle = QDir::cleanPath(m_environment.bundlePath);
    const QString real = resolved(bundle);
    for (const QString &folder :
        { m_environment.homeApplications, m_environment.localApplications }) {
        // Both spellings of the path are tested: a link in the downloads folder to a copy in /opt
        // is caught by the resolved one, a link in /opt to a copy elsewhere by the literal one.
        if (isBelow(bundle, folder) || isBelow(real, resolved(folder)))
            return false;
    }
    // Matches a whole component with its case: a copy in "/srv/Applications" gets no offer, one in
    // "/srv/Applications-old" does.
    return !bundle.split(QLatin1Char('/')).contains(QStringLiteral("Applications"));
}

// Works out the target without changing anything on disk. With "~/Downloads/Foo.AppImage" and an
// empty or missing ~/Applications, the folder is /opt, the path "/opt/Foo.AppImage" and inHome
// false.
MoveToApplications::Destination MoveToApplications::destination() const
{
    Destination destination;
    const QFileInfo home(m_environment.homeApplications);
    if (home.isDir() && holdsAnApplication(home.filePath())) {
        destination.folder = resolved(home.filePath());
        destination.inHome = true;
    } else {
        destination.folder = resolved(m_environment.localApplications);
    }
    destination.path
        = destination.folder + QLatin1Char('/') + QFileInfo(m_environment.bundlePath).fileName();
    const QFileInfo existing(destination.path);
    // Creating the sibling and renaming it need write access to the folder; an existing copy must
    // be writable as well. A folder that does not exist counts as not writable and so leads to the
    // authorized route.
    destination.needsAuthorization = !QFileInfo(destination.folder).isWritable()
        || (existing.exists() && !existing.isWritable());
    return destination;
}

QString MoveToApplications::offerMessage(const Destination &destination) const
{
    return destination.inHome ? localizedText("Move to Applications folder in your Home folder?")
                              : localizedText("Move to Applications folder?");
}

QString MoveToApplications::offerInformativeText(const Destination &destination) const
{
    QString text = localizedText("I can move myself to the Applications folder if you'd like.");
    if (destination.needsAuthorization) {
        text += QLatin1Char(' ')
            + localizedText("Note that this will require an administrator password.");
    } else {
        // The downloads sentence appears only when no password is needed, so the text gains one
        // sentence at most; the break keeps it from being repeated when two download folders
        // contain the bundle.
        const QString bundle = QDir::cleanPath(m_environment.bundlePath);
        for (const QString &downloads : m_environment.downloadFolders) {
            if (isBelow(bundle, downloads)) {
                text += QLatin1Char(' ')
                    + localizedText("This will keep your Downloads folder uncluttered.");
                break;
            }
        }
    }
    return text;
}

void MoveToApplications::offerToMove()
{
    if (!shouldOffer())
        return;
    // Worked out once, so that the question, the password note and the copy all speak of the same
    // target.
    const Destination target = destination();
    bool suppress = false;
    const int answer = AppAlerts::shared().runModalWithSuppression(
        { offerMessage(target), offerInformativeText(target),
            { localizedText("Move to Applications Folder"), localizedText("Do Not Move") } },
        vx::localized(QStringLiteral("Do not ask again")), &suppress);
    // Answer 0 is the first button, the move. The suppression choice is stored only along with a
    // refusal; ticking it and then moving leaves the defaults alone.
    if (answer != 0) {
        if (suppress)
            m_defaults.setBool(true, SuppressKey);
        return;
    }

    vx::log("INFO -- Moving myself to the Applications folder");
    if (target.needsAuthorization) {
        switch (copyWithAuthorization(target)) {
        case AuthorizedResult::Copied:
            break;
        case AuthorizedResult::Cancelled:
            vx::log("INFO -- Not moving because user canceled authorization");
            return;
        case AuthorizedResult::Failed:
            vx::log("ERROR -- Could not copy myself to /Applications with authorization");
            showFailure();
            return;
        }
    } else {
        switch (copyWithoutAuthorization(target)) {
        case CopyResult::Copied:
            break;
        // Reached only if the exit callable is unset or returns. finishMove() is skipped because
        // nothing was copied, and it would delete the bundle.
        case CopyResult::SwitchedToRunningCopy:
            return;
        case CopyResult::Failed:
            showFailure();
            return;
        }
    }
    finishMove(target);
}

void MoveToApplications::showFailure() const
{
    AppAlerts::shared().runModal({ localizedText("Could not move to Applications folder"),
        QString(), { vx::localized(QStringLiteral("OK")) } });
}

MoveToApplications::CopyResult MoveToApplications::copyWithoutAuthorization(
    const Destination &destination)
{
    const QString bundle = m_environment.bundlePath;
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to see that
    // the name is taken.
    const bool replacing
        = QFileInfo::exists(destination.path) || QFileInfo(destination.path).isSymLink();
    // Asked before copying: a running copy must not be moved to the trash under its user, and
    // nothing has to be undone when switching to it.
    if (replacing && m_environment.isRunningAt && m_environment.isRunningAt(destination.path)) {
        vx::log("INFO -- Switching to an already running version");
        if (m_environment.startDetached)
            m_environment.startDetached(launchCommandFor(destination.path), {});
        if (m_environment.exit)
            m_environment.exit();
        return CopyResult::SwitchedToRunningCopy;
    }

    // The new copy is complete beside the old one before the old one goes, so a failed copy
    // leaves the application where it was and the installed copy untouched.
    const QString temporary = FolderMove::temporarySibling(destination.path);
    QString reason;
    if (!FolderMove::copyRecursively(bundle, temporary, &reason)) {
        vx::removePath(temporary);
        vx::log("ERROR -- Could not copy '%@' to '%@' (%@)", bundle, destination.path, reason);
        vx::log("ERROR -- Could not copy myself to %@", destination.path);
        return CopyResult::Failed;
    }
    // The old copy has to leave first, because QFile::rename() does not overwrite an existing
    // target. If it cannot be trashed it stays, and only the new sibling is removed.
    if (replacing && !moveToTrash(destination.path)) {
        vx::removePath(temporary);
        return CopyResult::Failed;
    }
    if (!QFile::rename(temporary, destination.path)) {
        vx::removePath(temporary);
        vx::log("ERROR -- Could not copy '%@' to '%@' (%@)", bundle, destination.path,
            QStringLiteral("cannot rename the copy"));
        vx::log("ERROR -- Could not copy myself to %@", destination.path);
        return CopyResult::Failed;
    }
    return CopyResult::Copied;
}

QString MoveToApplications::authorizedCopyScript(
    const QString &from, const QString &to, const QString &temporary)
{
    // All three paths are quoted before they enter the script, so spaces and shell characters in a
    // name stay part of that name.
    const QString source = shellQuotedString(from);
    const QString target = shellQuotedString(to);
    const QString beside = shellQuotedString(temporary);
    // A failure of cp, rm or mv falls through to the braces, which remove the sibling and exit
    // with 1, which copyWithAuthorization() reports as Failed. The old target is removed only
    // after cp has succeeded. The three values go into one arg() call, so a "%2" inside a path is
    // not taken for a placeholder.
    return QStringLiteral(
        "/bin/cp -pR %1 %2 && /bin/rm -rf %3 && /bin/mv %2 %3 || { /bin/rm -rf %2; exit 1; }")
        .arg(source, beside, target);
}

MoveToApplications::AuthorizedResult MoveToApplications::copyWithAuthorization(
    const Destination &destination)
{
    // The target must be a visible name directly inside destination.folder: "/opt/Foo" with folder
    // "/opt" passes, while "/opt/.Foo", "/opt/.." and "/opt/sub/Foo" are refused before any
    // command is built.
    const QString name = QFileInfo(destination.path).fileName();
    // A blank or odd name would make the privileged command remove the wrong thing.
    if (m_environment.bundlePath.trimmed().isEmpty() || destination.path.trimmed().isEmpty()
        || name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.'))
        || QFileInfo(destination.path).absolutePath() != QDir::cleanPath(destination.folder))
        return AuthorizedResult::Failed;
    if (!m_environment.run)
        return AuthorizedResult::Failed;
    const QString script = authorizedCopyScript(
        m_environment.bundlePath, destination.path, FolderMove::temporarySibling(destination.path));
    const int status = m_environment.run(
        QStringLiteral("pkexec"), { QStringLiteral("/bin/sh"), QStringLiteral("-c"), script });
    if (status == 0)
        return AuthorizedResult::Copied;
    if (status == AuthorizationDismissed)
        return AuthorizedResult::Cancelled;
    // Covers the script's own exit 1, other pkexec statuses and the -1 of a program that did not
    // run.
    return AuthorizedResult::Failed;
}

QString MoveToApplications::launchCommandFor(const QString &path)
{
    if (QFileInfo(path).isDir())
        return path + QStringLiteral("/AppRun");
    return path;
}

QString MoveToApplications::relaunchCommand(const QString &destination) const
{
    // "kill -0" sends no signal and only reports whether the process exists, so with identifier
    // 4242 the loop polls it every 0.1 seconds and starts the new copy once it is gone. The
    // closing "&" puts the loop in the background, letting the outer shell return at once.
    return QStringLiteral("(while /bin/kill -0 %1 >/dev/null 2>&1; do /bin/sleep 0.1; done; %2) &")
        .arg(QString::number(m_environment.processIdentifier),
            shellQuotedString(launchCommandFor(destination)));
}

void MoveToApplications::finishMove(const Destination &destination)
{
    const QString bundle = m_environment.bundlePath;
    // The new copy is already in place, so failing to delete the old one is logged and the
    // relaunch goes ahead; the trash is the second try.
    if (!vx::removePath(bundle)) {
        vx::log("WARNING -- Could not delete '%@': %@", bundle,
            QStringLiteral("the copy could not be removed"));
        if (!moveToTrash(bundle))
            vx::log(
                "WARNING -- Could not delete application after moving it to Applications folder");
    }
    // The waiting shell must be started before exit(), after which nothing here runs any more.
    if (m_environment.startDetached)
        m_environment.startDetached(
            QStringLiteral("/bin/sh"), { QStringLiteral("-c"), relaunchCommand(destination.path) });
    if (m_environment.exit)
        m_environment.exit();
}

QString MoveToApplications::shellQuotedString(const QString &path)
{
    // A quote cannot be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool MoveToApplications::moveToTrash(const QString &path)
{
    vx::Error error;
    if (vx::Trash::moveToTrash(path, &error))
        return true;
    vx::log("ERROR -- Could not trash '%@'", path);
    return false;
}
