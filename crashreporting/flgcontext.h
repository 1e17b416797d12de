#pragma once

// The crash context: everything the crash path needs, prepared while the process runs
// normally. The read-only part is write-protected once start-up has filled it; the writable
// part holds what changes while the process runs. Both live in a guarded mapping and are
// never freed.

#include "crashreporting/flgallocator.h"
#include "crashreporting/flgsafe.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <exception>
#include <functional>

class FLGDispatchQueue;
struct FLGLoggingData;

inline constexpr int FLGSignalCount = 7;
// The fatal signals, in the order their handlers are installed.
extern const int FLGFatalSignals[FLGSignalCount];

struct FLGBuildData {
    const char *config = nullptr;
    const char *compiler = nullptr;
    bool arc = false;
    bool debug = false;
    uint32_t osMin = 0;
    uint32_t osMax = 0;
};

struct FLGHostData {
    const char *model;
    const char *machine;
    const char *locale;
    const char *osBuild;
    const char *osVersion;
    const char *platform;
    uint32_t platformCode;
    uint32_t cores;
    const char *cpu;
    uint8_t jailbroken;
    bool vendorInternal;
    const char *storagePath;
    const char *hardwareUUID;
    uint32_t identifierCollection;
};

struct FLGIdentityData {
    const char *deviceId;
    const char *vendorId;
    const char *advertisingId;
    const char *installId;
    const char *fontToken;
};

struct FLGProcessData {
    uint64_t pid;
    const char *name;
    uint64_t parentPid;
    const char *parentName;
    bool debugger;
    bool dyldInsert; // a library was preloaded into the process (LD_PRELOAD)
};

struct FLGExecutableData {
    const char *path;
    uintptr_t header;
    uint64_t size; // from the ELF header to the end of the highest loaded segment
    bool encrypted;
    bool hasUUID;
    uint8_t uuid[16];
    const char *bundleId;
    const char *version;
    const char *displayVersion;
    const char *applicationName;
    const char *architecture;
    const char *archs;
    const char *uuids;
    const char *builtSDKVersion;
    const char *minimumOSVersion;
};

struct FLGSignalState {
    bool hasPrevious[FLGSignalCount];
    struct sigaction previous[FLGSignalCount];
    bool hasPreviousStack;
    stack_t previousStack;
    void *stack;
    size_t stackSize;
};

struct FLGReadonlyContext {
    const char *recordPath;
    const char *markerPath;
    const char *apiKey;
    const char *generator;
    const char *sessionId;
    uint64_t startTime;
    FLGHostData host;
    FLGIdentityData identity;
    FLGProcessData process;
    FLGExecutableData executable;
    FLGSignalState signal;
    FLGBuildData build;
    // The first switch makes the "thread_state" section carry the registers.
    uint8_t switches[4];
    bool conversionTracking;
};

struct FLGExceptionFrame {
    uint64_t address;
    char *symbol;
    char *file;
    uint32_t line;
    uint32_t type;
    uint64_t context;
};

struct FLGExternalProcess {
    uint64_t pid;
    char name[32];
};

struct FLGExternalProcessList {
    size_t count;
    FLGExternalProcess processes[1]; // count entries
};

struct FLGHostStateData {
    std::atomic<uint32_t> deviceOrientation;
    std::atomic<uint32_t> interfaceOrientation;
    std::atomic<char *> batteryLevel;
    std::atomic<uint32_t> chargingState;
    std::atomic<bool> proximity;
    std::atomic<bool> background;
};

struct FLGExceptionData {
    std::terminate_handler previousHandler;
    char *name;
    char *reason;
    uint32_t frameCount;
    FLGExceptionFrame *frames;
};

struct FLGWritableContext {
    FLGDispatchQueue *queue;
    std::atomic<uint8_t> initialized;
    std::atomic<uint8_t> skipCrashHandler;
    FLGExceptionData exception;
    FLGLoggingData *logging;
    std::atomic<FLGExternalProcessList *> externalProcesses;
    FLGHostStateData host;
    std::function<void()> *conversionBlock;
    std::atomic<char *> developmentPlatform;
    std::atomic<char *> developmentPlatformVersion;
};

struct FLGContext {
    FLGReadonlyContext *readonly;
    FLGWritableContext *writable;
    FLGAllocator *allocator;
};

// The one crash context of the process (all null before FLGContextCreate).
extern FLGContext FLGContextShared;

struct FLGContextInitData {
    const char *apiKey = nullptr;
    const char *sessionId = nullptr;
    const char *recordPath = nullptr;
    const char *markerPath = nullptr;
    uint32_t identifierCollection = 15;
    const char *sessionLogPath = nullptr; // the live log, "session.flglog"
    const char *crashLogPath = nullptr; // the name the live log takes at a crash
    const char *conversionTrackingIdentifier = nullptr;
    const FLGBuildData *buildData = nullptr;
    std::function<void()> conversionBlock;
    // Where the "storage" section measures the file system (the documents folder when unset).
    const char *storagePath = nullptr;
};

// Builds the whole context and installs the crash handlers; once per process.
FLGWritableContext *FLGContextCreate(const FLGContextInitData &initData);
bool FLGContextIsInitialized();
// How long creation waits for the data blocks before it gives up protecting them.
void FLGContextSetInitializationTimeoutForTesting(int milliseconds);
// Makes one of the data-block initialisers take this much longer (tests of the time-out).
void FLGContextSetInitializerDelayForTesting(int milliseconds);

// A copy of the text in the read-only region (null for null).
const char *FLGDupString(const char *text);

// Replaces an identity or platform text atomically; the previous text is freed.
void FLGContextSwapText(std::atomic<char *> &slot, const char *text);

// Signals.
void FLGSignalInit(FLGSignalState *state);
void FLGSignalHandler(int signal, siginfo_t *info, void *userContext);
// The line the handler writes to standard error first: "signal 11, info 0x..., uapVoid 0x...".
void FLGSignalSafeDescribe(
    int signal, const siginfo_t *info, const void *userContext, FLGSafeLine *line);
bool FLGSignalSafeRemoveHandlers();
bool FLGSignalSafeInstallPreexistingHandlers(const FLGSignalState *state);
void FLGSignalSafeMarkSkipCrashHandler();
bool FLGSignalSafeHadPreexistingHandlers(const FLGSignalState *state);

// Uncaught exceptions.
void FLGExceptionInitialize(FLGExceptionData *data);
[[noreturn]] void FLGExceptionHandler();
void FLGRecordException(
    const char *name, const char *reason, const FLGExceptionFrame *frames, uint32_t count);

// Writes the crash record and the crash marker. On the signal path the signal information
// and user context are given (null pointers, or pointers below 4096, count as absent).
void FLGCrashHandler(int errnoValue, const siginfo_t *signalInfo, const void *userContext);

// Warnings about handlers that replaced the SDK's (written with the system log).
void FLGCheckHandlers();
