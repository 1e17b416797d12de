#pragma once
// A session bus of one test, with its own settings and data folders, for tests that need the
// suite's real bundle identifiers (the command-line tools know no other).

#include "agentprocess.h"

#include <QDBusConnection>
#include <QStandardPaths>

namespace apptest
{

// A session bus of this test alone that knows the service files of the build tree, as the
// user's session bus knows the installed ones.
class PrivateSessionBus
{
public:
    PrivateSessionBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        const QString services
            = QDir(apptest::binDir()).absoluteFilePath(QStringLiteral("../share/dbus-1/services"));
        QFile config(m_folder.filePath(QStringLiteral("session.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                         .arg(m_folder.path(), services)
                         .toUtf8());
        config.close();

        // What the bus starts inherits these: the test's own folders, and no other bus.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        // An agent left behind by a failed test ends by itself soon.
        environment.insert(QStringLiteral("VERMILOX_AGENT_MINUTE_MS"), QStringLiteral("2000"));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start(daemon,
            { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        if (!m_daemon.waitForStarted(10000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) { }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateSessionBus()
    {
        QDBusConnection::disconnectFromBus(ConnectionName);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }
    // The environment of a program that is to run on this bus, offscreen, with the bus's folders.
    QProcessEnvironment processEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
    QDBusConnection connect() const
    {
        return QDBusConnection::connectToBus(m_address, ConnectionName);
    }
    QString packagePath() const
    {
        return m_data.path() + QStringLiteral("/Vermilox/vermilox7.vermiloxdata");
    }

private:
    inline static const QString ConnectionName = QStringLiteral("vermilox7-activation-test");

    QTemporaryDir m_folder;
    QTemporaryDir m_config;
    QTemporaryDir m_data;
    QProcess m_daemon;
    QString m_address;
};

} // namespace apptest
