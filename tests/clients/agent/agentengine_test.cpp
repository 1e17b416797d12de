// The agent's requests against a real engine on the test's session bus.

#include "clients/agent/vxagent.h"

#include "agenttestsupport.h"
#include "model/attributedstringpasteboard.h"
#include "platform/core/attributes.h"
#include "platform/core/pasteboard.h"
#include "platform/dbus/runningapplications.h"
#include "tests/support/files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Reads the arguments a running process was started with from /proc; empty for pid 0 or a process
// that is gone.
QStringList commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (pid == 0 || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    // The arguments are separated by zero bytes, with one after the last, so the list ends in an
    // empty string. Callers look for a whole argument, which that does not disturb.
    for (const QByteArray &argument : file.readAll().split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    return arguments;
}

// Cleaning with no engine running must start one in agent mode, then change the pasteboard and a
// file in place.
TEST(AgentEngine, StartsTheEngineAsAnAgentAndCleansThroughIt)
{
#ifndef VX_ENGINE_BUILT
    GTEST_SKIP() << "this build has no vermilox7 engine";
#endif
    const QString engine = VXAgent::engineBundleIdentifier();
    // An engine left running could have been started without --agent, and the test would not see
    // the agent start one.
    ASSERT_TRUE(vx::RunningApplications::terminate(engine, 10000));

    // A pasteboard of its own keeps the test away from the contents of the shared ones.
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
    pasteboard.clearContents();
    const vx::Attributes red { { vx::ForegroundColorAttributeName,
        QVariant::fromValue(vx::Color::calibratedRgb(1, 0, 0)) } };
    vx::AttributedString text("plain, ");
    text.append(vx::AttributedString("red", red));
    ASSERT_TRUE(VXAttributedStringPasteboard::writeObjects(pasteboard, { text }));

    VXAgent agent;
    vx::Error error;
    agent.cleanPasteboardWithCleaner(pasteboard.name(), "#CONVERT_TO_UPPERCASE", &error);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_TRUE(agent.isAppRunning());
    EXPECT_TRUE(
        commandLineOf(vx::RunningApplications::processIdentifier(engine)).contains("--agent"));

    // Read back from the pasteboard that was written, since the cleaned text replaces the original
    // there.
    const QList<vx::AttributedString> cleaned
        = VXAttributedStringPasteboard::readObjects(pasteboard);
    ASSERT_EQ(cleaned.size(), 1);
    EXPECT_EQ(cleaned[0].string(), "PLAIN, RED");
    // "plain, " takes positions 0 to 6, so 8 lies inside the red word: the colour must survive the
    // change of case.
    EXPECT_EQ(cleaned[0].attributeAt(vx::ForegroundColorAttributeName, 8), red.first());

    // One file, in place.
    QTemporaryDir folder;
    const QString path = folder.filePath("note.txt");
    ASSERT_NO_FATAL_FAILURE(vxtest::writeFile(path, "a note\n"));
    agent.cleanFileWithOptions(path, { { "cleanerName", "#CONVERT_TO_UPPERCASE" } }, &error);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_EQ(vxtest::readFile(path), "A NOTE\n");

    // Commands that answer nothing give nothing, without an error.
    error = {};
    // The error is cleared first so that the check after this call speaks for this command alone.
    EXPECT_FALSE(
        agent.serverCommand(EngineCommand::Reset, QVariant(), QVariant(), true, &error).isValid());
    EXPECT_TRUE(error.isNull());

    // A uniquely named pasteboard has no other user, so the test gives it up itself.
    pasteboard.releaseGlobally();
    EXPECT_TRUE(vx::RunningApplications::terminate(engine, 10000));
}

// The list file must appear both when the engine has to be started and when one is already running
// without it.
TEST(AgentEngine, AFirstStartHasTheEngineWriteItsList)
{
#ifndef VX_ENGINE_BUILT
    GTEST_SKIP() << "this build has no vermilox7 engine";
#endif
    const QString engine = VXAgent::engineBundleIdentifier();
    // The engine is ended before the file is removed, so that no running engine can write it back
    // in between.
    ASSERT_TRUE(vx::RunningApplications::terminate(engine, 10000));
    agenttest::removeListFile();

    // No engine: it is started as an agent, and writes the list as it starts.
    VXAgent agent;
    ASSERT_FALSE(agent.hasList());
    ASSERT_TRUE(agent.waitForList(60000));
    EXPECT_TRUE(agent.builtInGroupNames().contains(QStringLiteral(":Standard")))
        << agent.builtInGroupNames().join(u'|').toStdString();
    EXPECT_TRUE(
        commandLineOf(vx::RunningApplications::processIdentifier(engine)).contains("--agent"));

    // A running engine whose list went missing is asked to write it again.
    agenttest::removeListFile();
    // A new agent is used because the first has already seen the list; the engine it started is
    // still running.
    VXAgent later;
    ASSERT_FALSE(later.hasList());
    EXPECT_TRUE(later.waitForList(60000));
    // The rewritten list must hold the same groups as the first one.
    EXPECT_EQ(later.builtInGroupNames(), agent.builtInGroupNames());
    EXPECT_TRUE(vx::RunningApplications::terminate(engine, 10000));
}

// Follows the handover by process: the agent-mode engine must end and another process without
// --agent take its place.
TEST(AgentEngine, AnAgentModeEngineGivesWayToARegularOne)
{
#ifndef VX_ENGINE_BUILT
    GTEST_SKIP() << "this build has no vermilox7 engine";
#endif
    const QString engine = VXAgent::engineBundleIdentifier();
    ASSERT_TRUE(vx::RunningApplications::terminate(engine, 10000));
    VXAgent agent;
    ASSERT_TRUE(agent.launchAppWithBundleIdentifier(engine, true));
    const QString agentInstance = vx::RunningApplications::lastInstance(engine);
    const qint64 agentPid = vx::RunningApplications::processIdentifier(engine);
    // Makes sure the engine really runs in agent mode; otherwise the replacement below would prove
    // nothing.
    ASSERT_TRUE(commandLineOf(agentPid).contains("--agent"));

    agent.launchAsUIApp();
    // Straight after the call the old instance is still the agent's engine, as the handover
    // completes only while events are processed.
    EXPECT_EQ(agent.engineApp(), agentInstance);
    // Both conditions are needed: between the two processes the agent may have let go of the old
    // engine while the regular one is not yet running.
    ASSERT_TRUE(agenttest::spinUntil(
        [&] { return agent.engineApp().isEmpty() && vx::RunningApplications::isRunning(engine); }));
    const qint64 regularPid = vx::RunningApplications::processIdentifier(engine);
    EXPECT_NE(regularPid, agentPid);
    EXPECT_FALSE(commandLineOf(regularPid).contains("--agent"));

    // A regular instance is brought forward, not replaced.
    agent.launchAsUIApp();
    EXPECT_TRUE(agent.engineApp().isEmpty());
    // The same pid shows that the second call started no new process.
    EXPECT_EQ(vx::RunningApplications::processIdentifier(engine), regularPid);
    EXPECT_TRUE(vx::RunningApplications::terminate(engine, 10000));
}

} // namespace
