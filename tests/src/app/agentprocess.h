#pragma once
// A real vermilox7 process on the test session's bus, with its own settings and data folders
// and a bundle identifier no other test uses, so tests can run side by side.

#include "platform/core/propertylist.h"
#include "platform/dbus/eventclient.h"
#include "platform/dbus/runningapplications.h"
#include "tests/support/spinuntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <optional>

namespace apptest
{

inline QString binDir()
{
    return qEnvironmentVariable("VERMILOX_BIN_DIR", QCoreApplication::applicationDirPath());
}

// A file among the test fixtures.
inline QString fixture(const QString &name)
{
    return qEnvironmentVariable("VERMILOX_TEST_FIXTURES") + QLatin1Char('/') + name;
}

inline QString programPath()
{
    return binDir() + QStringLiteral("/vermilox7");
}

using vxtest::spinUntil;

inline QVariantMap eventWith(const QVariantMap &request)
{
    return { { QStringLiteral("data"), vx::PropertyList::write(request) } };
}

struct AgentOptions {
    // Stored as "VXAgentLife" before the start; nothing stored leaves the default.
    std::optional<qint64> agentLife;
    // The length of one minute of the agent's life.
    int minuteMs = 60000;
    QStringList arguments { QStringLiteral("--agent") };

    // The defaults with other arguments (none: the regular application).
    static AgentOptions withArguments(QStringList arguments)
    {
        AgentOptions options;
        options.arguments = std::move(arguments);
        return options;
    }
};

class AgentProcess
{
public:
    explicit AgentProcess(const AgentOptions &options = {})
        : m_bundleId(
            QStringLiteral("com.quillfen.test.v") + QUuid::createUuid().toString(QUuid::Id128))
    {
        makeResources();
        if (options.agentLife) {
            QDir().mkpath(m_config.path() + QStringLiteral("/Vermilox"));
            vx::PropertyList::writeFile(defaultsPath(m_bundleId),
                QVariantMap { { QStringLiteral("VXAgentLife"), *options.agentLife } });
        }
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        m_environment.insert(QStringLiteral("VERMILOX_RESOURCES"), m_resources.path());
        m_environment.insert(
            QStringLiteral("VERMILOX_AGENT_MINUTE_MS"), QString::number(options.minuteMs));
        m_arguments = options.arguments;
    }

    ~AgentProcess()
    {
        // Whatever this test started ends with it, also an instance the agent launched.
        vx::RunningApplications::terminate(m_bundleId, 5000);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    AgentProcess(const AgentProcess &) = delete;
    AgentProcess &operator=(const AgentProcess &) = delete;

    // Starts the program and waits until it owns its bundle identifier.
    bool start()
    {
        configure(m_process);
        // The log is kept for the test and still shown.
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
            const QByteArray lines = m_process.readAllStandardError();
            m_log += QString::fromUtf8(lines);
            std::fwrite(lines.constData(), 1, size_t(lines.size()), stderr);
        });
        m_process.start();
        return m_process.waitForStarted(10000)
            && vx::RunningApplications::waitUntilRunning(m_bundleId, 15000);
    }

    // Another launch of the program with the same folders and identifier.
    void configure(QProcess &process, const QStringList &arguments) const
    {
        process.setProgram(programPath());
        process.setArguments(arguments);
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    void configure(QProcess &process) const { configure(process, m_arguments); }

    bool waitForExit(int timeoutMs = 15000)
    {
        return spinUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    }
    bool exitedCleanly() const
    {
        return m_process.state() == QProcess::NotRunning
            && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    // Sends an engine event; the reply's parameters, or nothing with *error filled.
    std::optional<QVariantMap> send(
        const QString &eventID, const QVariantMap &request, vx::Error *error = nullptr) const
    {
        return vx::EventClient::send(
            m_bundleId, QStringLiteral("Vrmx"), eventID, eventWith(request), true, 10000, error);
    }
    std::optional<QVariantMap> command(const QString &name, const QVariant &param1 = QVariant(),
        const QVariant &param2 = QVariant()) const
    {
        QVariantMap request { { QStringLiteral("command"), name } };
        if (param1.isValid())
            request.insert(QStringLiteral("param1"), param1);
        if (param2.isValid())
            request.insert(QStringLiteral("param2"), param2);
        return send(QStringLiteral("vxSv"), request);
    }
    bool quit() const
    {
        return send(
            QStringLiteral("eCmd"), { { QStringLiteral("command"), QStringLiteral("quit") } })
            .has_value();
    }

    // Waits until the program has logged a line containing the text.
    bool waitForLog(const QString &text, int timeoutMs = 10000)
    {
        return spinUntil([&] { return m_log.contains(text); }, timeoutMs);
    }

    const QString &bundleId() const { return m_bundleId; }
    QProcess &process() { return m_process; }
    QString packagePath() const
    {
        return m_data.path() + QStringLiteral("/Vermilox/vermilox7.vermiloxdata");
    }
    // The settings a domain has written to disk.
    QVariantMap storedDefaults(const QString &domain) const
    {
        return vx::PropertyList::readFile(defaultsPath(domain)).toMap();
    }

    // Where a domain's settings live for the program.
    QString defaultsPath(const QString &domain) const
    {
        return m_config.path() + QStringLiteral("/Vermilox/") + domain + QStringLiteral(".plist");
    }

private:
    // The repository's resources, with an information file that names this test's identifier.
    void makeResources()
    {
        const QDir source(qEnvironmentVariable("VERMILOX_RESOURCES"));
        const QDir target(m_resources.path());
        for (const QString &entry : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry != u"Info")
                QFile::link(source.filePath(entry), target.filePath(entry));
        }
        target.mkdir(QStringLiteral("Info"));
        const QDir info(source.filePath(QStringLiteral("Info")));
        for (const QString &entry : info.entryList(QDir::Files))
            if (entry != u"vermilox7.plist")
                QFile::link(info.filePath(entry), target.filePath(QStringLiteral("Info/") + entry));
        vx::PropertyList::writeFile(target.filePath(QStringLiteral("Info/vermilox7.plist")),
            QVariantMap { { QStringLiteral("CFBundleIdentifier"), m_bundleId } });
    }

    QString m_bundleId;
    QTemporaryDir m_config;
    QTemporaryDir m_data;
    QTemporaryDir m_resources;
    QProcessEnvironment m_environment;
    QStringList m_arguments;
    QProcess m_process;
    QString m_log;
};

} // namespace apptest
