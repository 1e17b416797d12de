#include "privatesessionbus.h"

#include "platform/dbus/runningapplications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace
{

using apptest::AgentOptions;
using apptest::AgentProcess;
using apptest::PrivateSessionBus;

const QString Shout = QStringLiteral("Shout & Tell");
const QString ShoutUUID = QStringLiteral("5D0C3A1E-7B2F-4C55-A7E1-0B9D8C6F4A21");

// Runs the event loop, asking again every 100 ms, until the question is answered yes.
bool pollUntil(const std::function<bool()> &question, int timeoutMs = 15000)
{
    QTimer tick;
    tick.start(100);
    return apptest::spinUntil(question, timeoutMs);
}

// The token the running application gives a cleaner name through its scripting interface;
// empty when it knows none (or does not answer).
QString tokenFor(QDBusConnection bus, const QString &bundleId, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(bundleId,
        QStringLiteral("/com/quillfen/vermilox7/Scripting"),
        QStringLiteral("com.quillfen.vermilox7.Scripting"), QStringLiteral("NameToToken"));
    call.setArguments({ name });
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QString token = reply.arguments().first().toString();
    return token == name ? QString() : token;
}

// A cleaner file of one step: the built-in upper-case cleaner.
QString writeShout(const QTemporaryDir &folder)
{
    const QVariantMap step { { "identifier", "vermilox.applycleaner" }, { "enabled", true },
        { "collapsed", false }, { "show_note", false }, { "user_note", "" }, { "user_size", 0.0 },
        { "parameters", QVariantMap { { "cleaner_name", "#CONVERT_TO_UPPERCASE" } } } };
    const QVariantMap main { { "name", "main" }, { "uuid", "0C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E4F" },
        { "actions", QVariantList { step } } };
    const QVariantMap cleaner { { "name", Shout }, { "uuid", ShoutUUID }, { "version", qint64(4) },
        { "min_required", "7.0" }, { "revision", qint64(1) }, { "description", "Louder." },
        { "sub_list", QVariantList { main } } };
    const QString path = folder.filePath(QStringLiteral("shout.vxcleaner"));
    vx::PropertyList::writeFile(path, cleaner);
    return path;
}

// A later "vermilox7 FILE" hands the file to the running application over the bus and ends;
// a relative path is read from the launch's own folder.
TEST(SecondLaunch, AFileIsHandedToTheRunningApplication)
{
    AgentProcess running(AgentOptions::withArguments({}));
    ASSERT_TRUE(running.start());
    const qint64 owner = vx::RunningApplications::processIdentifier(running.bundleId());
    QTemporaryDir folder;
    writeShout(folder);
    ASSERT_TRUE(tokenFor(QDBusConnection::sessionBus(), running.bundleId(), Shout).isEmpty());

    QProcess second;
    running.configure(second, { QStringLiteral("shout.vxcleaner") });
    second.setWorkingDirectory(folder.path());
    second.start();
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(vx::RunningApplications::processIdentifier(running.bundleId()), owner);
    EXPECT_EQ(tokenFor(QDBusConnection::sessionBus(), running.bundleId(), Shout), ShoutUUID);
}

// A later launch with the file of a cleaner changed since it was taken is answered at once:
// the running application asks its question after the launch has its answer, so the launch
// ends well however long the question stays up.
TEST(SecondLaunch, AFileThatAsksIsTakenWhileTheQuestionIsUp)
{
    AgentProcess running(AgentOptions::withArguments({}));
    ASSERT_TRUE(running.start());
    QTemporaryDir folder;
    const QString cleaner = writeShout(folder);
    QProcess first;
    running.configure(first, { cleaner });
    first.start();
    ASSERT_TRUE(first.waitForFinished(15000));
    ASSERT_TRUE(pollUntil([&] {
        return tokenFor(QDBusConnection::sessionBus(), running.bundleId(), Shout) == ShoutUUID;
    }));

    // Another version of the same cleaner.
    QVariantMap changed = vx::PropertyList::readFile(cleaner).toMap();
    changed.insert(QStringLiteral("description"), QStringLiteral("Quieter."));
    ASSERT_TRUE(vx::PropertyList::writeFile(cleaner, changed));
    QProcess second;
    running.configure(second, { cleaner });
    second.start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(running.waitForLog(QStringLiteral("the person is asked which to keep")));
    // Unanswered: the stored cleaner is as it was, nothing was added beside it, and the
    // application answers meanwhile.
    EXPECT_EQ(tokenFor(QDBusConnection::sessionBus(), running.bundleId(), Shout), ShoutUUID);
    EXPECT_TRUE(
        tokenFor(QDBusConnection::sessionBus(), running.bundleId(), Shout + QStringLiteral(" 2"))
            .isEmpty());
}

// An agent handed a file starts the regular application with it and ends.
TEST(SecondLaunch, AnAgentHandedAFileBecomesTheRegularApplicationThatOpensIt)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    QTemporaryDir folder;
    const QString cleaner = writeShout(folder);

    QProcess second;
    agent.configure(second, { cleaner });
    second.start();
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(agent.waitForExit());
    EXPECT_TRUE(agent.exitedCleanly());
    EXPECT_TRUE(pollUntil([&] {
        return !tokenFor(QDBusConnection::sessionBus(), agent.bundleId(), Shout).isEmpty();
    }));
}

// "--showprefs --agent" is a regular application that was asked for its preferences; the
// quit event ends it in order.
TEST(CommandLine, ShowPrefsBeforeAgentStartsTheRegularApplication)
{
    AgentProcess app(AgentOptions::withArguments({ "--showprefs", "--agent" }));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(vx::RunningApplications::terminate(app.bundleId(), 10000));
    ASSERT_TRUE(app.waitForExit());
    EXPECT_TRUE(app.exitedCleanly());
    const QVariantMap stored = app.storedDefaults(app.bundleId());
    EXPECT_EQ(stored.value("StatisticsLaunchCount").toLongLong(), 1);
    // The preferences window opened on its first pane, which it remembers.
    EXPECT_EQ(stored.value("AppLastPreferenceView").toString(), "prefs.general");
}

// The command-line tools know only the suite's own bundle identifier: this runs on a bus of
// its own.
TEST(CommandLine, ACleanerFileGivenToTheApplicationRunsFromTextapply)
{
    PrivateSessionBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "no dbus-daemon to run a private session bus";
    QDBusConnection connection = bus.connect();
    ASSERT_TRUE(connection.isConnected());
    QTemporaryDir folder;
    const QString cleaner = writeShout(folder);

    QProcess app;
    app.setProgram(apptest::programPath());
    app.setArguments({ cleaner });
    app.setProcessEnvironment(bus.processEnvironment());
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start();
    ASSERT_TRUE(app.waitForStarted(10000));
    const QString engine = QStringLiteral("com.quillfen.vermilox7");
    ASSERT_TRUE(
        pollUntil([&] { return connection.interface()->isServiceRegistered(engine).value(); }));
    ASSERT_TRUE(pollUntil([&] { return !tokenFor(connection, engine, Shout).isEmpty(); }));

    QProcess textapply;
    textapply.setProgram(apptest::binDir() + QStringLiteral("/textapply"));
    textapply.setArguments({ QStringLiteral("--cleaner"), Shout });
    textapply.setProcessEnvironment(bus.processEnvironment());
    textapply.start();
    textapply.write("first line\nsecond line\n");
    textapply.closeWriteChannel();
    ASSERT_TRUE(textapply.waitForFinished(30000));
    EXPECT_EQ(textapply.exitCode(), 0) << textapply.readAllStandardError().toStdString();
    EXPECT_EQ(textapply.readAllStandardOutput(), "FIRST LINE\nSECOND LINE\n");

    QDBusMessage quit
        = QDBusMessage::createMethodCall(engine, QStringLiteral("/com/quillfen/AppleEvents"),
            QStringLiteral("com.quillfen.AppleEvents"), QStringLiteral("Send"));
    quit.setArguments({ QStringLiteral("aevt"), QStringLiteral("quit"), QVariantMap() });
    connection.call(quit);
    EXPECT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitCode(), 0);
}

// Restarted for large memory pages, the engine still carries its program's name, so ps, top
// and "pgrep -x vermilox7" find it.
TEST(EngineProcess, KeepsItsProgramsName)
{
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    QFile name(QStringLiteral("/proc/%1/comm").arg(agent.process().processId()));
    ASSERT_TRUE(name.open(QIODevice::ReadOnly));
    EXPECT_EQ(name.readAll().trimmed(), "vermilox7");
    EXPECT_TRUE(agent.quit());
    EXPECT_TRUE(agent.waitForExit());
}

} // namespace
