// The real programs under faults: the engine killed (SIGKILL) at random moments while it
// cleans, and textapply interrupted while it waits for the engine. The program runs on a
// session bus and in folders of its own; each loop is a handful of runs.

#include "clients/agent/enginecommand.h"
#include "platform/core/atomicfile.h"
#include "platform/core/attributedstring.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"
#include "platform/core/rtfd.h"
#include "platform/dbus/runningapplications.h"
#include "tests/clients/agent/privatesession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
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

#include <sys/wait.h>
#include <unistd.h>

namespace
{

const QString EngineId = VXEngineCommand::EngineBundleIdentifier;

// The tools know the engine only by its real name, which one process of a session can own.
const auto *session
    = ::testing::AddGlobalTestEnvironment(new agenttest::PrivateSession(EngineId));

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
const QString Original = QStringLiteral("Quiet words, calm lines; nothing shouts here.\n").repeated(60000);
const QString Cleaned = Original.toUpper();

// Runs the event loop until the condition holds. The condition is asked again every `tickMs`
// as well, for states no event announces (a file appearing, a process's counters).
bool spinUntil(const std::function<bool()> &condition, int timeoutMs, int tickMs = 10)
{
    QTimer tick;
    tick.start(tickMs);
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.hasExpired(timeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QStringList storeEntries()
{
    return QDir(vx::Pasteboard::storePath())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The engine as a child of the test, so the test can kill it and read its log.
class Engine
{
public:
    Engine()
    {
        m_process.setProgram(binDir() + QStringLiteral("/vermilox7"));
        m_process.setArguments({ QStringLiteral("--agent") });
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
        return spinUntil([&] { return !running(); }, timeoutMs, 50);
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
        return spinUntil([&] { return m_log.contains(text); }, timeoutMs, 50);
    }
    const QString &log() const { return m_log; }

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
    EXPECT_TRUE(spinUntil([&] { return call.isFinished(); }, RunTimeoutMs));
    engine.kill();
}

// A whole run, timed: the kills fall anywhere within its length (and a little after).
qint64 timedRun(QDBusPendingCall call)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(spinUntil([&] { return call.isFinished(); }, RunTimeoutMs));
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
        return callScripting(QStringLiteral("CleanPasteboard"),
            { pasteboard.name(), QStringLiteral("UPPERCASE") });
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
    EXPECT_TRUE(spinUntil([&] { return storeEntries() != storeBefore; }, RunTimeoutMs));
    QElapsedTimer clock;
    clock.start();
    QTimer killer;
    killer.setSingleShot(true);
    QObject::connect(&killer, &QTimer::timeout, [&] { engine.kill(); });
    if (killAfterMs >= 0)
        killer.start(killAfterMs);
    EXPECT_TRUE(spinUntil([&] { return tool.state() == QProcess::NotRunning; }, RunTimeoutMs));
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
        const qint64 readBefore = engine.bytesRead();
        const qsizetype droppedBefore = engine.log().count(QStringLiteral("released while it was cleaned"));
        QProcess tool;
        tool.start(binDir() + QStringLiteral("/textapply"),
            { QStringLiteral("--cleaner"), QStringLiteral("Title Case") });
        ASSERT_TRUE(tool.waitForStarted(10000));
        tool.write(input);
        tool.closeWriteChannel();
        // The engine has read the tool's pasteboard: it is cleaning now.
        ASSERT_TRUE(spinUntil(
            [&] {
                return engine.bytesRead() - readBefore >= input.size()
                    || tool.state() == QProcess::NotRunning;
            },
            RunTimeoutMs));
        ASSERT_EQ(tool.state(), QProcess::Running)
            << "the tool ended before the signal: " << tool.readAllStandardError().toStdString();
        ::kill(pid_t(tool.processId()), signal);
        ASSERT_TRUE(tool.waitForFinished(10000));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 128 + signal);
        EXPECT_TRUE(tool.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(tool.readAllStandardError().startsWith("textapply: interrupted by SIG"));
        EXPECT_EQ(storeEntries(), storeBefore);

        ASSERT_TRUE(spinUntil(
            [&] {
                return engine.log().count(QStringLiteral("released while it was cleaned"))
                    > droppedBefore;
            },
            RunTimeoutMs, 50))
            << engine.log().toStdString();
        EXPECT_EQ(storeEntries(), storeBefore);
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
    ASSERT_TRUE(spinUntil([&] { return daemon.canReadLine(); }, 10000, 50));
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
        EXPECT_TRUE(spinUntil(
            [&] { return bus.interface()->isServiceRegistered(EngineId).value(); }, 30000, 50));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lost-bus"));

    daemon.kill();
    daemon.waitForFinished(5000);
    // Far less than its idle time (five of those minutes), and room for a loaded machine to
    // finish starting it and write what it holds.
    EXPECT_TRUE(engine.waitForExit(45000)) << engine.log().toStdString();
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
    const QString contents = store.filePath(store.entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                                .filter(damaged.name())
                                                .value(0))
        + QStringLiteral("/contents");
    {
        QFile file(contents);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a pasteboard");
    }

    const struct {
        const char *name;
        QString method;
        QVariantList arguments;
    } cases[] = {
        { "unknown cleaner", QStringLiteral("CleanText"),
            { QStringLiteral("words"), QStringLiteral("No Such Cleaner") } },
        { "damaged pasteboard", QStringLiteral("CleanPasteboard"),
            { damaged.name(), QStringLiteral("UPPERCASE") } },
        { "file URL with a host", QStringLiteral("CleanFile"),
            { QStringLiteral("file://tmp") + local,
                QVariant::fromValue(QVariantMap { { QStringLiteral("cleanerName"),
                    QStringLiteral("#CONVERT_TO_UPPERCASE") } }) } },
    };
    for (const auto &c : cases) {
        const QDBusMessage reply = call(c.method, c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage)
            << c.name << ": " << reply.arguments().value(0).toString().toStdString();
    }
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
    const QDBusMessage refused = call(
        QStringLiteral("CleanPasteboard"), { damaged.name(), QStringLiteral("UPPERCASE") });
    QFile::setPermissions(
        store.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    damaged.releaseGlobally();
}

} // namespace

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

Writer startWriter(const QString &path, const QByteArray (&generations)[2], bool autosave,
    bool unnamedFiles)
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
            const bool written = autosave
                ? vx::PropertyList::writeFile(path,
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
    const QFileInfoList leftovers = QDir(autosaveFolder).entryInfoList(
        { QStringLiteral(".*") }, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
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
                            << "round " << round << ": " << now.size() << " bytes in " << file.toStdString();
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
