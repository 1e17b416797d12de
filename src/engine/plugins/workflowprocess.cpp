/*
 * Starts an executable as a child process, feeds it bytes on standard input and hands back what it
 * printed, or an error telling which stage went wrong. One deadline covers starting and finishing,
 * so a slow start leaves less time for the work. Output is returned only once a failed start, a
 * time-out, a crash and a non-zero status are ruled out.
 */
#include "src/engine/plugins/workflowprocess.h"

#include "platform/core/format.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <climits>
#include <signal.h>
#include <unistd.h>

namespace
{

// What a workflow said about its failure, shortened to what fits a log line.
QString complaint(QProcess &process)
{
    constexpr qsizetype longest = 500;
    const QString said = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (said.isEmpty())
        return QString("");
    return QStringLiteral(": ") + (said.size() > longest ? said.left(longest) + u'…' : said);
}

vx::Error workflowError(WorkflowProcess::ErrorCode code, const QString &description)
{
    return vx::Error(WorkflowProcess::ErrorDomain, code, description);
}

// With a time-out of 5000 ms and a start that took 200, 4800 remain. The lower bound keeps out -1,
// which QProcess takes as waiting without limit.
int milliseconds(QDeadlineTimer deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}

} // namespace

std::optional<QByteArray> WorkflowProcess::run(const QString &path, const QByteArray &input,
    std::chrono::milliseconds timeout, vx::Error *error)
{
    const auto fail = [&](ErrorCode code, const QString &description) {
        if (error)
            *error = workflowError(code, description);
        return std::nullopt;
    };

    QDeadlineTimer deadline(timeout);
    QProcess process;
    // An absolute path, so the program is never looked for on PATH.
    process.setProgram(QFileInfo(path).absoluteFilePath());
    // A process group of its own, so that a time-out ends whatever the workflow started too.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(milliseconds(deadline)))
        return fail(CannotStartError,
            vx::format("The workflow %@ could not be started: %@", path, process.errorString()));

    process.write(input);
    // The workflow sees the end of its input only after this; one that reads to the end would
    // otherwise wait until the time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(milliseconds(deadline))
        && process.state() != QProcess::NotRunning) {
        // The negative id addresses the whole group. It must be read while the process runs:
        // afterwards processId is 0, and signalling 0 would hit the engine's own group.
        if (::kill(-pid_t(process.processId()), SIGKILL) != 0)
            process.kill();
        process.waitForFinished();
        return fail(TimedOutError,
            vx::format(
                "The workflow %@ did not finish within %@ ms", path, qint64(timeout.count())));
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return fail(CrashedError, vx::format("The workflow %@ crashed", path) + complaint(process));
    if (process.exitCode() != 0)
        return fail(FailedError,
            vx::format("The workflow %@ ended with status %@", path, qint64(process.exitCode()))
                + complaint(process));
    if (error)
        *error = vx::Error();
    return process.readAllStandardOutput();
}
