// The crash path: writes the crash record while the process dies. Everything here is
// async-signal-safe: stack buffers only, checked copies for doubtful memory, write(2).

#include "crashreporting/flgcontext.h"
#include "crashreporting/flgelf.h"
#include "crashreporting/flgfile.h"
#include "crashreporting/flglogging.h"
#include "crashreporting/flgprocess.h"
#include "crashreporting/flgsafe.h"
#include "crashreporting/flgunwind.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <unistd.h>

namespace
{

// Taken from the process module's own limit, because positions in the list are later handed to
// FLGProcessGetThreadState as indexes.
constexpr size_t maximumThreads = FLGProcessMaximumThreads;
// Caps each stack in the record. writeThreadFrames starts at the innermost frame, so a runaway
// recursion keeps its 512 most recent frames and loses the outer ones.
constexpr int maximumFrames = 512;

// The crash tests read the handler's list from a debugger, by this layout.
struct ThreadList {
    // Only the first `count` entries hold thread ids. The position of an id is also that thread's
    // index in the threads, thread_names and dispatch_queue_names sections.
    pid_t tids[maximumThreads];
    size_t count;
};

// Asks the kernel for the calling thread's own id, the same kind of number that /proc/self/task
// lists, so that writeThreads can compare the two. getpid would give one value for all threads.
pid_t currentThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// The kernel's thread order: the entries of /proc/self/task as listed.
void listThreads(ThreadList *list)
{
    // If the directory cannot be opened the list stays empty, and the per-thread sections come out
    // as empty arrays.
    list->count = 0;
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Entries are read with the raw system call because opendir allocates. The alignment suits the
    // 64-bit fields at the head of each dirent64.
    alignas(8) char buffer[4096];
    for (;;) {
        // One call returns as many whole entries as fit in the buffer, so the loop repeats until 0
        // (end of the directory) or an error. Either way the ids gathered so far are kept.
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        for (long offset = 0; offset < n;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
            const char *name = entry->d_name;
            // The digit test drops the "." and ".." entries. Threads beyond maximumThreads are
            // skipped, so count never passes the end of the array.
            if (*name >= '0' && *name <= '9' && list->count < maximumThreads)
                list->tids[list->count++] = static_cast<pid_t>(FLGSafeParseUInt64(&name));
            // Entries differ in length with their names, so d_reclen, not the size of the struct,
            // leads to the next one.
            offset += entry->d_reclen;
        }
    }
    close(fd);
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGILL:
        return "SIGILL";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGBUS:
        return "SIGBUS";
    case SIGSEGV:
        return "SIGSEGV";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "UNKNOWN";
    }
}

// The signal has to be examined before the code, since the same small numbers are reused: 1 is
// ILL_ILLOPC for SIGILL, BUS_ADRALN for SIGBUS and SEGV_MAPERR for SIGSEGV. A code that its
// signal's cases do not cover ends at UNKNOWN, as does any code of SIGTRAP, SIGFPE or SIGSYS.
const char *signalCodeName(int signal, int code)
{
    switch (signal) {
    case SIGILL:
        switch (code) {
        case 0:
            return "ILL_NOOP";
        case ILL_ILLOPC:
            return "ILL_ILLOPC";
        case ILL_ILLTRP:
            return "ILL_ILLTRP";
        case ILL_PRVOPC:
            return "ILL_PRVOPC";
        case ILL_ILLOPN:
            return "ILL_ILLOPN";
        case ILL_ILLADR:
            return "ILL_ILLADR";
        case ILL_PRVREG:
            return "ILL_PRVREG";
        case ILL_COPROC:
            return "ILL_COPROC";
        case ILL_BADSTK:
            return "ILL_BADSTK";
        }
        break;
    case SIGBUS:
        switch (code) {
        case 0:
            return "BUS_NOOP";
        case BUS_ADRALN:
            return "BUS_ADRALN";
        case BUS_ADRERR:
            return "BUS_ADRERR";
        case BUS_OBJERR:
            return "BUS_OBJERR";
        }
        break;
    case SIGSEGV:
        switch (code) {
        case 0:
            return "SEGV_NOOP";
        case SEGV_MAPERR:
            return "SEGV_MAPERR";
        case SEGV_ACCERR:
            return "SEGV_ACCERR";
        }
        break;
    case SIGABRT:
        // abort() sends the signal to its own thread (SI_TKILL); a plain kill is SI_USER (0).
        if (code == 0 || code == SI_TKILL)
            return "ABORT";
        break;
    }
    return "UNKNOWN";
}

// Both figures are literals. Nothing here counts the sections written, so changing the calls in
// FLGCrashHandler does not change expected_lines.
void writeSchema(FLGFile *file)
{
    FLGFileWriteSectionStart(file, "schema");
    FLGFileWriteHashStart(file);
    FLGFileWriteHashEntryUint64(file, "version", 1);
    FLGFileWriteHashEntryUint64(file, "expected_lines", 21);
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

// Keeps a section present when there is nothing to record; `array` chooses between an empty array
// and an empty hash.
void writeEmptySection(FLGFile *file, const char *name, bool array)
{
    FLGFileWriteSectionStart(file, name);
    if (array) {
        FLGFileWriteArrayStart(file);
        FLGFileWriteArrayEnd(file);
    } else {
        FLGFileWriteHashStart(file);
        FLGFileWriteHashEnd(file);
    }
    FLGFileWriteSectionEnd(file);
}

// Without siginfo the hash still gets preexisting_handlers and errno, but no number, code, address
// or names. A code of -6 (SI_TKILL, as from abort) is stored as 18446744073709551610, which a
// reader has to turn back into a signed value.
void writeSignal(
    FLGFile *file, const FLGReadonlyContext *context, int errnoValue, const siginfo_t *info)
{
    FLGFileWriteSectionStart(file, "signal");
    FLGFileWriteHashStart(file);
    if (info) {
        FLGFileWriteHashEntryUint64(file, "number", static_cast<uint64_t>(info->si_signo));
        // Negative codes (sent by a process) keep their two's-complement value.
        FLGFileWriteHashEntryUint64(
            file, "code", static_cast<uint64_t>(static_cast<int64_t>(info->si_code)));
        // Meaningful for faults such as SIGSEGV and SIGBUS. For a signal sent by a process the
        // same bytes of siginfo hold the sender's pid and uid, so the code must be read along with
        // the address.
        FLGFileWriteHashEntryUint64(file, "address", reinterpret_cast<uint64_t>(info->si_addr));
        FLGFileWriteHashEntryString(file, "name", signalName(info->si_signo));
        FLGFileWriteHashEntryString(
            file, "code_name", signalCodeName(info->si_signo, info->si_code));
    }
    FLGFileWriteHashEntryBoolean(file, "preexisting_handlers",
        context && FLGSignalSafeHadPreexistingHandlers(&context->signal));
    FLGFileWriteHashEntryUint64(file, "errno", static_cast<uint64_t>(errnoValue));
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

void writeIdentity(FLGFile *file, const FLGReadonlyContext *context)
{
    FLGFileWriteSectionStart(file, "identity");
    FLGFileWriteHashStart(file);
    FLGFileWriteHashEntryString(file, "generator", context->generator);
    FLGFileWriteHashEntryString(file, "api_key", context->apiKey);
    FLGFileWriteHashEntryString(file, "identifier", context->sessionId);
    FLGFileWriteHashEntryUint64(file, "started_at", context->startTime);
    // Starts at zero, so a failed clock read is logged and ended_at is written as 0 instead of an
    // undefined value.
    timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        FLGSafeLogToStderr("[Context] Unable to determine current time\n");
    FLGFileWriteHashEntryUint64(file, "ended_at", static_cast<uint64_t>(now.tv_sec));
    const FLGIdentityData &identity = context->identity;
    // keys and values pair up by position and the loop bound of 5 is written by hand, so another
    // identifier needs a change in all three. A null value leaves its key out of the hash
    // altogether.
    const char *keys[] = { "device_id", "vendor_id", "advertising_id", "install_id", "font_token" };
    const char *values[] = { identity.deviceId, identity.vendorId, identity.advertisingId,
        identity.installId, identity.fontToken };
    for (size_t i = 0; i < 5; ++i)
        if (values[i])
            FLGFileWriteHashEntryString(file, keys[i], values[i]);
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

void writeBuild(FLGFile *file, const FLGReadonlyContext *context)
{
    FLGFileWriteSectionStart(file, "build");
    FLGFileWriteHashStart(file);
    FLGFileWriteHashEntryString(file, "config", context->build.config);
    FLGFileWriteHashEntryString(file, "compiler", context->build.compiler);
    FLGFileWriteHashEntryBoolean(file, "debug", context->build.debug);
    FLGFileWriteHashEntryBoolean(file, "arc", context->build.arc);
    FLGFileWriteHashEntryUint64(file, "os_max", context->build.osMax);
    FLGFileWriteHashEntryUint64(file, "os_min", context->build.osMin);
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

void writeProcessInfo(FLGFile *file, const FLGReadonlyContext *context)
{
    const FLGProcessData &process = context->process;
    FLGFileWriteSectionStart(file, "process_info");
    FLGFileWriteHashStart(file);
    FLGFileWriteHashEntryUint64(file, "pid", process.pid);
    FLGFileWriteHashEntryString(file, "name", process.name ? process.name : "unknown");
    FLGFileWriteHashEntryUint64(file, "parent_pid", process.parentPid);
    FLGFileWriteHashEntryString(
        file, "parent_name", process.parentName ? process.parentName : "unknown");
    FLGFileWriteHashEntryBoolean(file, "debugger", process.debugger);
    FLGFileWriteHashEntryBoolean(file, "dyld_insert", process.dyldInsert);
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

// The list belongs to the live program and may be damaged at the time of the crash, so only its
// pointer is loaded directly. The count and each entry are copied with FLGReadMemory, and an
// unreadable count gives an empty array.
void writeExternalProcesses(FLGFile *file, const FLGWritableContext *writable)
{
    FLGFileWriteSectionStart(file, "external_process_info");
    FLGFileWriteArrayStart(file);
    const FLGExternalProcessList *list = writable ? writable->externalProcesses.load() : nullptr;
    size_t count = 0;
    if (list && FLGReadMemory(&list->count, &count, sizeof(count))) {
        for (size_t i = 0; i < count; ++i) {
            FLGExternalProcess process;
            // The first entry that cannot be read ends the loop; the entries before it are already
            // written. This is also what stops a count that claims more entries than are readable.
            if (!FLGReadMemory(&list->processes[i], &process, sizeof(process)))
                break;
            // The copied bytes may lack a terminator, so one is forced into the last position
            // before the name is used as a string.
            process.name[sizeof(process.name) - 1] = 0;
            FLGFileWriteHashStart(file);
            FLGFileWriteHashEntryUint64(file, "pid", process.pid);
            FLGFileWriteHashEntryString(file, "name", process.name);
            FLGFileWriteHashEnd(file);
        }
    }
    FLGFileWriteArrayEnd(file);
    FLGFileWriteSectionEnd(file);
}

// Joins two sources: the fixed description of the machine from the read-only context, and the
// state that changes while the program runs, loaded from atomics in the writable context. The
// caller must have checked both pointers.
void writeHost(FLGFile *file, const FLGReadonlyContext *context, const FLGWritableContext *writable)
{
    const FLGHostData &host = context->host;
    FLGFileWriteSectionStart(file, "host");
    FLGFileWriteHashStart(file);
    FLGFileWriteHashEntryString(file, "model", host.model);
    FLGFileWriteHashEntryString(file, "machine", host.machine);
    FLGFileWriteHashEntryString(file, "locale", host.locale);
    FLGFileWriteHashEntryString(file, "os_build", host.osBuild);
    FLGFileWriteHashEntryString(file, "os_version", host.osVersion);
    FLGFileWriteHashEntryString(file, "platform", host.platform);
    FLGFileWriteHashEntryUint64(file, "platform_code", host.platformCode);
    FLGFileWriteHashEntryUint64(file, "cores", host.cores);
    FLGFileWriteHashEntryString(file, "cpu", host.cpu);
    FLGFileWriteHashEntryBoolean(file, "vendor_internal", host.vendorInternal);
    const FLGHostStateData &state = writable->host;
    FLGFileWriteHashEntryUint64(file, "device_orientation", state.deviceOrientation.load());
    FLGFileWriteHashEntryUint64(file, "ui_orientation", state.interfaceOrientation.load());
    // The level is a string reached through a live pointer, so it is copied into a local buffer by
    // a checked copy. If that fails, a null pointer goes to the writer in place of the doubtful
    // one.
    char battery[64];
    const bool hasBattery = FLGSafeCopyString(state.batteryLevel.load(), battery, sizeof(battery));
    FLGFileWriteHashEntryString(file, "battery_level", hasBattery ? battery : nullptr);
    FLGFileWriteHashEntryUint64(file, "charging_state", state.chargingState.load());
    FLGFileWriteHashEntryBoolean(file, "proximity_on", state.proximity.load());
    FLGFileWriteHashEntryBoolean(file, "is_backgrounded", state.background.load());
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

// Writes four keys into a hash that the caller has opened and will close; the executable section
// and each binary image share them. A header of 0, or one that fails inspection, still gives all
// four, with size 0 and the UUID text made from a null pointer.
void writeImageEntries(FLGFile *file, const char *path, uintptr_t header)
{
    FLGImageInfo image {};
    const bool inspected = header && FLGElfSafeInspectImage(header, &image);
    FLGFileWriteHashEntryString(file, "path", path);
    // Room for 16 bytes at two hex digits each, plus the terminator.
    char uuid[33];
    if (inspected && image.hasUUID)
        FLGSafeUUIDToString(image.uuid, uuid);
    else
        FLGSafeUUIDToString(nullptr, uuid);
    FLGFileWriteHashEntryString(file, "uuid", uuid);
    FLGFileWriteHashEntryUint64(file, "address", header);
    FLGFileWriteHashEntryUint64(file, "size", inspected ? image.size : 0);
}

void writeExecutable(
    FLGFile *file, const FLGReadonlyContext *context, const FLGWritableContext *writable)
{
    const FLGExecutableData &executable = context->executable;
    FLGFileWriteSectionStart(file, "executable");
    FLGFileWriteHashStart(file);
    writeImageEntries(file, executable.path, executable.header);
    FLGFileWriteHashEntryBoolean(file, "encrypted", executable.encrypted);
    FLGFileWriteHashEntryString(file, "bundle_id", executable.bundleId);
    FLGFileWriteHashEntryString(file, "version", executable.version);
    FLGFileWriteHashEntryString(file, "display_version", executable.displayVersion);
    FLGFileWriteHashEntryString(
        file, "architecture", executable.architecture ? executable.architecture : "unknown");
    FLGFileWriteHashEntryString(file, "uuids", executable.uuids ? executable.uuids : "");
    FLGFileWriteHashEntryString(file, "archs", executable.archs ? executable.archs : "");
    // As with the battery level, these two strings can be replaced at run time, so they are copied
    // with a check and passed as null if the copy fails.
    char platform[256];
    char version[256];
    const bool hasPlatform
        = FLGSafeCopyString(writable->developmentPlatform.load(), platform, sizeof(platform));
    const bool hasVersion
        = FLGSafeCopyString(writable->developmentPlatformVersion.load(), version, sizeof(version));
    FLGFileWriteHashEntryString(file, "dev_platform", hasPlatform ? platform : nullptr);
    FLGFileWriteHashEntryString(file, "dev_platform_version", hasVersion ? version : nullptr);
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

// Binary images in ascending header address; equal addresses keep the linker's order.
struct ImageSearch {
    // False until the first image has been written; until then lastHeader and lastIndex mean
    // nothing and the whole list is eligible.
    bool haveLast;
    uintptr_t lastHeader;
    size_t lastIndex;
    // Cleared before each walk. Still false afterwards means that no image is left to write.
    bool found;
    FLGLinkMapEntry best;
};

// A strict order on the pair (header, index), in which an entry never comes after itself. The
// index breaks ties: (0x3000, 2) is after (0x3000, 1), so two images at one address are both
// written, once each.
bool after(uintptr_t header, size_t index, uintptr_t lastHeader, size_t lastIndex)
{
    return header > lastHeader || (header == lastHeader && index > lastIndex);
}

// Called for each loaded image during one walk. It passes over those already written, up to and
// including the last one, and keeps the smallest of the rest in `best`.
void findNextImage(const FLGLinkMapEntry &entry, void *context)
{
    auto *search = static_cast<ImageSearch *>(context);
    if (search->haveLast
        && !after(entry.header, entry.index, search->lastHeader, search->lastIndex))
        return;
    // The arguments are swapped on purpose: the entry replaces `best` when `best` comes after it.
    if (!search->found
        || after(search->best.header, search->best.index, entry.header, entry.index)) {
        search->best = entry;
        search->found = true;
    }
}

// Sorts without memory for a list: each round walks all images and picks the next one in order, so
// n images take n + 1 walks. With headers 0x5000, 0x3000 and 0x3000 at indexes 0, 1 and 2, the
// rounds write index 1, then 2, then 0, and the fourth finds nothing.
void writeBinaryImages(FLGFile *file, const FLGReadonlyContext *context)
{
    FLGFileWriteSectionStart(file, "binary_images");
    FLGFileWriteArrayStart(file);
    ImageSearch search {};
    for (size_t written = 0; written < 4096; ++written) {
        search.found = false;
        FLGElfSafeWalkImages(context->executable.header, findNextImage, &search);
        if (!search.found)
            break;
        char path[4096];
        const char *shown = path;
        // Index 0 is the main program, for which the dynamic linker usually holds an empty name,
        // so the path from the context is preferred.
        if (search.best.index == 0 && context->executable.path) {
            shown = context->executable.path;
        } else if (!FLGSafeCopyString(search.best.path, path, sizeof(path))) {
            // An image with an unusable path is still written under a placeholder, since its
            // address, size and UUID remain useful. The UTF-8 test comes second because it needs
            // the copied, terminated string.
            shown = "(string unreadable)";
        } else if (!FLGSafeIsValidUTF8(path, FLGSafeStringLength(path))) {
            shown = "(path invalid)";
        }
        FLGFileWriteHashStart(file);
        writeImageEntries(file, shown, search.best.header);
        FLGFileWriteHashEnd(file);
        // Moves the lower bound up to the image just written; without this the next round would
        // find the same one again.
        search.haveLast = true;
        search.lastHeader = search.best.header;
        search.lastIndex = search.best.index;
    }
    FLGFileWriteArrayEnd(file);
    FLGFileWriteSectionEnd(file);
}

// Only the address is always written. Zero or null fields are left out, and the line number
// depends on the file name being there, so callers must clear the fields they do not fill.
void writeFrame(FLGFile *file, const FLGExceptionFrame &frame)
{
    FLGFileWriteHashStart(file);
    FLGFileWriteHashEntryUint64(file, "address", frame.address);
    if (frame.context)
        FLGFileWriteHashEntryUint64(file, "context", frame.context);
    if (frame.type)
        FLGFileWriteHashEntryUint64(file, "type", frame.type);
    if (frame.file) {
        FLGFileWriteHashEntryString(file, "file", frame.file);
        FLGFileWriteHashEntryUint64(file, "line", frame.line);
    }
    if (frame.symbol)
        FLGFileWriteHashEntryString(file, "symbol", frame.symbol);
    FLGFileWriteHashEnd(file);
}

// Writes an empty hash when no exception was recorded. The name, the reason or a frame count alone
// is enough to fill it, but the backtrace key also needs a frame array.
void writeException(FLGFile *file, const FLGWritableContext *writable)
{
    const FLGExceptionData &exception = writable->exception;
    FLGFileWriteSectionStart(file, "exception");
    FLGFileWriteHashStart(file);
    if (exception.name || exception.reason || exception.frameCount > 0) {
        FLGFileWriteHashEntryString(file, "name", exception.name);
        FLGFileWriteHashEntryString(file, "reason", exception.reason);
        if (exception.frameCount > 0 && exception.frames) {
            FLGFileWriteHashKey(file, "backtrace");
            FLGFileWriteArrayStart(file);
            for (uint32_t i = 0; i < exception.frameCount; ++i) {
                FLGExceptionFrame frame;
                // Each frame is copied out before use; the first unreadable one cuts the backtrace
                // short but leaves the array properly closed.
                if (!FLGReadMemory(&exception.frames[i], &frame, sizeof(frame)))
                    break;
                writeFrame(file, frame);
            }
            FLGFileWriteArrayEnd(file);
        }
    }
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

// The loaded images, taken once per crash for the stack walks (one crash is recorded per
// process, so static storage is enough and nothing is allocated).
FLGUnwindImages crashImages;

// Unwinds a thread from the cursor: by the images' call-frame tables, else by frame
// pointers.
void writeThreadFrames(FLGFile *file, FLGUnwindCursor &cursor)
{
    // The current pc is written before the first step, so a thread with a cursor gets at least one
    // frame even if unwinding fails at once. The step moves the caller's cursor in place.
    for (int i = 0; i < maximumFrames; ++i) {
        FLGExceptionFrame frame {};
        frame.address = cursor.pc;
        writeFrame(file, frame);
        if (!FLGUnwindSafeStep(&cursor, &crashImages))
            break;
    }
}

// Writes one inner array per listed thread, even when it has no frames, so that positions stay in
// line with the thread list. The source of the registers depends on the thread: the signal context
// for the crashing one, the state saved at suspension for those that answered, and the kernel's
// view for those blocked in it.
void writeThreads(FLGFile *file, const ThreadList &threads, const ucontext_t *context)
{
    const pid_t crashed = currentThreadId();
    // Stays at this value, past any valid index, if the crashing thread is not in the list: with 3
    // threads listed, crashed_thread would be 4.
    size_t crashedIndex = threads.count + 1;
    // Must come before the first unwinding step, since writeThreadFrames reads crashImages for
    // each thread.
    FLGUnwindSafeCollectImages(&crashImages,
        FLGContextShared.readonly ? FLGContextShared.readonly->executable.header
                                  : FLGElfMainHeader());
    FLGFileWriteSectionStart(file, "threads");
    FLGFileWriteArrayStart(file);
    // The index goes to FLGProcessGetThreadState, so the list has to keep the order in which
    // FLGProcessSuspendAllOtherThreads received it.
    for (size_t i = 0; i < threads.count; ++i) {
        FLGFileWriteArrayStart(file);
        FLGThreadRegisters registers;
        FLGUnwindCursor cursor;
        uint64_t sp = 0;
        uint64_t pc = 0;
        if (threads.tids[i] == crashed) {
            crashedIndex = i;
            // The crashing thread is by now running this handler, so its stack is taken from the
            // interrupted context and not from its present registers. Without a context its list
            // stays empty, but its index is still recorded.
            if (context) {
                FLGThreadRegistersFromContext(context, &registers);
                FLGUnwindInit(&cursor, registers);
                writeThreadFrames(file, cursor);
            }
        } else if (FLGProcessGetThreadState(i, &registers)) {
            FLGUnwindInit(&cursor, registers);
            writeThreadFrames(file, cursor);
        } else if (FLGProcessSafeBlockedThreadRegisters(threads.tids[i], &sp, &pc)) {
            // It blocks the suspend signal but waits in the kernel, where its stack holds still.
            FLGUnwindInitFromStack(&cursor, pc, sp);
            writeThreadFrames(file, cursor);
        }
        // A running thread that did not answer the suspend signal keeps an empty list.
        FLGFileWriteArrayEnd(file);
    }
    FLGFileWriteArrayEnd(file);
    // These two entries follow the closed array and belong to the section itself, not to a thread.
    FLGFileWriteHashEntryUint64(file, "crashed_thread", crashedIndex);
    FLGFileWriteHashEntryUint64(file, "thread_count", threads.count);
    FLGFileWriteSectionEnd(file);
}

// Leaves the hash empty when there is no signal context or when the first of the context's
// switches is off.
void writeThreadState(FLGFile *file, const FLGReadonlyContext *context, const ucontext_t *user)
{
    FLGFileWriteSectionStart(file, "thread_state");
    FLGFileWriteHashStart(file);
    if (user && context->switches[0]) {
        const greg_t *r = user->uc_mcontext.gregs;
        const struct {
            const char *name;
            int index;
        } registers[] = { { "rax", REG_RAX }, { "rbx", REG_RBX }, { "rcx", REG_RCX },
            { "rdx", REG_RDX }, { "rdi", REG_RDI }, { "rsi", REG_RSI }, { "rbp", REG_RBP },
            { "rsp", REG_RSP }, { "r8", REG_R8 }, { "r9", REG_R9 }, { "r10", REG_R10 },
            { "r11", REG_R11 }, { "r12", REG_R12 }, { "r13", REG_R13 }, { "r14", REG_R14 },
            { "r15", REG_R15 }, { "rip", REG_RIP }, { "rflags", REG_EFL } };
        // The table pairs each written name with its slot in gregs, so the order of the record
        // does not depend on the kernel's register order. The cast keeps the bit pattern of values
        // that are negative as greg_t.
        for (const auto &reg : registers)
            FLGFileWriteHashEntryUint64(file, reg.name, static_cast<uint64_t>(r[reg.index]));
        // cs, gs and fs share one register slot, 16 bits each.
        const uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]);
        // A slot of 0x002b000100020033 gives cs 0x33, fs 0x1 and gs 0x2; the top 16 bits are not
        // written.
        FLGFileWriteHashEntryUint64(file, "cs", segments & 0xffff);
        FLGFileWriteHashEntryUint64(file, "fs", (segments >> 32) & 0xffff);
        FLGFileWriteHashEntryUint64(file, "gs", (segments >> 16) & 0xffff);
    }
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

// Looks for the key at the start of each line and converts the figure from kB to bytes: "MemFree:
// 2048 kB" gives 2097152. If no line matches it returns false and leaves *bytes alone.
bool meminfoValue(const char *meminfo, const char *key, uint64_t *bytes)
{
    for (const char *line = meminfo; *line;) {
        // The key has to include its colon; "Active" alone would also match the "Active(anon):"
        // line.
        if (FLGSafeHasPrefix(line, key)) {
            const char *p = line + FLGSafeStringLength(key);
            while (*p == ' ')
                ++p;
            *bytes = FLGSafeParseUInt64(&p) * 1024;
            return true;
        }
        while (*line && *line != '\n')
            ++line;
        // Steps over the newline, but not over the final zero when the last line has none.
        if (*line)
            ++line;
    }
    return false;
}

void writeProcessStats(FLGFile *file)
{
    // Always written, empty when the figures cannot be read, so the record stays complete.
    FLGFileWriteSectionStart(file, "process_stats");
    FLGFileWriteHashStart(file);
    char meminfo[8192];
    char statm[256];
    uint64_t active = 0, inactive = 0, wired = 0, freeMemory = 0;
    // All four figures are required; one missing key makes the whole group count as unreadable, so
    // no partial set is written.
    const bool host = FLGSafeReadSmallFile("/proc/meminfo", meminfo, sizeof(meminfo)) > 0
        && meminfoValue(meminfo, "Active:", &active)
        && meminfoValue(meminfo, "Inactive:", &inactive)
        && meminfoValue(meminfo, "Unevictable:", &wired)
        && meminfoValue(meminfo, "MemFree:", &freeMemory);
    rusage usage {};
    // getrusage with RUSAGE_SELF covers the threads of the process together, so the times below
    // are not those of the crashing thread.
    const bool task = FLGSafeReadSmallFile("/proc/self/statm", statm, sizeof(statm)) > 0
        && getrusage(RUSAGE_SELF, &usage) == 0;
    if (!host) {
        FLGSafeLogToStderr("Unable to get process memory usage\n");
    } else if (!task) {
        FLGSafeLogToStderr("Unable to get process stats\n");
    } else {
        // statm counts in pages and its first two fields are the total and the resident size. With
        // 4096-byte pages, "2500 300 ..." gives virtual 10240000 and resident 1228800.
        const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        const char *p = statm;
        const uint64_t virtualPages = FLGSafeParseUInt64(&p);
        while (*p == ' ')
            ++p;
        const uint64_t residentPages = FLGSafeParseUInt64(&p);
        FLGFileWriteHashEntryUint64(file, "active", active);
        FLGFileWriteHashEntryUint64(file, "inactive", inactive);
        FLGFileWriteHashEntryUint64(file, "wired", wired);
        FLGFileWriteHashEntryUint64(file, "freeMem", freeMemory);
        FLGFileWriteHashEntryUint64(file, "virtual", virtualPages * page);
        FLGFileWriteHashEntryUint64(file, "resident", residentPages * page);
        // Both times are in microseconds: 2 seconds and 500 microseconds become 2000500.
        FLGFileWriteHashEntryUint64(file, "user_time",
            static_cast<uint64_t>(usage.ru_utime.tv_sec) * 1000000 + usage.ru_utime.tv_usec);
        FLGFileWriteHashEntryUint64(file, "sys_time",
            static_cast<uint64_t>(usage.ru_stime.tv_sec) * 1000000 + usage.ru_stime.tv_usec);
    }
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

// Reads each name from the thread's comm file under /proc. A thread that ended or cannot be read
// still gets an entry, because skipping it would shift the names after it to the wrong threads.
void writeThreadNames(FLGFile *file, const ThreadList &threads)
{
    FLGFileWriteSectionStart(file, "thread_names");
    FLGFileWriteArrayStart(file);
    for (size_t i = 0; i < threads.count; ++i) {
        char path[64];
        FLGProcessSafeThreadFilePath(threads.tids[i], "comm", path);
        char name[64];
        long n = FLGSafeReadSmallFile(path, name, sizeof(name));
        if (n < 0)
            n = 0;
        // The kernel ends the name with a newline, which is cut off here: "worker\n" with n = 7
        // becomes "worker" with n = 6.
        while (n > 0 && (name[n - 1] == '\n' || name[n - 1] == 0))
            name[--n] = 0;
        FLGFileWriteArrayEntryString(file, name);
    }
    FLGFileWriteArrayEnd(file);
    FLGFileWriteSectionEnd(file);
}

void writeDispatchQueueNames(FLGFile *file, const ThreadList &threads)
{
    // Threads here serve no dispatch queues.
    FLGFileWriteSectionStart(file, "dispatch_queue_names");
    FLGFileWriteArrayStart(file);
    // One empty string per thread keeps this array as long as the threads array, so an index means
    // the same in both.
    for (size_t i = 0; i < threads.count; ++i)
        FLGFileWriteArrayEntryString(file, "");
    FLGFileWriteArrayEnd(file);
    FLGFileWriteSectionEnd(file);
}

void writeRuntime(FLGFile *file)
{
    // No message-send runtime here: the selector is always empty.
    FLGFileWriteSectionStart(file, "runtime");
    FLGFileWriteHashStart(file);
    FLGFileWriteHashEntryString(file, "objc_selector", "");
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

// Leaves the hash empty if there is no storage path or the file system cannot be queried.
void writeStorage(FLGFile *file, const FLGReadonlyContext *context)
{
    FLGFileWriteSectionStart(file, "storage");
    FLGFileWriteHashStart(file);
    // The `struct` keyword is needed because the function of the same name hides the type.
    struct statvfs info {
    };
    if (context->host.storagePath && statvfs(context->host.storagePath, &info) == 0) {
        // Counts in f_frsize units: 4096 times 1000 blocks is 4096000 bytes. f_bavail leaves out
        // blocks reserved for the superuser while f_blocks includes them, so total minus free is
        // more than the space in use.
        FLGFileWriteHashEntryUint64(
            file, "free", static_cast<uint64_t>(info.f_frsize) * info.f_bavail);
        FLGFileWriteHashEntryUint64(
            file, "total", static_cast<uint64_t>(info.f_frsize) * info.f_blocks);
    }
    FLGFileWriteHashEnd(file);
    FLGFileWriteSectionEnd(file);
}

} // namespace

// Runs on the crashing thread and writes the record from start to end. Its early returns all come
// before the other threads are suspended, so no path leaves them stopped.
void FLGCrashHandler(int errnoValue, const siginfo_t *signalInfo, const void *userContext)
{
    const FLGReadonlyContext *context = FLGContextShared.readonly;
    FLGWritableContext *writable = FLGContextShared.writable;
    if (!context || !writable)
        return;
    // An address inside the first page, such as 0x10, cannot be a real structure. It is treated as
    // absent, and the sections that depend on it are written without its data.
    if (reinterpret_cast<uintptr_t>(signalInfo) < 4096)
        signalInfo = nullptr;
    if (reinterpret_cast<uintptr_t>(userContext) < 4096)
        userContext = nullptr;
    const auto *user = static_cast<const ucontext_t *>(userContext);
    // One record per process: a thread crashing while another writes leaves it alone.
    if (!FLGProcessSafeBeginCrash())
        return;

    // Created empty and closed before the record is opened, so the marker is there even if writing
    // the record is cut short.
    const int marker = open(context->markerPath, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (marker >= 0)
        close(marker);

    FLGFile file;
    // The descriptor may be -1 if the open fails; the close at the end checks for that.
    FLGFileInit(&file, open(context->recordPath, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));

    writeSchema(&file);
    // No Mach exceptions here: the signal path writes this section empty.
    writeEmptySection(&file, "mach_exception", false);
    writeSignal(&file, context, errnoValue, signalInfo);

    static ThreadList threads; // too large for the signal stack; only the crash path uses it
    // This one snapshot serves the suspension and the per-thread sections, which rely on its
    // order. A thread started after this point is not in the record.
    listThreads(&threads);
    // The other threads stay where they are until the record is closed.
    FLGProcessSuspendAllOtherThreads(threads.tids, threads.count, currentThreadId());

    writeIdentity(&file, context);
    writeBuild(&file, context);
    writeProcessInfo(&file, context);
    writeExternalProcesses(&file, writable);
    writeHost(&file, context, writable);
    writeExecutable(&file, context, writable);
    writeBinaryImages(&file, context);
    writeException(&file, writable);
    writeThreads(&file, threads, user);
    writeThreadState(&file, context, user);
    writeProcessStats(&file);
    writeThreadNames(&file, threads);
    writeDispatchQueueNames(&file, threads);
    writeRuntime(&file);
    writeStorage(&file, context);
    FLGLoggingSafeWriteData(&file, writable->logging);

    // Closes the record before the other threads are released, so none of them runs while it is
    // still open.
    if (file.fd >= 0)
        close(file.fd);
    FLGProcessResumeAllOtherThreads();
}
