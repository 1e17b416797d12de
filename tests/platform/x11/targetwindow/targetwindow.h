#pragma once
// The target window program (vxtargetwindow) seen from a test: started on the X display,
// driven over its standard input.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

namespace x11test
{

// Skips the test unless an X display is there to use.
#define VX_REQUIRE_X11_DISPLAY()                                                                   \
    do {                                                                                           \
        if (qEnvironmentVariableIsEmpty("DISPLAY"))                                                \
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";                             \
    } while (false)

class TargetWindow
{
public:
    struct Options {
        QString text = {};
        QString windowClass = {};
        bool terminal = false;
        bool menu = true;
        bool accessible = false; // expose itself on the accessibility bus
        bool number = false; // a spin box beside the field
    };

    explicit TargetWindow(const Options &options)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (options.accessible)
            environment.insert(
                QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        else
            environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments { QStringLiteral("--text"), options.text };
        if (!options.windowClass.isEmpty())
            arguments << QStringLiteral("--class") << options.windowClass;
        if (options.terminal)
            arguments << QStringLiteral("--terminal");
        if (!options.menu)
            arguments << QStringLiteral("--no-menu");
        if (options.number)
            arguments << QStringLiteral("--number");
        m_process.start(
            qEnvironmentVariable("VERMILOX_BIN_DIR") + QStringLiteral("/vxtargetwindow"),
            arguments);
        const QStringList ready = readLine().split(u' ');
        if (ready.size() == 3 && ready[0] == u"ready") {
            m_processId = ready[1].toLongLong();
            m_window = ready[2].toUInt();
        }
    }

    ~TargetWindow()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    bool isReady() const { return m_window != 0; }
    qint64 processId() const { return m_processId; }
    quint32 window() const { return m_window; }

    QString text() { return ask("text").mid(5); }
    QString number() { return ask("number").mid(7); }
    // Asks until the field holds the text (key events and stdin commands travel apart), for
    // at most a few seconds; the last text read.
    QString waitForText(const QString &expected)
    {
        QElapsedTimer clock;
        clock.start();
        QString current = text();
        while (current != expected && clock.elapsed() < 5000)
            current = text();
        return current;
    }
    bool selectAll() { return ask("select") == u"ok"; }
    // Ends the program and waits for it to be gone.
    void quit()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(5000);
    }
    bool activate() { return ask("activate") == u"ok"; }

private:
    QString ask(const char *command)
    {
        m_process.write(QByteArray(command) + '\n');
        return readLine();
    }

    // Waits with this process's events handled: the target may be asking this process for
    // the clipboard it owns before it can answer.
    QString readLine()
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine()) {
            if (clock.elapsed() > 10000 || m_process.state() == QProcess::NotRunning)
                return {};
            QCoreApplication::processEvents();
            m_process.waitForReadyRead(20);
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
    qint64 m_processId = -1;
    quint32 m_window = 0;
};

} // namespace x11test
