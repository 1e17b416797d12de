#pragma once

// The suite's main application with crash reporting, end to end, seen from a test: the program
// started in a home of the test's own, on a bus of its own, with a reporting server of its own.

#include "crashreporting/faultledger.pb-c.h"

#include "platform/core/propertylist.h"

#include "gdbframes.h"
#include "testfiles.h"
#include "testserver.h"

#include <gtest/gtest.h>

#include <iostream>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

#include <csignal>

namespace vxcrashtest
{

// A program of the suite in the build's folder of programs.
inline QString programPath(const char *name)
{
    return QDir(qEnvironmentVariable("VERMILOX_BIN_DIR")).filePath(QString::fromLatin1(name));
}

class ApplicationReportingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(programPath("vermilox7")))
            GTEST_SKIP() << "vermilox7 is not built";
        m_server.setHandler([this](const TestHttpRequest &request) {
            TestHttpReply reply;
            if (request.method == u"GET" && request.path().endsWith(u"/settings")) {
                reply = jsonReply(settings());
            }
            return reply;
        });
        // A bus of this test's own: the suite's other programs run their engines beside it, and
        // an agent that finds the name taken hands its work over instead of running.
        m_bus.setProgram(QStringLiteral("dbus-daemon"));
        m_bus.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
        m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_bus.start();
        ASSERT_TRUE(m_bus.waitForStarted(10000)) << "dbus-daemon cannot be started";
        while (!m_bus.canReadLine())
            ASSERT_TRUE(m_bus.waitForReadyRead(10000)) << "dbus-daemon gave no address";
        m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());
    }

    void TearDown() override
    {
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000))
            m_bus.kill();
    }

    QVariantMap settings() const
    {
        return {
            { "settings_version", 2 },
            { "app",
                QVariantMap { { "status", "activated" },
                    { "reports_url", m_server.url("/reports").toString() } } },
            { "settings", QVariantMap { { "cache_duration", 3600 } } },
            { "features", QVariantMap { { "collect_analytics", true } } },
            { "analytics",
                QVariantMap { { "url", m_server.url("/analytics").toString() },
                    { "flush_interval_secs", 1 }, { "max_pending_send_file_count", 100 } } },
        };
    }

    void writeDefaults(bool crashReports)
    {
        const QVariantMap defaults { { "AppEnableCrashReports", crashReports },
            { "FLGServerBaseURL", m_server.url().toString() } };
        ASSERT_TRUE(QDir().mkpath(m_home.filePath("config/Vermilox")));
        ASSERT_TRUE(vx::PropertyList::writeFile(
            m_home.filePath("config/Vermilox/com.quillfen.vermilox7.plist"), defaults));
    }

    std::unique_ptr<QProcess> start(const QStringList &arguments, int agentMinuteMilliseconds)
    {
        return startProgram(QStringList { "--agent" } + arguments, agentMinuteMilliseconds, false);
    }

    // vermilox7 with the arguments; on the test's X display when `onDisplay` (else with none).
    std::unique_ptr<QProcess> startProgram(
        const QStringList &arguments, int agentMinuteMilliseconds, bool onDisplay)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_home.path());
        environment.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        environment.insert("XDG_CACHE_HOME", m_home.filePath("cache"));
        environment.insert("VERMILOX_TEST_CRASH", "1");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
        environment.insert("VERMILOX_AGENT_MINUTE_MS", QString::number(agentMinuteMilliseconds));
        if (onDisplay)
            environment.insert("QT_QPA_PLATFORM", "xcb");
        else
            environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(m_channels);
        process->start(programPath("vermilox7"), arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    void crashOnce()
    {
        std::unique_ptr<QProcess> crashing = start({ "--vx-test-crash" }, 60000);
        ASSERT_TRUE(crashing->waitForFinished(20000));
        ASSERT_EQ(crashing->exitStatus(), QProcess::CrashExit);
    }

    QStringList cacheFiles(const QString &suffix) const
    {
        QStringList found;
        QDirIterator it(m_home.filePath("cache"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(suffix))
                found.append(path);
        }
        return found;
    }

    // Waits until a request for the path arrived that the test accepts; the first such request.
    std::optional<TestHttpRequest> waitForRequest(
        const QString &path, const std::function<bool(const TestHttpRequest &)> &accept = {})
    {
        QDeadlineTimer deadline(20000);
        for (;;) {
            const QList<TestHttpRequest> requests = m_server.requests();
            for (const TestHttpRequest &request : requests)
                if (request.path() == path && (!accept || accept(request)))
                    return request;
            if (deadline.hasExpired()
                || !m_server.waitForRequests(requests.size() + 1, int(deadline.remainingTime())))
                return std::nullopt;
        }
    }

    // Waits until the server was asked for the settings after the first `skip` requests; that
    // request.
    std::optional<TestHttpRequest> waitForSettingsRequest(qsizetype skip = 0)
    {
        QDeadlineTimer deadline(20000);
        for (;;) {
            const QList<TestHttpRequest> requests = m_server.requests();
            for (qsizetype i = skip; i < requests.size(); ++i)
                if (requests[i].path().endsWith(u"/settings"))
                    return requests[i];
            if (deadline.hasExpired()
                || !m_server.waitForRequests(requests.size() + 1, int(deadline.remainingTime())))
                return std::nullopt;
        }
    }

    // What the server was asked and what the cache holds: for a failure that needs to know how
    // far reporting came.
    std::string describeReporting() const
    {
        QStringList lines { QStringLiteral("requests:") };
        for (const TestHttpRequest &request : m_server.requests())
            lines << QStringLiteral("  %1 %2 (%3 bytes%4)")
                         .arg(request.method, request.path())
                         .arg(request.body.size())
                         .arg(request.header("X-FAULTLEDGER-INVALID-SESSION").isEmpty()
                                 ? QString()
                                 : QStringLiteral(", an invalid session"));
        lines << QStringLiteral("cache:");
        QDirIterator it(
            m_home.filePath("cache"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString line = QStringLiteral("  %1 (%2 bytes")
                               .arg(QDir(m_home.filePath("cache")).relativeFilePath(path))
                               .arg(QFileInfo(path).size());
            if (path.endsWith(u".flgrecord"))
                line += QStringLiteral(", %1 lines").arg(readFile(path).count('\n'));
            lines << line + u')';
        }
        return lines.join(u'\n').toStdString();
    }

    static std::unique_ptr<Faultledger__Session, void (*)(Faultledger__Session *)> unpackReport(
        const TestHttpRequest &report)
    {
        QByteArray packed;
        for (const TestFormPart &part : parseMultipart(report))
            if (part.name == u"report[file]")
                packed = part.data;
        return { faultledger__session__unpack(nullptr, size_t(packed.size()),
                     reinterpret_cast<const uint8_t *>(packed.constData())),
            [](Faultledger__Session *s) {
                if (s)
                    faultledger__session__free_unpacked(s, nullptr);
            } };
    }

    // Once the running program asked for its settings (crash reporting is installed by then):
    // gdb makes it crash by SIGSEGV and looks at every thread while the crash handler holds
    // them, the very state the record is written from. The program then ends by the signal.
    void crashUnderGdb(QProcess &program, GdbCrashView *view)
    {
        ASSERT_TRUE(waitForSettingsRequest());
        *view = gdbViewOfCrash(program.processId());
        ASSERT_FALSE(view->threads.isEmpty()) << "gdb did not see the crash handler at work";
        ASSERT_TRUE(program.waitForFinished(20000));
        ASSERT_EQ(program.exitStatus(), QProcess::CrashExit);
    }

    // The record the crashed process left, sent at the next start, against what gdb saw of the
    // same moment: every thread with exactly gdb's frames, every frame in an image, and
    // vermilox7's own frames named.
    void expectWholeStacks(const GdbCrashView &seen)
    {
        std::unique_ptr<QProcess> application = start({}, 60000);
        // The crashed session's report; a start may also send the report of a session that
        // only launched, and the two arrive in either order.
        const std::optional<TestHttpRequest> report
            = waitForRequest("/reports", [](const TestHttpRequest &request) {
                  const auto session = unpackReport(request);
                  return session && session->n_events >= 1 && session->events[0]->app
                      && session->events[0]->app->execution;
              });
        application->kill();
        application->waitForFinished();
        ASSERT_TRUE(report) << "no report of the crashed session; " << describeReporting();
        const auto session = unpackReport(*report);
        ASSERT_TRUE(session && session->n_events >= 1 && session->events[0]->app
            && session->events[0]->app->execution);
        const auto *execution = session->events[0]->app->execution;

        const QString suite = QFileInfo(programPath("vermilox7")).canonicalFilePath();
        int suiteFrames = 0;
        QStringList unmatched;
        for (size_t t = 0; t < execution->n_threads; ++t) {
            const auto *thread = execution->threads[t];
            for (size_t f = 0; f < thread->n_frames; ++f) {
                const auto *frame = thread->frames[f];
                QString image;
                for (size_t b = 0; b < execution->n_binaries; ++b) {
                    const auto *binary = execution->binaries[b];
                    if (binary->base_address <= frame->pc
                        && frame->pc <= binary->base_address + binary->size)
                        image = QString::fromUtf8(binary->name);
                }
                if (image.isEmpty())
                    unmatched << QString::number(frame->pc, 16);
                if (!image.isEmpty() && QFileInfo(image).canonicalFilePath() == suite) {
                    ++suiteFrames;
                    EXPECT_TRUE(frame->symbol && *frame->symbol)
                        << "vermilox7 frame without a symbol: " << frame->pc;
                }
            }
        }
        EXPECT_TRUE(unmatched.isEmpty())
            << "frames outside every image: " << unmatched.join(u' ').toStdString();
        EXPECT_GT(suiteFrames, 0);

        QList<QList<quint64>> recorded;
        QStringList names;
        qsizetype crashed = -1;
        for (size_t t = 0; t < execution->n_threads; ++t) {
            const auto *thread = execution->threads[t];
            QList<quint64> pcs;
            for (size_t f = 0; f < thread->n_frames; ++f)
                pcs << thread->frames[f]->pc;
            recorded << pcs;
            names << QString::fromUtf8(thread->name ? thread->name : "");
            if (thread->importance & 4)
                crashed = qsizetype(t);
        }
        QStringList skipped;
        const QStringList failures = compareWithCrashView(seen, recorded, names, crashed, &skipped);
        std::cerr << "threads in the record: " << recorded.size()
                  << "; left out: " << skipped.size() << "\n"
                  << skipped.join(u'\n').toStdString() << std::endl;
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    }

    QTemporaryDir m_home;
    // How the programs' standard error reaches the test (a test that reads it separates it).
    QProcess::ProcessChannelMode m_channels = QProcess::ForwardedErrorChannel;
    TestHttpServer m_server;
    QProcess m_bus;
    QString m_busAddress;
};

} // namespace vxcrashtest
