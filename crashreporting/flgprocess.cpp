#include "crashreporting/flgprocess.h"

#include "crashreporting/flgsafe.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// How long the crash writer waits for the other threads' registers altogether. A thread
// that can take the signal answers within microseconds; this only bounds the cost of one
// that cannot (traced, or blocking the signal after it was checked).
constexpr int64_t answerLimit = 500'000'000;
// How long a suspended thread waits for the writer before it goes on anyway.
constexpr int64_t holdLimit = 5'000'000'000;

enum SlotState : int {
    Idle, // not asked
    Requested, // sent the signal, no answer yet
    Capturing, // its handler is copying the registers
    Answered, // registers complete; the thread waits for the writer
};

enum CrashPhase : int {
    NoCrash,
    Writing, // one thread writes the record; the others are held
    Finished,
};

struct Slot {
    std::atomic<pid_t> tid;
    std::atomic<int> state;
    FLGThreadRegisters registers;
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
    "the signal handlers need lock-free flags");

// Reserved at start-up: nothing is allocated at crash time.
Slot threadSlots[FLGProcessMaximumThreads];
std::atomic<size_t> slotCount { 0 };
std::atomic<int> suspendSignal { 0 };
std::atomic<int> phase { NoCrash };

pid_t currentThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

int64_t monotonicNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void pauseBriefly(long nanoseconds)
{
    timespec pause { 0, nanoseconds };
    nanosleep(&pause, nullptr);
}

// Waits while `busy` holds, at most `limit` nanoseconds; whether it ended in time.
template <typename Condition> bool waitWhile(Condition busy, int64_t limit, long step)
{
    const int64_t deadline = monotonicNow() + limit;
    while (busy()) {
        if (monotonicNow() >= deadline)
            return false;
        pauseBriefly(step);
    }
    return true;
}

const char *findLine(const char *text, const char *key)
{
    for (const char *line = text; *line;) {
        if (FLGSafeHasPrefix(line, key))
            return line + FLGSafeStringLength(key);
        while (*line && *line != '\n')
            ++line;
        if (*line)
            ++line;
    }
    return nullptr;
}

uint64_t parseHex(const char *text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    uint64_t value = 0;
    for (;; ++text) {
        const char c = *text;
        if (c >= '0' && c <= '9')
            value = value * 16 + uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + uint64_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + uint64_t(c - 'A' + 10);
        else
            return value;
    }
}

// Whether the thread could run the suspend handler: not stopped or dying, and not blocking
// the signal. Waiting for one that cannot would only delay the record.
bool canAnswer(pid_t tid, int signal)
{
    char path[64];
    FLGProcessSafeThreadFilePath(tid, "status", path);
    char status[4096];
    if (FLGSafeReadSmallFile(path, status, sizeof(status)) <= 0)
        return true; // unknown: try
    if (const char *state = findLine(status, "State:")) {
        while (*state == ' ' || *state == '\t')
            ++state;
        if (*state == 'T' || *state == 't' || *state == 'Z' || *state == 'X')
            return false;
    }
    if (const char *blocked = findLine(status, "SigBlk:")) {
        if (signal >= 1 && signal <= 64 && (parseHex(blocked) >> (signal - 1)) & 1)
            return false;
    }
    return true;
}

Slot *requestedSlot(pid_t tid)
{
    const size_t count = slotCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i)
        if (threadSlots[i].tid.load(std::memory_order_relaxed) == tid)
            return threadSlots[i].state.load(std::memory_order_acquire) == Requested
                ? &threadSlots[i]
                : nullptr;
    return nullptr;
}

void suspendHandler(int, siginfo_t *info, void *userContext)
{
    const int savedErrno = errno;
    // Only the crash writer of this process asks; anything else is ignored.
    if (info && info->si_code == SI_TKILL && info->si_pid == getpid() && userContext) {
        Slot *slot = requestedSlot(currentThreadId());
        int expected = Requested;
        if (slot
            && slot->state.compare_exchange_strong(
                expected, Capturing, std::memory_order_acq_rel)) {
            FLGThreadRegistersFromContext(
                static_cast<const ucontext_t *>(userContext), &slot->registers);
            slot->state.store(Answered, std::memory_order_release);
            waitWhile([] { return phase.load(std::memory_order_acquire) == Writing; }, holdLimit,
                1'000'000);
        }
    }
    errno = savedErrno;
}

} // namespace

void FLGThreadRegistersFromContext(const ucontext_t *context, FLGThreadRegisters *registers)
{
#if defined(__x86_64__)
    const greg_t *general = context->uc_mcontext.gregs;
    for (int i = 0; i < NGREG; ++i)
        registers->general[i] = static_cast<uint64_t>(general[i]);
    registers->pc = static_cast<uint64_t>(general[REG_RIP]);
    registers->sp = static_cast<uint64_t>(general[REG_RSP]);
    registers->fp = static_cast<uint64_t>(general[REG_RBP]);
#elif defined(__aarch64__)
    for (int i = 0; i < 31; ++i)
        registers->general[i] = context->uc_mcontext.regs[i];
    registers->pc = context->uc_mcontext.pc;
    registers->sp = context->uc_mcontext.sp;
    registers->fp = context->uc_mcontext.regs[29];
    registers->pstate = context->uc_mcontext.pstate;
#endif
}

void FLGProcessSafeThreadFilePath(pid_t tid, const char *entry, char *path)
{
    const char prefix[] = "/proc/self/task/";
    size_t length = 0;
    for (; prefix[length]; ++length)
        path[length] = prefix[length];
    length += FLGSafeFormatUInt64(static_cast<uint64_t>(tid), path + length);
    path[length++] = '/';
    for (size_t k = 0; entry[k] && length < 63; ++k)
        path[length++] = entry[k];
    path[length] = 0;
}

bool FLGProcessSafeBlockedThreadRegisters(pid_t tid, uint64_t *sp, uint64_t *pc)
{
    char path[64];
    FLGProcessSafeThreadFilePath(tid, "syscall", path);
    // "<number> <six arguments> <sp> <pc>" in a system call, "-1 <sp> <pc>" when stopped
    // outside one, "running" otherwise; the numbers past the first in hexadecimal ("0x...").
    char text[512];
    const long length = FLGSafeReadSmallFile(path, text, sizeof(text));
    if (length <= 0 || text[0] == 'r')
        return false;
    const char *fields[9] = {};
    size_t count = 0;
    for (const char *p = text; *p && *p != '\n';) {
        while (*p == ' ')
            ++p;
        if (!*p || *p == '\n')
            break;
        if (count == 9)
            return false;
        fields[count++] = p;
        while (*p && *p != ' ' && *p != '\n')
            ++p;
    }
    if (count != 3 && count != 9)
        return false;
    const auto hex = [](const char *field, uint64_t *value) {
        if (field[0] != '0' || field[1] != 'x')
            return false;
        *value = parseHex(field + 2);
        return true;
    };
    return hex(fields[count - 2], sp) && hex(fields[count - 1], pc) && *sp != 0 && *pc != 0;
}

bool FLGProcessInit()
{
    if (suspendSignal.load())
        return true;
    // glibc keeps the first real-time signals for itself and SIGRTMIN is already past them;
    // neither Qt nor the libraries we load use this one.
    const int signal = SIGRTMIN + 7;
    struct sigaction current {
    };
    if (sigaction(signal, nullptr, &current) != 0)
        return false;
    const bool taken = (current.sa_flags & SA_SIGINFO) ? current.sa_sigaction != suspendHandler
                                                       : current.sa_handler != SIG_DFL;
    if (taken) {
        FLGSafeLogToStderr(
            "[Faultledger] The thread suspend signal has another handler; other threads' stacks "
            "will not be recorded\n");
        return false;
    }
    struct sigaction action {
    };
    action.sa_sigaction = suspendHandler;
    // The alternate stack, where the thread has one, keeps the interrupted stack untouched.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(signal, &action, nullptr) != 0)
        return false;
    suspendSignal.store(signal);
    return true;
}

int FLGProcessSuspendSignal()
{
    return suspendSignal.load();
}

bool FLGProcessSafeBeginCrash()
{
    int expected = NoCrash;
    if (phase.compare_exchange_strong(expected, Writing))
        return true;
    waitWhile(
        [] { return phase.load(std::memory_order_acquire) == Writing; }, holdLimit, 1'000'000);
    return false;
}

void FLGProcessSuspendAllOtherThreads(const pid_t *tids, size_t count, pid_t current)
{
    if (count > FLGProcessMaximumThreads)
        count = FLGProcessMaximumThreads;
    slotCount.store(0, std::memory_order_release);
    for (size_t i = 0; i < count; ++i) {
        threadSlots[i].tid.store(tids[i], std::memory_order_relaxed);
        threadSlots[i].state.store(Idle, std::memory_order_relaxed);
    }
    slotCount.store(count, std::memory_order_release);

    const int signal = suspendSignal.load();
    if (signal == 0)
        return;
    const pid_t pid = getpid();
    for (size_t i = 0; i < count; ++i) {
        if (tids[i] == current || !canAnswer(tids[i], signal))
            continue;
        threadSlots[i].state.store(Requested, std::memory_order_release);
        if (syscall(SYS_tgkill, pid, tids[i], signal) == 0)
            continue;
        const int error = errno;
        threadSlots[i].state.store(Idle, std::memory_order_release);
        if (error == ESRCH)
            continue; // ended since the list was taken: nothing to suspend
        FLGSafeLogToStderr(
            "[Faultledger] Unable to suspend a thread; the remaining threads keep running\n");
        break;
    }
    waitWhile(
        [count] {
            for (size_t i = 0; i < count; ++i) {
                const int state = threadSlots[i].state.load(std::memory_order_acquire);
                if (state == Requested || state == Capturing)
                    return true;
            }
            return false;
        },
        answerLimit, 100'000);
}

bool FLGProcessGetThreadState(size_t index, FLGThreadRegisters *registers)
{
    if (index >= slotCount.load(std::memory_order_acquire)
        || threadSlots[index].state.load(std::memory_order_acquire) != Answered)
        return false;
    *registers = threadSlots[index].registers;
    return true;
}

void FLGProcessResumeAllOtherThreads()
{
    phase.store(Finished, std::memory_order_release);
}
