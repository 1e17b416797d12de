#include "src/documents/wordimport/processbounds.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

namespace ProcessBounds
{

namespace
{

    // Processor time, then time on the clock (which a loaded machine stretches), both under
    // the minute the documents' side waits for an answer.
    constexpr rlim_t ProcessorSeconds = 30;
    constexpr unsigned ClockSeconds = 50;

    volatile std::sig_atomic_t hasAnswered = 0;

    // A fault may come from an overflowing stack: its handler runs on a stack of its own.
    alignas(16) char signalStack[64 * 1024];

    // Writes the reason line with write(2) alone, as a signal handler may.
    void tellReasonFromHandler(const char *reason)
    {
        static const char prefix[] = "\nreason: ";
        size_t length = 0;
        while (reason[length])
            ++length;
        (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
        (void)!write(STDERR_FILENO, reason, length);
        (void)!write(STDERR_FILENO, "\n", 1);
    }

    void endOnSignal(int signal)
    {
        tellReasonFromHandler(
            signal == SIGXCPU || signal == SIGALRM ? TookTooLongReason : ReaderFailedReason);
        _exit(1);
    }

    // The reader library ends the program by exit() where it gives up (an allocation that
    // failed, among others).
    void endOnEarlyExit()
    {
        if (hasAnswered)
            return;
        tellReasonFromHandler(ReaderFailedReason);
        _exit(1);
    }

    void limit(int resource, rlim_t soft, rlim_t hard)
    {
        rlimit current {};
        if (getrlimit(resource, &current) != 0)
            return;
        // A bound the program was started under already stays when it is lower.
        rlimit bounded { std::min(soft, current.rlim_max), std::min(hard, current.rlim_max) };
        setrlimit(resource, &bounded);
    }

} // namespace

void install(std::uint64_t fileSize)
{
    stack_t stack {};
    stack.ss_sp = signalStack;
    stack.ss_size = sizeof signalStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {
    };
    action.sa_handler = endOnSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGALRM })
        sigaction(signal, &action, nullptr);
    std::atexit(endOnEarlyExit);
    // A reader that stops reading the text makes its writing fail, which is told.
    signal(SIGPIPE, SIG_IGN);

#if !defined(__SANITIZE_ADDRESS__)
    // (An address sanitizer reserves terabytes of address space for itself.)
    const rlim_t memory = rlim_t(memoryBound(fileSize));
    limit(RLIMIT_AS, memory, memory);
#endif
    // The hard limit ends the program by SIGKILL only should the handler of SIGXCPU not run.
    limit(RLIMIT_CPU, ProcessorSeconds, ProcessorSeconds + 5);
    limit(RLIMIT_CORE, 0, 0);
    alarm(ClockSeconds);
}

void answered()
{
    hasAnswered = 1;
}

} // namespace ProcessBounds
