#include "extras/automator/interruptcleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace
{

constexpr int CaughtSignals[] = { SIGINT, SIGTERM, SIGHUP };

// Never destroyed: the cleanup thread may still use them while the program exits.
struct State {
    std::mutex mutex;
    std::map<int, std::function<void()>> actions;
    int nextId = 1;
    std::string program;
    int pipe[2] = { -1, -1 };
    bool installed = false;
};

State &state()
{
    static State *s = new State;
    return *s;
}

// The write end, read by the handler without touching anything else of the state.
volatile sig_atomic_t signalPipe = -1;
std::atomic_int caught = 0;

void onSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (signalPipe >= 0 && ::write(signalPipe, &number, 1) < 0) {
        // A pipe already holding a signal is enough: the cleanup is under way.
    }
    errno = savedErrno;
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

[[noreturn]] void cleanUpAndExit(int signal)
{
    State &s = state();
    caught = signal;
    {
        std::lock_guard lock(s.mutex);
        for (auto &[id, action] : s.actions)
            action();
        s.actions.clear();
    }
    // An action may have waited for a second signal, which then ends the program.
    signal = caught;
    writeAll(STDERR_FILENO, s.program + ": interrupted by " + signalName(signal) + '\n');
    ::_exit(128 + signal);
}

void waitForSignal(int readEnd)
{
    // Only this thread blocks them, so the handler runs in another thread and never
    // interrupts the read; the program's other threads keep their masks.
    sigset_t caught;
    sigemptyset(&caught);
    for (int signal : CaughtSignals)
        sigaddset(&caught, signal);
    pthread_sigmask(SIG_BLOCK, &caught, nullptr);
    for (;;) {
        unsigned char number = 0;
        const ssize_t n = ::read(readEnd, &number, 1);
        if (n == 1)
            cleanUpAndExit(number);
        if (n < 0 && errno == EINTR)
            continue;
        return; // the pipe is gone: nothing more can be caught
    }
}

} // namespace

namespace VXInterruptCleanup
{

void install(const char *program)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.installed)
        return;
    if (::pipe2(s.pipe, O_CLOEXEC) != 0)
        return;
    // A full pipe must never hold up the handler; one pending signal is enough.
    ::fcntl(s.pipe[1], F_SETFL, ::fcntl(s.pipe[1], F_GETFL) | O_NONBLOCK);
    s.program = program;
    signalPipe = s.pipe[1];
    std::thread(waitForSignal, s.pipe[0]).detach();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : CaughtSignals)
        ::sigaction(signal, &action, nullptr);
    s.installed = true;
}

int add(std::function<void()> action)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    const int id = s.nextId++;
    s.actions.emplace(id, std::move(action));
    return id;
}

void remove(int id)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.actions.erase(id);
}

int caughtSignal()
{
    return caught;
}

int waitForAnotherSignal()
{
    // Only the cleanup thread reads the pipe, and the actions run on it.
    const int readEnd = state().pipe[0];
    for (;;) {
        unsigned char number = 0;
        const ssize_t n = ::read(readEnd, &number, 1);
        if (n == 1) {
            caught = number;
            return number;
        }
        if (n < 0 && errno == EINTR)
            continue;
        for (;;)
            ::pause(); // nothing can be caught any more
    }
}

} // namespace VXInterruptCleanup
