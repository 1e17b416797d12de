/*
 * Starts applications by bundle identifier and opens addresses and files on the desktop. A launch
 * turns the identifier into an executable name, looks for it in a few folders, starts it detached
 * and then waits for its name on the session bus. Opening and beeping first offer the work to
 * hooks, shared by the whole process under one mutex, and fall back to an external program or the
 * terminal bell when no hook takes it.
 */
#include "platform/dbus/workspace.h"

#include "platform/core/log.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/runningapplications.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace vx
{

namespace
{

    // A function-local static is built on first use, so the lock is ready however early a caller
    // comes.
    std::mutex &hooksMutex()
    {
        static std::mutex m;
        return m;
    }

    // Read or replace the hooks only with hooksMutex() held.
    Workspace::DesktopHooks &hooks()
    {
        static Workspace::DesktopHooks h;
        return h;
    }

    // Returns false so that a caller can report and leave in one statement; a null `error` just
    // drops the description.
    bool fail(Error *error, qint64 code, const QString &description)
    {
        if (error)
            *error = Error(OSStatusErrorDomain, code, description);
        return false;
    }

    // The isFile() test keeps out folders, which usually carry the execute permission too.
    bool isExecutableFile(const QString &path)
    {
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable();
    }

    // A closed descriptor makes fstat fail and counts as neither.
    bool isPipeOrSocket(int fd)
    {
        struct stat info;
        return ::fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
    }

} // namespace

QString Workspace::executableName(const QString &bundleId)
{
    // "com.quillfen.vermilox7.agent" becomes "vermilox7agent"; an identifier without that prefix
    // keeps all its parts, so "org.example.tool" becomes "orgexampletool". With the slashes gone
    // too, the result is a single file name and cannot point into another folder.
    QString name = bundleId;
    if (name.startsWith(QLatin1String("com.quillfen.")))
        name.remove(0, int(qstrlen("com.quillfen.")));
    name.remove(QLatin1Char('.'));
    name.remove(QLatin1Char('/'));
    return name;
}

QString Workspace::findExecutable(const QString &bundleId)
{
    const QString name = executableName(bundleId);
    if (name.isEmpty())
        return {};
    // The order decides which copy runs: the folder set in the environment, then this program's
    // own folder, and last the PATH.
    QStringList folders;
    const QString binDir = qEnvironmentVariable("VERMILOX_BIN_DIR");
    if (!binDir.isEmpty())
        folders.append(binDir);
    // The program's folder is known only once the application object exists.
    if (QCoreApplication::instance())
        folders.append(QCoreApplication::applicationDirPath());
    for (const QString &folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return QStandardPaths::findExecutable(name);
}

bool Workspace::launchApplication(
    const QString &bundleId, const QStringList &arguments, bool hidden, Error *error, int timeoutMs)
{
    const QString executable = findExecutable(bundleId);
    if (executable.isEmpty())
        return fail(error, EventNoSuchProcess,
            QStringLiteral("No executable \u201c%1\u201d for the application %2")
                .arg(executableName(bundleId), bundleId));

    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The mark is set or removed explicitly because the child starts from a copy of this process's
    // environment: if this process was itself launched hidden, a normal launch would otherwise be
    // hidden too.
    if (hidden)
        environment.insert(QLatin1String(HiddenEnvironmentVariable), QStringLiteral("1"));
    else
        environment.remove(QLatin1String(HiddenEnvironmentVariable));
    process.setProcessEnvironment(environment);
    // The application outlives the launch: it reads nothing of this process's input, and a
    // pipe of this process's output held open by it would keep the reader (a script that
    // ran a command-line client) waiting for its end. A terminal or a file keeps its log.
    process.setStandardInputFile(QProcess::nullDevice());
    if (isPipeOrSocket(STDOUT_FILENO))
        process.setStandardOutputFile(QProcess::nullDevice());
    if (isPipeOrSocket(STDERR_FILENO))
        process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return fail(error, EventNoSuchProcess,
            QStringLiteral("Cannot start %1: %2").arg(executable, process.errorString()));

    // A successful start only shows that the program runs; the launch counts once the application
    // owns its bus name. If it already had an owner, the wait ends at once. On a time-out the new
    // process is left running, and the error gives its pid.
    if (!RunningApplications::waitUntilRunning(bundleId, timeoutMs))
        return fail(error, EventTimedOut,
            QStringLiteral(
                "The application %1 (process %2) did not appear on the session bus within %3 ms")
                .arg(bundleId)
                .arg(pid)
                .arg(timeoutMs));
    return true;
}

bool Workspace::launchedHidden()
{
    // Matches exactly the value launchApplication sets; any other value, or none, means a visible
    // launch.
    return qEnvironmentVariable(HiddenEnvironmentVariable) == QLatin1String("1");
}

bool Workspace::openURL(const QUrl &url, Error *error)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return fail(error, EventParameterError,
            QStringLiteral("Cannot open \u201c%1\u201d: not an address").arg(url.toString()));
    {
        // The hook runs with the lock held, and the mutex is not recursive: a hook must not call
        // openURL, beep or setDesktopHooks on the same thread. An unset hook, or one that answers
        // false, leaves the address to the programs below.
        std::lock_guard lock(hooksMutex());
        if (hooks().openURL && hooks().openURL(url))
            return true;
    }
    // The desktop's own opener, which follows the user's choice of application for the type:
    // xdg-open where the desktop utilities are installed, else GLib's gio, which reads the same
    // mimeapps.list and application files and is present on nearly every desktop.
    const QString address = url.toString(QUrl::FullyEncoded);
    QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    QStringList arguments { address };
    // The two take different command lines: `xdg-open ADDRESS`, but `gio open ADDRESS`.
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("gio"));
        arguments.prepend(QStringLiteral("open"));
    }
    if (program.isEmpty())
        return fail(error, EventNoSuchProcess,
            QStringLiteral(
                "Cannot open %1: the desktop has no program that opens files and addresses "
                "(xdg-open or gio)")
                .arg(url.toDisplayString()));
    QProcess opener;
    opener.setProgram(program);
    opener.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An application the opener starts inherits this environment and must not take itself for
    // launched hidden.
    environment.remove(QLatin1String(HiddenEnvironmentVariable));
    opener.setProcessEnvironment(environment);
    // True means the opener was started; whether it could open the address is not known here.
    if (!opener.startDetached())
        return fail(error, EventNoSuchProcess,
            QStringLiteral("Cannot open %1: %2").arg(url.toString(), opener.errorString()));
    return true;
}

bool Workspace::openFile(const QString &path, Error *error)
{
    if (!QFileInfo::exists(path))
        return fail(error, EventParameterError,
            QStringLiteral("Cannot open %1: there is no such file").arg(path));
    // A relative path is resolved against the current folder first, since the opener needs a
    // complete file address.
    return openURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), error);
}

void Workspace::beep()
{
    {
        std::lock_guard lock(hooksMutex());
        // A hook that answers false has not made a sound, so the terminal bell is tried.
        if (hooks().beep && hooks().beep())
            return;
    }
    // A process without a GUI can only ring the terminal it runs in.
    if (::isatty(STDERR_FILENO))
        (void)!::write(STDERR_FILENO, "\a", 1);
}

void Workspace::setDesktopHooks(DesktopHooks h)
{
    // Replaces the whole set at once and waits for a hook that is running. An empty set brings
    // back the fallbacks.
    std::lock_guard lock(hooksMutex());
    hooks() = std::move(h);
}

} // namespace vx
