// The main application killed while a document window is open: its record holds every
// thread's whole stack, GUI threads included, as gdb sees them.

#include "applicationreporting.h"

#include <QStandardPaths>
#include <QThread>

namespace
{

using vxcrashtest::ApplicationReportingTest;

// Whether the process shows a window on the display, waiting up to the time-out.
bool waitForWindowOf(qint64 pid, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
            { "search", "--onlyvisible", "--pid", QString::number(pid), "--name", "notes" });
        if (search.waitForFinished(5000) && search.exitCode() == 0
            && !search.readAllStandardOutput().trimmed().isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

TEST_F(ApplicationReportingTest,
    AnApplicationWithADocumentWindowKilledByASignalIsReportedWithWholeStacks)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (!gdbAvailable() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs gdb and xdotool";
    writeDefaults(true);
    const QString document = m_home.filePath("notes.txt");
    writeFile(document, "Some  text\twith\n\n\nblank lines.\n");
    std::unique_ptr<QProcess> application = startProgram({ document }, 60000, true);
    ASSERT_TRUE(waitForWindowOf(application->processId(), 30000)) << "no document window";
    GdbCrashView seen;
    ASSERT_NO_FATAL_FAILURE(crashUnderGdb(*application, &seen));
    expectWholeStacks(seen);
}

} // namespace
