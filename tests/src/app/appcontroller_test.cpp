/*
 * Drives a real AppController inside the test process through launch, file opening, URL actions,
 * settings, quitting, menus and window drawing. A test builds a LaunchedApp, acts on the
 * controller, then reads what the recording documents, updates and alerts noted down. Preferences
 * and components that must count during the launch are set with the second argument false, before
 * applicationDidFinishLaunching is called by hand. LaunchedApp installs process-wide services and
 * alerts and clears them in its destructor, so two of them must not overlap. The shared cleaner
 * store and notice manager outlive a single test, which is why tests compare with an earlier state
 * or use unique titles.
 */
#include "apptestsupport.h"

#include "model/customcleanerstore.h"
#include "platform/core/bundle.h"
#include "platform/core/defaultsfileproblems.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/eventclient.h"
#include "platform/dbus/workspace.h"
#include "src/app/appmainwindow.h"
#include "src/app/appmenus.h"
#include "src/app/defaultpreferences.h"
#include "src/app/modelessalert.h"

#include "common/foundation/menuutilities.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

namespace
{

using apptest::LaunchedApp;

// Finds an item whatever its title says. A null result is what the menu tests read as "the launch
// took this item out".
QAction *itemWithTag(QMenuBar *bar, int tag)
{
    return MenuUtilities::findMenuItemWithTag<QMenu>(bar, tag);
}

// Looks at the top-level entries and one level below them; items of deeper submenus are not
// reached. The text must match exactly, including any "&" and the single "…" character, and the
// result is null when nothing matches.
QAction *itemTitled(QMenuBar *bar, const QString &title)
{
    for (QAction *top : bar->actions()) {
        if (top->text() == title)
            return top;
        if (QMenu *menu = top->menu())
            for (QAction *item : menu->actions())
                if (item->text() == title)
                    return item;
    }
    return nullptr;
}

// Drops the "&" mnemonic markers, so the expected lists hold plain titles. The order is that of
// the bar, which lets a test check a menu's position too.
QStringList topTitles(QMenuBar *bar)
{
    QStringList titles;
    for (QAction *top : bar->actions())
        titles.append(top->text().remove(QLatin1Char('&')));
    return titles;
}

// Only the first of "--agent" and "--showprefs" counts: the order decides between an agent
// and a regular application that shows the preferences.
TEST(AppLaunch, TheOrderOfTheArgumentsDecidesTheKindOfApplication)
{
    // With "--agent" first, the later "--showprefs" is ignored and the request count stays 0; with
    // "--showprefs" first, the later "--agent" is ignored. The empty list is the plain launch,
    // neither agent nor preferences.
    const struct {
        QStringList arguments;
        bool agent;
        int preferenceRequests;
    } cases[] = {
        { { "--agent", "--showprefs" }, true, 0 },
        { { "--showprefs", "--agent" }, false, 1 },
        { {}, false, 0 },
    };
    for (const auto &c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        // Must exist before LaunchedApp, because the missing preferences window is logged during
        // the launch itself.
        vx::LogCapture log;
        LaunchedApp launched(c.arguments);
        LaunchedApp::settle();
        AppController &app = launched.app();
        EXPECT_EQ(app.agentMode(), c.agent) << label;
        EXPECT_EQ(app.launchStage(), 0) << label;
        // Comparing the whole list shows that the update checker was set up exactly once, and with
        // the right mode.
        EXPECT_EQ(launched.updates->setups, QList<bool> { c.agent }) << label;
        // No preferences window is supplied, so a request stays counted as unanswered instead of
        // being used up.
        EXPECT_EQ(app.unansweredPreferenceRequests(), c.preferenceRequests) << label;
        EXPECT_EQ(log.contains("cannot be shown: this build has no preferences window"),
            c.preferenceRequests > 0)
            << label;
        EXPECT_EQ(app.isAgentTimerArmed(), c.agent) << label;
        if (c.agent) {
            // An agent has no windows and no menus.
            EXPECT_EQ(app.mainWindow(), nullptr) << label;
            // The default life is 5 units, and LaunchedApp gives the controller a unit of 10 ms,
            // so the timer runs for 50 ms.
            EXPECT_EQ(app.agentTimerInterval(), std::chrono::milliseconds(5 * 10)) << label;
        } else {
            // Has to be an ASSERT: the next lines dereference the window.
            ASSERT_NE(app.mainWindow(), nullptr) << label;
            EXPECT_TRUE(app.mainWindow()->isVisible()) << label;
            EXPECT_FALSE(app.mainWindow()->menuBar()->actions().isEmpty()) << label;
        }
    }
}

TEST(AppLaunch, CrashReportingStartsOnlyWhenTheUserAllowsIt)
{
    for (const bool allowed : { true, false }) {
        LaunchedApp launched({}, false);
        QStringList started;
        // Changes a copy of the installed components and puts it back, so the recorders for
        // documents and updates stay in place beside the new hook.
        AppComponents components = launched.app().components();
        components.startCrashReporting
            = [&](const QString &key, const QHash<QString, QString> &values) {
                  started.append(key + " " + values.value("Build-Type"));
              };
        launched.app().setComponents(components);
        launched.defaults.setBool(allowed, "AppEnableCrashReports");
        launched.app().applicationDidFinishLaunching();
        // The whole list is compared, so a second start would fail as well. When the user refuses,
        // it has to stay empty.
        EXPECT_EQ(started,
            allowed ? QStringList { "4e1c7a0b93d25f86e0a1b7c4d9f3268a5b0e7c13 Direct" }
                    : QStringList())
            << allowed;
    }
}

// A client that needs the engine may start the regular application hidden: it shows no window
// until the user asks for the application.
TEST(AppLaunch, AHiddenLaunchShowsNoWindowUntilTheApplicationIsAskedFor)
{
    // The variable is gone again before applicationDidFinishLaunching runs, so the hidden state
    // has to be picked up while LaunchedApp is being constructed. Unsetting it also keeps later
    // tests in this process from launching hidden.
    qputenv("VERMILOX_LAUNCH_HIDDEN", "1");
    LaunchedApp launched({}, false);
    qunsetenv("VERMILOX_LAUNCH_HIDDEN");
    // With the clipboard workspace on, no untitled document is opened anyway, and the empty list
    // checked below would prove nothing about the hidden launch.
    launched.defaults.setBool(false, "ClipWorkspaceEnabled");
    launched.app().applicationDidFinishLaunching();
    LaunchedApp::settle();
    EXPECT_FALSE(launched.app().agentMode());
    EXPECT_TRUE(launched.documents->untitled.isEmpty());
    EXPECT_FALSE(launched.app().mainWindow()->isVisible());

    launched.app().launchRequested({}, false);
    EXPECT_TRUE(launched.app().mainWindow()->isVisible());
}

TEST(AppLaunch, AnIdleAgentQuitsAfterItsLifeAndEveryRequestRestartsIt)
{
    {
        // The inner scope ends this launch before the next one installs itself, since the
        // destructor clears the process-wide services and alerts. A life of 0 means no timer at
        // all: such an agent does not quit for being idle.
        LaunchedApp launched({ "--agent" }, false);
        launched.defaults.setInteger(0, AppDefaultPreferences::AgentLifeKey);
        launched.app().applicationDidFinishLaunching();
        EXPECT_FALSE(launched.app().isAgentTimerArmed());
    }
    LaunchedApp launched({ "--agent" }, false);
    launched.defaults.setInteger(3, AppDefaultPreferences::AgentLifeKey);
    launched.app().applicationDidFinishLaunching();
    // 3 units of 10 ms each.
    EXPECT_EQ(launched.app().agentTimerInterval(), std::chrono::milliseconds(30));
    launched.defaults.setInteger(7, AppDefaultPreferences::AgentLifeKey);
    // Restarting the timer reads the preference again, so the new life of 7 units gives 70 ms
    // without another launch.
    launched.app().tickleAgentModeTimer();
    EXPECT_EQ(launched.app().agentTimerInterval(), std::chrono::milliseconds(70));
    EXPECT_EQ(launched.quits, 0);
    EXPECT_TRUE(apptest::spinUntil([&] { return launched.quits == 1; }));
}

// The agent the tools start has a display too: a notice a cleaning on the engine's own thread
// queues is shown by the panel on the GUI thread, as in the application.
TEST(AppLaunch, AnAgentWithADisplayShowsTheNoticesOfItsCleanings)
{
    LaunchedApp launched({ "--agent" });
    ModelessAlertManager &notices = ModelessAlertManager::shared();
    // The shared manager may still hold notices of other tests; the time in the title makes this
    // one recognisable.
    const QString title
        = QStringLiteral("The conversion failed (%1)").arg(QDateTime::currentMSecsSinceEpoch());
    // A thread of its own plays the part of an engine queue. It is joined before the search
    // starts, so the message has been handed over by then and the captured title is no longer in
    // use there.
    std::thread lane([&] {
        VXApplicationServices::installed()->addModelessMessage(
            { { QStringLiteral("title"), title } });
    });
    lane.join();
    // Queued, or already taken by the panel's poll.
    const auto arrived = [&] {
        for (const QVariantMap &queued : notices.queuedMessages())
            if (queued.value(QStringLiteral("title")) == title)
                return true;
        return notices.isAlertActive() && notices.alertPanel()->title() == title;
    };
    EXPECT_TRUE(apptest::spinUntil(arrived));
}

// The wrap settings are the application's and are written anew at every launch; a data
// package the user moved elsewhere stays where the user put it.
TEST(AppLaunch, WrapOptionsAreRewrittenWhileAUserSetDatafileURLStays)
{
    const QString domain = apptest::uniqueDomain();
    vx::UserDefaults defaults(domain);
    {
        // Constructing the controller is enough to register and store these settings; no launch
        // call is made in this test.
        AppController first(defaults);
        EXPECT_EQ(defaults.persistentDomain().value("DatafileURL").toString(),
            QUrl::fromLocalFile(
                qEnvironmentVariable("XDG_DATA_HOME") + "/Vermilox/vermilox7.vermiloxdata")
                .toString());
    }
    const QString moved = QStringLiteral("file:///home/ann/Dropbox/vermilox7.vermiloxdata");
    defaults.setObject(moved, "DatafileURL");
    // An outdated amount of 12 and an empty default are planted so that a launch which leaves
    // either of them alone is noticed.
    defaults.setObject(QVariantMap { { "wrap_amount", qint64(12) } }, "WrapOptions");
    defaults.setObject(QVariantMap(), "WrapOptionsDefault");
    // The checks below read the file rather than this object, so the planted values have to be on
    // disk first.
    ASSERT_TRUE(defaults.synchronize());

    // The second round starts from what the first one stored, which shows that repeating a launch
    // neither resets the moved address nor changes the wrap settings.
    for (int launch = 0; launch < 2; ++launch) {
        AppController app(defaults);
        // Reading the file directly shows that the constructor saved the settings itself; nothing
        // here calls synchronize for it.
        const QVariantMap stored = vx::PropertyList::readFile(defaults.filePath()).toMap();
        EXPECT_EQ(stored.value("DatafileURL").toString(), moved);
        const QVariantMap wrap = stored.value("WrapOptions").toMap();
        EXPECT_EQ(wrap.value("wrap_amount").toLongLong(), 70);
        EXPECT_EQ(wrap.value("quote_marker").toString(), ">");
        EXPECT_EQ(stored.value("WrapOptionsDefault").toMap(), wrap);
        EXPECT_FALSE(stored.contains("VXAgentLaunch"));
    }
    // A few of the registered values, as the other parts read them.
    EXPECT_TRUE(defaults.boolForKey("ClipWorkspaceEnabled"));
    // 4294967295 as a 64-bit number. Passed through a signed 32-bit integer it would come back as
    // -1.
    EXPECT_EQ(defaults.integerForKey("NewDocOpenEncoding"), qint64(0xFFFFFFFF));
    EXPECT_EQ(defaults.floatForKey("NewDocRichFontSize"), 12.0f);
    EXPECT_EQ(defaults.stringForKey("ServicesGroup"), "MyList");
    EXPECT_EQ(defaults.integerForKey("VXAgentLife"), 5);
    EXPECT_FALSE(defaults.dataForKey("AppInvisiblesColor").isEmpty());
}

// Files handed over while the application starts are opened once it has started, in the
// order they came; a cleaner file goes into the custom cleaners instead.
TEST(AppFiles, FilesHandedOverWhileLaunchingAreOpenedAfterStartUpInOrder)
{
    QTemporaryDir folder;
    const QString first = apptest::writeFile(folder.filePath("first.txt"), "1");
    const QString second = apptest::writeFile(folder.filePath("second.rtf"), "{\\rtf1 2}");
    QFile::copy(apptest::fixture("cleaners/tidy.vxcleaner"), folder.filePath("tidy.vxcleaner"));

    // The first file comes as a launch argument, the other two as open requests before the launch
    // is finished; all three have to end up in the same list.
    LaunchedApp launched({ first }, false);
    launched.app().applicationOpenFile(folder.filePath("tidy.vxcleaner"));
    launched.app().applicationOpenFile(second);
    // The cleaner file waits in its place among the documents. Only when the list is worked off is
    // it told apart from them.
    EXPECT_EQ(launched.app().delayedOpenFileList(),
        (QStringList { first, folder.filePath("tidy.vxcleaner"), second }));
    EXPECT_TRUE(launched.documents->opened.isEmpty());

    // The import changes the user's cleaners: it is asked for, and the user agrees.
    launched.alerts->answers = { 0 };
    // The answer 0 has to be scripted before this call: an alert without a scripted answer gets
    // its last button, which here would decline the import.
    launched.app().applicationDidFinishLaunching();
    EXPECT_TRUE(launched.app().delayedOpenFileList().isEmpty());
    // The delayed opens run from the event loop, after the launch call has returned. Two are
    // expected, not three, because the cleaner file does not go to the documents.
    EXPECT_TRUE(apptest::spinUntil([&] { return launched.documents->opened.size() == 2; }));
    EXPECT_EQ(launched.documents->opened, (QStringList { first, second }));
    EXPECT_TRUE(
        launched.alerts->titles().contains("Import the cleaners of \u201ctidy.vxcleaner\u201d?"))
        << launched.alerts->titles().join(" | ").toStdString();
    // The name under which the cleaner is stored differs from the file's name, "tidy".
    EXPECT_TRUE(CustomCleanerStore::shared().arrayOfNames().contains("Tidy & Trim"));
    // Files opened at launch stand for the untitled document.
    EXPECT_TRUE(launched.documents->untitled.isEmpty());
}

// The previous generation's database, opened from the file manager or the command line, is
// imported into the cleaner store rather than opened as a text document.
TEST(AppFiles, AnOldDatabaseIsImportedNotOpenedAsText)
{
    QTemporaryDir folder;
    const QString database = folder.filePath("vermilox6.vxDatabase");
    ASSERT_TRUE(QFile::copy(apptest::fixture("legacy/vermilox6.vxDatabase"), database));
    LaunchedApp launched({});
    // The store is shared by the whole process and may hold cleaners of earlier tests, so only its
    // growth can be checked.
    const qsizetype before = CustomCleanerStore::shared().count();
    // Like any import it changes the user's cleaners: it is asked for, and the user agrees.
    launched.alerts->answers = { 0 };
    launched.app().applicationOpenFile(database);
    LaunchedApp::settle();
    EXPECT_TRUE(launched.documents->opened.isEmpty());
    EXPECT_TRUE(launched.alerts->titles().contains(
        "Import the cleaners of \u201cvermilox6.vxDatabase\u201d?"))
        << launched.alerts->titles().join(" | ").toStdString();
    EXPECT_GT(CustomCleanerStore::shared().count(), before);
}

TEST(AppFiles, ADocumentThatCannotOpenIsReportedAndNoDocumentsIsLogged)
{
    QTemporaryDir folder;
    const QString text = apptest::writeFile(folder.filePath("notes.txt"), "x");
    {
        LaunchedApp launched({});
        // Makes the recorder return false and hand back this error, whose text then has to turn up
        // as the title of the alert.
        launched.documents->failWith
            = vx::Error("NSCocoaErrorDomain", 259, QStringLiteral("notes.txt is unreadable"));
        launched.app().openMyFileWithPath(text);
        ASSERT_EQ(launched.alerts->shown.size(), 1);
        EXPECT_EQ(launched.alerts->shown.first().title, "notes.txt is unreadable");
    }
    LaunchedApp launched({});
    AppComponents none;
    // Empty components take the documents away after the launch, so the open request finds nobody
    // to pass the file to and can only be logged.
    launched.app().setComponents(none);
    vx::LogCapture log;
    launched.app().openMyFileWithPath(text);
    EXPECT_TRUE(log.contains("cannot be opened as a document: this build has no documents"));
}

TEST(AppFiles, TheUntitledDocumentFollowsTheClipboardWorkspaceAndTheTextFormat)
{
    // With the workspace on, no untitled document is opened even though rich text is set; with it
    // off, the text format decides the type.
    const struct {
        bool workspace;
        bool rich;
        QStringList untitled;
    } cases[] = {
        { true, true, {} },
        { false, true, { "public.rtf" } },
        { false, false, { "public.plain-text" } },
    };
    for (const auto &c : cases) {
        LaunchedApp launched({}, false);
        launched.defaults.setBool(c.workspace, "ClipWorkspaceEnabled");
        launched.defaults.setBool(c.rich, "NewDocTextFormat");
        launched.app().applicationDidFinishLaunching();
        EXPECT_EQ(launched.documents->untitled, c.untitled) << c.workspace << c.rich;
        // A bare second launch is a reopen: the same rule.
        launched.app().launchRequested({}, false);
        // The launch and the reopen each add the same number: 0 stays 0 with the workspace on, 1
        // becomes 2 with it off.
        EXPECT_EQ(launched.documents->untitled.size(), 2 * c.untitled.size());
    }
}

TEST(AppURLActions, OnlyTheUpdateActionsOfTheApplicationsSchemeRun)
{
    // Scheme and action are compared without regard to case, a trailing slash is allowed, and
    // "%46" is decoded to "F". Refused are an unknown action, a scheme with one letter too many,
    // another scheme, and a bare word without any scheme.
    const struct {
        QString address;
        int checks;
        int betaChecks;
    } cases[] = {
        { "X-VERMILOX7-ACTION://CheckForUpdates", 1, 0 },
        { "x-vermilox7-action://checkforupdates/", 1, 0 },
        { "x-vermilox7-action://check%46orUpdates", 1, 0 },
        { "x-vermilox7-action://checkForBetaUpdates", 0, 1 },
        { "x-vermilox7-action://quit", 0, 0 },
        { "x-vermilox7-actions://checkforupdates", 0, 0 },
        { "https://checkforupdates", 0, 0 },
        { "checkforupdates", 0, 0 },
    };
    LaunchedApp launched({});
    for (const auto &c : cases) {
        // One launch serves all rows, so the counters start again from 0 for each address.
        launched.updates->checks = launched.updates->betaChecks = 0;
        launched.app().handleGetURLEvent(c.address);
        EXPECT_EQ(launched.updates->checks, c.checks) << c.address.toStdString();
        EXPECT_EQ(launched.updates->betaChecks, c.betaChecks) << c.address.toStdString();
    }
    // The same address from the command line of a later launch, and as the desktop's event.
    launched.updates->checks = 0;
    launched.app().launchRequested({ "x-vermilox7-action://checkforupdates" }, false);
    EXPECT_EQ(launched.updates->checks, 1);

    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = apptest::uniqueDomain();
    // The unique settings domain is also a valid bus name. Registering it on this process's own
    // connection brings the event sent below back to this application.
    ASSERT_TRUE(bus.interface()->registerService(name).isValid());
    EXPECT_TRUE(vx::EventClient::send(name, "GURL", "GURL",
        { { "----", QStringLiteral("x-vermilox7-action://CHECKFORUPDATES") } }));
    // The counter was not reset after the command line request, so the event brings it from 1 to
    // 2.
    EXPECT_EQ(launched.updates->checks, 2);
    bus.interface()->unregisterService(name);
}

// An address of the application's scheme that is not one of its actions opens nothing and
// imports nothing, whatever file its text names; neither does declining an import.
TEST(AppURLActions, AnythingButAnOwnActionIsRefusedAndNothingIsOpenedOrImported)
{
    QTemporaryDir folder;
    const QString text = apptest::writeFile(folder.filePath("notes.txt"), "x");
    const QString cleaner = folder.filePath("other.vxcleaner");
    QFile::copy(apptest::fixture("cleaners/tidy.vxcleaner"), cleaner);
    // The store may already hold cleaners of other tests, including one from the same fixture, so
    // the whole list of names is compared before and after.
    const QStringList namesBefore = CustomCleanerStore::shared().arrayOfNames();

    // The same kind of address also arrives as a launch argument. The files named in it really
    // exist, so a fallback that opened them as paths would show up in the recorders.
    LaunchedApp launched({ "x-vermilox7-action:" + text, "X-Vermilox7-Action:" + cleaner });
    // Created after the launch, so the refusal looked for below comes from the addresses in the
    // loop and not from the launch arguments.
    vx::LogCapture log;
    // The paths start with "/", so the forms cover a path right after the colon, an empty host
    // followed by a path, a valid action with a path or a query attached, and encoded slashes.
    // Each one goes through both the URL event and the command line of a later launch.
    for (const QString &address : { "x-vermilox7-action:" + text, "x-vermilox7-action:" + cleaner,
             "x-vermilox7-action://" + text, "x-vermilox7-action://checkforupdates" + cleaner,
             "x-vermilox7-action://checkforupdates?file=" + cleaner,
             "x-vermilox7-action:%2F%2Fcheckforupdates" + text }) {
        launched.app().handleGetURLEvent(address);
        launched.app().launchRequested({ address }, false);
    }
    apptest::spinUntil([] { return false; }, 300); // the delayed opens would have run
    EXPECT_TRUE(launched.documents->opened.isEmpty())
        << launched.documents->opened.join(", ").toStdString();
    // Also covers the addresses that begin with a valid action: the extra path or query refuses
    // the whole address instead of being dropped.
    EXPECT_EQ(launched.updates->checks, 0);
    EXPECT_EQ(CustomCleanerStore::shared().arrayOfNames(), namesBefore);
    EXPECT_TRUE(log.contains("is not an action of this application; it was refused"));

    // A cleaner opened as a file asks before it imports; declined, nothing changes.
    launched.alerts->shown.clear();
    // No answer is scripted, so the alert gets its last button, which declines.
    launched.app().openMyFileWithPath(cleaner);
    ASSERT_EQ(launched.alerts->shown.size(), 1);
    EXPECT_EQ(CustomCleanerStore::shared().arrayOfNames(), namesBefore);
}

// A settings file found damaged is told to the user once, with the name it was kept under;
// the settings are then saved again.
TEST(AppSettings, ADamagedSettingsFileIsToldOnceAndSavedAgain)
{
    LaunchedApp launched({}, false);
    QFile file(launched.defaults.filePath());
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Cut off in the middle of a key, so the file cannot be parsed as a property list.
    file.write("<plist><dict><key>cut");
    file.close();
    // Gives synchronize something to write, so that it meets the damaged file. It still has to
    // succeed, and the notice waits until the launch is finished.
    launched.defaults.setInteger(3, "AfterDamage");
    EXPECT_TRUE(launched.defaults.synchronize());

    launched.app().applicationDidFinishLaunching();
    EXPECT_TRUE(apptest::spinUntil(
        [&] { return launched.alerts->titles().contains("Your settings could not be read."); }));
    EXPECT_EQ(launched.alerts->titles().count("Your settings could not be read."), 1);
    for (const AppAlerts::Alert &alert : launched.alerts->shown) {
        if (alert.title == "Your settings could not be read.") {
            EXPECT_TRUE(alert.message.contains(".damaged-")) << alert.message.toStdString();
        }
    }
    // The file is readable again and holds the value set after the damage, so keeping the damaged
    // copy did not cost the new setting.
    EXPECT_EQ(vx::PropertyList::readFile(launched.defaults.filePath()).toMap().value("AfterDamage"),
        QVariant(qint64(3)));
}

TEST(AppQuit, UnsavedDocumentsMayStopTheQuitAndTheQuitCountsOnlyRegularLaunches)
{
    // Declared outside the scope because the destructor of LaunchedApp calls
    // applicationWillTerminate once more, and the hook may then still write to this counter.
    int editorTold = 0;
    {
        LaunchedApp launched({});
        AppComponents components = launched.app().components();
        components.editorAppTerminating = [&] { ++editorTold; };
        launched.app().setComponents(components);

        // A refused review ends the quit: the review is counted, the quit handler is not reached.
        launched.documents->allowQuit = false;
        launched.app().terminate();
        EXPECT_EQ(launched.documents->reviews, 1);
        EXPECT_EQ(launched.quits, 0);
        launched.documents->allowQuit = true;
        launched.app().terminate();
        EXPECT_EQ(launched.quits, 1);

        const qint64 before = launched.defaults.integerForKey("StatisticsLaunchCount");
        // The quit handler only counts, so the end of the application has to be announced by hand.
        // This step, not terminate, raises the launch count and tells the editor.
        launched.app().applicationWillTerminate();
        EXPECT_EQ(launched.defaults.integerForKey("StatisticsLaunchCount"), before + 1);
        EXPECT_EQ(editorTold, 1);
    }
    LaunchedApp agent({ "--agent" });
    const qint64 before = agent.defaults.integerForKey("StatisticsLaunchCount");
    agent.app().terminate();
    // An agent quits without asking the documents, and its end leaves the launch count as it was.
    EXPECT_EQ(agent.documents->reviews, 0);
    agent.app().applicationWillTerminate();
    EXPECT_EQ(agent.defaults.integerForKey("StatisticsLaunchCount"), before);
}

TEST(AppQuit, ClosingTheLastWindowQuitsOnlyWhenTheUserWantsIt)
{
    for (const bool wanted : { true, false }) {
        LaunchedApp launched({}, false);
        launched.defaults.setBool(wanted, "AppQuitWhenLastWindowClosed");
        launched.app().applicationDidFinishLaunching();
        LaunchedApp::settle();
        AppMainWindow *window = launched.app().mainWindow();
        ASSERT_TRUE(window->isVisible());
        // The desktop announces the last window only inside the application's event loop.
        QTimer::singleShot(0, window, [window] {
            window->close();
            // The quit handler does not end the loop, so this call makes exec return in both
            // cases.
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
        EXPECT_EQ(launched.quits, wanted ? 1 : 0) << wanted;
    }
}

TEST(AppMenus, TheLaunchAdjustsTheMenusAndTheDevelopMenuAppearsOnce)
{
    LaunchedApp launched({}, false);
    // Developer mode alone does not bring up the Develop menu; the check for a null item below
    // relies on the other preference still being off.
    launched.defaults.setBool(true, "DebugDeveloperMode");
    launched.app().applicationDidFinishLaunching();
    QMenuBar *bar = launched.app().mainWindow()->menuBar();

    EXPECT_EQ(itemWithTag(bar, AppMenus::AppStoreItemTag), nullptr);
    EXPECT_EQ(itemWithTag(bar, AppMenus::OldSystemItemTag1), nullptr);
    EXPECT_EQ(itemWithTag(bar, AppMenus::OldSystemItemTag2), nullptr);
    EXPECT_NE(itemWithTag(bar, AppMenus::CurrentSystemItemTag), nullptr);
    ASSERT_NE(itemWithTag(bar, AppMenus::EditCustomCleanersTag), nullptr);
    EXPECT_EQ(itemWithTag(bar, AppMenus::EditCustomCleanersTag)->shortcut(),
        QKeySequence(Qt::CTRL | Qt::Key_Backslash));
    EXPECT_EQ(itemTitled(bar, "Preferences…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(itemWithTag(bar, AppMenus::DevelopMenuTag), nullptr);

    launched.defaults.setBool(true, "DebugShowDevelopMenu");
    // Called twice on purpose: the second call must find the menu already there and not add
    // another.
    launched.app().updateDebugMenu();
    launched.app().updateDebugMenu();
    // The full list also fixes the place of the Develop menu, between Customize and Window.
    EXPECT_EQ(topTitles(bar),
        (QStringList { "Vermilox", "File", "Customize", "Develop", "Window", "Help" }));
    launched.defaults.setBool(false, "DebugShowDevelopMenu");
    launched.app().updateDebugMenu();
    EXPECT_EQ(itemWithTag(bar, AppMenus::DevelopMenuTag), nullptr);

    // The items reach the controller.
    itemTitled(bar, "Check for Updates…")->trigger();
    EXPECT_EQ(launched.updates->checks, 1);
    itemTitled(bar, "New")->trigger();
    // One entry, from this item alone: the clipboard workspace is on by default, so the launch
    // opened no untitled document.
    EXPECT_EQ(launched.documents->untitled, QStringList { "public.rtf" });
    itemTitled(bar, "Quit Vermilox")->trigger();
    // The menu's quit takes the same way as terminate: the documents are reviewed first, then the
    // quit handler runs.
    EXPECT_EQ(launched.documents->reviews, 1);
    EXPECT_EQ(launched.quits, 1);
    vx::LogCapture log;
    itemTitled(bar, "Batch Cleaner…")->trigger();
    EXPECT_TRUE(log.contains("The batch cleaner window cannot be shown"));
}

// The clipboard workspace's menu bar is made while the application still launches: it is
// adjusted like every later one.
TEST(AppMenus, AMenuBarMadeDuringTheLaunchIsAdjustedToo)
{
    LaunchedApp launched({}, false);
    launched.defaults.setBool(true, "DebugShowDevelopMenu");
    // Stage 1 means the launch is still under way; a finished launch reports 0. Without this check
    // the test could pass on an ordinary later menu bar.
    ASSERT_EQ(launched.app().launchStage(), 1);
    QMenuBar bar;
    launched.app().installMenuBar(&bar);
    for (const char *title :
        { "Update via App Store…", "App Store Page", "Rate on iUseThis", "Rate on MacUpdate" })
        EXPECT_EQ(itemTitled(&bar, QString::fromUtf8(title)), nullptr) << title;
    EXPECT_TRUE(topTitles(&bar).contains("Develop"));
    launched.app().applicationDidFinishLaunching();
    // The bar was already adjusted when it was installed, and finishing the launch goes over it
    // again, so the menu must not be added a second time.
    EXPECT_EQ(topTitles(&bar).count("Develop"), 1) << "the launch's own pass adds nothing twice";
}

// Help > User Manual hands the desktop the manual the build made from the help pages: a real
// PDF of several pages. The menu-bar application's guide is made the same way.
TEST(AppMenus, TheUserManualIsARealPdfOfSeveralPages)
{
    QList<QUrl> opened;
    // Records the address instead of opening a viewer and reports success.
    vx::Workspace::setDesktopHooks({ [&opened](const QUrl &url) {
                                        opened.append(url);
                                        return true;
                                    },
        [] { return true; } });
    LaunchedApp launched({}, false);
    launched.app().applicationDidFinishLaunching();
    vx::LogCapture log;
    itemTitled(launched.app().mainWindow()->menuBar(), "User Manual")->trigger();
    // The hooks are shared by the process and the first one refers to a local list, so they are
    // taken out before the test can end.
    vx::Workspace::setDesktopHooks({});
    // The tests read the resources of the source tree, where the build puts no manual: the
    // item asks for the manual of the resources either way.
    const QString asked = opened.isEmpty() ? QString() : opened.first().toLocalFile();
    EXPECT_TRUE(asked.endsWith("/Support/Vermilox User Manual.pdf")
        || log.contains("/Support/Vermilox User Manual.pdf"));
    // Without a manual in the resources nothing reaches the desktop, and then exactly one alert
    // has to name the file.
    if (opened.isEmpty()) {
        ASSERT_EQ(launched.alerts->shown.size(), 1)
            << "a manual that cannot be opened is told to the user";
        EXPECT_TRUE(launched.alerts->shown.first().title.contains("Vermilox User Manual.pdf"));
    }

    // What the build made, beside the programs.
    const QString built = QCoreApplication::applicationDirPath() + "/../share/vermilox/";
    for (const QString &path :
        { built + "Support/Vermilox User Manual.pdf", built + "Vermilox Menu User Guide.pdf" }) {
        EXPECT_TRUE(path.endsWith(".pdf")) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray pdf = file.readAll();
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        // Trimmed first, because a line break may follow the end marker.
        EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
        // Counts page objects in the raw bytes, one character per byte. The word boundary leaves
        // out the page tree: in "/Type /Pages" an "s" follows "Page", so that entry does not
        // match.
        const qsizetype pages = QString::fromLatin1(pdf).count(
            QRegularExpression(QStringLiteral("/Type\\s*/Page\\b")));
        EXPECT_GE(pages, 3) << path.toStdString();
    }
}

// Renders the window for a person to look at when VX_SCREENSHOT_DIR names a folder.
TEST(AppWindow, TheMainWindowDraws)
{
    LaunchedApp launched({});
    LaunchedApp::settle();
    AppMainWindow *window = launched.app().mainWindow();
    ASSERT_NE(window, nullptr);
    // Drawing into a pixmap needs no real screen, so the test can check the size even where nobody
    // looks at the picture.
    const QPixmap picture = window->grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 400);
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        picture.save(folder + QStringLiteral("/vermilox7-main.png"));

    // A manager of its own, so notices left in the shared one by other tests cannot appear in the
    // picture.
    ModelessAlertManager notices;
    notices.startup();
    notices.addMessage({ { "title", "The conversion failed" },
        { "message", "The conversion script reported an error or did not finish in time." },
        { "autoClose", false } });
    // Called by hand so that the queued message is on the panel before it is drawn, without
    // waiting for the regular poll.
    notices.checkStatus();
    const QPixmap notice = notices.alertPanel()->grab();
    EXPECT_FALSE(notice.isNull());
    if (!folder.isEmpty())
        notice.save(folder + QStringLiteral("/vermilox7-notice.png"));
}

} // namespace
