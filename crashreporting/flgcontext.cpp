/*
 * Prepares the process-wide crash state and holds the two ways into a crash: the fatal-signal
 * handler and the terminate handler. FLGContextCreate takes a read-only and a writable block from
 * one allocator, copies the caller's strings, installs the signal handlers and lets threads fill
 * the data blocks before the read-only part is protected. An uncaught C++ exception is stored in
 * the writable block and ends in abort(), so SIGABRT carries it into FLGSignalHandler. That
 * handler calls FLGCrashHandler and raises the signal again. Both paths find their data through
 * FLGContextShared, which stays null until creation publishes the blocks, so they test its
 * pointers first.
 */
#include "crashreporting/flgcontext.h"

#include "crashreporting/flgdebug.h"
#include "crashreporting/flgevents.h"
#include "crashreporting/flghost.h"
#include "crashreporting/flglogging.h"
#include "crashreporting/flgprocess.h"
#include "crashreporting/flgqueue.h"
#include "crashreporting/flgsafe.h"
#include "crashreporting/flgvariant.h"

#include "platform/core/bundle.h"
#include "platform/core/error.h"
#include "platform/core/log.h"

#include <QUrl>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

FLGContext FLGContextShared = { nullptr, nullptr, nullptr };

// A signal's index here is also its index in FLGSignalState::previous and hasPrevious, so saving
// and restoring must walk this same table. The entries must number exactly FLGSignalCount, because
// a larger count would fill the tail with signal number 0.
const int FLGFatalSignals[FLGSignalCount]
    = { SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP };

namespace
{

// In bytes: 0x20000 is 131072, or 128 KiB. The same constant sizes the allocator's writable
// budget, the allocation and the size told to sigaltstack, so the three can't drift apart.
constexpr size_t signalStackSize = 0x20000;
// Both values are in milliseconds, so creation waits five seconds by default. A delay of 0 means
// the host initialiser doesn't sleep at all.
std::atomic<int> initializationTimeout { 5000 };
std::atomic<int> initializerDelay { 0 };

// Reads and writes go through one function so that the flag can stay a local static. With set
// false the first argument is ignored and the current value is returned.
bool setDebugModeFlag(bool on, bool set)
{
    static std::atomic<bool> flag { false };
    if (set)
        flag = on;
    return flag;
}

// Gives the part after "sig" in the warnings of FLGCheckHandlers: SIGSEGV becomes "segv", which is
// logged as "sigsegv".
const char *signalShortName(int signal)
{
    switch (signal) {
    case SIGABRT:
        return "abrt";
    case SIGBUS:
        return "bus";
    case SIGFPE:
        return "fpe";
    case SIGILL:
        return "ill";
    case SIGSEGV:
        return "segv";
    case SIGSYS:
        return "sys";
    case SIGTRAP:
        return "trap";
    default:
        return "unknown";
    }
}

// Makes the state's buffer the alternate signal stack and remembers the one it replaces.
// sigaltstack works per thread, so this concerns the thread that creates the context.
void FLGSignalInstallAltStack(FLGSignalState *state)
{
    stack_t current {};
    // A null first argument only queries. A disabled stack, a null base and our own buffer are not
    // saved; saving our own would make a later restore put it straight back.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_sp
        && current.ss_sp != state->stack) {
        state->previousStack = current;
        state->hasPreviousStack = true;
    }
    stack_t ours {};
    ours.ss_sp = state->stack;
    ours.ss_size = state->stackSize;
    ours.ss_flags = 0;
    stack_t before {};
    // The swap also reports the stack that was in place at that moment, which the check below
    // compares with the one saved by the query.
    if (sigaltstack(&ours, &before) != 0) {
        FLGSafeLogErrno("Unable to setup stack", -1, errno);
        return;
    }
    // The bases differ only if the stack changed between the two calls. The mismatch is just
    // logged; the stack saved first remains the one to restore.
    if (before.ss_sp && before.ss_sp != state->stack && !(before.ss_flags & SS_DISABLE)
        && before.ss_sp != state->previousStack.ss_sp) {
        FLGSafeLine line;
        FLGSafeLineInit(&line);
        FLGSafeLineAppend(
            &line, "Installed a stack, but the original did not match our saved stack ");
        FLGSafeLineAppendHex(&line, reinterpret_cast<uintptr_t>(before.ss_sp));
        FLGSafeLineAppend(&line, " ");
        FLGSafeLineAppendHex(&line, reinterpret_cast<uintptr_t>(state->previousStack.ss_sp));
        FLGSafeLineAppend(&line, "\n");
        FLGSafeLineWriteToStderr(&line);
    }
}

// The result belongs to the caller and must be released with free(), as FLGContextSwapText and
// FLGRecordException do. Null comes back for null input and also when malloc fails.
char *heapCopy(const char *text)
{
    if (!text)
        return nullptr;
    const size_t length = strlen(text);
    // One byte more than strlen reports, so that memcpy can bring the terminator along: "abc"
    // takes 4 bytes.
    char *copy = static_cast<char *>(malloc(length + 1));
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

void FLGSetDebugMode(bool on)
{
    setDebugModeFlag(on, true);
}

bool FLGDebugMode()
{
    return setDebugModeFlag(false, false);
}

// Takes its memory from FLGContextShared.allocator, so the allocator must exist first. It must
// also run before FLGAllocatorProtect, since the copy writes into the region that call makes
// read-only.
const char *FLGDupString(const char *text)
{
    if (!text)
        return nullptr;
    const size_t length = strlen(text);
    auto *copy = static_cast<char *>(FLGAllocatorSafeAllocate(
        FLGContextShared.allocator, length + 1, FLGAllocationTypeReadonly));
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

void FLGContextSwapText(std::atomic<char *> &slot, const char *text)
{
    // The new copy is complete before the exchange, so a reader sees either the old text or the
    // new one. Null text clears the slot, and freeing a null old value does nothing. A pointer
    // loaded from the slot earlier must not be used after this.
    free(slot.exchange(heapCopy(text)));
}

// The writable pointer is published well before creation finishes, so a non-null pointer alone
// doesn't mean ready; the counter raised at the end of FLGContextCreate does.
bool FLGContextIsInitialized()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    FLGWritableContext *writable = FLGContextShared.writable;
    return writable && writable->initialized.load() != 0;
}

void FLGContextSetInitializationTimeoutForTesting(int milliseconds)
{
    initializationTimeout = milliseconds;
}

void FLGContextSetInitializerDelayForTesting(int milliseconds)
{
    initializerDelay = milliseconds;
}

FLGWritableContext *FLGContextCreate(const FLGContextInitData &initData)
{
    const size_t page = FLGHostGetPageSize();
    // The writable budget covers the signal stack and the writable structure. The read-only budget
    // covers its structure plus two pages for texts, which is 8192 bytes with 4096-byte pages. The
    // allocator is stored in the shared context at once because FLGDupString looks for it there.
    FLGContextShared.allocator = FLGAllocatorCreate(
        signalStackSize + sizeof(FLGWritableContext), 2 * page + sizeof(FLGReadonlyContext));
    FLGAllocator *allocator = FLGContextShared.allocator;

    auto *readonly = static_cast<FLGReadonlyContext *>(
        FLGAllocatorSafeAllocate(allocator, sizeof(FLGReadonlyContext), FLGAllocationTypeReadonly));
    void *stack = FLGAllocatorSafeAllocate(allocator, signalStackSize, FLGAllocationTypeWritable);
    void *writableMemory = FLGAllocatorSafeAllocate(
        allocator, sizeof(FLGWritableContext), FLGAllocationTypeWritable);
    // The zeroes matter: FLGSignalInit only ever sets hasPrevious and hasPreviousStack to true,
    // and a text that is never filled in has to read as null.
    memset(static_cast<void *>(readonly), 0, sizeof(FLGReadonlyContext));
    // This block holds atomics, so it is constructed in place instead of being zeroed as raw
    // bytes.
    auto *writable = new (writableMemory) FLGWritableContext {};

    // The strings and values the crash path writes.
    readonly->apiKey = FLGDupString(initData.apiKey);
    readonly->sessionId = FLGDupString(initData.sessionId);
    readonly->recordPath = FLGDupString(initData.recordPath);
    readonly->markerPath = FLGDupString(initData.markerPath);
    readonly->generator = FLGDupString(FLGSDKGeneratorText());
    writable->logging = FLGLoggingDataInit(initData.sessionLogPath, initData.crashLogPath);
    readonly->startTime = static_cast<uint64_t>(time(nullptr));
    if (initData.buildData) {
        // The structure copy still points at the caller's strings, so the next two lines replace
        // both pointers with copies that outlive the caller. Without build data the block stays
        // zeroed.
        readonly->build = *initData.buildData;
        readonly->build.config = FLGDupString(initData.buildData->config);
        readonly->build.compiler = FLGDupString(initData.buildData->compiler);
    }
    readonly->identity.advertisingId = FLGDupString(initData.conversionTrackingIdentifier);
    for (uint8_t &flag : readonly->switches)
        flag = 1;
    readonly->conversionTracking = FLGHostGetFeatureSwitchValue(
        QStringLiteral("FaultledgerConversionTracking"), vx::Bundle::main().infoDictionary());
    // The callback is copied to the heap only when the switch is on and the function is callable;
    // an empty std::function tests false. Otherwise the pointer stays null.
    if (readonly->conversionTracking && initData.conversionBlock)
        writable->conversionBlock = new std::function<void()>(initData.conversionBlock);
    writable->skipCrashHandler = 0;
    writable->externalProcesses = nullptr;
    writable->host.deviceOrientation = 1;
    writable->host.interfaceOrientation = 1;
    readonly->host.identifierCollection = initData.identifierCollection;
    readonly->host.storagePath = FLGDupString(initData.storagePath);
    readonly->signal.stack = stack;
    readonly->signal.stackSize = signalStackSize;

    // Both pointers are published before the handlers go in, because a signal may arrive right
    // after that and FLGSignalHandler reads the skip counter and the saved handlers through them.
    FLGContextShared.readonly = readonly;
    FLGContextShared.writable = writable;

    // From here on crashes are caught, before anything else starts.
    FLGSignalInit(&readonly->signal);
    writable->queue = new FLGDispatchQueue(QStringLiteral("com.faultledger.context-queue"));

    // The data blocks fill in parallel, each writing only its own block.
    struct Group {
        std::mutex mutex;
        std::condition_variable done;
        int pending = 0;
    };
    // Shared ownership is needed because the threads are detached. After a time-out this function
    // returns while a slow thread still has to lock the mutex and count down.
    auto group = std::make_shared<Group>();
    const std::function<void()> initialisers[] = {
        [readonly] {
            if (const int delay = initializerDelay.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            FLGHostDataInit(readonly);
        },
        [readonly] { FLGProcessDataInit(readonly); },
        [readonly] { FLGExecutableDataInit(readonly); },
        [writable] { FLGExceptionInitialize(&writable->exception); },
    };
    std::vector<std::function<void()>> work(std::begin(initialisers), std::end(initialisers));
    // Events join the work only with conversion tracking on, so there are four tasks without it
    // and five with it.
    if (readonly->conversionTracking)
        work.push_back([] { FLGEventsInit(); });
    // Set before the first thread starts. Otherwise a quick initialiser could count down from 0
    // and the group would never settle at zero.
    group->pending = static_cast<int>(work.size());
    for (const auto &initialise : work) {
        // The task is captured by copy because the work vector is gone once this function returns,
        // while a late thread may still be running.
        std::thread([group, initialise] {
            initialise();
            std::lock_guard lock(group->mutex);
            // The decrement happens under the mutex, and only the last task to finish wakes the
            // waiting thread.
            if (--group->pending == 0)
                group->done.notify_all();
        }).detach();
    }
    bool ready;
    {
        std::unique_lock lock(group->mutex);
        // The predicate is tested before sleeping and after each wake-up, so tasks that finished
        // early are not missed and a spurious wake-up changes nothing. The result is false only if
        // tasks are still pending when the time is up.
        ready = group->done.wait_for(lock, std::chrono::milliseconds(initializationTimeout.load()),
            [&] { return group->pending == 0; });
    }
    // After a time-out some initialiser may still be writing to the read-only block, and
    // protecting it would make that write fault. The block therefore stays writable for the rest
    // of the process.
    if (!ready)
        FLGDebugLog("[Faultledger] [Context] Delayed initialization - disabling memory protection");
    else if (!FLGAllocatorProtect(allocator))
        FLGDebugLog("[Faultledger] [Context] Memory protection failed");

    // Reached on each outcome, the time-out included. Initialised therefore means that creation
    // has run through, not that each data block is complete.
    writable->initialized.fetch_add(1);
    return writable;
}

// Signals ---------------------------------------------------------------------------------

void FLGSignalInit(FLGSignalState *state)
{
    // The stack comes before the handlers, which ask for it with SA_ONSTACK.
    FLGSignalInstallAltStack(state);
    for (int i = 0; i < FLGSignalCount; ++i) {
        struct sigaction action {
        };
        action.sa_sigaction = FLGSignalHandler;
        // SA_SIGINFO passes the handler the signal information and user context. SA_ONSTACK lets
        // it run when the thread's normal stack is exhausted.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        struct sigaction previous {
        };
        // One signal that can't be hooked doesn't stop the others. Its hasPrevious entry stays
        // false.
        if (sigaction(FLGFatalSignals[i], &action, &previous) != 0) {
            FLGSafeLogErrno("Unable to install handler for signal", FLGFatalSignals[i], errno);
            continue;
        }
        // sa_handler is meaningful only without SA_SIGINFO, hence the flag test first. Default
        // actions are not saved because the restore resets each signal to the default anyway.
        // SIG_IGN is not the default, so it is saved.
        const bool isDefault = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_DFL;
        if (!isDefault) {
            state->previous[i] = previous;
            state->hasPrevious[i] = true;
        }
    }
    // The signal that holds the other threads while a crash is written.
    FLGProcessInit();
}

// Goes on after a failure so that as many signals as possible get their default action. False
// means at least one could not be reset. The alternate stack is left alone.
bool FLGSignalSafeRemoveHandlers()
{
    bool success = true;
    for (int signal : FLGFatalSignals) {
        struct sigaction action {
        };
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) != 0) {
            FLGSafeLogErrno("Unable to set default handler for signal", signal, errno);
            success = false;
        }
    }
    return success;
}

bool FLGSignalSafeInstallPreexistingHandlers(const FLGSignalState *state)
{
    // Resetting first means a signal without a saved action ends at its default and no longer at
    // FLGSignalHandler.
    bool success = FLGSignalSafeRemoveHandlers();
    if (state->hasPreviousStack && sigaltstack(&state->previousStack, nullptr) != 0) {
        FLGSafeLogErrno("Unable to setup stack", -1, errno);
        return false;
    }
    for (int i = 0; i < FLGSignalCount; ++i) {
        if (!state->hasPrevious[i])
            continue;
        if (sigaction(FLGFatalSignals[i], &state->previous[i], nullptr) != 0) {
            FLGSafeLogErrno("Unable to install handler for signal", FLGFatalSignals[i], errno);
            success = false;
        }
    }
    return success;
}

// Makes FLGSignalHandler leave out the call to FLGCrashHandler while it still logs and raises the
// signal again. Before the context exists this does nothing.
void FLGSignalSafeMarkSkipCrashHandler()
{
    if (FLGContextShared.writable)
        FLGContextShared.writable->skipCrashHandler.fetch_add(1);
}

// An ignored signal counts as well, since FLGSignalInit saves whatever isn't the default action.
bool FLGSignalSafeHadPreexistingHandlers(const FLGSignalState *state)
{
    for (bool had : state->hasPrevious)
        if (had)
            return true;
    return false;
}

// Prints the values of the two pointers and never reads through them. The text goes into the
// caller's buffer, so nothing is allocated inside the handler.
void FLGSignalSafeDescribe(
    int signal, const siginfo_t *info, const void *userContext, FLGSafeLine *line)
{
    FLGSafeLineInit(line);
    FLGSafeLineAppend(line, "signal ");
    FLGSafeLineAppendInt(line, signal);
    FLGSafeLineAppend(line, ", info ");
    FLGSafeLineAppendHex(line, reinterpret_cast<uintptr_t>(info));
    FLGSafeLineAppend(line, ", uapVoid ");
    FLGSafeLineAppendHex(line, reinterpret_cast<uintptr_t>(userContext));
    FLGSafeLineAppend(line, "\n");
}

void FLGSignalHandler(int signal, siginfo_t *info, void *userContext)
{
    // The calls below may change errno. The value at the time of the crash goes into
    // FLGCrashHandler and is put back before the signal is raised again.
    const int savedErrno = errno;
    errno = 0;
    // Done before any other work, so that a second fault while the crash is being written gets the
    // default action and doesn't enter this handler again.
    FLGSignalSafeRemoveHandlers();
    sigset_t all;
    sigfillset(&all);
    // The handled signal is blocked while its handler runs. Unblocking lets the raise() below be
    // delivered at once, not only after this function returns.
    if (pthread_sigmask(SIG_UNBLOCK, &all, nullptr) != 0)
        FLGSafeLogToStderr("Unable to unmask signals - we risk infinite recursion here.");
    // Checked before the line is built, so the line shows the cleaned value too: 0x10 becomes
    // null, while 0x1000 (4096) is kept.
    if (reinterpret_cast<uintptr_t>(info) < 4096)
        info = nullptr;
    if (reinterpret_cast<uintptr_t>(userContext) < 4096)
        userContext = nullptr;
    FLGSafeLine line;
    FLGSignalSafeDescribe(signal, info, userContext, &line);
    FLGSafeLineWriteToStderr(&line);

    FLGWritableContext *writable = FLGContextShared.writable;
    // A missing writable block doesn't prevent the crash from being handled; only a raised skip
    // counter does.
    if (!writable || writable->skipCrashHandler.load() == 0)
        FLGCrashHandler(savedErrno, info, userContext);

    if (FLGContextShared.readonly)
        FLGSignalSafeInstallPreexistingHandlers(&FLGContextShared.readonly->signal);
    errno = savedErrno;
    // Under the default action the process ends here with the original signal, which its parent
    // can see. Only when raise() itself fails does the block run, and the exit status is then 139
    // for signal 11.
    if (raise(signal) != 0) {
        FLGSafeLineInit(&line);
        FLGSafeLineAppend(&line, "Unable to re-raise signal ");
        FLGSafeLineAppendInt(&line, signal);
        FLGSafeLineAppend(&line, "\n");
        FLGSafeLineWriteToStderr(&line);
        // Never report success for a process that crashed.
        _exit(128 + signal);
    }
}

// Uncaught exceptions ---------------------------------------------------------------------

void FLGExceptionInitialize(FLGExceptionData *data)
{
    // set_terminate returns the handler it replaces, which FLGExceptionHandler may call later. The
    // fields below describe an empty record, so the first FLGRecordException has nothing to free.
    data->previousHandler = std::set_terminate(FLGExceptionHandler);
    data->name = nullptr;
    data->reason = nullptr;
    data->frameCount = 0;
    data->frames = nullptr;
}

// Deep-copies its arguments, so the caller's frames and texts may live on the stack, as they do in
// FLGExceptionHandler. Without a context the call has no effect.
void FLGRecordException(
    const char *name, const char *reason, const FLGExceptionFrame *frames, uint32_t count)
{
    FLGWritableContext *writable = FLGContextShared.writable;
    if (!writable)
        return;
    FLGExceptionData &data = writable->exception;
    // The record replaces the previous one.
    for (uint32_t i = 0; i < data.frameCount; ++i) {
        free(data.frames[i].symbol);
        free(data.frames[i].file);
    }
    free(data.frames);
    free(data.name);
    free(data.reason);
    // Reset before the new allocation, so if calloc fails the record still has its name and reason
    // and simply lists no frames.
    data.frames = nullptr;
    data.frameCount = 0;
    data.name = heapCopy(name);
    data.reason = heapCopy(reason);
    if (count > 0) {
        auto *copies = static_cast<FLGExceptionFrame *>(calloc(count, sizeof(FLGExceptionFrame)));
        if (copies) {
            for (uint32_t i = 0; i < count; ++i) {
                // The structure copy brings the caller's symbol and file pointers along. The next
                // two lines replace them with owned copies, which the next record can free.
                copies[i] = frames[i];
                copies[i].symbol = heapCopy(frames[i].symbol);
                copies[i].file = heapCopy(frames[i].file);
            }
            // The frames are attached only once they are all filled in.
            data.frames = copies;
            data.frameCount = count;
        }
    }
}

namespace
{

// Name and reason of the exception in flight: vx::Exception carries its own, a standard
// exception its type and what().
void describeCurrentException(QByteArray *name, QByteArray *reason)
{
    // Without an exception in flight, as when std::terminate is called directly, both outputs stay
    // empty and the caller records the name "unknown".
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    const std::type_info *type = abi::__cxa_current_exception_type();
    if (type) {
        // Status 0 means the name was demangled. Otherwise the mangled name is used, and free()
        // accepts the null pointer.
        int status = 0;
        char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        *name = status == 0 && demangled ? QByteArray(demangled) : QByteArray(type->name());
        free(demangled);
    }
    try {
        // Rethrowing is how the catch clauses reach the typed object. A std::runtime_error("x")
        // ends with the name "std::runtime_error" and the reason "x"; vx::Exception replaces the
        // demangled type with its own name; any other type keeps its type name and an empty
        // reason.
        std::rethrow_exception(current);
    } catch (const vx::Exception &exception) {
        *name = exception.name().toUtf8();
        *reason = exception.reason().toUtf8();
    } catch (const std::exception &exception) {
        *reason = QByteArray(exception.what());
    } catch (...) {
    }
}

} // namespace

void FLGExceptionHandler()
{
    FLGWritableContext *writable = FLGContextShared.writable;
    QByteArray name;
    QByteArray reason;
    describeCurrentException(&name, &reason);

    void *addresses[128];
    // At most 128 addresses are taken, so the far end of a deeper stack is cut off. The list
    // begins inside this handler, not at the throw.
    const int count = backtrace(addresses, 128);
    // Zeroed so that symbol and file are null for each frame, which heapCopy passes through as
    // null.
    FLGExceptionFrame frames[128] = {};
    for (int i = 0; i < count; ++i)
        frames[i].address = reinterpret_cast<uint64_t>(addresses[i]);
    // Percent-escaped, so the reason holds no quote.
    const QByteArray escaped = QUrl::toPercentEncoding(QString::fromUtf8(reason));
    // The escaped text turns a quote into %22 and a space into %20; the report code undoes this
    // with FLGPercentUnescape.
    FLGRecordException(name.isEmpty() ? "unknown" : name.constData(), escaped.constData(), frames,
        static_cast<uint32_t>(count));

    // The previous handler runs only when it is a named function. Whatever it does, the
    // process then ends with SIGABRT, whose handler writes the record.
    std::terminate_handler previous = writable ? writable->exception.previousHandler : nullptr;
    Dl_info info {};
    // Comparing with FLGExceptionHandler prevents endless recursion if this handler was already
    // the installed one. A handler whose symbol is "TFHandleExceptions" is skipped, as is one that
    // dladdr can't name.
    if (previous && previous != FLGExceptionHandler
        && dladdr(reinterpret_cast<void *>(previous), &info) && info.dli_sname
        && strcmp(info.dli_sname, "TFHandleExceptions") != 0) {
        previous();
    }
    abort();
}

void FLGCheckHandlers()
{
    const std::terminate_handler current = std::get_terminate();
    if (current != FLGExceptionHandler) {
        Dl_info info {};
        // The structure starts out zeroed, so a lookup that finds nothing is logged as 'unknown'.
        dladdr(reinterpret_cast<void *>(current), &info);
        vx::log("[Faultledger] Warning: NSUncaughtExceptionHandler is '%s' in '%s'",
            QString::fromUtf8(info.dli_sname ? info.dli_sname : "unknown"),
            QString::fromUtf8(info.dli_fname ? info.dli_fname : "unknown"));
    }
    for (int signal : FLGFatalSignals) {
        struct sigaction action {
        };
        // With a null new action sigaction only reads the current one, so this check changes no
        // handler.
        if (sigaction(signal, nullptr, &action) != 0) {
            vx::log("[Faultledger] Warning: Missing sig%s handler",
                QString::fromLatin1(signalShortName(signal)));
            continue;
        }
        if ((action.sa_flags & SA_SIGINFO) && action.sa_sigaction == FLGSignalHandler)
            continue;
        // SA_SIGINFO decides which of the two handler fields is in use. A signal at its default
        // has a null handler, which dladdr can't name, so it shows up as 'unknown'.
        void *handler = (action.sa_flags & SA_SIGINFO)
            ? reinterpret_cast<void *>(action.sa_sigaction)
            : reinterpret_cast<void *>(action.sa_handler);
        Dl_info info {};
        dladdr(handler, &info);
        vx::log("[Faultledger] Warning: sig%s handler is '%s' in '%s'",
            QString::fromLatin1(signalShortName(signal)),
            QString::fromUtf8(info.dli_sname ? info.dli_sname : "unknown"),
            QString::fromUtf8(info.dli_fname ? info.dli_fname : "unknown"));
    }
}
