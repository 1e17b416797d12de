// A batch stopped by the person who started it: batchapply interrupted (SIGINT, SIGTERM, SIGHUP)
// or killed outright while the engine cleans a folder in place. The engine cleans each file
// through a workflow that waits at a gate the test opens, so what is under way when the signal
// comes is the test's to decide, however busy the machine is.

#include "clients/agent/enginecommandclient.h"
#include "model/customcleanerstore.h"
#include "model/vxcleaner.h"
#include "model/vxdatabase.h"
#include "model/vxsubroutine.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/runningapplications.h"
#include "tests/support/spinuntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/types.h>

namespace batchstop_cases
{

namespace
{

    const QString EngineId = VXEngineCommand::EngineBundleIdentifier;
    constexpr int Files = 300;
    constexpr int LongMs = 120000;

    QString program(const QString &name)
    {
        return qEnvironmentVariable("VERMILOX_BIN_DIR", QCoreApplication::applicationDirPath())
            + u'/' + name;
    }

    // Runs the event loop until the condition holds, asking it again every few milliseconds
    // for states no event announces (a file appearing).
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = LongMs)
    {
        return vxtest::spinUntilPolling(condition, timeoutMs, 10);
    }

    QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    bool writeAll(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size();
    }

    // The cleaner "Gated Upper": a workflow that notes the file it is given (its first line) in
    // gate/cleaning, waits until gate/open holds that name or "all", and answers the text in
    // upper case. It goes into the data package while no engine runs.
    class Gate
    {
    public:
        Gate()
        {
            for (const char *folder : { "cleaning", "open" })
                QDir().mkpath(m_folder.filePath(QString::fromLatin1(folder)));
            const QString workflows
                = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                + QStringLiteral("/Vermilox/Workflows");
            QDir().mkpath(workflows);
            const QString script = workflows + QStringLiteral("/gate.workflow");
            const QByteArray gate = QFile::encodeName(m_folder.path());
            m_ready
                = writeAll(script,
                      "#!/bin/sh\n"
                      "gate='"
                          + gate
                          + "'\n"
                            "text=$(mktemp \"$gate/text.XXXXXX\")\n"
                            "cat > \"$text\"\n"
                            "name=$(head -n 1 \"$text\")\n"
                            ": > \"$gate/cleaning/$name\"\n"
                            "while [ ! -e \"$gate/open/$name\" ] && [ ! -e \"$gate/open/all\" ]; "
                            "do sleep 0.02; done\n"
                            "tr a-z A-Z < \"$text\"\n"
                            "rm -f \"$text\"\n")
                && QFile::setPermissions(script,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
                && addCleaner();
        }

        bool ready() const { return m_ready; }
        // The files being cleaned now, by their first line.
        QStringList cleaning() const
        {
            return QDir(m_folder.filePath(QStringLiteral("cleaning"))).entryList(QDir::Files);
        }
        bool open(const QString &name) const
        {
            return writeAll(m_folder.filePath(QStringLiteral("open/") + name), {});
        }
        bool openAll() const { return open(QStringLiteral("all")); }
        void reset() const
        {
            for (const char *folder : { "cleaning", "open" }) {
                QDir dir(m_folder.filePath(QString::fromLatin1(folder)));
                for (const QString &name : dir.entryList(QDir::Files))
                    dir.remove(name);
            }
        }

    private:
        static bool addCleaner()
        {
            vx::UserDefaults defaults(
                "com.quillfen.test.batchstop." + QUuid::createUuid().toString(QUuid::Id128));
            VXDatabase database(defaults);
            database.startup();
            CustomCleanerStore store(database);
            store.startup();
            VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
            cleaner->setName(QStringLiteral("Gated Upper"));
            cleaner->mainSubroutine()->removeAllObjects();
            cleaner->mainSubroutine()->setWithDictionary({ { "actions",
                QVariantList { QVariantMap { { "identifier", "vermilox.run.workflow" },
                    { "parameters", QVariantMap { { "workflow_name", "gate" } } },
                    { "enabled", true } } } } });
            return store.addCleaner(cleaner) && database.writeDatabase();
        }

        QTemporaryDir m_folder;
        bool m_ready = false;
    };

    // The engine as a child of the test, so that its log can be read.
    class Engine
    {
    public:
        Engine()
        {
            m_process.setProgram(program(QStringLiteral("vermilox7")));
            m_process.setArguments({ QStringLiteral("--agent") });
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("VERMILOX_AGENT_MINUTE_MS"), QStringLiteral("60000"));
            m_process.setProcessEnvironment(environment);
            QObject::connect(&m_process, &QProcess::readyReadStandardError,
                [this] { m_log += QString::fromUtf8(m_process.readAllStandardError()); });
        }
        ~Engine()
        {
            m_process.terminate();
            if (!m_process.waitForFinished(15000))
                m_process.kill();
        }
        Engine(const Engine &) = delete;
        Engine &operator=(const Engine &) = delete;

        bool start()
        {
            m_process.start();
            return m_process.waitForStarted(10000)
                && vx::RunningApplications::waitUntilRunning(EngineId, 30000);
        }
        pid_t pid() const { return pid_t(m_process.processId()); }
        qsizetype count(const QString &text) const { return m_log.count(text); }
        bool waitForCount(const QString &text, qsizetype count)
        {
            return waitFor([&] { return m_log.count(text) >= count; });
        }
        const QString &log() const { return m_log; }

    private:
        QProcess m_process;
        QString m_log;
    };

    // Whether the signal waits to be taken by the process, as the kernel says.
    bool signalPending(pid_t pid, int signal)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (!line.startsWith("ShdPnd:") && !line.startsWith("SigPnd:"))
                continue;
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            if (mask & (quint64(1) << (signal - 1)))
                return true;
        }
        return false;
    }

    QByteArray original(int i)
    {
        return QStringLiteral("f%1\n").arg(i, 3, 10, QLatin1Char('0')).toUtf8()
            + QByteArray("some quiet words\n").repeated(40);
    }

    struct Case {
        const char *name;
        int signal; // sent to the tool; SIGKILL: the tool leaves the bus without a word
        const char *why; // what the engine logs as the reason
        QStringList options = {}; // of batchapply: in place without any
    };

} // namespace

// The tool is told to stop once one file is written and the others wait at the gate: the
// engine writes no other file, even after the gate opens; the tool names the one file written
// and ends with 128 + the signal. A tool killed outright leaves the bus, and the engine stops
// its batch all the same.
TEST(BatchStopped, ByASignalOrItsClientLeavingWritesNothingMore)
{
    // The program's private session (faults_test.cpp) holds the bus and the data folders.
    ASSERT_TRUE(vx::RunningApplications::terminate(EngineId, 10000));
    Gate gate;
    ASSERT_TRUE(gate.ready());
    Engine engine;
    ASSERT_TRUE(engine.start());

    const Case cases[] = {
        { "Ctrl+C", SIGINT, "its client asked to stop" },
        { "SIGTERM", SIGTERM, "its client asked to stop" },
        { "SIGHUP", SIGHUP, "its client asked to stop" },
        { "killed", SIGKILL, "its client left the bus" },
        { "SIGTERM, into a destination", SIGTERM, "its client asked to stop",
            { "--destination", "out" } },
    };
    const QString stopsLine = QStringLiteral("stops (");
    const QString overLine = QStringLiteral("A stopped batch is over");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gate.reset();
        QTemporaryDir folder;
        for (int i = 0; i < Files; ++i)
            ASSERT_TRUE(
                writeAll(folder.filePath(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'))),
                    original(i)));
        const qsizetype stopsBefore = engine.count(stopsLine);
        const qsizetype overBefore = engine.count(overLine);

        QProcess tool;
        tool.start(program(QStringLiteral("batchapply")),
            QStringList { QStringLiteral("--cleaner"), QStringLiteral("Gated Upper") } + c.options
                + QStringList { folder.path() });
        ASSERT_TRUE(tool.waitForStarted(10000));
        // One file through the gate and written; the others it took wait there.
        ASSERT_TRUE(waitFor([&] {
            return !gate.cleaning().isEmpty() || tool.state() == QProcess::NotRunning;
        })) << engine.log().toStdString();
        ASSERT_EQ(tool.state(), QProcess::Running) << tool.readAllStandardError().toStdString();
        const QString first = gate.cleaning().first();
        const QString firstPath
            = folder.filePath((c.options.isEmpty() ? QString() : QStringLiteral("out/")) + first
                + QStringLiteral(".txt"));
        const int firstIndex = first.mid(1).toInt();
        ASSERT_TRUE(gate.open(first));
        ASSERT_TRUE(waitFor([&] { return readAll(firstPath) == original(firstIndex).toUpper(); }));

        ::kill(pid_t(tool.processId()), c.signal);
        ASSERT_TRUE(waitFor([&] { return tool.state() == QProcess::NotRunning; }));
        ASSERT_TRUE(engine.waitForCount(stopsLine, stopsBefore + 1)) << engine.log().toStdString();
        EXPECT_TRUE(engine.log().contains(c.why)) << engine.log().toStdString();
        if (c.signal != SIGKILL) {
            const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
            EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(tool.exitCode(), 128 + c.signal) << err.toStdString();
            EXPECT_TRUE(err.startsWith(QStringLiteral("batchapply: interrupted by SIG")))
                << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("1 of %1 files were written").arg(Files)))
                << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("\n  ") + firstPath)) << err.toStdString();
            EXPECT_TRUE(tool.readAllStandardOutput().isEmpty());
        }

        // The files the engine was cleaning when it stopped finish their cleaning, and are
        // left as they were.
        ASSERT_TRUE(gate.openAll());
        ASSERT_TRUE(engine.waitForCount(overLine, overBefore + 1)) << engine.log().toStdString();
        const bool inPlace = c.options.isEmpty();
        for (int i = 0; i < Files; ++i) {
            const QString path
                = folder.filePath(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')));
            EXPECT_EQ(
                readAll(path), inPlace && i == firstIndex ? original(i).toUpper() : original(i))
                << path.toStdString();
        }
        if (!inPlace) {
            EXPECT_EQ(QDir(folder.filePath(QStringLiteral("out"))).entryList(QDir::Files),
                QStringList { first + QStringLiteral(".txt") });
            EXPECT_EQ(readAll(firstPath), original(firstIndex).toUpper());
        }
    }
}

// An engine that does not answer (stopped here with SIGSTOP) holds the tool only until the
// person asks twice: the second signal ends it at once. The engine, going on later, stops the
// batch all the same, and writes nothing.
TEST(BatchStopped, ASecondSignalEndsTheToolWhileTheEngineDoesNotAnswer)
{
    ASSERT_TRUE(vx::RunningApplications::terminate(EngineId, 10000));
    Gate gate;
    ASSERT_TRUE(gate.ready());
    Engine engine;
    ASSERT_TRUE(engine.start());
    QTemporaryDir folder;
    for (int i = 0; i < Files; ++i)
        ASSERT_TRUE(
            writeAll(folder.filePath(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'))),
                original(i)));

    QProcess tool;
    tool.start(program(QStringLiteral("batchapply")),
        { QStringLiteral("--cleaner"), QStringLiteral("Gated Upper"), folder.path() });
    ASSERT_TRUE(tool.waitForStarted(10000));
    ASSERT_TRUE(waitFor(
        [&] { return !gate.cleaning().isEmpty() || tool.state() == QProcess::NotRunning; }));
    ASSERT_EQ(tool.state(), QProcess::Running) << tool.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(engine.pid(), SIGSTOP), 0);
    // Two signals sent at once are one: the second goes once the first was taken.
    ::kill(pid_t(tool.processId()), SIGINT);
    ASSERT_TRUE(waitFor([&] { return !signalPending(pid_t(tool.processId()), SIGINT); }));
    ::kill(pid_t(tool.processId()), SIGINT);
    const bool ended = waitFor([&] { return tool.state() == QProcess::NotRunning; });
    ::kill(engine.pid(), SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(tool.exitCode(), 128 + SIGINT);
    EXPECT_TRUE(tool.readAllStandardError().contains("interrupted by SIGINT"));

    ASSERT_TRUE(engine.waitForCount(QStringLiteral("stops ("), 1)) << engine.log().toStdString();
    ASSERT_TRUE(gate.openAll());
    ASSERT_TRUE(engine.waitForCount(QStringLiteral("A stopped batch is over"), 1))
        << engine.log().toStdString();
    for (int i = 0; i < Files; ++i) {
        const QString path
            = folder.filePath(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        EXPECT_EQ(readAll(path), original(i)) << path.toStdString();
    }
}

} // namespace batchstop_cases
