#pragma once

// Holding the other threads of the process still while the crash record is written, and
// taking their registers so that their stacks can be unwound.
//
// A thread's registers can only be read from inside that thread, so each other thread is
// sent the suspend signal (a real-time signal nothing else here uses): its handler copies the
// registers the kernel saved for it into a slot reserved at start-up, says so through an
// atomic flag and then waits until the crash writer is done. Everything on this path is
// async-signal-safe: no allocation, no locks, bounded waits only.

#include <cstddef>
#include <cstdint>

#include <sys/types.h>
#include <sys/ucontext.h>

// At most this many threads are listed, suspended and written.
constexpr size_t FLGProcessMaximumThreads = 2048;

// The registers of one thread as its signal context holds them, with the three the stack
// walk needs picked out.
struct FLGThreadRegisters {
    uint64_t pc;
    uint64_t sp;
    uint64_t fp;
#if defined(__x86_64__)
    uint64_t general[NGREG]; // indexed by REG_RAX, REG_RIP, ...
#elif defined(__aarch64__)
    uint64_t general[31]; // x0 to x30
    uint64_t pstate;
#else
#error "Thread registers are only known for x86-64 and aarch64"
#endif
};

void FLGThreadRegistersFromContext(const ucontext_t *context, FLGThreadRegisters *registers);

// "/proc/self/task/<tid>/<entry>" into `path`, which holds at least 64 bytes.
void FLGProcessSafeThreadFilePath(pid_t tid, const char *entry, char *path);

// The stack pointer and the pc of a thread that waits in the kernel (in a system call, or
// stopped), as /proc/self/task/<tid>/syscall states them: how a thread that blocks the suspend
// signal (the worker threads of graphics drivers and other libraries block every signal) is
// still walked. Only those two registers are known. False while the thread runs, or when the
// kernel does not say.
bool FLGProcessSafeBlockedThreadRegisters(pid_t tid, uint64_t *sp, uint64_t *pc);

// Installs the handler of the suspend signal (SIGRTMIN + 7); once, at start-up, together
// with the crash handlers. False when that signal already has a handler of someone else's:
// it is left alone and the other threads' stacks stay empty.
bool FLGProcessInit();

// The suspend signal, or 0 before FLGProcessInit or when it could not be installed.
int FLGProcessSuspendSignal();

// Claims the one crash the process records. A second thread crashing meanwhile gets false,
// after waiting (bounded) for the first one's record to be finished.
bool FLGProcessSafeBeginCrash();

// Sends the suspend signal to every listed thread but `current` and waits, bounded, for their
// registers. Threads that block the signal, are stopped or do not answer in time are left
// running. A failure to send other than a thread that has ended since the list was taken
// stops the suspending: no further thread is signalled.
void FLGProcessSuspendAllOtherThreads(const pid_t *tids, size_t count, pid_t current);

// The registers of thread `index` of the list given to FLGProcessSuspendAllOtherThreads;
// false when that thread has not answered.
bool FLGProcessGetThreadState(size_t index, FLGThreadRegisters *registers);

// Lets the suspended threads go on; the crash counts as finished.
void FLGProcessResumeAllOtherThreads();
