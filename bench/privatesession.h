#pragma once
// Benchmarks that start the engine run on a session bus and in data folders of their own, so
// they never meet the user's engine or data.

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace vxbench
{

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
        const bool inMemory = qstrcmp(variable, "XDG_RUNTIME_DIR") == 0 && QDir("/dev/shm").exists();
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

} // namespace vxbench
