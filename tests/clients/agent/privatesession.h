#pragma once
// A session bus and XDG folders of the test program alone, so the engine it starts under the
// suite's real bundle identifier never meets the engine of a test running beside it.

#include "platform/dbus/runningapplications.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace agenttest
{

class PrivateSession : public ::testing::Environment
{
public:
    explicit PrivateSession(QString engineBundleId)
        : m_engineBundleId(std::move(engineBundleId))
    {
    }

    void SetUp() override
    {
        // Before anything of the program has used the session bus.
        for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            qputenv(name, QFile::encodeName(folder(name)));
        const QString runtime = folder("XDG_RUNTIME_DIR");
        QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        // An engine left behind by a crashed test quits after ten idle seconds.
        qputenv("VERMILOX_AGENT_MINUTE_MS", "2000");

        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start();
        ASSERT_TRUE(m_daemon.waitForStarted(10000)) << "dbus-daemon cannot be started";
        while (!m_daemon.canReadLine())
            ASSERT_TRUE(m_daemon.waitForReadyRead(10000)) << "dbus-daemon gave no address";
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_daemon.readLine().trimmed());
    }

    void TearDown() override
    {
        vx::RunningApplications::terminate(m_engineBundleId, 10000);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }

private:
    QString folder(const char *name)
    {
        const QString path = m_root.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path;
    }

    QString m_engineBundleId;
    QTemporaryDir m_root;
    QProcess m_daemon;
};

} // namespace agenttest
