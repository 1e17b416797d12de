/*
 * Runs shell scripts as the workflows of a custom cleaner step and checks what becomes of the
 * text. The script gets the text on its standard input, and its output replaces the text; when it
 * fails, hangs or gives no text, the text stays and the log says why. The fixture writes the
 * scripts, counts beeps through a desktop hook and puts the hook and the time-out back afterwards,
 * since both are shared by the process. A last case checks on its own how results are turned into
 * a string.
 */
#include "custom_cleaner_support.h"

#include "common/foundation/supportfolder.h"
#include "platform/core/attributes.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/dbus/workspace.h"
#include "src/engine/plugins/runautomatoraction.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace workflowstep_cases
{

using namespace customcleaner;
using namespace std::chrono_literals;

namespace
{

    // An invalid name leaves the parameter out altogether, which is how the "no name" row gets a
    // step that was never given a workflow.
    QVariantMap runWorkflow(const QVariant &name = {})
    {
        return step("vermilox.run.workflow",
            name.isValid() ? QVariantMap { { "workflow_name", name } } : QVariantMap {});
    }

    // One run of one workflow. The table functions below fill the fields in order, and the
    // trailing ones may be left out.
    struct WorkflowCase {
        const char *name;
        QVariant workflowName;
        QString input;
        QString expected;
        // A fragment of a line the run must log; none when empty.
        QString log = {};
        // Checked both ways: a row that leaves this false fails if the run beeps at all.
        bool beeps = false;
    };

    // Workflows are shell scripts written into the workflows folder of a data folder of the test's
    // own; beeps are counted instead of sounded.
    class WorkflowStep : public CustomCleanerTest
    {
    protected:
        void SetUp() override
        {
            CustomCleanerTest::SetUp();
            // The first hook stays empty; the second counts the beep and returns true. It holds a
            // pointer to this fixture.
            vx::Workspace::setDesktopHooks({ {}, [this] {
                                                ++beeps;
                                                return true;
                                            } });
        }
        void TearDown() override
        {
            // Must be cleared before the fixture goes away, as the hook points into it.
            vx::Workspace::setDesktopHooks({});
            // The time-out is static and would otherwise stay at the last value a case has set.
            RunAutomatorAction::setWorkflowTimeout(60s);
            CustomCleanerTest::TearDown();
        }

        // Writes the script under the given file name, extension included. The default permissions
        // let the owner run it; a case can leave that right out to get a file that cannot be
        // started.
        static QString addWorkflow(const QString &fileName, const QByteArray &script,
            QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        {
            const QString path
                = DirectoryLocations::applicationSupportSubDirectory("Workflows") + '/' + fileName;
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // The first line lets the system start the file directly as a shell script.
            file.write("#!/bin/sh\n" + script + "\n");
            // Linux refuses to execute a file that is still open for writing, so it has to be
            // closed before a run.
            file.close();
            file.setPermissions(permissions);
            return path;
        }

        void check(const QList<WorkflowCase> &cases)
        {
            for (const WorkflowCase &c : cases) {
                SCOPED_TRACE(c.name);
                const QString uuid = addCleaner({ runWorkflow(c.workflowName) });
                // Starts after the cleaner is added, so the lines looked at below come from the
                // run.
                vx::LogCapture log;
                // The counter belongs to the fixture and goes on from row to row, so it starts
                // again at zero here.
                beeps = 0;
                EXPECT_EQ(run(uuid, c.input), c.expected);
                EXPECT_EQ(beeps, c.beeps ? 1 : 0);
                if (!c.log.isEmpty()) {
                    EXPECT_TRUE(log.contains(c.log)) << log.lines().join(u'\n').toStdString();
                }
            }
        }

        int beeps = 0;
    };

    TEST_F(WorkflowStep, TheWorkflowsOutputReplacesTheText)
    {
        // With exec the tool takes the place of the shell, so the exit status is the tool's own.
        addWorkflow("upper.workflow", "exec tr a-z A-Z");
        addWorkflow("quote.workflow", "exec sed 's/^/> /'");
        // This script never reads its input. The row for it sends 1 << 20, or 1048576, characters,
        // far more than a pipe usually holds, so the run must neither wait for them to be read nor
        // fail because they were not.
        addWorkflow("greet.workflow", "echo hello");
        // Reads everything and prints nothing with status 0. That is a success with an empty
        // result, not a failure that keeps the text.
        addWorkflow("swallow.workflow", "cat >/dev/null");
        check({
            { "by name", "upper", "abc\ndef", "ABC\nDEF" },
            { "by name with its extension", "upper.workflow", "abc", "ABC" },
            { "text beyond ASCII goes both ways as UTF-8", "quote", "naïve ✓\nzoë",
                "> naïve ✓\n> zoë" },
            { "a workflow that reads nothing still gives its output", "greet",
                QString(1 << 20, u'x'), "hello\n" },
            { "an empty output is an empty text", "swallow", "abc", "" },
        });
    }

    TEST_F(WorkflowStep, AWorkflowThatCannotGiveAResultLeavesTheTextAsItWas)
    {
        addWorkflow("upper.workflow", "exec tr a-z A-Z");
        // Reads its input to the end first, so the status 3 is the one thing that goes wrong. The
        // log line must carry the status and what was written to standard error.
        addWorkflow("fails.workflow", "cat >/dev/null; echo 'no luck' >&2; exit 3");
        // The shell sends the signal to itself, so it ends without an exit status.
        addWorkflow("crashes.workflow", "kill -SEGV $$");
        // Prints the bytes 0xFF and 0xFE, which occur nowhere in valid UTF-8.
        addWorkflow("binary.workflow", "printf '\\377\\376'");
        // The same script as "upper" without the right to execute, so the difference lies in
        // starting it.
        addWorkflow("plain.workflow", "exec tr a-z A-Z", QFile::ReadOwner | QFile::WriteOwner);
        // The path "../Workflows/upper" leads back to a workflow that does exist, so that row
        // passes only if the name is refused for its path.
        check({
            { "no workflow of that name", "missing", "abc", "abc", "Could not find workflow: " },
            { "no name", QVariant(), "abc", "abc", "Could not find workflow: " },
            { "a name that leads out of the folder", "../Workflows/upper", "abc", "abc",
                "Could not find workflow: ../Workflows/upper" },
            { "a failure with its status and what it said", "fails", "abc", "abc",
                "ended with status 3: no luck" },
            { "a crash", "crashes", "abc", "abc", "runWorkflowAtURL Error: The workflow" },
            { "a file that is not executable", "plain", "abc", "abc", "could not be started" },
            { "an output that is no text beeps", "binary", "abc", "abc", "gave no text", true },
        });
    }

    // Whether the process has ended (a zombie waiting to be reaped has); waits a little, as a
    // killed process takes a moment to go.
    bool processEnds(const QString &pid)
    {
        QDeadlineTimer deadline(5s);
        do {
            // The kernel keeps this file as long as the process has an entry; when it cannot be
            // opened, the process is gone.
            QFile stat("/proc/" + pid + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            const QByteArray line = stat.readAll();
            // The line reads like "42 (sh) Z 1": the state stands two characters behind the
            // closing parenthesis. The last one is sought because a program name may contain
            // parentheses itself.
            const qsizetype close = line.lastIndexOf(')');
            if (close >= 0 && line.mid(close + 2, 1) == "Z")
                return true;
            QThread::msleep(10);
        } while (!deadline.hasExpired());
        return false;
    }

    TEST_F(WorkflowStep, AWorkflowPastItsTimeOutIsEndedWithEverythingItStarted)
    {
        // The script starts a sleep in the background, writes down its process id and waits. The
        // sleep lasts 120 seconds, far longer than this case looks for it, so it is gone in time
        // only if it was ended along with the script.
        const QString pidFile = DirectoryLocations::applicationSupportDirectory() + "/background";
        // The file appears whole or not at all.
        addWorkflow("hangs.workflow",
            "sleep 120 & echo $! > '" + pidFile.toUtf8() + ".new' && mv '" + pidFile.toUtf8()
                + ".new' '" + pidFile.toUtf8() + "'; wait");
        // A busy machine may end the workflow before it started its job: a longer time-out then.
        for (const std::chrono::milliseconds timeout : { 300ms, 3000ms, 15000ms }) {
            // Without this, a file from the round before would pass for one written in this round.
            QFile::remove(pidFile);
            RunAutomatorAction::setWorkflowTimeout(timeout);
            check({ { "timed out", "hangs", "abc", "abc",
                QStringLiteral("did not finish within %1 ms").arg(timeout.count()) } });
            // The job is known to have started, so the longer time-outs are not needed.
            if (QFile::exists(pidFile))
                break;
        }

        // The flag tells other processes that no workflow runs any more.
        EXPECT_EQ(vx::Pasteboard::named("VermiloxRunningAutomatorWorkflow")
                      .stringForType(vx::PasteboardTypeString),
            "NO");
        QFile background(pidFile);
        ASSERT_TRUE(background.open(QIODevice::ReadOnly));
        const QString pid = QString::fromLatin1(background.readAll().trimmed());
        // With an empty id the path would become /proc//stat, which is the system's own file and
        // never goes away.
        ASSERT_FALSE(pid.isEmpty());
        EXPECT_TRUE(processEnds(pid)) << "the workflow's background job outlived it";
    }

    TEST_F(WorkflowStep, AnUnchangedTextKeepsItsStylesAndAChangedOneTakesTheFirstCharacters)
    {
        addWorkflow("same.workflow", "exec cat");
        addWorkflow("upper.workflow", "exec tr a-z A-Z");
        const QString underline = QString::fromLatin1(vx::UnderlineStyleAttributeName);
        vx::AttributedString text("abc");
        // Underlines the b alone: the range starts at 1 and is 1 long.
        text.addAttribute(underline, 1, { 1, 1 });

        // The output equals the input, so the underline on b must still be there.
        EXPECT_EQ(run(addCleaner({ runWorkflow("same") }), text), text);
        const vx::AttributedString changed = run(addCleaner({ runWorkflow("upper") }), text);
        // Changed text takes the attributes of the first character. The a has none, so "ABC" comes
        // out plain and the underline of b is gone.
        EXPECT_EQ(changed, vx::AttributedString("ABC"));
    }

    TEST(WorkflowResults, StringsAndListsOfStringsAreText)
    {
        // A single string is taken as it is; in a list each string gets a line feed after it, and
        // the number 7 is left out.
        EXPECT_EQ(RunAutomatorAction::convertResultsToString(QString("a")), "a");
        EXPECT_EQ(
            RunAutomatorAction::convertResultsToString(QVariantList { "a", 7, "b" }), "a\nb\n");
        // Null stands for no text, which differs from an empty string: an empty output is a valid
        // result that replaces the text.
        EXPECT_TRUE(RunAutomatorAction::convertResultsToString(QByteArray("\xff")).isNull());
        EXPECT_TRUE(
            RunAutomatorAction::convertResultsToString(QVariantMap { { "a", "b" } }).isNull());
    }

} // namespace

} // namespace workflowstep_cases
