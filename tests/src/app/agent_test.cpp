#include "agentprocess.h"

#include "tests/support/files.h"

#include "model/attributedstringpasteboard.h"
#include "model/vxattributedstringarray.h"
#include "platform/core/pasteboard.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/runningapplications.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

using apptest::AgentProcess;

const QString Upper = QStringLiteral("#CONVERT_TO_UPPERCASE");
const QString TextType = QString::fromLatin1(vx::PasteboardTypeString);
const QStringList PackageMembers { "PkgInfo", "version.plist", "general.plist", "groups.plist",
    "custom_cleaners.plist", "zaruvad.plist" };

bool packageIsComplete(const QString &path)
{
    for (const QString &member : PackageMembers)
        if (!QFileInfo::exists(path + QStringLiteral("/Contents/") + member))
            return false;
    return true;
}

// A pasteboard of this test alone, released at the end.
class TestPasteboard
{
public:
    ~TestPasteboard() { pasteboard.releaseGlobally(); }
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
};

TEST(Agent, AnswersTheEngineCommands)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.start());

    const std::optional<QVariantMap> encodings = agent.command(QStringLiteral("textEncodingList"));
    ASSERT_TRUE(encodings);
    const QVariantList names
        = vx::PropertyList::read(encodings->value(QStringLiteral("data")).toByteArray()).toList();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_TRUE(names.first().toString().startsWith(QStringLiteral("Unicode")));

    for (const char *command : { "reset", "quit", "frobnicate" }) {
        const std::optional<QVariantMap> reply = agent.command(QString::fromLatin1(command));
        ASSERT_TRUE(reply) << command;
        EXPECT_TRUE(reply->isEmpty()) << command;
    }
    // The engine command "quit" is answered but ends nothing.
    EXPECT_TRUE(agent.command(QStringLiteral("textEncodingList")));

    // The control event does end the agent, which writes the data package on its way out.
    ASSERT_TRUE(QDir(agent.packagePath()).removeRecursively());
    ASSERT_TRUE(agent.quit());
    ASSERT_TRUE(agent.waitForExit());
    EXPECT_TRUE(agent.exitedCleanly());
    EXPECT_TRUE(packageIsComplete(agent.packagePath()));
    EXPECT_FALSE(vx::RunningApplications::isRunning(agent.bundleId()));
}

TEST(Agent, CleansNamedPasteboardsAndCountsTheUse)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.start());

    TestPasteboard plain;
    plain.pasteboard.declareTypes({ TextType });
    plain.pasteboard.setString(QStringLiteral("ab\rcd\r"), TextType);
    const std::optional<QVariantMap> reply
        = agent.command(QStringLiteral("cleanText"), plain.pasteboard.name(), Upper);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isEmpty());
    EXPECT_EQ(plain.pasteboard.stringForType(TextType), "AB\rCD\r");

    ASSERT_TRUE(agent.quit());
    ASSERT_TRUE(agent.waitForExit());
    const QVariantMap statistics = agent.storedDefaults(QStringLiteral("com.quillfen.vermilox7"));
    EXPECT_EQ(statistics.value(QStringLiteral("StatisticsTotalCount")).toLongLong(), 1);
    EXPECT_EQ(statistics.value(QStringLiteral("StatisticsTextsize")).toLongLong(), 6);
    EXPECT_EQ(statistics.value(QStringLiteral("StatisticsCleaners")).toMap(),
        (QVariantMap { { Upper, qint64(1) } }));
}

TEST(Agent, CleansEveryStringOfAnArrayAndAnswersTheCleanPasteboardEvent)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.start());

    TestPasteboard rich;
    VXAttributedStringArray::arrayWithStrings(
        { vx::AttributedString("first"), vx::AttributedString("second\rline") })
        ->writeToPasteboard(rich.pasteboard);
    ASSERT_TRUE(agent.command(QStringLiteral("cleanText"), rich.pasteboard.name(), Upper));
    const VXAttributedStringArrayPtr cleaned
        = VXAttributedStringArray::readFromPasteboard(rich.pasteboard);
    ASSERT_TRUE(cleaned);
    ASSERT_EQ(cleaned->count(), 2);
    EXPECT_EQ(cleaned->items().at(0).string(), "FIRST");
    EXPECT_EQ(cleaned->items().at(1).string(), "SECOND\rLINE");

    // The same by the clean-pasteboard event, with the cleaner named by its display name.
    TestPasteboard text;
    text.pasteboard.declareTypes({ TextType });
    text.pasteboard.setString(QStringLiteral("Shout"), TextType);
    ASSERT_TRUE(agent.send(QStringLiteral("clnT"),
        { { QStringLiteral("pasteboard"), text.pasteboard.name() },
            { QStringLiteral("action"), QStringLiteral("uppercase") } }));
    EXPECT_EQ(text.pasteboard.stringForType(TextType), "SHOUT");

    vx::Error error;
    EXPECT_FALSE(
        agent.send(QStringLiteral("clnT"), { { QStringLiteral("action"), Upper } }, &error));
    EXPECT_EQ(error.code, vx::EventParameterMissing);
}

TEST(Agent, CleansTheFilesARequestNames)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    QTemporaryDir folder;
    QFile file(folder.filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("one\rtwo\r");
    file.close();

    const std::optional<QVariantMap> reply
        = agent.command(QStringLiteral("cleanFiles"), QVariantList { folder.path() }, Upper);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "ONE\rTWO\r");
}

// Writes a life of one minute into the running agent's settings behind its back, as another
// process would; the agent goes on with the life it has until it takes the settings in.
bool storeLifeOfOneMinute(const AgentProcess &agent)
{
    // Answered only once the agent has written its own settings at start-up.
    if (!agent.command(QStringLiteral("reset")))
        return false;
    const QString settings = agent.defaultsPath(agent.bundleId());
    QVariantMap values = vx::PropertyList::readFile(settings).toMap();
    values.insert(QStringLiteral("VXAgentLife"), 1);
    return vx::PropertyList::writeFile(settings, values);
}

// Any other control command only takes in the settings other processes wrote: here a life
// that makes the next request's timer end the agent.
TEST(Agent, TheControlEventTakesInSettingsWrittenElsewhere)
{
    AgentProcess agent({ .agentLife = 0, .minuteMs = 100 });
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(storeLifeOfOneMinute(agent));

    ASSERT_TRUE(agent.send(QStringLiteral("eCmd"), { { QStringLiteral("command"), "sync" } }));
    EXPECT_EQ(agent.process().state(), QProcess::Running);
    ASSERT_TRUE(agent.command(QStringLiteral("textEncodingList")));
    ASSERT_TRUE(agent.waitForExit());
    EXPECT_TRUE(agent.exitedCleanly());
}

// Custom cleaners changed behind the engine's back: it rebuilds and tells the clients.
TEST(Agent, RebuildsWhenCustomCleanersChangeElsewhere)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    // Answered only once the engine has started and listens.
    ASSERT_TRUE(agent.command(QStringLiteral("reset")));
    bool announced = false;
    vx::DistributedNotificationCenter &center = vx::DistributedNotificationCenter::shared();
    const int observer = center.observe(QStringLiteral("VXCustomCleanersChangedNotification"),
        QString(), [&](const vx::DistributedNotification &) { announced = true; });
    ASSERT_NE(observer, 0);
    ASSERT_TRUE(center.post(QStringLiteral("VXPrivateCustomCleanersChangedNotification")));
    EXPECT_TRUE(agent.waitForLog(QStringLiteral("recipacksUpdated:")));
    EXPECT_TRUE(apptest::spinUntil([&] { return announced; }));
    center.removeObserver(observer);
}

TEST(Agent, AnIdleAgentQuitsByItself)
{
    AgentProcess agent({ .agentLife = 1, .minuteMs = 200 });
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(agent.waitForExit());
    EXPECT_TRUE(agent.exitedCleanly());
    EXPECT_TRUE(packageIsComplete(agent.packagePath()));
}

// Requests keep the agent alive well past its idle period; it quits one period after the last.
TEST(Agent, EveryRequestRearmsTheIdleTimer)
{
    constexpr int period = 1500;
    AgentProcess agent({ .agentLife = 1, .minuteMs = period });
    ASSERT_TRUE(agent.start());

    QElapsedTimer sinceStart;
    sinceStart.start();
    QElapsedTimer sinceLastRequest;
    bool allAnswered = true;
    QTimer requests;
    QObject::connect(&requests, &QTimer::timeout, [&] {
        allAnswered = allAnswered && agent.command(QStringLiteral("textEncodingList")).has_value();
        sinceLastRequest.start();
    });
    requests.start(period / 5);
    apptest::spinUntil(
        [&] { return sinceStart.elapsed() > 2 * period || !allAnswered; }, 4 * period);
    requests.stop();
    EXPECT_TRUE(allAnswered);
    EXPECT_EQ(agent.process().state(), QProcess::Running);

    ASSERT_TRUE(agent.waitForExit());
    // A timer may fire a little early, never much.
    EXPECT_GE(sinceLastRequest.elapsed(), period * 9 / 10);
    EXPECT_TRUE(agent.exitedCleanly());
}

// A cleaning that lasts longer than the agent's idle period is work, not idleness: a batch
// whose single file takes many periods is answered, and the agent quits only after an idle
// period of its own.
TEST(Agent, ABatchLongerThanTheIdlePeriodIsAnsweredBeforeTheAgentQuits)
{
    // Title Case of this takes the better part of a second, many idle periods.
    const QString text = QStringLiteral("some words to clean\n").repeated(50000);
    QTemporaryDir folder;
    const QString file = folder.filePath("long.txt");
    ASSERT_NO_FATAL_FAILURE(vxtest::writeFile(file, text.toUtf8()));
    // Started to stay, then given a life of one 100 ms minute from the next request on: a busy
    // machine cannot make it quit before the test has asked anything.
    AgentProcess agent({ .agentLife = 0, .minuteMs = 100 });
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(storeLifeOfOneMinute(agent));
    ASSERT_TRUE(agent.send(QStringLiteral("eCmd"), { { QStringLiteral("command"), "sync" } }));

    const std::optional<QVariantMap> reply
        = agent.command(QStringLiteral("cleanFiles:withOptions:"), QVariantList { file },
            QVariantMap { { "cleanerName", "Title Case" } });
    ASSERT_TRUE(reply) << "the batch was not answered";
    EXPECT_TRUE(
        vxtest::readFile(file) == QStringLiteral("Some Words to Clean\n").repeated(50000).toUtf8());
    ASSERT_TRUE(agent.waitForExit());
    EXPECT_TRUE(agent.exitedCleanly());
}

TEST(Agent, ALifeOfZeroOrLessKeepsTheAgent)
{
    for (const qint64 life : { 0, -1 }) {
        AgentProcess agent({ .agentLife = life, .minuteMs = 50 });
        ASSERT_TRUE(agent.start());
        // With the default life of five such minutes it would be gone long before this.
        EXPECT_FALSE(apptest::spinUntil(
            [&] { return agent.process().state() == QProcess::NotRunning; }, 1000))
            << life;
        EXPECT_TRUE(agent.command(QStringLiteral("textEncodingList"))) << life;
        ASSERT_TRUE(agent.quit());
        EXPECT_TRUE(agent.waitForExit()) << life;
    }
}

TEST(Agent, ASecondLaunchHandsOverAndEnds)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    const qint64 owner = vx::RunningApplications::processIdentifier(agent.bundleId());

    QProcess second;
    agent.configure(second);
    second.start();
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(vx::RunningApplications::processIdentifier(agent.bundleId()), owner);
    EXPECT_TRUE(agent.command(QStringLiteral("textEncodingList")));
}

// "openApp" hands the bundle identifier to a new, regular instance and ends the agent.
TEST(Agent, OpenAppLeavesAgentMode)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    const qint64 agentPid = agent.process().processId();

    ASSERT_TRUE(agent.command(QStringLiteral("openApp")));
    ASSERT_TRUE(agent.waitForExit());
    EXPECT_TRUE(agent.exitedCleanly());
    ASSERT_TRUE(vx::RunningApplications::waitUntilRunning(agent.bundleId(), 15000));
    const qint64 regularPid = vx::RunningApplications::processIdentifier(agent.bundleId());
    EXPECT_NE(regularPid, agentPid);

    ASSERT_TRUE(agent.quit());
    ASSERT_TRUE(vx::RunningApplications::waitUntilGone(agent.bundleId(), 15000));
    // Only a regular application counts its launches.
    EXPECT_EQ(agent.storedDefaults(agent.bundleId())
                  .value(QStringLiteral("StatisticsLaunchCount"))
                  .toLongLong(),
        1);
}

} // namespace
