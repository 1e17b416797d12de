#pragma once
// Running the command-line tools as a user would, and the engine they start.

#include "clients/agent/enginecommandclient.h"
#include "platform/dbus/runningapplications.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace automatortest
{

inline QString binDir()
{
    return qEnvironmentVariable("VERMILOX_BIN_DIR", QCoreApplication::applicationDirPath());
}

inline QString toolPath(const QString &tool)
{
    return binDir() + u'/' + tool;
}

struct ToolRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a tool to its end with the input on its standard input.
inline ToolRun runTool(const QString &program, const QStringList &arguments,
    const QByteArray &input = {},
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
    const QString &workingDirectory = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline ToolRun runTextTool(const QStringList &arguments, const QByteArray &input = {})
{
    return runTool(toolPath(QStringLiteral("textapply")), arguments, input);
}

inline ToolRun runFilesTool(const QStringList &arguments)
{
    return runTool(toolPath(QStringLiteral("batchapply")), arguments);
}

inline bool engineRuns()
{
    return vx::RunningApplications::isRunning(VXEngineCommand::EngineBundleIdentifier);
}

// Ends a running engine (it writes its data package as it quits).
inline bool stopEngine()
{
    return vx::RunningApplications::terminate(VXEngineCommand::EngineBundleIdentifier, 10000);
}

// The engine's command line, as the session's process table shows it.
inline QStringList engineArguments()
{
    const qint64 pid
        = vx::RunningApplications::processIdentifier(VXEngineCommand::EngineBundleIdentifier);
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (pid == 0 || !commandLine.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray &argument : commandLine.readAll().split('\0'))
        if (!argument.isEmpty())
            arguments.append(QString::fromLocal8Bit(argument));
    return arguments.mid(1);
}

// The tests that need the engine program skip when the build has none.
#ifdef VX_ENGINE_BUILT
#define VX_REQUIRE_ENGINE() ((void)0)
#else
#define VX_REQUIRE_ENGINE() GTEST_SKIP() << "this build has no vermilox7 engine"
#endif

} // namespace automatortest
