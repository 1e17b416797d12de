// vx_crash_helper CASE FOLDER: starts crash capture with its files in FOLDER, writes a log
// line and two attributes, then dies as CASE says.

#include "crashreporting/flgcontext.h"
#include "crashreporting/flglogging.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string folder;

// Installed before crash capture: proves it runs after the record was written.
void previousHandler(int)
{
    const bool recordExists = access((folder + "/session.flgrecord").c_str(), F_OK) == 0;
    const int fd = open((folder + "/previous-handler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        const char *text = recordExists ? "after-record" : "before-record";
        const ssize_t ignored = write(fd, text, strlen(text));
        (void)ignored;
        close(fd);
    }
}

[[gnu::noinline]] void crash(const std::string &kind)
{
    if (kind == "null") {
        int *volatile pointer = nullptr;
        *pointer = 42;
    } else if (kind == "abort" || kind == "previous-handler") {
        abort();
    } else if (kind == "divide") {
        // Not 1 / x, which compilers turn into a comparison.
        volatile int dividend = 7;
        volatile int zero = 0;
        volatile int result = dividend / zero;
        (void)result;
    } else if (kind == "illegal") {
        __builtin_trap();
    } else if (kind == "trap") {
        asm volatile("int3");
    } else if (kind == "exception") {
        throw std::runtime_error("bad \"state\" 100%");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const std::string kind = argv[1];
    folder = argv[2];
    // No core files from the deliberate crashes.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);

    QCoreApplication app(argc, argv);
    if (kind == "previous-handler")
        signal(SIGABRT, previousHandler);

    const std::string record = folder + "/session.flgrecord";
    const std::string marker = folder + "/crash_marker";
    const std::string liveLog = folder + "/session.flglog";
    const std::string crashLog = folder + "/session.crash.flglog";
    FLGBuildData build;
    build.config = "unknown";
    build.compiler = "unknown";
    FLGContextInitData init;
    init.apiKey = "4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13";
    init.sessionId = "0123456789AB-CDEF-0123-456789ABCDEF";
    init.recordPath = record.c_str();
    init.markerPath = marker.c_str();
    init.sessionLogPath = liveLog.c_str();
    init.crashLogPath = crashLog.c_str();
    init.buildData = &build;
    init.storagePath = folder.c_str();
    FLGContextCreate(init);

    FLGLog("about to crash: %s", kind.c_str());
    FLGAddSessionCustomAttribute("a \"quoted\" value", "key with \\ and \"");
    FLGAddSessionCustomAttribute("Direct", "Build-Type");
    crash(kind);
    return 0;
}
