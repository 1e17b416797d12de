// The real programs under faults: the engine killed (SIGKILL) at random moments while it
// cleans, and textapply interrupted while it waits for the engine. The program runs on a
// session bus and in folders of its own; each loop is a handful of runs.

#include "clients/agent/enginecommandclient.h"
#include "platform/core/atomicfile.h"
#include "platform/core/attributedstring.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"
#include "platform/core/rtfd.h"
#include "platform/dbus/runningapplications.h"
#include "tests/clients/agent/privatesession.h"
#include "tests/support/spinuntil.h"
#include "tests/support/threadbusy.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

const QString EngineId = VXEngineCommand::EngineBundleIdentifier;

// The tools know the engine only by its real name, which one process of a session can own.
const auto *session = ::testing::AddGlobalTestEnvironment(new agenttest::PrivateSession(EngineId));

const QString ScriptingPath = QStringLiteral("/com/quillfen/vermilox7/Scripting");
const QString ScriptingInterface = QStringLiteral("com.quillfen.vermilox7.Scripting");
const QString TextType = QString::fromLatin1(vx::PasteboardTypeString);
constexpr int Kills = 5;
constexpr int RunTimeoutMs = 90000;

QString binDir()
{
    return qEnvironmentVariable("VERMILOX_BIN_DIR", QCoreApplication::applicationDirPath());
}

// A few megabytes of text, and what UPPERCASE makes of it.
const QString Original
    = QStringLiteral("Quiet words, calm lines; nothing shouts here.\n").repeated(60000);
const QString Cleaned = Original.toUpper();

QStringList storeEntries()
{
    return QDir(vx::Pasteboard::storePath())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The engine as a child of the test, so the test can kill it and read its log.
class Engine
{
public:
    explicit Engine(const QStringList &arguments = { QStringLiteral("--agent") })
    {
        m_process.setProgram(binDir() + QStringLiteral("/vermilox7"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
            [this] { m_log += QString::fromUtf8(m_process.readAllStandardError()); });
    }
    ~Engine() { stop(); }
    Engine(const Engine &) = delete;

    void setEnvironment(const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
    }
    Engine &operator=(const Engine &) = delete;

    // Starts the program and waits until it owns its name on the test's bus.
    bool start() { return launch() && vx::RunningApplications::waitUntilRunning(EngineId, 30000); }
    bool launch()
    {
        if (running())
            return true;
        m_log.clear();
        m_process.start();
        return m_process.waitForStarted(10000);
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    bool waitForExit(int timeoutMs)
    {
        return vxtest::spinUntilPolling([&] { return !running(); }, timeoutMs, 50);
    }
    bool exitedNormally() const
    {
        return !running() && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    void kill()
    {
        if (!running())
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
        vx::RunningApplications::waitUntilGone(EngineId, 10000);
    }
    void stop()
    {
        if (!running())
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(15000))
            kill();
    }

    bool waitForLog(const QString &text, int timeoutMs)
    {
        return vxtest::spinUntilPolling([&] { return m_log.contains(text); }, timeoutMs, 50);
    }
    const QString &log() const { return m_log; }
    // How the program ended, and what it logged: for a test that finds it gone.
    std::string ending() const
    {
        const QString how = m_process.exitStatus() == QProcess::CrashExit
            ? QStringLiteral("by signal %1").arg(m_process.exitCode())
            : QStringLiteral("with status %1").arg(m_process.exitCode());
        return QStringLiteral("the engine ended %1; its log:\n%2").arg(how, m_log).toStdString();
    }
    // Where the running program waits, as the kernel tells it: for a test that finds it still
    // running when it should have ended.
    QString kernelState() const
    {
        QString state;
        for (const char *file : { "status", "wchan", "stack" }) {
            QFile proc(QStringLiteral("/proc/%1/%2").arg(m_process.processId()).arg(file));
            if (proc.open(QIODevice::ReadOnly))
                state += QString::fromUtf8(proc.readAll().left(2000)) + u'\n';
        }
        return state;
    }

    // What the engine has read so far from files and pipes ("rchar").
    qint64 bytesRead() const
    {
        QFile io(QStringLiteral("/proc/%1/io").arg(m_process.processId()));
        if (!io.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : io.readAll().split('\n'))
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        return -1;
    }

private:
    QProcess m_process;
    QString m_log;
};

QDBusPendingCall callScripting(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(EngineId, ScriptingPath, ScriptingInterface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().asyncCall(message, RunTimeoutMs);
}

// A call of the engine that the engine is killed in the middle of, after `delayMs`, or after
// its end when it ends first.
void runAndKill(Engine &engine, QDBusPendingCall call, int delayMs)
{
    QTimer killer;
    killer.setSingleShot(true);
    QObject::connect(&killer, &QTimer::timeout, [&] { engine.kill(); });
    killer.start(delayMs);
    EXPECT_TRUE(vxtest::spinUntilPolling([&] { return call.isFinished(); }, RunTimeoutMs));
    engine.kill();
}

// A whole run, timed: the kills fall anywhere within its length (and a little after).
qint64 timedRun(QDBusPendingCall call)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(vxtest::spinUntilPolling([&] { return call.isFinished(); }, RunTimeoutMs));
    EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
    return clock.elapsed();
}

int randomDelay(qint64 wholeRunMs)
{
    return int(QRandomGenerator::global()->bounded(wholeRunMs * 6 / 5 + 1));
}

void expectOldOrNewText(const vx::Pasteboard &pasteboard)
{
    vx::Error error;
    const QList<vx::PasteboardItem> items = pasteboard.items(&error);
    ASSERT_FALSE(error) << error.localizedDescription().toStdString();
    ASSERT_EQ(items.size(), 1) << "the pasteboard lost its item";
    EXPECT_TRUE(items.first().isComplete()) << "a type is declared without its data";
    const QString text = items.first().stringForType(TextType);
    EXPECT_TRUE(text == Original || text == Cleaned)
        << "a text of " << text.size() << " characters that is neither the old nor the new";
}

TEST(EngineKilled, WhileCleaningAPasteboardLeavesItsOldOrItsNewContents)
{
    Engine engine;
    vx::Pasteboard pasteboard = vx::Pasteboard::named(QStringLiteral("faults"));
    const auto cleanPasteboard = [&] {
        return callScripting(
            QStringLiteral("CleanPasteboard"), { pasteboard.name(), QStringLiteral("UPPERCASE") });
    };

    ASSERT_GT(pasteboard.replaceWithString(Original, TextType), 0);
    ASSERT_TRUE(engine.start());
    const qint64 whole = timedRun(cleanPasteboard());
    ASSERT_EQ(pasteboard.stringForType(TextType), Cleaned);

    for (int run = 0; run < Kills; ++run) {
        SCOPED_TRACE(run);
        ASSERT_GT(pasteboard.replaceWithString(Original, TextType), 0);
        ASSERT_TRUE(engine.start());
        runAndKill(engine, cleanPasteboard(), randomDelay(whole));
        expectOldOrNewText(pasteboard);
    }
    pasteboard.releaseGlobally();
}

struct ToolRun {
    int status = -1;
    QByteArray out, err;
    qint64 sinceHandedOverMs = 0; // from the text on the tool's pasteboard to the tool's end
};

// Runs textapply with UPPERCASE on the text; with `killAfterMs`, kills the engine that long
// after the tool has handed the text over on its pasteboard.
ToolRun cleanWithTool(Engine &engine, const QStringList &storeBefore, int killAfterMs = -1)
{
    QProcess tool;
    tool.start(binDir() + QStringLiteral("/textapply"),
        { QStringLiteral("--cleaner"), QStringLiteral("UPPERCASE") });
    EXPECT_TRUE(tool.waitForStarted(10000));
    tool.write(Original.toUtf8());
    tool.closeWriteChannel();
    EXPECT_TRUE(
        vxtest::spinUntilPolling([&] { return storeEntries() != storeBefore; }, RunTimeoutMs));
    QElapsedTimer clock;
    clock.start();
    QTimer killer;
    killer.setSingleShot(true);
    QObject::connect(&killer, &QTimer::timeout, [&] { engine.kill(); });
    if (killAfterMs >= 0)
        killer.start(killAfterMs);
    EXPECT_TRUE(vxtest::spinUntilPolling(
        [&] { return tool.state() == QProcess::NotRunning; }, RunTimeoutMs));
    ToolRun run;
    run.sinceHandedOverMs = clock.elapsed();
    run.status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

// textapply cleans on a pasteboard of its own: when the engine dies under it, it says so,
// prints nothing, and takes its pasteboard away.
TEST(EngineKilled, WhileCleaningTextTheToolFailsHonestlyAndLeavesNoPasteboard)
{
    Engine engine;
    const QStringList storeBefore = storeEntries();
    ASSERT_TRUE(engine.start());
    const ToolRun whole = cleanWithTool(engine, storeBefore);
    ASSERT_EQ(whole.status, 0) << whole.err.toStdString();
    ASSERT_TRUE(whole.out == Cleaned.toUtf8());

    for (int run = 0; run < Kills; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(engine.start());
        const ToolRun result
            = cleanWithTool(engine, storeBefore, randomDelay(whole.sinceHandedOverMs));
        engine.kill();
        if (result.status == 0) {
            EXPECT_TRUE(result.out == Cleaned.toUtf8());
        } else {
            EXPECT_GT(result.status, 0);
            EXPECT_TRUE(result.out.isEmpty());
            EXPECT_TRUE(result.err.startsWith("textapply: ")) << result.err.toStdString();
        }
        EXPECT_EQ(storeEntries(), storeBefore);
    }
}

// The engine killed in the middle of a batch cleaned in place: every file is whole, old or
// cleaned, and batchapply says that the engine ended during the batch and which files, and how
// many, were written, so that no one cleans them twice by running the batch again.
TEST(EngineKilled, DuringABatchTheToolNamesTheFilesWritten)
{
    const int count = 200;
    const QByteArray original = QByteArray("some words to clean\n").repeated(3000);
    const QByteArray cleaned = QByteArray("Some Words to Clean\n").repeated(3000);
    Engine engine;
    bool midBatch = false;
    for (int attempt = 0; attempt < Kills && !midBatch; ++attempt) {
        SCOPED_TRACE(attempt);
        QTemporaryDir folder;
        for (int i = 0; i < count; ++i) {
            QFile file(folder.filePath(QStringLiteral("f%1.txt").arg(i)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(original), original.size());
        }
        // A file written is a new file in the place of the old one.
        const auto inode = [&](int i) {
            struct stat info;
            const QByteArray path
                = QFile::encodeName(folder.filePath(QStringLiteral("f%1.txt").arg(i)));
            return ::stat(path.constData(), &info) == 0 ? info.st_ino : ino_t(0);
        };
        std::vector<ino_t> before;
        for (int i = 0; i < count; ++i)
            before.push_back(inode(i));
        const auto replaced = [&] {
            int files = 0;
            for (int i = 0; i < count; ++i)
                files += inode(i) != before[size_t(i)];
            return files;
        };
        ASSERT_TRUE(engine.start());
        QProcess tool;
        tool.start(binDir() + QStringLiteral("/batchapply"),
            { QStringLiteral("--cleaner"), QStringLiteral("Title Case"), folder.path() });
        ASSERT_TRUE(tool.waitForStarted(10000));
        // Killed once a few files are written, a few more with each attempt.
        const int some = 5 + 20 * attempt;
        vxtest::spinUntilPolling(
            [&] { return replaced() >= some || !engine.running(); }, RunTimeoutMs, 2);
        engine.kill();
        ASSERT_TRUE(tool.waitForFinished(RunTimeoutMs));
        const QString err = QString::fromLocal8Bit(tool.readAllStandardError());

        QStringList written;
        for (int i = 0; i < count; ++i) {
            const QString path = folder.filePath(QStringLiteral("f%1.txt").arg(i));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray now = file.readAll();
            EXPECT_TRUE(now == original || now == cleaned) << path.toStdString();
            if (now == cleaned)
                written.append(path);
        }
        if (tool.exitCode() == 0) {
            EXPECT_EQ(written.size(), count) << "a batch that succeeded cleaned every file";
            continue;
        }
        midBatch = !written.isEmpty() && written.size() < count;
        EXPECT_EQ(tool.exitCode(), 1);
        EXPECT_TRUE(err.contains(QStringLiteral("during the batch"))) << err.toStdString();
        EXPECT_TRUE(err.contains(
            QStringLiteral(": %1 of %2 files were written").arg(written.size()).arg(count)))
            << written.size() << " files cleaned; " << err.toStdString();
        QStringList listed;
        for (const QString &line : err.split(u'\n'))
            if (line.startsWith(QStringLiteral("  /")))
                listed.append(line.mid(2));
        listed.sort();
        written.sort();
        EXPECT_EQ(listed, written);
        EXPECT_FALSE(err.contains(QStringLiteral("were not cleaned"))) << err.toStdString();
    }
    EXPECT_TRUE(midBatch) << "the engine finished every batch before it was killed";
}

// The tool, still running, is sent the signal: it ends at once as the signal asks, leaving no
// pasteboard, and the engine drops the result it finishes later.
void expectInterrupted(QProcess &tool, int signal, Engine &engine, qsizetype droppedBefore,
    const QStringList &storeBefore)
{
    ::kill(pid_t(tool.processId()), signal);
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 128 + signal);
    EXPECT_TRUE(tool.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(tool.readAllStandardError().startsWith("textapply: interrupted by SIG"));
    EXPECT_EQ(storeEntries(), storeBefore);

    ASSERT_TRUE(vxtest::spinUntilPolling(
        [&] {
            return engine.log().count(QStringLiteral("released while it was cleaned"))
                > droppedBefore;
        },
        RunTimeoutMs, 50))
        << engine.log().toStdString();
    EXPECT_EQ(storeEntries(), storeBefore);
}

// The user gives up while the engine cleans: the tool ends at once, as the signal asks,
// releasing its pasteboard; the engine that finishes later drops its result rather than
// create the pasteboard again.
TEST(TextToolInterrupted, ReleasesItsPasteboardAndTheEngineDoesNotBringItBack)
{
    Engine engine;
    const QStringList storeBefore = storeEntries();
    ASSERT_TRUE(engine.start());
    // Title case of a few megabytes takes long enough that the signal arrives while the
    // engine is still at it.
    const QByteArray input = Original.toUtf8();

    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        SCOPED_TRACE(signal);
        // A busy machine may let the cleaning end before the test sees it begin: such a run
        // interrupted nothing, and the test tries again.
        bool interrupted = false;
        for (int attempt = 0; attempt < 5 && !interrupted; ++attempt) {
            const qint64 readBefore = engine.bytesRead();
            const qsizetype droppedBefore
                = engine.log().count(QStringLiteral("released while it was cleaned"));
            QProcess tool;
            tool.start(binDir() + QStringLiteral("/textapply"),
                { QStringLiteral("--cleaner"), QStringLiteral("Title Case") });
            ASSERT_TRUE(tool.waitForStarted(10000));
            tool.write(input);
            tool.closeWriteChannel();
            // The engine has read the tool's pasteboard: it is cleaning now.
            ASSERT_TRUE(vxtest::spinUntilPolling(
                [&] {
                    return engine.bytesRead() - readBefore >= input.size()
                        || tool.state() == QProcess::NotRunning;
                },
                RunTimeoutMs));
            if (tool.state() != QProcess::Running) {
                EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
                EXPECT_EQ(storeEntries(), storeBefore);
                continue;
            }
            interrupted = true;
            expectInterrupted(tool, signal, engine, droppedBefore, storeBefore);
        }
        EXPECT_TRUE(interrupted) << "the tool ended before the signal in every attempt";
    }
}

// A kill while an RTFD document is written in place leaves a hidden folder beside it; the next
// cleaning of the document sweeps every such folder, and the document is whole throughout.
TEST(EngineKilled, WhileCleaningAnRtfdInPlaceLeavesNoHiddenFolderAfterTheNextRun)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notes.rtfd"));
    const vx::AttributedString text(Original.left(Original.size() / 3));
    const QVariantMap options { { QStringLiteral("cleanerName"),
        QStringLiteral("#CONVERT_TO_UPPERCASE") } };
    const auto cleanFile = [&] {
        return callScripting(QStringLiteral("CleanFile"), { path, options });
    };
    const auto documentText = [&] {
        vx::Error error;
        const std::optional<vx::RichTextDocument> document = vx::Rtfd::readFolder(path, &error);
        EXPECT_TRUE(document) << error.localizedDescription().toStdString();
        return document ? document->text.string() : QString();
    };
    const auto hiddenFolders = [&] {
        return QDir(folder.path())
            .entryList({ QStringLiteral(".notes.rtfd.*") }, QDir::Dirs | QDir::Hidden);
    };

    Engine engine;
    ASSERT_TRUE(vx::Rtfd::writeFolder(path, text));
    ASSERT_TRUE(engine.start());
    const qint64 whole = timedRun(cleanFile());
    ASSERT_EQ(documentText(), text.string().toUpper());

    // The document is not written again by the test in the loop: a write sweeps the
    // leftovers. Besides those of the kills, one a writer killed earlier left.
    ASSERT_TRUE(vx::Rtfd::writeFolder(path, text));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral(".notes.rtfd.Q1w2E3")));
    for (int run = 0; run < Kills; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(engine.start());
        runAndKill(engine, cleanFile(), randomDelay(whole));
        const QString now = documentText();
        EXPECT_TRUE(now == text.string() || now == text.string().toUpper());
    }

    ASSERT_TRUE(engine.start());
    timedRun(cleanFile());
    EXPECT_EQ(hiddenFolders(), QStringList());
    EXPECT_EQ(documentText(), text.string().toUpper());
}

// Logout and `kill` end the engine as a quit does: what the run did is counted and kept.
TEST(EngineSignalled, SigtermAndSigintQuitNormallyAndKeepTheStatistics)
{
    const QString statisticsFile = qEnvironmentVariable("XDG_CONFIG_HOME")
        + QStringLiteral("/Vermilox/") + EngineId + QStringLiteral(".plist");
    const auto cleanings = [&] {
        return vx::PropertyList::readFile(statisticsFile)
            .toMap()
            .value(QStringLiteral("StatisticsTotalCount"))
            .toLongLong();
    };
    vx::Pasteboard pasteboard = vx::Pasteboard::withUniqueName();
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal);
        Engine engine;
        ASSERT_TRUE(engine.start());
        const qint64 before = cleanings();
        ASSERT_GT(pasteboard.replaceWithString(QStringLiteral("counted"), TextType), 0);
        timedRun(callScripting(
            QStringLiteral("CleanPasteboard"), { pasteboard.name(), QStringLiteral("UPPERCASE") }));
        ::kill(pid_t(engine.pid()), signal);
        ASSERT_TRUE(engine.waitForExit(RunTimeoutMs));
        EXPECT_TRUE(engine.exitedNormally()) << engine.log().toStdString();
        EXPECT_EQ(cleanings(), before + 1);
    }
    pasteboard.releaseGlobally();
}

// An engine whose session bus is gone can never be asked for anything again: it quits at once
// rather than linger until its idle time is up.
TEST(EngineSignalled, QuitsWhenItsSessionBusIsGone)
{
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    ASSERT_TRUE(daemon.waitForStarted(10000));
    ASSERT_TRUE(vxtest::spinUntilPolling([&] { return daemon.canReadLine(); }, 10000, 50));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();

    Engine engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    // A minute of a minute: the idle timer cannot be what ends it here.
    environment.insert(QStringLiteral("VERMILOX_AGENT_MINUTE_MS"), QStringLiteral("60000"));
    engine.setEnvironment(environment);
    ASSERT_TRUE(engine.launch());
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("lost-bus"));
        EXPECT_TRUE(vxtest::spinUntilPolling(
            [&] { return bus.interface()->isServiceRegistered(EngineId).value(); }, 30000, 50));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lost-bus"));

    daemon.kill();
    daemon.waitForFinished(5000);
    // Far less than its idle time (five of those minutes), and room for a machine loaded by a
    // whole test run to finish starting it and write what it holds.
    EXPECT_TRUE(engine.waitForExit(120000))
        << engine.log().toStdString() << "\nwhat it was doing:\n"
        << engine.kernelState().toStdString();
}

// Requests the engine cannot carry out are answered with D-Bus errors, never with a success
// that changed nothing, and they change nothing.
TEST(BadRequests, AreAnsweredWithErrorsAndChangeNothing)
{
    Engine engine;
    ASSERT_TRUE(engine.start());
    const auto call = [](const QString &method, const QVariantList &arguments) {
        QDBusMessage message
            = QDBusMessage::createMethodCall(EngineId, ScriptingPath, ScriptingInterface, method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message, QDBus::Block, 30000);
    };

    // A file URL naming another machine is not taken for a local path.
    QTemporaryDir folder;
    const QString local = folder.filePath(QStringLiteral("x.txt"));
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("quiet\n");
    }
    // A pasteboard whose contents file is damaged stays as it is.
    vx::Pasteboard damaged = vx::Pasteboard::withUniqueName();
    ASSERT_GT(damaged.replaceWithString(QStringLiteral("fine"), TextType), 0);
    QDir store(vx::Pasteboard::storePath());
    const QString contents
        = store.filePath(
              store.entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(damaged.name()).value(0))
        + QStringLiteral("/contents");
    {
        QFile file(contents);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a pasteboard");
    }

    // Requests that would do nothing: no cleaner or an unknown one, a pasteboard that holds
    // nothing (one that does not exist, a name reaching outside the store, an empty
    // clipboard), a file of a kind that is not cleaned.
    const QString folderPath = folder.path();
    const QString picture = folder.filePath(QStringLiteral("picture.png"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\n");
    }
    const auto options = [](const QVariant &cleaner) {
        QVariantMap map;
        if (cleaner.isValid())
            map.insert(QStringLiteral("cleanerName"), cleaner);
        return QVariant::fromValue(map);
    };
    const QString upper = QStringLiteral("UPPERCASE");
    const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    const QString unknownCleaner = QStringLiteral("com.quillfen.vermilox7.Error.UnknownCleaner");
    const QString nothingThere = QStringLiteral("com.quillfen.vermilox7.Error.NothingOnPasteboard");
    const QString failed = QStringLiteral("com.quillfen.vermilox7.Error.Failed");
    const QStringList aboveStoreBefore
        = QDir(vx::Pasteboard::storePath() + QStringLiteral("/..")).entryList();

    // Pipes nobody writes to: opening one to read would wait for ever, whatever its name says.
    QStringList pipes;
    for (const char *name : { "pipe.txt", "pipe.rtf" }) {
        pipes.append(folder.filePath(QString::fromLatin1(name)));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipes.last()).constData(), 0600), 0);
    }
    const struct {
        const char *name;
        QString method;
        QVariantList arguments;
        QString error; // any error when empty
        const char *says = ""; // in the error's message
    } cases[] = {
        { "unknown cleaner", QStringLiteral("CleanText"),
            { QStringLiteral("words"), QStringLiteral("No Such Cleaner") }, unknownCleaner },
        { "no cleaner for a text", QStringLiteral("CleanText"),
            { QStringLiteral("abc"), QString() }, invalidArgs },
        { "no cleaner for the clipboard", QStringLiteral("CleanClipboard"), { QString() },
            invalidArgs },
        { "damaged pasteboard", QStringLiteral("CleanPasteboard"), { damaged.name(), upper }, {} },
        { "file URL with a host", QStringLiteral("CleanFile"),
            { QStringLiteral("file://tmp") + local,
                options(QStringLiteral("#CONVERT_TO_UPPERCASE")) },
            {} },
        { "file with an unknown cleaner", QStringLiteral("CleanFile"),
            { local, options(QStringLiteral("#NOPE")) }, unknownCleaner },
        { "file with a cleaner that is no string", QStringLiteral("CleanFile"),
            { local, options(5) }, invalidArgs },
        { "file without a cleaner", QStringLiteral("CleanFile"), { local, options({}) },
            invalidArgs },
        { "folder", QStringLiteral("CleanFile"), { folderPath, options(upper) }, failed },
        { "picture", QStringLiteral("CleanFile"), { picture, options(upper) }, failed },
        { "pipe", QStringLiteral("CleanFile"), { pipes[0], options(upper) }, invalidArgs,
            "is not a regular file" },
        { "pipe named as RTF", QStringLiteral("CleanFile"), { pipes[1], options(upper) },
            invalidArgs, "is not a regular file" },
        { "missing pasteboard", QStringLiteral("CleanPasteboard"),
            { QStringLiteral("nonexistent"), upper }, nothingThere },
        { "pasteboard above the store", QStringLiteral("CleanPasteboard"),
            { QStringLiteral("../.."), upper }, nothingThere },
        { "empty clipboard", QStringLiteral("CleanPasteboard"), { QString(), upper },
            nothingThere },
        { "missing pasteboard made plain", QStringLiteral("MakePlainPasteboard"),
            { QStringLiteral("nonexistent") }, nothingThere },
        { "pasteboard above the store made plain", QStringLiteral("MakePlainPasteboard"),
            { QStringLiteral("../..") }, nothingThere },
        { "empty clipboard made plain", QStringLiteral("MakePlainPasteboard"), { QString() },
            nothingThere },
    };
    const QStringList storeBefore = storeEntries();
    for (const auto &c : cases) {
        const QDBusMessage reply = call(c.method, c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage)
            << c.name << ": " << reply.arguments().value(0).toString().toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(reply.errorName(), c.error) << c.name;
        }
        EXPECT_FALSE(reply.errorMessage().isEmpty()) << c.name;
        EXPECT_TRUE(reply.errorMessage().contains(QLatin1String(c.says)))
            << c.name << ": " << reply.errorMessage().toStdString();
    }
    // Nothing was made in the store for a name that was not there, nor beside it.
    EXPECT_EQ(storeEntries(), storeBefore);
    EXPECT_EQ(
        QDir(vx::Pasteboard::storePath() + QStringLiteral("/..")).entryList(), aboveStoreBefore);
    QFile pictureFile(picture);
    ASSERT_TRUE(pictureFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(pictureFile.readAll(), "\x89PNG\r\n\x1a\n");
    QFile damagedFile(contents);
    ASSERT_TRUE(damagedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(damagedFile.readAll(), "not a pasteboard");
    QFile localFile(local);
    ASSERT_TRUE(localFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(localFile.readAll(), "quiet\n");

    // A store others could reach is refused, and the refusal is an error.
    ASSERT_TRUE(QFile::setPermissions(store.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QDBusMessage refused
        = call(QStringLiteral("CleanPasteboard"), { damaged.name(), QStringLiteral("UPPERCASE") });
    QFile::setPermissions(
        store.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    damaged.releaseGlobally();
}

// A command-line tool of the suite run again and again, each output checked against the one a
// quiet engine gave.
class RepeatedTool
{
public:
    RepeatedTool(QString name, QString program, QStringList arguments, QByteArray input,
        std::function<QString(const QByteArray &out)> check)
        : m_name(std::move(name))
        , m_program(std::move(program))
        , m_arguments(std::move(arguments))
        , m_input(std::move(input))
        , m_check(std::move(check))
    {
        QObject::connect(&m_process, &QProcess::finished, [this] { finished(); });
    }

    // Runs once, to its end; its output.
    QByteArray runOnce()
    {
        QProcess tool;
        tool.start(binDir() + u'/' + m_program, m_arguments);
        EXPECT_TRUE(tool.waitForStarted(10000));
        if (!m_input.isNull()) {
            tool.write(m_input);
            tool.closeWriteChannel();
        }
        EXPECT_TRUE(vxtest::spinUntilPolling(
            [&] { return tool.state() == QProcess::NotRunning; }, RunTimeoutMs));
        EXPECT_EQ(tool.exitCode(), 0)
            << m_name.toStdString() << ": " << tool.readAllStandardError().toStdString();
        return tool.readAllStandardOutput();
    }

    void start(std::function<bool()> goOn)
    {
        m_goOn = std::move(goOn);
        next();
    }
    bool idle() const { return m_process.state() == QProcess::NotRunning; }
    int calls() const { return m_calls; }
    const QStringList &faults() const { return m_faults; }
    std::function<void()> beforeEachRun;

private:
    void next()
    {
        if (!m_goOn())
            return;
        if (beforeEachRun)
            beforeEachRun();
        m_process.start(binDir() + u'/' + m_program, m_arguments);
        if (!m_input.isNull()) {
            m_process.write(m_input);
            m_process.closeWriteChannel();
        }
    }
    void finished()
    {
        ++m_calls;
        const QByteArray out = m_process.readAllStandardOutput();
        QString fault;
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            fault = QStringLiteral("status %1: %2")
                        .arg(m_process.exitCode())
                        .arg(QString::fromUtf8(m_process.readAllStandardError()));
        else
            fault = m_check(out);
        if (!fault.isEmpty() && m_faults.size() < 5)
            m_faults.append(
                m_name + QStringLiteral(" call ") + QString::number(m_calls) + u':' + u' ' + fault);
        // Dropped with the process when the tool is gone before the loop turns.
        QTimer::singleShot(0, &m_process, [this] { next(); });
    }

    QString m_name, m_program;
    QStringList m_arguments;
    QByteArray m_input;
    std::function<QString(const QByteArray &)> m_check;
    std::function<bool()> m_goOn;
    QProcess m_process;
    int m_calls = 0;
    QStringList m_faults;
};

QString sameOutput(const QByteArray &out, const QByteArray &reference)
{
    return out == reference ? QString()
                            : QStringLiteral("%1 bytes unlike the %2 of the reference")
                                  .arg(out.size())
                                  .arg(reference.size());
}

void postCleanersChanged()
{
    QDBusMessage posted
        = QDBusMessage::createSignal(QStringLiteral("/com/quillfen/DistributedNotifications"),
            QStringLiteral("com.quillfen.DistributedNotifications"), QStringLiteral("Posted"));
    posted.setArguments(
        { QStringLiteral("VXPrivateCustomCleanersChangedNotification"), QString(), QByteArray() });
    QDBusConnection::sessionBus().send(posted);
}

// The engine, with its windows, cleans what several clients send (files handed over open, texts
// on pasteboards, a batch of files), with a built-in cleaner and an imported one, while its
// cleaners are rebuilt every few milliseconds and imported again: it stays up, and every output
// is the one the quiet engine gave. VX_LANE_STRESS_SECONDS sets how long the load lasts.
TEST(EngineUnderRebuilds, CleansWhatOtherProcessesSendAsAQuietEngineDoes)
{
    bool set = false;
    const int seconds = qEnvironmentVariableIntValue("VX_LANE_STRESS_SECONDS", &set);
    const qint64 loadMs = 1000 * (set && seconds > 0 ? seconds : 20);

    QTemporaryDir folder;
    const QString fixtures = qEnvironmentVariable("VERMILOX_TEST_FIXTURES");
    const QString cleanerFile = fixtures + QStringLiteral("/cleaners/tidy.vxcleaner");
    // Looks up other cleaners by name and by token a hundred times in every run, so that the
    // engine's tables are read over and over while they are rebuilt.
    const QString relayFile = fixtures + QStringLiteral("/cleaners/relay.vxcleaner");
    const QByteArray text
        = QByteArray("  a quiet line of words   \n\tand another, with tabs\t\n").repeated(400);
    const QString textFile = folder.filePath(QStringLiteral("some.txt"));
    const QString batch = folder.filePath(QStringLiteral("batch"));
    ASSERT_TRUE(QDir().mkpath(batch));
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(textFile, text));
    QStringList batchNames;
    for (int i = 0; i < 40; ++i) {
        batchNames.append(QStringLiteral("file%1.txt").arg(i));
        ASSERT_TRUE(write(batch + u'/' + batchNames.last(),
            QByteArray("number ") + QByteArray::number(i) + "  of the batch\n" + text.left(600)));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Engine engine(QStringList {});
    engine.setEnvironment(environment);
    ASSERT_TRUE(engine.start());
    const auto import = [&](const QString &file) {
        QProcess opener;
        opener.setProcessEnvironment(environment);
        opener.start(binDir() + QStringLiteral("/vermilox7"), { file });
        return opener.waitForStarted(10000)
            && vxtest::spinUntilPolling(
                [&] { return opener.state() == QProcess::NotRunning; }, RunTimeoutMs);
    };
    const QString custom = QStringLiteral("Tidy & Trim");
    const QString relay = QStringLiteral("Relay");
    for (const auto &[file, cleaner] :
        { std::pair { cleanerFile, custom }, { relayFile, relay } }) {
        ASSERT_TRUE(import(file));
        ASSERT_TRUE(vxtest::spinUntilPolling(
            [&] {
                QProcess probe;
                probe.start(binDir() + QStringLiteral("/textapply"),
                    { QStringLiteral("--cleaner"), cleaner, textFile });
                return probe.waitForFinished(30000) && probe.exitCode() == 0;
            },
            60000, 200))
            << cleaner.toStdString()
            << ": the imported cleaner is not offered: " << engine.log().toStdString();
    }

    const QString dest = batch + QStringLiteral("/out");
    const auto batchOutputs = [&] {
        QStringList outputs;
        for (const QString &name : batchNames) {
            QFile file(dest + u'/' + name);
            outputs.append(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                          : QStringLiteral("<missing>"));
        }
        return outputs;
    };

    std::vector<std::unique_ptr<RepeatedTool>> tools;
    const auto addText = [&](const QString &name, const QString &cleaner, bool asFile, int copies) {
        const QStringList arguments = asFile
            ? QStringList { QStringLiteral("--cleaner"), cleaner, textFile }
            : QStringList { QStringLiteral("--cleaner"), cleaner };
        const QByteArray input = asFile ? QByteArray() : text;
        auto first = std::make_unique<RepeatedTool>(name, QStringLiteral("textapply"), arguments,
            input, [](const QByteArray &) { return QString(); });
        const QByteArray reference = first->runOnce();
        for (int i = 0; i < copies; ++i)
            tools.push_back(
                std::make_unique<RepeatedTool>(name, QStringLiteral("textapply"), arguments, input,
                    [reference](const QByteArray &out) { return sameOutput(out, reference); }));
    };
    addText(QStringLiteral("Title Case, file"), QStringLiteral("Title Case"), true, 4);
    addText(QStringLiteral("Tidy & Trim, file"), custom, true, 2);
    addText(QStringLiteral("Title Case, pasteboard"), QStringLiteral("Title Case"), false, 2);
    addText(QStringLiteral("Tidy & Trim, pasteboard"), custom, false, 2);
    addText(QStringLiteral("Relay, file"), relay, true, 2);
    addText(QStringLiteral("Relay, pasteboard"), relay, false, 2);

    const QStringList batchArguments { QStringLiteral("--cleaner"), QStringLiteral("Title Case"),
        QStringLiteral("--destination"), QStringLiteral("out"), batch };
    auto batchTool
        = std::make_unique<RepeatedTool>(QStringLiteral("batch"), QStringLiteral("batchapply"),
            batchArguments, QByteArray(), [](const QByteArray &) { return QString(); });
    batchTool->runOnce();
    const QStringList batchReference = batchOutputs();
    ASSERT_FALSE(batchReference.contains(QStringLiteral("<missing>")));
    batchTool = std::make_unique<RepeatedTool>(QStringLiteral("batch"),
        QStringLiteral("batchapply"), batchArguments, QByteArray(), [&](const QByteArray &) {
            return batchOutputs() == batchReference ? QString()
                                                    : QStringLiteral("an output file differs");
        });
    batchTool->beforeEachRun = [&] { QDir(dest).removeRecursively(); };
    tools.push_back(std::move(batchTool));

    // The load: clients, a rebuild every few milliseconds, an import every few seconds.
    QElapsedTimer clock;
    clock.start();
    const auto loading = [&] { return !clock.hasExpired(loadMs) && engine.running(); };
    for (const auto &tool : tools)
        tool->start(loading);
    QTimer rebuilds;
    QObject::connect(&rebuilds, &QTimer::timeout, &postCleanersChanged);
    rebuilds.start(4);
    int imports = 0;
    QProcess importer;
    importer.setProcessEnvironment(environment);
    QTimer importing;
    QObject::connect(&importing, &QTimer::timeout, [&] {
        if (importer.state() != QProcess::NotRunning)
            return;
        ++imports;
        importer.start(binDir() + QStringLiteral("/vermilox7"), { cleanerFile });
    });
    importing.start(3000);
    const bool ended = vxtest::spinUntilPolling(
        [&] {
            return !loading() && std::all_of(tools.cbegin(), tools.cend(), [](const auto &t) {
                return t->idle();
            });
        },
        int(loadMs) + RunTimeoutMs);
    rebuilds.stop();
    importing.stop();
    importer.waitForFinished(30000);

    int calls = 0;
    QStringList faults;
    for (const auto &tool : tools) {
        calls += tool->calls();
        faults += tool->faults();
    }
    std::cout << "calls: " << calls << ", imports: " << imports << std::endl;
    EXPECT_TRUE(ended);
    ASSERT_TRUE(engine.running()) << engine.ending();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    EXPECT_GT(calls, int(tools.size()));
    EXPECT_GT(imports, 0);
}

} // namespace

namespace
{

// One call that waits as long as a loaded machine may take to move a large message.
QDBusMessage callAndWait(const QString &service, const QString &path, const QString &interface,
    const QString &method, const QVariantList &arguments, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, timeoutMs);
    vxtest::spinUntilPolling([&] { return call.isFinished(); }, timeoutMs + 5000, 50);
    return call.reply();
}

// A text of megabytes sent inline is refused before any work, with an error that says how to
// send it; and the process that refused it goes on hearing calls. (A message that large used to
// stop the connection reading for good: the bus library pauses reading past 63 MiB of received
// messages held, and the serving thread could not make it read again.)
void expectLargeTextRefusedAndServingGoesOn(const QString &service, const QString &path,
    const QString &interface, const QString &token = QString())
{
    constexpr int LargeCallMs = 600000; // moving 100 MB through the bus on a busy machine
    QDBusMessage refused = callAndWait(service, path, interface, QStringLiteral("CleanText"),
        { QString(100 * 1000 * 1000, QLatin1Char('a')), QStringLiteral("UPPERCASE") }, LargeCallMs);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
    EXPECT_TRUE(refused.errorMessage().contains(QStringLiteral("pasteboard")))
        << refused.errorMessage().toStdString();
    refused = QDBusMessage();

    // Answered at all, not in time: a loaded machine may be slow.
    const QDBusMessage lookup = callAndWait(service, path, interface, QStringLiteral("NameToToken"),
        { QStringLiteral("UPPERCASE") }, 60000);
    ASSERT_EQ(lookup.type(), QDBusMessage::ReplyMessage) << lookup.errorMessage().toStdString();
    if (!token.isEmpty()) {
        EXPECT_EQ(lookup.arguments().value(0).toString(), token);
    }

    // A long text within the limit is still cleaned inline.
    const QString ten(10 * 1000 * 1000, QLatin1Char('b'));
    const QDBusMessage cleaned = callAndWait(service, path, interface, QStringLiteral("CleanText"),
        { ten, QStringLiteral("UPPERCASE") }, LargeCallMs);
    ASSERT_EQ(cleaned.type(), QDBusMessage::ReplyMessage) << cleaned.errorMessage().toStdString();
    EXPECT_TRUE(cleaned.arguments().value(0).toString() == ten.toUpper());
}

// A call of the engine's scripting interface, waited for as long as cleaning and moving a text
// of megabytes takes on a loaded machine.
QDBusMessage scriptingReply(const QString &method, const QVariantList &arguments)
{
    return callAndWait(EngineId, ScriptingPath, ScriptingInterface, method, arguments, 600000);
}

// Small calls on a connection of their own, one at a time, each timed from its sending to its
// answer, with the processor time the engine's window thread spent meanwhile: what a script or
// a window of another program meets while the engine works. A wait counts against the engine
// for as long as its window thread worked through it (vxtest::busyStallMs); the rest of a wait
// is the machine's load, or the answer queued on the bus behind a large message, which no
// program can overtake (bench/cleantextcalls.sh measures the whole wait).
class SmallCalls
{
public:
    explicit SmallCalls(qint64 enginePid)
        : m_bus(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("small-calls")))
        , m_pid(enginePid)
    {
        QObject::connect(&m_tick, &QTimer::timeout, [this] { next(); });
        m_tick.start(20);
    }
    ~SmallCalls() { QDBusConnection::disconnectFromBus(QStringLiteral("small-calls")); }
    SmallCalls(const SmallCalls &) = delete;
    SmallCalls &operator=(const SmallCalls &) = delete;

    int answered() const { return m_answered; }
    // The longest the engine's window thread held a call, the one still awaited included.
    qint64 longestHeldMs() const { return std::max(m_longestHeld, m_waiting ? held() : qint64(0)); }
    // The longest wait, however it came about, for the messages of a failure.
    qint64 longestWaitMs() const
    {
        return std::max(m_longestWait, m_waiting ? m_clock.elapsed() : qint64(0));
    }

private:
    qint64 held() const
    {
        return vxtest::busyStallMs(m_clock.elapsed(), vxtest::windowThreadCpuMs(m_pid) - m_cpuMs);
    }

    void next()
    {
        if (m_waiting)
            return;
        m_waiting = true;
        QDBusMessage message = QDBusMessage::createMethodCall(
            EngineId, ScriptingPath, ScriptingInterface, QStringLiteral("NameToToken"));
        message.setArguments({ QStringLiteral("UPPERCASE") });
        m_cpuMs = vxtest::windowThreadCpuMs(m_pid);
        m_clock.start();
        // The call still awaited when this goes is dropped with it: its answer never reaches
        // an object that is gone.
        auto *watcher
            = new QDBusPendingCallWatcher(m_bus.asyncCall(message, RunTimeoutMs), &m_calls);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_calls, [this, watcher] {
            watcher->deleteLater();
            EXPECT_EQ(watcher->reply().arguments().value(0).toString(), "#CONVERT_TO_UPPERCASE");
            m_longestHeld = std::max(m_longestHeld, held());
            m_longestWait = std::max(m_longestWait, m_clock.elapsed());
            ++m_answered;
            m_waiting = false;
        });
    }

    QDBusConnection m_bus;
    qint64 m_pid;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_cpuMs = 0;
    bool m_waiting = false;
    int m_answered = 0;
    qint64 m_longestHeld = 0;
    qint64 m_longestWait = 0;
    QObject m_calls; // the calls in flight; last, so that it goes first
};

} // namespace

// A text of megabytes cleaned for a script is cleaned away from the application's main thread:
// every other call is answered meanwhile, and the main thread holds none of them for as long
// as a second, however busy the machine is. So is a request too large to take, which is
// refused without being worked on.
TEST(LongScriptingCalls, LeaveTheApplicationAnsweringOtherCalls)
{
    Engine engine;
    ASSERT_TRUE(engine.start());
    const QString line = QStringLiteral("quiet words calm lines\n");
    const qsizetype lines = 16000000 / line.size();
    const auto held = [](const SmallCalls &calls) {
        return ::testing::Message() << "the longest wait " << calls.longestWaitMs() << " ms, "
                                    << calls.answered() << " calls answered";
    };

    {
        SmallCalls meanwhile(engine.pid());
        const QDBusMessage reply = scriptingReply(
            QStringLiteral("CleanText"), { line.repeated(lines), QStringLiteral("Title Case") });
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_TRUE(reply.arguments().value(0).toString()
            == QStringLiteral("Quiet Words Calm Lines\n").repeated(lines));
        EXPECT_GT(meanwhile.answered(), 0);
        EXPECT_LT(meanwhile.longestHeldMs(), 1000) << held(meanwhile);
    }

    SmallCalls meanwhile(engine.pid());
    const QDBusMessage refused = scriptingReply(QStringLiteral("CleanText"),
        { QString(16 * 1024 * 1024 + 1, u'x'), QStringLiteral("Title Case") });
    EXPECT_EQ(refused.errorName(), "org.freedesktop.DBus.Error.LimitsExceeded");
    EXPECT_TRUE(refused.errorMessage().startsWith("The request carries"))
        << refused.errorMessage().toStdString();
    EXPECT_TRUE(vxtest::spinUntilPolling([&] { return meanwhile.answered() > 0; }, RunTimeoutMs));
    EXPECT_LT(meanwhile.longestHeldMs(), 1000) << held(meanwhile);
}

// A cleaning whose text grows past what one answer carries is stopped where it passes it, not
// run to its end and then refused: the run is never counted in the usage statistics, which
// the engine writes as it quits.
TEST(LongScriptingCalls, ACleaningThatOutgrowsTheAnswerIsStoppedThere)
{
    const QString statisticsFile = qEnvironmentVariable("XDG_CONFIG_HOME")
        + QStringLiteral("/Vermilox/") + EngineId + QStringLiteral(".plist");
    const QString token = QStringLiteral("#TEXT_TO_NUMERIC_HTML_ENTITY");
    const auto counted = [&] {
        return vx::PropertyList::readFile(statisticsFile)
            .toMap()
            .value(QStringLiteral("StatisticsCleaners"))
            .toMap()
            .value(token)
            .toLongLong();
    };
    Engine engine;
    ASSERT_TRUE(engine.start());
    const qint64 before = counted();

    // Each of ten million characters becomes six: sixty million, where an answer carries 32 Mi.
    const QDBusMessage stopped = scriptingReply(QStringLiteral("CleanText"),
        { QString(10000000, QChar(0xE9)), QStringLiteral("Encode Numeric Entities") });
    EXPECT_EQ(stopped.errorName(), "org.freedesktop.DBus.Error.LimitsExceeded");
    EXPECT_TRUE(stopped.errorMessage().contains("its cleaning was stopped"))
        << stopped.errorMessage().toStdString();

    const QDBusMessage small = scriptingReply(QStringLiteral("CleanText"),
        { QString(3, QChar(0xE9)), QStringLiteral("Encode Numeric Entities") });
    EXPECT_EQ(small.arguments().value(0).toString(), "&#233;&#233;&#233;");

    engine.stop();
    ASSERT_TRUE(engine.waitForExit(RunTimeoutMs));
    EXPECT_EQ(counted(), before + 1) << "only the small text was cleaned to its end";
}

// A batch and several clients at once, all cleaned side by side by one engine, give what the
// same cleanings give one at a time: every file of the batch as a batch of that file alone,
// every text as the same call alone.
TEST(EngineSideBySide, ABatchAndClientsAtOnceGiveWhatSerialRunsGive)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString batch = folder.filePath(QStringLiteral("batch"));
    const QString serial = folder.filePath(QStringLiteral("serial"));
    const QByteArray line = "  Some   words,\tand \u00a0 \"quotes\" =3D here;  caf\xc3\xa9\r\n";
    QStringList names;
    for (const QString &dir : { batch, serial }) {
        ASSERT_TRUE(QDir().mkpath(dir));
        for (int i = 0; i < 48; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            QFile file(dir + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("number " + QByteArray::number(i) + "\n" + line.repeated(200 * (i % 7 + 1)));
            if (dir == batch)
                names.append(name);
        }
    }
    QStringList texts;
    for (int i = 0; i < 3; ++i) {
        texts.append(folder.filePath(QStringLiteral("text%1.txt").arg(i)));
        QFile file(texts.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(line.repeated(40000 + 5000 * i));
    }
    const QStringList textCleaners { QStringLiteral("#ZAVER"), QStringLiteral("Title Case"),
        QStringLiteral("#REMOVE_EXTRA_SPACES") };
    const QString batchCleaner = QStringLiteral("#ZAVER");

    Engine engine;
    ASSERT_TRUE(engine.start());
    const auto tool = [](const QString &program, const QStringList &arguments) {
        auto process = std::make_unique<QProcess>();
        process->start(binDir() + u'/' + program, arguments);
        return process;
    };
    const auto finish = [](QProcess &process) {
        EXPECT_TRUE(vxtest::spinUntilPolling(
            [&] { return process.state() == QProcess::NotRunning; }, RunTimeoutMs));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };

    // One at a time: each file of the serial folder as a batch of its own, each text alone.
    for (const QString &name : std::as_const(names))
        finish(*tool(QStringLiteral("batchapply"),
            { QStringLiteral("--cleaner"), batchCleaner, serial + u'/' + name }));
    QList<QByteArray> alone;
    for (int i = 0; i < texts.size(); ++i)
        alone.append(finish(*tool(QStringLiteral("textapply"),
            { QStringLiteral("--cleaner"), textCleaners[i], texts[i] })));

    // All at once, twice over for the texts.
    std::vector<std::unique_ptr<QProcess>> clients;
    clients.push_back(
        tool(QStringLiteral("batchapply"), { QStringLiteral("--cleaner"), batchCleaner, batch }));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < texts.size(); ++i)
            clients.push_back(tool(QStringLiteral("textapply"),
                { QStringLiteral("--cleaner"), textCleaners[i], texts[i] }));
    const QByteArray batchLog = finish(*clients[0]);
    for (size_t c = 1; c < clients.size(); ++c)
        EXPECT_EQ(finish(*clients[c]), alone[int((c - 1) % texts.size())]) << "client " << c;

    for (const QString &name : std::as_const(names)) {
        QFile one(serial + u'/' + name);
        QFile side(batch + u'/' + name);
        ASSERT_TRUE(one.open(QIODevice::ReadOnly) && side.open(QIODevice::ReadOnly));
        EXPECT_TRUE(one.readAll() == side.readAll()) << name.toStdString();
    }
    EXPECT_TRUE(engine.running()) << engine.ending();
}

TEST(LargeRequests, AreRefusedAndTheEngineGoesOnAnswering)
{
    Engine engine;
    // The engine's idle minutes of this session are seconds: it must not quit while the large
    // call is still on its way.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VERMILOX_AGENT_MINUTE_MS"), QStringLiteral("60000"));
    engine.setEnvironment(environment);
    ASSERT_TRUE(engine.start());
    expectLargeTextRefusedAndServingGoesOn(
        EngineId, ScriptingPath, ScriptingInterface, QStringLiteral("#CONVERT_TO_UPPERCASE"));
    EXPECT_TRUE(engine.running()) << engine.ending();
}

TEST(LargeRequests, AreRefusedAndTheAgentGoesOnAnswering)
{
    const QString agentId = QStringLiteral("com.quillfen.vermilox7.agent");
    QProcess agent;
    agent.setProgram(binDir() + QStringLiteral("/vermilox7agent"));
    agent.setProcessChannelMode(QProcess::ForwardedChannels);
    agent.start();
    ASSERT_TRUE(agent.waitForStarted(10000));
    ASSERT_TRUE(vx::RunningApplications::waitUntilRunning(agentId, 30000));
    expectLargeTextRefusedAndServingGoesOn(agentId,
        QStringLiteral("/com/quillfen/vermilox7/agent/Scripting"),
        // The agent names cleaners from the list the engine writes, which a run of this test
        // alone may not have yet.
        QStringLiteral("com.quillfen.vermilox7.agent.Scripting"));
    EXPECT_EQ(agent.state(), QProcess::Running);
    vx::RunningApplications::terminate(agentId, 10000);
    if (!agent.waitForFinished(10000))
        agent.kill();
    // The engine the agent started for the cleaning.
    vx::RunningApplications::terminate(EngineId, 10000);
}

namespace
{

QStringList hiddenEntries(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral(".*") },
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A child that writes the file over and over, two generations in turn, the way a document's
// save (`autosave` false) or its autosaved copy does, and tells the parent of every write done.
struct Writer {
    pid_t pid = -1;
    int done = -1;
};

Writer startWriter(
    const QString &path, const QByteArray (&generations)[2], bool autosave, bool unnamedFiles)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        vx::InjectedWriteFaults faults;
        faults.withoutUnnamedFiles = !unnamedFiles;
        vx::injectWriteFaultsForTesting(faults);
        for (int i = 0;; ++i) {
            const QByteArray &bytes = generations[i % 2];
            const bool written = autosave ? vx::PropertyList::writeFile(path,
                                     QVariantMap { { QStringLiteral("flatRTFD"), bytes } },
                                     vx::PropertyList::Format::Binary)
                                          : vx::writeFileAtomically(path, bytes);
            if (!written || ::write(pipeFds[1], "w", 1) != 1)
                ::_exit(1);
        }
    }
    ::close(pipeFds[1]);
    return { child, pipeFds[0] };
}

bool waitForWrites(const Writer &writer, int count)
{
    char buffer[8];
    for (int done = 0; done < count;) {
        const ssize_t n = ::read(writer.done, buffer, size_t(std::min(count - done, 8)));
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

void killWriter(Writer &writer)
{
    ::kill(writer.pid, SIGKILL);
    int status = 0;
    ::waitpid(writer.pid, &status, 0);
    ::close(writer.done);
}

// What a process started after the kills does before its first save of the document and with
// the autosaved copies at its start: leftovers older than it go. The system tells when a
// process started to a clock tick: the new one starts a few ticks after the last leftover.
void sweepInANewProcess(const QString &document, const QString &autosaveFolder)
{
    const QFileInfoList leftovers = QDir(autosaveFolder)
                                        .entryInfoList({ QStringLiteral(".*") },
                                            QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    QDateTime newest;
    for (const QFileInfo &leftover : leftovers)
        newest = std::max(newest, leftover.lastModified());
    while (newest.isValid() && newest.msecsTo(QDateTime::currentDateTime()) < 100)
        ::usleep(5000);
    const pid_t child = ::fork();
    if (child == 0) {
        vx::removeAtomicWriteLeftovers(document);
        vx::removeAtomicWriteLeftoversIn(autosaveFolder);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

} // namespace

// A save or an autosave of 20 MB (plain text and RTF) killed mid-way leaves the old file or
// the new one, whole, and no partial copy: the new file has no name until it is whole. Where
// the file system cannot do that, the partial copies a kill leaves are swept by the next
// process, before it writes there and, for autosaved copies, at its start.
TEST(WriterKilled, DuringASaveOrAnAutosaveLeavesNoHiddenCopy)
{
    constexpr int Size = 20 * 1024 * 1024;
    const QString line = QStringLiteral("Quiet words, calm lines; nothing shouts here.\n");
    const QString plain = line.repeated(Size / line.size());
    const QByteArray paragraph = "Quiet words, {\\b calm} lines; nothing shouts here.\\par\n";
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24 "
        + paragraph.repeated(Size / paragraph.size()) + "}";
    const struct {
        const char *name;
        QByteArray generations[2];
        bool autosave;
    } cases[] = {
        { "plain save", { plain.toUtf8(), plain.toUpper().toUtf8() }, false },
        { "RTF save", { rtf, QByteArray(rtf).replace("Quiet", "QUIET") }, false },
        { "plain autosave", { plain.toUtf8(), plain.toUpper().toUtf8() }, true },
        { "RTF autosave", { rtf, QByteArray(rtf).replace("Quiet", "QUIET") }, true },
    };
    for (const bool unnamedFiles : { true, false }) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unnamedFiles ? "" : ", named files"));
            QTemporaryDir folder;
            const QString path = folder.filePath(c.autosave ? "copy.vxautosave" : "notes.txt");
            // A whole write, timed; each kill then falls somewhere within one.
            Writer timed = startWriter(path, c.generations, c.autosave, unnamedFiles);
            ASSERT_GT(timed.pid, 0);
            QElapsedTimer clock;
            clock.start();
            ASSERT_TRUE(waitForWrites(timed, 1));
            const qint64 whole = clock.elapsed();
            killWriter(timed);
            const int kills = unnamedFiles ? 10 : 4;
            for (int round = 0; round < kills; ++round) {
                Writer writer = startWriter(path, c.generations, c.autosave, unnamedFiles);
                ASSERT_GT(writer.pid, 0);
                ::usleep(useconds_t(QRandomGenerator::global()->bounded(whole + 1) * 1000));
                killWriter(writer);
                // A file without a name is whole before it gets one: a kill in the moment
                // between its naming and its renaming leaves a whole copy at most.
                QStringList files { path };
                if (unnamedFiles) {
                    for (const QString &hidden : hiddenEntries(folder.path()))
                        files.append(folder.filePath(hidden));
                }
                for (const QString &file : files) {
                    const QByteArray now = fileBytes(file);
                    if (!c.autosave)
                        EXPECT_TRUE(now == c.generations[0] || now == c.generations[1])
                            << "round " << round << ": " << now.size() << " bytes in "
                            << file.toStdString();
                    else
                        EXPECT_TRUE(vx::PropertyList::read(now).toMap().contains("flatRTFD"))
                            << "round " << round << ": " << file.toStdString();
                }
            }
            sweepInANewProcess(path, folder.path());
            EXPECT_EQ(hiddenEntries(folder.path()), QStringList());
        }
    }
}
