/*
 * Drives the offer to move the application into an Applications folder, from the question to the
 * copy, the trash and the relaunch. The fixture lays out real files in a temporary folder, while
 * starting programs, ending the process and asking the user are replaced by functions that record
 * the call and give a prepared answer. A test first arranges files, answers and environment, then
 * calls mover(), and finally compares the files on disk with what was recorded. The version file
 * inside each copy tells which one ended up where.
 */
#include "apptestsupport.h"

#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "platform/desktop/trash.h"
#include "src/app/move/movetoapplications.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

using Environment = MoveToApplications::Environment;

// Answers the offer with a button and the state of its check box.
class OfferAnswers : public AppAlerts
{
public:
    // Plain alerts, such as the one after a failed copy, get the answer 0 whatever the button
    // field holds.
    int runModal(const Alert &alert) override
    {
        shown.append(alert);
        return 0;
    }
    // The string argument is ignored; the state of the check box goes back through the pointer,
    // which therefore must not be null.
    int runModalWithSuppression(const Alert &alert, const QString &, bool *suppressed) override
    {
        shown.append(alert);
        *suppressed = checkBox;
        return button;
    }
    // 0 accepts the move and 1 declines it, so a test that leaves the default goes ahead with the
    // move.
    int button = 0;
    bool checkBox = false;
    // Both kinds of alert land here in the order shown, so after a failed move the offer is at
    // index 0 and the error at index 1.
    QList<Alert> shown;
};

QString readFile(const QString &path)
{
    // A file that cannot be opened reads as an empty string, so comparing with "old" or "new" also
    // fails when the file is missing.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A downloaded unpacked copy, an Applications folder in the home folder and a system one, all
// in a temporary folder; what the move starts and whether it ends the process are recorded.
class MoveTest : public ::testing::Test
{
protected:
    MoveTest()
        : defaults(apptest::uniqueDomain())
        , answers(std::make_shared<OfferAnswers>())
    {
        // The alerts are installed for the whole process, and the fixture keeps its own pointer so
        // that tests can change the answers and read what was shown.
        AppAlerts::install(answers);
        // This copy carries the version "new" and the tests install others as "old", which makes
        // the two distinguishable after a move.
        bundle = makeApp(root.filePath(QStringLiteral("Downloads/Vermilox")), "new");
        // Both Applications folders start out empty. Tests that want the home folder as
        // destination have to put an application into it first.
        QDir().mkpath(root.filePath(QStringLiteral("home/Applications")));
        QDir().mkpath(root.filePath(QStringLiteral("opt")));
        environment.bundlePath = bundle;
        environment.homeApplications = root.filePath(QStringLiteral("home/Applications"));
        environment.localApplications = root.filePath(QStringLiteral("opt"));
        environment.downloadFolders = { root.filePath(QStringLiteral("Downloads")) };
        environment.processIdentifier = 4242;
        // The status is read when the call happens, so a test can still change runStatus after the
        // fixture is built.
        environment.run = [this](const QString &program, const QStringList &arguments) {
            ran.append(QStringList { program } + arguments);
            return runStatus;
        };
        environment.startDetached = [this](const QString &program, const QStringList &arguments) {
            started.append(QStringList { program } + arguments);
            return true;
        };
        // The comparison is by exact string; with runningCopy left empty, no real path counts as
        // running.
        environment.isRunningAt = [this](const QString &path) { return path == runningCopy; };
        // Counting replaces the end of the process, so control returns to the mover and the test
        // can go on checking.
        environment.exit = [this] { ++exits; };
    }
    // Takes this fixture's answers out again, so that they are not left installed for the next
    // test.
    ~MoveTest() override { AppAlerts::install(nullptr); }

    // An unpacked application: an AppRun and a version file.
    static QString makeApp(const QString &folder, const QByteArray &version)
    {
        apptest::writeFile(folder + QStringLiteral("/AppRun"), "#!/bin/sh\n");
        // The execute bit is set explicitly because writing the file does not give it, and the
        // move test checks that it survives the copy.
        QFile::setPermissions(folder + QStringLiteral("/AppRun"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        apptest::writeFile(folder + QStringLiteral("/usr/share/version"), version);
        return folder;
    }
    // Builds a new mover for each call, so whatever a test changed in the environment beforehand
    // applies to the next call.
    MoveToApplications mover() { return MoveToApplications(defaults, environment); }
    QStringList siblingsOf(const QString &folder) const
    {
        // Hidden entries are included so that a leftover temporary copy would show up even under a
        // dot name. QDir sorts by name, which the expected lists rely on.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root;
    vx::UserDefaults defaults;
    std::shared_ptr<OfferAnswers> answers;
    QString bundle;
    Environment environment;
    QList<QStringList> ran;
    QList<QStringList> started;
    int runStatus = 0;
    QString runningCopy;
    // One exit is expected after a relaunch or a switch to a running copy, none when the
    // application stays where it is.
    int exits = 0;
};

TEST(MoveToApplicationsQuoting, PathWithQuoteSurvivesTheShell)
{
    const QString path = QStringLiteral("/tmp/it's here/App");
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    const QString quoted = MoveToApplications::shellQuotedString(path);
    EXPECT_EQ(quoted, QStringLiteral("'/tmp/it'\\''s here/App'"));
    QProcess shell;
    // A real shell has to give back the same path. printf %s adds no newline, so the output can be
    // compared as it is.
    shell.start(
        QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("printf %s ") + quoted });
    ASSERT_TRUE(shell.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), path);
}

TEST(MoveToApplicationsBundle, OnlyARelocatableCopyHasABundle)
{
    QTemporaryDir root;
    const QString unpacked = root.filePath(QStringLiteral("Vermilox"));
    apptest::writeFile(unpacked + QStringLiteral("/AppRun"), "#!/bin/sh\n");
    // The bundle is found from the path of the executable: usr/bin below a folder holding an
    // AppRun leads to that folder.
    EXPECT_EQ(MoveToApplications::relocatableBundlePath(
                  unpacked + QStringLiteral("/usr/bin/vermilox7"), {}),
        unpacked);
    // A build folder without an AppRun has no bundle, and the empty path in turn means that no
    // move is offered.
    EXPECT_EQ(MoveToApplications::relocatableBundlePath(
                  root.filePath(QStringLiteral("build/bin/vermilox7")), {}),
        QString());
    // With an image path given, the image is the bundle and not the mount point the executable
    // runs from. The image file does not have to exist for this.
    EXPECT_EQ(
        MoveToApplications::relocatableBundlePath(QStringLiteral("/tmp/.mount_x/usr/bin/vermilox7"),
            root.filePath(QStringLiteral("Vermilox.AppImage"))),
        root.filePath(QStringLiteral("Vermilox.AppImage")));
}

TEST_F(MoveTest, NoOfferInsideAnApplicationsFolderOrWhenSuppressed)
{
    // The media/disk row is in neither configured folder; lying in a folder called Applications is
    // enough to rule out the offer. An empty path stands for a copy without a bundle.
    struct Case {
        QString bundle;
        bool offered;
    } cases[] = {
        { bundle, true },
        { environment.homeApplications + QStringLiteral("/Vermilox"), false },
        { environment.localApplications + QStringLiteral("/Vermilox.AppImage"), false },
        { root.filePath(QStringLiteral("media/disk/Applications/Vermilox.AppImage")), false },
        { QString(), false },
    };
    for (const Case &c : cases) {
        environment.bundlePath = c.bundle;
        EXPECT_EQ(mover().shouldOffer(), c.offered) << qPrintable(c.bundle);
    }
    // The loop left an empty bundle path, which alone would prevent the offer. Restoring it makes
    // the suppress key the one reason left.
    environment.bundlePath = bundle;
    defaults.setBool(true, MoveToApplications::SuppressKey);
    EXPECT_FALSE(mover().shouldOffer());
}

TEST_F(MoveTest, DestinationIsTheHomeFolderOnlyWhenItHoldsAnApplication)
{
    MoveToApplications::Destination destination = mover().destination();
    EXPECT_FALSE(destination.inHome);
    // The mover reports the folder with symbolic links resolved, so the expected path is made
    // canonical as well; a temporary folder may be reached through a link.
    EXPECT_EQ(destination.path,
        QDir(environment.localApplications).canonicalPath() + QStringLiteral("/Vermilox"));
    EXPECT_EQ(
        mover().offerMessage(destination), QStringLiteral("Move to the Applications folder?"));
    EXPECT_EQ(mover().offerInformativeText(destination),
        QStringLiteral(
            "I can move myself to the Applications folder if you'd like. This will keep your "
            "Downloads folder uncluttered."));

    // A single application in the home folder is enough to turn the destination from the system
    // folder to this one.
    apptest::writeFile(environment.homeApplications + QStringLiteral("/Other.AppImage"), "elf");
    destination = mover().destination();
    EXPECT_TRUE(destination.inHome);
    EXPECT_EQ(destination.path,
        QDir(environment.homeApplications).canonicalPath() + QStringLiteral("/Vermilox"));
    EXPECT_EQ(mover().offerMessage(destination),
        QStringLiteral("Move to the Applications folder in your home folder?"));

    // Set by hand to reach the wording for a folder the user cannot write to; the note is added at
    // the end of the text.
    destination.needsAuthorization = true;
    EXPECT_TRUE(
        mover()
            .offerInformativeText(destination)
            .endsWith(QStringLiteral("Note that this will require an administrator password.")));
}

TEST_F(MoveTest, DecliningWithTheCheckBoxSuppressesLaterOffers)
{
    // Three calls give two alerts: the first refusal leaves the box unchecked, so the second call
    // asks again; that one stores the suppress key, and the third shows nothing.
    answers->button = 1;
    mover().offerToMove();
    EXPECT_EQ(answers->shown.size(), 1);
    EXPECT_FALSE(defaults.boolForKey(MoveToApplications::SuppressKey));
    answers->checkBox = true;
    mover().offerToMove();
    EXPECT_TRUE(defaults.boolForKey(MoveToApplications::SuppressKey));
    mover().offerToMove();
    EXPECT_EQ(answers->shown.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(bundle));
    EXPECT_EQ(exits, 0);
}

TEST_F(MoveTest, MoveReplacesTheInstalledCopyAndRelaunchesFromTheNewPlace)
{
    // Without an application here the move would go to the system folder and miss the old copy
    // installed below.
    apptest::writeFile(environment.homeApplications + QStringLiteral("/Other.AppImage"), "elf");
    const QString installed
        = makeApp(environment.homeApplications + QStringLiteral("/Vermilox"), "old");
    // The capture has to exist before the move for the message to be found in it.
    vx::LogCapture log;
    mover().offerToMove();

    EXPECT_EQ(readFile(installed + QStringLiteral("/usr/share/version")), QStringLiteral("new"));
    EXPECT_TRUE(QFileInfo(installed + QStringLiteral("/AppRun")).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(bundle));
    // The old copy went to the trash, not away; nothing of the move is left beside it.
    EXPECT_EQ(
        readFile(vx::Trash::homeTrash() + QStringLiteral("/files/Vermilox/usr/share/version")),
        QStringLiteral("old"));
    EXPECT_EQ(siblingsOf(environment.homeApplications),
        (QStringList { QStringLiteral("Other.AppImage"), QStringLiteral("Vermilox") }));
    EXPECT_TRUE(log.contains(QStringLiteral("INFO -- Moving myself to the Applications folder")));

    ASSERT_EQ(started.size(), 1);
    const QString canonical
        = QDir(environment.homeApplications).canonicalPath() + QStringLiteral("/Vermilox");
    // The relaunch waits for this process to end: kill -0 sends no signal but reports whether
    // process 4242 still exists, and the loop asks again every 0.1 seconds. The new copy then
    // starts from a background shell, its path quoted for that shell.
    EXPECT_EQ(started.at(0),
        (QStringList { QStringLiteral("/bin/sh"), QStringLiteral("-c"),
            QStringLiteral("(while /bin/kill -0 4242 >/dev/null 2>&1; do /bin/sleep 0.1; done; '")
                + canonical + QStringLiteral("/AppRun') &") }));
    EXPECT_EQ(exits, 1);
}

TEST_F(MoveTest, FailedCopyLeavesBothCopiesWhereTheyWere)
{
    apptest::writeFile(environment.homeApplications + QStringLiteral("/Other.AppImage"), "elf");
    const QString installed
        = makeApp(environment.homeApplications + QStringLiteral("/Vermilox"), "old");
    // Something no copy can take along.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(bundle + QStringLiteral("/usr/pipe")).constData(), 0600), 0);
    // The offer is accepted and the copy then fails on the pipe, so the move has to stop before it
    // touches the installed copy.
    vx::LogCapture log;
    mover().offerToMove();

    // Had the old copy been trashed before the new one was complete, this would read as empty.
    EXPECT_EQ(readFile(installed + QStringLiteral("/usr/share/version")), QStringLiteral("old"));
    EXPECT_EQ(readFile(bundle + QStringLiteral("/usr/share/version")), QStringLiteral("new"));
    EXPECT_EQ(siblingsOf(environment.homeApplications),
        (QStringList { QStringLiteral("Other.AppImage"), QStringLiteral("Vermilox") }));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR -- Could not copy myself to")));
    // The offer comes first and the error second; the assertion protects the access to index 1.
    ASSERT_EQ(answers->shown.size(), 2);
    EXPECT_EQ(
        answers->shown.at(1).title, QStringLiteral("Could not move to the Applications folder"));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(exits, 0);
}

TEST_F(MoveTest, RunningCopyAtTheDestinationIsSwitchedTo)
{
    apptest::writeFile(environment.homeApplications + QStringLiteral("/Other.AppImage"), "elf");
    const QString installed
        = makeApp(environment.homeApplications + QStringLiteral("/Vermilox"), "old");
    // Has to be the canonical path, since the fixture compares it by string with the one the mover
    // asks about.
    runningCopy = QDir(environment.homeApplications).canonicalPath() + QStringLiteral("/Vermilox");
    mover().offerToMove();
    EXPECT_EQ(readFile(installed + QStringLiteral("/usr/share/version")), QStringLiteral("old"));
    EXPECT_TRUE(QFileInfo::exists(bundle));
    // The running copy is started directly, without the shell that waits, and nothing is copied or
    // trashed.
    EXPECT_EQ(started, (QList<QStringList> { { runningCopy + QStringLiteral("/AppRun") } }));
    EXPECT_EQ(exits, 1);
}

TEST_F(MoveTest, PrivilegedCopyReplacesOnlyAfterTheCopySucceeded)
{
    const QString installed
        = makeApp(environment.localApplications + QStringLiteral("/Vermilox"), "old");
    MoveToApplications::Destination destination = mover().destination();
    destination.needsAuthorization = true;
    // The privileged command, run without pkexec on files of the test.
    environment.run = [this](const QString &program, const QStringList &arguments) {
        // The program is pkexec and its arguments are the shell command, so dropping the program
        // and running the rest does the same work with the user's own rights.
        ran.append(QStringList { program } + arguments);
        QProcess shell;
        shell.start(arguments.at(0), arguments.mid(1));
        shell.waitForFinished();
        // The script's own exit code decides between Copied and Failed, just as it would through
        // pkexec.
        return shell.exitCode();
    };

    // A copy that fails: the installed copy stays and no temporary copy is left.
    environment.bundlePath = root.filePath(QStringLiteral("Downloads/Missing"));
    EXPECT_EQ(
        mover().copyWithAuthorization(destination), MoveToApplications::AuthorizedResult::Failed);
    EXPECT_EQ(readFile(installed + QStringLiteral("/usr/share/version")), QStringLiteral("old"));
    EXPECT_EQ(
        siblingsOf(environment.localApplications), QStringList { QStringLiteral("Vermilox") });

    environment.bundlePath = bundle;
    EXPECT_EQ(
        mover().copyWithAuthorization(destination), MoveToApplications::AuthorizedResult::Copied);
    EXPECT_EQ(readFile(installed + QStringLiteral("/usr/share/version")), QStringLiteral("new"));
    EXPECT_EQ(
        siblingsOf(environment.localApplications), QStringList { QStringLiteral("Vermilox") });
    // Both attempts were recorded; index 1 is the successful one. The script text itself is left
    // out of the comparison.
    ASSERT_EQ(ran.size(), 2);
    EXPECT_EQ(ran.at(1).mid(0, 3),
        (QStringList {
            QStringLiteral("pkexec"), QStringLiteral("/bin/sh"), QStringLiteral("-c") }));
}

TEST_F(MoveTest, CancelledAuthorizationStaysSilent)
{
    // pkexec's answer when the user dismissed the password dialog.
    runStatus = 126;
    MoveToApplications::Destination destination = mover().destination();
    destination.needsAuthorization = true;
    EXPECT_EQ(mover().copyWithAuthorization(destination),
        MoveToApplications::AuthorizedResult::Cancelled);
    // 127 counts as a failure and not as the user's choice, unlike 126 above.
    runStatus = 127;
    EXPECT_EQ(
        mover().copyWithAuthorization(destination), MoveToApplications::AuthorizedResult::Failed);
    // A destination outside the chosen folder is never handed to the privileged command.
    destination.path = root.filePath(QStringLiteral("elsewhere/Vermilox"));
    // The two calls before were recorded as well. Clearing the list makes an empty one prove that
    // no command was run this time.
    ran.clear();
    EXPECT_EQ(
        mover().copyWithAuthorization(destination), MoveToApplications::AuthorizedResult::Failed);
    EXPECT_TRUE(ran.isEmpty());
}

} // namespace
