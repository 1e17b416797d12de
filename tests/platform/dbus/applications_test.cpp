/*
 * Runs a real helper program on the session bus and checks how applications are found, launched,
 * told apart, quit and asked to open files or addresses. The launch test starts the helper through
 * Workspace under its fixed identifier, which has to be free beforehand and is freed again at its
 * end; the other tests that need a process start it as a child under a unique identifier. What the
 * helper says about itself in reply to the "info" event is compared with what RunningApplications
 * sees from outside. The opener test changes the PATH of this very process and restores it right
 * after the call.
 */
#include "platform/core/log.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/eventclient.h"
#include "platform/dbus/runningapplications.h"
#include "platform/dbus/workspace.h"
#include "tests/platform/dbus/ipctestsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

namespace
{

// The helper's own bundle identifier: Workspace finds "vxipchelper" from it.
const QString HelperBundleId = QStringLiteral("com.quillfen.vxipchelper");

QVariantMap info(const QString &bundleId)
{
    // A function that returns a value cannot hold a fatal assertion, so a failed send is recorded
    // and the caller goes on with an empty map, in which "pid " reads as 0 and a list as empty.
    Error error;
    const auto reply = EventClient::send(
        bundleId, QStringLiteral("Vxts"), QStringLiteral("info"), {}, true, 10000, &error);
    EXPECT_TRUE(reply) << error.localizedDescription().toStdString();
    return reply.value_or(QVariantMap());
}

TEST(Workspace, ExecutableNameComesFromTheBundleIdentifier)
{
    // The own prefix "com.quillfen." is dropped and the dots after it vanish, while a foreign
    // identifier keeps all its parts. In the last row "./../bin/sh" is left after the prefix and
    // becomes "binsh": the result holds no separator, so an identifier cannot lead to a path
    // elsewhere.
    const std::pair<const char *, const char *> cases[] = {
        { "com.quillfen.vermilox7", "vermilox7" },
        { "com.quillfen.vermilox7.agent", "vermilox7agent" },
        { "com.quillfen.VermiloxMenu", "VermiloxMenu" },
        { "org.example.tool", "orgexampletool" },
        { "com.quillfen../../bin/sh", "binsh" },
    };
    for (const auto &[bundleId, executable] : cases)
        EXPECT_EQ(Workspace::executableName(QLatin1String(bundleId)), QLatin1String(executable))
            << bundleId;
    EXPECT_EQ(Workspace::findExecutable(HelperBundleId), vxtest::helperPath());

    Error error;
    EXPECT_FALSE(Workspace::launchApplication(
        QStringLiteral("com.quillfen.vxnosuchprogram"), {}, true, &error));
    EXPECT_EQ(error.code, EventNoSuchProcess);
}

// Launch hidden, see the second launch forwarded, then quit politely.
TEST(Workspace, LaunchesHiddenTakesLaterLaunchesAndQuitsPolitely)
{
    // A leftover instance would already hold the identifier, and the arguments and hidden state
    // read below would belong to some other launch.
    ASSERT_FALSE(RunningApplications::isRunning(HelperBundleId))
        << "a helper from an earlier run is still alive";
    Error error;
    ASSERT_TRUE(Workspace::launchApplication(
        HelperBundleId, { QStringLiteral("serve"), QStringLiteral("--agent") }, true, &error))
        << error.localizedDescription().toStdString();
    // Nothing waits between the launch and this check: a launch that reports success has to leave
    // the application already visible on the bus.
    ASSERT_TRUE(RunningApplications::isRunning(HelperBundleId));

    const QVariantMap first = info(HelperBundleId);
    EXPECT_EQ(first.value(QStringLiteral("argv")).toStringList(),
        (QStringList { QStringLiteral("serve"), QStringLiteral("--agent") }));
    EXPECT_TRUE(first.value(QStringLiteral("hidn")).toBool());
    // The keys are four characters long and padded, so the space in "pid " counts; without it the
    // lookup finds nothing and gives 0.
    const qint64 pid = first.value(QStringLiteral("pid ")).toLongLong();
    EXPECT_EQ(RunningApplications::processIdentifier(HelperBundleId), pid);
    EXPECT_EQ(RunningApplications::processIdentifiers(HelperBundleId), QList<qint64> { pid });
    // It outlives the launch, so it holds none of this process's input, nor an output that is a
    // pipe: whoever reads that pipe would wait for the application's end as well.
    const auto openAs = [](qint64 process, int fd) {
        // Under /proc each open descriptor is a link to what it is open on, which lets the test
        // look at another process's input and outputs.
        return QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(process).arg(fd));
    };
    EXPECT_EQ(openAs(pid, 0), QStringLiteral("/dev/null"));
    for (int fd : { 1, 2 }) {
        struct stat own;
        ASSERT_EQ(::fstat(fd, &own), 0);
        // What is expected depends on how the tests are run: with output to a terminal or a file
        // the application keeps the same target, with output collected through a pipe or a socket
        // it gets /dev/null.
        const bool pipe = S_ISFIFO(own.st_mode) || S_ISSOCK(own.st_mode);
        EXPECT_EQ(openAs(pid, fd), pipe ? QStringLiteral("/dev/null") : openAs(::getpid(), fd))
            << "descriptor " << fd;
    }

    // A second launch hands its arguments to the running instance and ends.
    vxtest::Helper second({ QStringLiteral("serve"), QStringLiteral("again") });
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.linesStartingWith(QStringLiteral("forwarded")).size(), 1);
    const QVariantMap after = info(HelperBundleId);
    EXPECT_EQ(after.value(QStringLiteral("pid ")).toLongLong(), pid);
    // The forwarded list is the second process's whole one, in order. "--watch-stdin" is not
    // passed above; it comes with vxtest::Helper, which the first launch did not go through.
    EXPECT_EQ(after.value(QStringLiteral("fwd ")).toList().value(0).toStringList(),
        (QStringList {
            QStringLiteral("serve"), QStringLiteral("again"), QStringLiteral("--watch-stdin") }));

    // One the running instance refuses ends with its reason, and is not taken.
    vxtest::Helper refused({ QStringLiteral("serve"), QStringLiteral("refuse-me") });
    ASSERT_TRUE(refused.waitForExit());
    EXPECT_EQ(
        refused.linesStartingWith(QStringLiteral("refused: no launch may ask that")).size(), 1);
    // Still one entry, that of the launch with "again".
    EXPECT_EQ(info(HelperBundleId).value(QStringLiteral("fwd ")).toList().size(), 1);

    ASSERT_TRUE(RunningApplications::terminate(HelperBundleId, 10000, &error))
        << error.localizedDescription().toStdString();
    EXPECT_FALSE(RunningApplications::isRunning(HelperBundleId));
}

// A quit event ends a helper by itself; one that ignores it is ended by SIGTERM.
TEST(RunningApplications, TerminateQuitsPolitelyThenSendsSigterm)
{
    // QProcess reports a process ended by a signal as CrashExit, so the exit status tells which of
    // the two ways ended the helper.
    const std::pair<bool, QProcess::ExitStatus> cases[]
        = { { false, QProcess::NormalExit }, { true, QProcess::CrashExit } };
    for (const auto &[ignoresQuit, howItEnds] : cases) {
        const QString bundleId = vxtest::uniqueBundleId();
        QStringList arguments { QStringLiteral("serve"), QStringLiteral("--bundle-id"), bundleId };
        if (ignoresQuit)
            arguments.append(QStringLiteral("--ignore-quit"));
        vxtest::Helper helper(arguments);
        ASSERT_TRUE(helper.waitForLine(QStringLiteral("ready")));
        // The helper is up, so the wait has to run out its 100 ms and say no.
        EXPECT_FALSE(RunningApplications::waitUntilGone(bundleId, 100));

        Error error;
        ASSERT_TRUE(RunningApplications::terminate(bundleId, 1000, &error))
            << error.localizedDescription().toStdString();
        ASSERT_TRUE(helper.waitForExit());
        EXPECT_EQ(helper.process().exitStatus(), howItEnds) << "ignores quit: " << ignoresQuit;
        EXPECT_FALSE(RunningApplications::isRunning(bundleId));
        // With the helper gone the same identifier gives the answers for nothing running: the wait
        // runs out, the process identifier is 0.
        EXPECT_FALSE(RunningApplications::waitUntilRunning(bundleId, 100));
        EXPECT_EQ(RunningApplications::processIdentifier(bundleId), 0);
        EXPECT_TRUE(RunningApplications::terminate(bundleId, 100)); // nothing runs: nothing to do
    }
}

TEST(RunningApplications, EventsGoToTheLastInstance)
{
    // Several processes can stand under one identifier, the first owning the bus name and the
    // later ones queued behind it. D-Bus itself delivers a call on the name to the owner, so
    // reaching the last instance means addressing its own connection. The owner has to be ready
    // before the second starts, or their order would be left to chance.
    const QString bundleId = vxtest::uniqueBundleId();
    vxtest::Helper owner({ QStringLiteral("serve"), QStringLiteral("--bundle-id"), bundleId });
    ASSERT_TRUE(owner.waitForLine(QStringLiteral("ready")));
    vxtest::Helper queued({ QStringLiteral("serve"), QStringLiteral("--bundle-id"), bundleId,
        QStringLiteral("--queue") });
    ASSERT_TRUE(queued.waitForLine(QStringLiteral("ready")));

    EXPECT_EQ(RunningApplications::processIdentifiers(bundleId),
        (QList<qint64> { owner.pid(), queued.pid() }));
    EXPECT_EQ(RunningApplications::processIdentifier(bundleId), queued.pid());
    EXPECT_EQ(info(bundleId).value(QStringLiteral("pid ")).toLongLong(), queued.pid());

    queued.kill();
    // The bus notices the death of a process a little later than kill() returns, hence the wait
    // before the owner is expected to be the last instance again.
    ASSERT_TRUE(vxtest::spinUntil(
        [&] { return RunningApplications::processIdentifier(bundleId) == owner.pid(); }));
    EXPECT_EQ(info(bundleId).value(QStringLiteral("pid ")).toLongLong(), owner.pid());
}

TEST(Workspace, OpenFileRefusesMissingFilesAndOpenURLNonAddresses)
{
    QTemporaryDir dir;
    Error error;
    EXPECT_FALSE(Workspace::openFile(dir.filePath(QStringLiteral("missing.txt")), &error));
    EXPECT_EQ(error.code, EventParameterError);
    // Both refusals carry the same code, so the error is emptied to keep the second check from
    // passing on the first one's result.
    error = Error();
    EXPECT_FALSE(Workspace::openURL(QUrl(QStringLiteral("no scheme here")), &error));
    EXPECT_EQ(error.code, EventParameterError);
}

// Without a desktop service of the GUI, the desktop's opener is run: xdg-open where it is
// installed, else gio, which follows the same choice of application; with neither, the caller
// is told instead of nothing happening.
TEST(Workspace, OpenURLRunsTheDesktopsOpenerOrSaysThereIsNone)
{
    Workspace::setDesktopHooks({});
    const QByteArray savedPath = qgetenv("PATH");
    const struct {
        QStringList openers;
        QStringList expected; // the opener's name and its arguments; empty: no opener
    } cases[] = {
        { { "xdg-open", "gio" }, { "xdg-open", "%URL" } },
        { { "gio" }, { "gio", "open", "%URL" } },
        { {}, {} },
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString asked = dir.filePath(QStringLiteral("asked"));
        for (const QString &name : c.openers) {
            QFile script(dir.filePath(name));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" > "
                                        "'%1.part'\n/bin/mv '%1.part' '%1'\n")
                             .arg(asked)
                             .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Only the temporary directory is searched, so an xdg-open or gio installed on the machine
        // cannot answer for a row that leaves it out.
        qputenv("PATH", QFile::encodeName(dir.path()));
        const QUrl url
            = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Manual with spaces.pdf")));
        Error error;
        const bool opened = Workspace::openURL(url, &error);
        // Restored before the first check that can leave the loop or the test.
        qputenv("PATH", savedPath);
        const QString name = c.openers.join(QLatin1Char(','));
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(opened) << name.toStdString();
            EXPECT_EQ(error.code, EventNoSuchProcess);
            continue;
        }
        ASSERT_TRUE(opened) << name.toStdString() << error.localizedDescription().toStdString();
        // The opener runs detached and tells nothing when it is done: look again every tick.
        QTimer tick;
        tick.start(20);
        ASSERT_TRUE(vxtest::spinUntil([&] { return QFile::exists(asked); })) << name.toStdString();
        QFile answer(asked);
        ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
        QStringList expected = c.expected;
        // For gio the list becomes "gio", "open" and one address ending in
        // "Manual%20with%20spaces.pdf": the spaces travel encoded and do not split the argument.
        expected.replaceInStrings(QStringLiteral("%URL"), url.toString(QUrl::FullyEncoded));
        EXPECT_EQ(QString::fromUtf8(answer.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            expected);
    }
}

} // namespace
