#include "src/markdownpreview/webenginestartup.h"

#include "platform/core/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <cerrno>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

const char SandboxSwitch[] = "QTWEBENGINE_DISABLE_SANDBOX";
const char ProcessPathVariable[] = "QTWEBENGINEPROCESS_PATH";

// Whether the engine was (or will be) started with its sandbox off, as it reads the switch.
bool sandboxOff()
{
    return qEnvironmentVariableIsSet(SandboxSwitch)
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
               .contains(QLatin1String("--no-sandbox"));
}

// A child that tries to make the user namespace the sandbox starts in. The child only calls
// unshare and _exit, which is safe in a child of a process with threads.
bool userNamespacesWork()
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool executable(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Where the engine looks for its helper program, in its order.
bool helperProgramFound()
{
    if (qEnvironmentVariableIsSet(ProcessPathVariable))
        return executable(qEnvironmentVariable(ProcessPathVariable));
    const QString name = QStringLiteral("QtWebEngineProcess");
    return executable(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + u'/' + name)
        || executable(QCoreApplication::applicationDirPath() + u'/' + name);
}

} // namespace

bool WebEngineStartup::sandboxCanRun()
{
    static const bool canRun = geteuid() != 0 && userNamespacesWork();
    return canRun;
}

void WebEngineStartup::prepare()
{
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (sandboxOff() || sandboxCanRun())
        return;
    qputenv(SandboxSwitch, "1");
    vx::logLine(QStringLiteral("Markdown preview: the web engine runs without its sandbox, which "
                               "cannot start here (running as root or without user namespaces)"));
}

QString WebEngineStartup::unavailableReason()
{
    if (!helperProgramFound())
        return QStringLiteral("its helper program QtWebEngineProcess is not installed");
    if (!sandboxOff() && !sandboxCanRun())
        return QStringLiteral("its sandbox cannot run here");
    return {};
}
