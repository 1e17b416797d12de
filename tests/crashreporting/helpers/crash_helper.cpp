// vx_crash_helper CASE FOLDER: starts crash capture with its files in FOLDER, writes a log
// line and two attributes, then dies as CASE says.
//
// "threads" parks three named threads first ("parked-a" and "parked-b" in functions of their
// own, "blocks-signals" with every signal blocked) and writes FOLDER/parked, one line per
// thread: its name, the address of its parking function and the return address into that
// function from the call that parks it. "two-crashes" faults on two threads at once. "qt"
// starts an idle worker thread ("idle-worker", in its event loop) and faults inside a Qt
// function called from a timer of the main event loop. "wait" parks the three threads, starts
// the idle worker and a thread waiting on a condition variable ("cond-waiter"), writes
// FOLDER/ready and waits in the main event loop for a fault sent from outside.

#include "crashreporting/flgcontext.h"
#include "crashreporting/flglogging.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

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

// Parked threads: each waits forever in park(), called from a function of its own, so
// that the return address into that function is on its stack.
struct ParkedThread {
    const char *name;
    void (*function)(int);
    bool blockSignals;
};

std::atomic<int> parkedCount { 0 };
uintptr_t returnAddresses[3];
int never = 0;

[[gnu::noinline]] void park(int which)
{
    returnAddresses[which] = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    parkedCount.fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<int *>(&parkedCount), FUTEX_WAKE_PRIVATE, 1, nullptr,
        nullptr, 0);
    // The raw system call wrapper leaves the frame pointer alone, so the chain stays intact.
    for (;;)
        syscall(SYS_futex, &never, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

[[gnu::noinline]] void parkedA(int which)
{
    park(which);
}

[[gnu::noinline]] void parkedB(int which)
{
    park(which);
}

[[gnu::noinline]] void parkedBlocking(int which)
{
    park(which);
}

const ParkedThread parkedThreads[] = {
    { "parked-a", parkedA, false },
    { "parked-b", parkedB, false },
    { "blocks-signals", parkedBlocking, true },
};

bool startParkedThreads()
{
    for (int i = 0; i < 3; ++i) {
        std::thread([i] {
            const ParkedThread &parked = parkedThreads[i];
            pthread_setname_np(pthread_self(), parked.name);
            if (parked.blockSignals) {
                sigset_t all;
                sigfillset(&all);
                pthread_sigmask(SIG_BLOCK, &all, nullptr);
            }
            parked.function(i);
        }).detach();
    }
    // Each wait ends at the next thread's wake-up or after ten seconds.
    for (int value = parkedCount.load(); value < 3; value = parkedCount.load()) {
        timespec limit { 10, 0 };
        if (syscall(SYS_futex, reinterpret_cast<int *>(&parkedCount), FUTEX_WAIT_PRIVATE, value,
                &limit, nullptr, 0)
                != 0
            && errno == ETIMEDOUT)
            return false;
    }
    FILE *out = fopen((folder + "/parked").c_str(), "w");
    if (!out)
        return false;
    for (int i = 0; i < 3; ++i)
        fprintf(out, "%s %llu %llu\n", parkedThreads[i].name,
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(parkedThreads[i].function)),
            static_cast<unsigned long long>(returnAddresses[i]));
    fclose(out);
    pthread_setname_np(pthread_self(), "crashing-main");
    return true;
}

std::atomic<bool> go { false };

[[gnu::noinline]] void faultWhenTold()
{
    while (!go.load()) { }
    int *volatile pointer = nullptr;
    *pointer = 7;
}

std::mutex conditionMutex;
std::condition_variable condition;

[[gnu::noinline]] void crash(const std::string &kind)
{
    if (kind == "threads") {
        if (!startParkedThreads())
            exit(3);
        int *volatile pointer = nullptr;
        *pointer = 42;
    } else if (kind == "two-crashes") {
        std::thread(faultWhenTold).detach();
        go = true;
        faultWhenTold();
    } else if (kind == "null") {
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
    } else if (kind == "qt") {
        auto *worker = new QThread;
        worker->setObjectName(QStringLiteral("idle-worker"));
        worker->start();
        QTimer::singleShot(50, [] {
            // A dangling object: the fault is inside the library.
            QObject *dangling = reinterpret_cast<QObject *>(uintptr_t(16));
            volatile qsizetype length = dangling->objectName().size();
            (void)length;
        });
        QCoreApplication::exec();
    } else if (kind == "wait") {
        if (!startParkedThreads())
            exit(3);
        auto *worker = new QThread;
        worker->setObjectName(QStringLiteral("idle-worker"));
        worker->start();
        std::thread([] {
            pthread_setname_np(pthread_self(), "cond-waiter");
            std::unique_lock lock(conditionMutex);
            condition.wait(lock, [] { return false; });
        }).detach();
        QTimer::singleShot(0, [] {
            const int fd = open((folder + "/ready").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                close(fd);
        });
        QCoreApplication::exec();
        exit(4);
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
    rlimit none { 0, 0 };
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
