// The SDK facade in a process of its own: what it does before it starts, how it starts (once),
// and what the start sets up. The tests run in order and share the one start.

#include "crashreporting/faultledger.h"
#include "crashreporting/flgallocator.h"
#include "crashreporting/flgcontext.h"
#include "crashreporting/flghost.h"
#include "crashreporting/flglogging.h"

#include "platform/core/error.h"
#include "platform/core/userdefaults.h"

#include "testserver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace
{

TestHttpServer *server()
{
    static TestHttpServer *instance = [] {
        auto *created = new TestHttpServer;
        created->setHandler([created](const TestHttpRequest &request) {
            TestHttpReply reply;
            if (request.path().endsWith(u"/settings")) {
                reply = jsonReply(QVariantMap {
                    { "settings_version", 2 },
                    { "app",
                        QVariantMap { { "status", "activated" },
                            { "reports_url", created->url("/reports").toString() } } },
                    { "session",
                        QVariantMap {
                            { "log_buffer_size", 4096 }, { "max_custom_key_value_pairs", 16 } } },
                });
            }
            return reply;
        });
        return created;
    }();
    return instance;
}

int settingsRequests()
{
    int count = 0;
    for (const TestHttpRequest &request : server()->requests())
        count += request.path().endsWith(u"/settings");
    return count;
}

bool waitFor(const std::function<bool()> &condition)
{
    return server()->waitUntil(condition);
}

QString contextText(const std::atomic<char *> &slot)
{
    const char *text = slot.load();
    return text ? QString::fromUtf8(text) : QString();
}

// The application's delegate: it names the user for conversion tracking.
class ConversionDelegate : public FaultledgerDelegate
{
public:
    std::optional<QString> faultledgerIdentifierForConversionTracking() override
    {
        return QStringLiteral("conversion-7");
    }
};

ConversionDelegate *conversionDelegate()
{
    static ConversionDelegate *delegate = new ConversionDelegate;
    return delegate;
}

// The processes the crash context lists (the record's "external_process_info").
const FLGExternalProcessList *externalProcesses()
{
    return FLGContextShared.writable ? FLGContextShared.writable->externalProcesses.load()
                                     : nullptr;
}

// First, while the process has no other threads to fork with.
TEST(FLGAllocator, RegionsGuardsAndProtection)
{
    const size_t page = FLGHostGetPageSize();
    struct Case {
        size_t writable;
        size_t readonly;
        uint64_t writableSize;
        uint64_t readonlySize;
    };
    // One page more than the whole pages needed, also for an exact multiple; none for nothing.
    const Case cases[] = {
        { 100, 100, page, page },
        { page, page - 64, 2 * page, 2 * page },
        { 0, 10, 0, page },
    };
    for (const Case &c : cases) {
        FLGAllocator *allocator = FLGAllocatorCreate(c.writable, c.readonly);
        ASSERT_TRUE(allocator);
        EXPECT_EQ(allocator->writable.size, c.writableSize);
        EXPECT_EQ(allocator->readonly.size, c.readonlySize);
        FLGAllocatorDestroy(allocator);
    }

    FLGAllocator *allocator = FLGAllocatorCreate(64, 256);
    ASSERT_TRUE(allocator);
    auto *writable
        = static_cast<char *>(FLGAllocatorSafeAllocate(allocator, 32, FLGAllocationTypeWritable));
    auto *readonly
        = static_cast<char *>(FLGAllocatorSafeAllocate(allocator, 32, FLGAllocationTypeReadonly));
    ASSERT_TRUE(writable && readonly);
    EXPECT_GE(uintptr_t(writable), allocator->writable.start);
    EXPECT_LT(uintptr_t(writable), allocator->writable.start + allocator->writable.size);
    EXPECT_GE(uintptr_t(readonly), allocator->readonly.start);
    EXPECT_EQ(FLGAllocatorSafeAllocate(allocator, 8, 7), nullptr);
    // A block larger than what is left comes from the heap instead.
    void *large = FLGAllocatorSafeAllocate(allocator, 10 * page, FLGAllocationTypeWritable);
    ASSERT_TRUE(large);
    EXPECT_FALSE(uintptr_t(large) >= allocator->writable.start
        && uintptr_t(large) < allocator->writable.start + allocator->writable.size);
    free(large);

    std::strcpy(readonly, "kept");
    ASSERT_TRUE(FLGAllocatorProtect(allocator));
    EXPECT_TRUE(FLGAllocatorProtect(allocator)); // again: nothing to do
    EXPECT_STREQ(readonly, "kept");
    writable[0] = 'w'; // still writable
    // Once protected, new blocks come from the heap.
    void *late = FLGAllocatorSafeAllocate(allocator, 16, FLGAllocationTypeReadonly);
    EXPECT_FALSE(uintptr_t(late) >= allocator->readonly.start
        && uintptr_t(late) < allocator->readonly.start + allocator->readonly.size);
    free(late);
    EXPECT_DEATH(readonly[0] = 'x', "");
    EXPECT_DEATH(static_cast<volatile char *>(static_cast<void *>(writable))[-1] = 'x',
        ""); // the guard page
    FLGAllocatorDestroy(allocator);
}

TEST(Faultledger, BeforeTheStartNothingIsRecorded)
{
    ASSERT_FALSE(FLGContextIsInitialized());
    // None of these may touch a context that does not exist.
    Faultledger::setUserIdentifier(QStringLiteral("early"));
    Faultledger::setDevelopmentPlatformName(QStringLiteral("Qt"));
    Faultledger::recordExceptionName(QStringLiteral("Early"), QStringLiteral("reason"), {});
    EXPECT_FALSE(FLGContextIsInitialized());

    struct Case {
        QVariant value;
        QString text;
    };
    const Case cases[] = {
        { QStringLiteral("user-7"), QStringLiteral("user-7") },
        { 42, QStringLiteral("42") },
        { QUrl(QStringLiteral("https://example.com/a")), QStringLiteral("https://example.com/a") },
        { QVariant(), QString() },
        { QVariantMap { { "a", 1 } }, QString() },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Faultledger::confirmCustomIdentifierValue(c.value), c.text) << c.value.typeName();

    EXPECT_EQ(Faultledger::version, "2.2.5");
    EXPECT_THROW(Faultledger::sharedInstance().start(), vx::Exception); // no kit info
    try {
        Faultledger::startWithAPIKey(QString());
        ADD_FAILURE() << "an empty key started the SDK";
    } catch (const vx::Exception &exception) {
        EXPECT_EQ(exception.name(), "FaultledgerException");
    }
    EXPECT_FALSE(FLGContextIsInitialized());
}

TEST(Faultledger, StartsOnceAndSetsEverythingUp)
{
    vx::UserDefaults::standard().setObject(
        server()->url().toString(), FLGSDKController::serverBaseURLKey);
    Faultledger &facade = Faultledger::sharedInstance();
    // A crash marker left by the previous run.
    const QString marker = facade.crashMarkerFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(marker).path()));
    QFile(marker).open(QIODevice::WriteOnly);
    // Start-up data that takes too long: the context is used unprotected rather than waited for.
    FLGContextSetInitializationTimeoutForTesting(50);
    FLGContextSetInitializerDelayForTesting(1000);
    facade.setSDKKitVersions({ { "Fabric", "1.0" } });

    Faultledger::startWithAPIKey(
        QStringLiteral("4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13"), conversionDelegate(), 0);
    FLGContextSetInitializerDelayForTesting(0);
    ASSERT_TRUE(FLGContextIsInitialized());
    // The delegate's conversion-tracking identifier is the record's advertising identifier and
    // goes with the identification the server gets.
    EXPECT_EQ(facade.conversionTrackingIdentifier(), QStringLiteral("conversion-7"));
    EXPECT_STREQ(FLGContextShared.readonly->identity.advertisingId, "conversion-7");
    EXPECT_EQ(facade.identificationDictionary().value("ios_advertising_identifier").toString(),
        "conversion-7");
    // The start-up flow does not collect processes.
    EXPECT_FALSE(facade.collectProcesses());
    EXPECT_EQ(externalProcesses(), nullptr);
    EXPECT_EQ(facade.apiKey(), "4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13");
    EXPECT_FALSE(FLGContextShared.allocator->isProtected);
    EXPECT_TRUE(facade.lastSessionWasCrash());
    EXPECT_FALSE(QFile::exists(marker));

    // The settings arrive once and are handed to the custom log and attributes.
    ASSERT_TRUE(waitFor([&] { return facade.isSettingsLoaded(); }));
    EXPECT_EQ(facade.logBufferSize(), 4096u);
    EXPECT_EQ(facade.attributesCount(), 16u);
    EXPECT_EQ(settingsRequests(), 1);

    // A second start only says so.
    Faultledger::startWithAPIKey(
        QStringLiteral("0000000000000000000000000000000000000000"), nullptr, 0);
    EXPECT_EQ(facade.apiKey(), "4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13");
    facade.controller()->drain();
    EXPECT_EQ(settingsRequests(), 1);
    vx::UserDefaults::standard().removeObject(FLGSDKController::serverBaseURLKey);
}

// Starts the SDK when an earlier test of this process has not (each test may run alone).
void startUnlessStarted()
{
    if (FLGContextIsInitialized())
        return;
    vx::UserDefaults::standard().setObject(
        server()->url().toString(), FLGSDKController::serverBaseURLKey);
    FLGContextSetInitializerDelayForTesting(0);
    Faultledger::startWithAPIKey(
        QStringLiteral("4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13"), conversionDelegate(), 0);
    // Nothing of the start may still be under way when the process ends.
    Faultledger &facade = Faultledger::sharedInstance();
    waitFor([&] { return facade.isSettingsLoaded(); });
    facade.controller()->drain();
}

TEST(Faultledger, IdentityPlatformAndExceptionsGoIntoTheContext)
{
    startUnlessStarted();
    ASSERT_TRUE(FLGContextIsInitialized());
    FLGWritableContext *writable = FLGContextShared.writable;
    Faultledger::setUserIdentifier(QStringLiteral("user 7"));
    Faultledger::setUserName(QString());
    Faultledger::setUserEmail(QStringLiteral("a@b.c"));
    EXPECT_EQ(contextText(writable->logging->userId), "user%207");
    EXPECT_EQ(contextText(writable->logging->userName), "(null)");
    EXPECT_EQ(contextText(writable->logging->userEmail), "a%40b.c");

    Faultledger::setDevelopmentPlatformName(QStringLiteral("Qt Widgets"));
    Faultledger::setDevelopmentPlatformVersion(QStringLiteral("6.4"));
    EXPECT_EQ(contextText(writable->developmentPlatform), "Qt%20Widgets");
    EXPECT_EQ(contextText(writable->developmentPlatformVersion), "6.4");

    FLGStackFrame frame = FLGStackFrame::stackFrameWithAddress(0x1234);
    frame.symbol = QStringLiteral("parse()");
    Faultledger::recordExceptionName(
        QStringLiteral("ParseError"), QStringLiteral("bad input"), { frame });
    EXPECT_STREQ(writable->exception.name, "ParseError");
    EXPECT_STREQ(writable->exception.reason, "bad%20input");
    ASSERT_EQ(writable->exception.frameCount, 1u);
    EXPECT_EQ(writable->exception.frames[0].address, 0x1234u);
}

bool listsProcess(qint64 pid)
{
    const FLGExternalProcessList *list = externalProcesses();
    for (size_t i = 0; list && i < list->count; ++i)
        if (list->processes[i].pid == uint64_t(pid))
            return true;
    return false;
}

// A process that waits until the test ends it.
std::unique_ptr<QProcess> startSleeper()
{
    auto sleeper = std::make_unique<QProcess>();
    sleeper->start(QStringLiteral("sleep"), { QStringLiteral("600") });
    EXPECT_TRUE(sleeper->waitForStarted());
    return sleeper;
}

TEST(Faultledger, CollectingProcessesListsThemAndRefreshesTheListWhileOn)
{
    startUnlessStarted();
    ASSERT_TRUE(FLGContextIsInitialized());
    Faultledger &facade = Faultledger::sharedInstance();
    facade.setThirtySecondIntervalForTesting(20);

    // Asked to collect: the list is there at once and holds this very process.
    facade.controllerCollectProcesses(true);
    EXPECT_TRUE(facade.collectProcesses());
    EXPECT_TRUE(listsProcess(getpid()));

    // The timer (on the main thread) refreshes it: a process started since appears.
    const std::unique_ptr<QProcess> later = startSleeper();
    QDeadlineTimer deadline(20000);
    while (!listsProcess(later->processId()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(listsProcess(later->processId()));

    // Once off, the list is left as it is.
    facade.controllerCollectProcesses(false);
    const std::unique_ptr<QProcess> unseen = startSleeper();
    QDeadlineTimer quiet(300);
    while (!quiet.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(listsProcess(unseen->processId()));
    for (QProcess *sleeper : { later.get(), unseen.get() }) {
        sleeper->kill();
        sleeper->waitForFinished();
    }
}

} // namespace
