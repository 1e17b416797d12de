#pragma once
// Benchmarks that start the engine run on a session bus and in data folders of their own, so
// they never meet the user's engine or data.

#include "extras/automator/commandlinetool.h"
#include "platform/dbus/runningapplications.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace vxbench
{

inline const QString EngineBundleIdentifier = QStringLiteral("com.quillfen.vermilox7");

inline constexpr const char *PrivateFolderVariables[]
    = { "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" };

// True when this process already runs in the private session.
inline bool inPrivateSession()
{
    return !qEnvironmentVariableIsEmpty("VX_BENCH_PRIVATE_SESSION");
}

// Runs this program again under dbus-run-session with temporary XDG folders; answers only on
// failure.
inline int runInPrivateSession(int argc, char **argv)
{
    for (const char *variable : PrivateFolderVariables) {
        // The runtime folder (pasteboards) is in memory, as a desktop session's always is.
        const bool inMemory
            = qstrcmp(variable, "XDG_RUNTIME_DIR") == 0 && QDir("/dev/shm").exists();
        char folder[] = "/tmp/vxbench.XXXXXX";
        char memoryFolder[] = "/dev/shm/vxbench.XXXXXX";
        char *chosen = inMemory ? memoryFolder : folder;
        if (!::mkdtemp(chosen)) {
            std::perror("mkdtemp");
            return 1;
        }
        ::setenv(variable, chosen, 1);
    }
    ::setenv("VX_BENCH_PRIVATE_SESSION", "1", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char *> arguments { const_cast<char *>("dbus-run-session"),
        const_cast<char *>("--") };
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execvp("dbus-run-session", arguments.data());
    std::perror("dbus-run-session");
    return 1;
}

// Removes the private folders; they go with the session.
inline void removePrivateFolders()
{
    for (const char *variable : PrivateFolderVariables)
        QDir(qEnvironmentVariable(variable)).removeRecursively();
}

// Runs the benchmarks with the engine running (started here, in the private session, and
// ended afterwards); `after` runs once they are done, before the engine ends. The program's
// main() calls this inside the private session.
template <typename After> int runWithEngine(int argc, char **argv, After &&after)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("VERMILOX_BIN_DIR"))
        qputenv("VERMILOX_BIN_DIR",
            QFile::encodeName(
                QDir(QCoreApplication::applicationDirPath() + "/../bin").absolutePath()));
    VXWorkflowEngineClient engine;
    QString problem;
    if (!VXCommandLine::startEngine(engine, &problem)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    after();
    vx::RunningApplications::terminate(EngineBundleIdentifier, 10000);
    removePrivateFolders();
    return 0;
}

} // namespace vxbench
