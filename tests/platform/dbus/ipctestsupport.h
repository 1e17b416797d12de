/*
 * Runs the helper as a child process and turns its standard output into a list of whole lines that
 * a test can wait on. Output is collected by a readyRead handler while the test waits in
 * spinUntil(), so a test looks for a line by prefix, usually "ready" first, before it talks to the
 * helper. The lifetime of the Helper object bounds that of the process: the destructor asks it to
 * end and kills it if it does not.
 */
#pragma once
// Starting the helper program as another application of the session, and waiting on events
// with a deadline instead of sleeping.

#include "tests/support/spinuntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>

namespace vxtest
{

inline QString helperPath()
{
    // Only an unset variable falls back to the folder of the test program; one set to an empty
    // string gives "/vxipchelper".
    const QString binDir
        = qEnvironmentVariable("VERMILOX_BIN_DIR", QCoreApplication::applicationDirPath());
    return binDir + QStringLiteral("/vxipchelper");
}

// A bundle identifier no other test of the session uses.
inline QString uniqueBundleId()
{
    // The "b" keeps the last element from starting with a digit, which a D-Bus service name does
    // not allow.
    return QStringLiteral("com.quillfen.test.b") + QUuid::createUuid().toString(QUuid::Id128);
}

// One helper process, ended when the object goes.
class Helper
{
public:
    explicit Helper(QStringList arguments)
    {
        m_process.setProgram(helperPath());
        arguments.append(QStringLiteral("--watch-stdin"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_buffer += m_process.readAllStandardOutput();
            qsizetype end;
            // A read may stop in the middle of a line: "rea" stays in m_buffer until "dy\n"
            // completes it to "ready".
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                m_lines.append(QString::fromUtf8(m_buffer.left(end)));
                m_buffer.remove(0, end + 1);
            }
        });
        m_process.start();
    }

    ~Helper()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // The helper's read() then returns 0 and it leaves its event loop. One that turns no loop,
        // as in the "hang" handler, has to be killed after five seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The output handler captures this, so the object must stay where it was built.
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;

    bool waitForLine(const QString &prefix, int timeoutMs = 10000)
    {
        // An exit also ends the wait, so a helper that fails to start its work does not cost the
        // full timeout; the second look at the lines tells success from exit or timeout.
        return spinUntil(
                   [&] {
                       return !linesStartingWith(prefix).isEmpty()
                           || m_process.state() == QProcess::NotRunning;
                   },
                   timeoutMs)
            && !linesStartingWith(prefix).isEmpty();
    }

    // Lines are never consumed, so a second wait for the same prefix succeeds at once on the old
    // line; count the result to tell repeated lines apart.
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : m_lines)
            if (line.startsWith(prefix))
                found.append(line);
        return found;
    }

    bool waitForExit(int timeoutMs = 10000)
    {
        return spinUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QProcess &process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
};

} // namespace vxtest
