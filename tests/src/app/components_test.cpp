/*
 * Checks the parts of the app that place files on the user's system: the Services bundle with its
 * desktop entry, login items, the refresh after an update, the removal of older components and the
 * installation of workflows. The tests let the managers write real files and then read them back
 * from disk. For Services the order matters: a group is created, its name is stored in the
 * defaults, and only then are the definitions written from it. Dialogs are answered by scripted
 * alerts, which take button indexes from a queue and record what was shown. Fresh UUIDs in names
 * and cleanup in the fixtures keep the tests apart.
 */
#include "apptestsupport.h"

#include "common/foundation/supportfolder.h"
#include "model/groupmanager.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/dbus/workspace.h"
#include "platform/desktop/autostart.h"
#include "platform/desktop/desktopentry.h"
#include "platform/desktop/trash.h"
#include "src/app/firsttime.h"
#include "src/app/loginitems.h"
#include "src/app/previouscomponents.h"
#include "src/app/systemcomponents.h"
#include "src/engine/core/icleanerlibrary.h"
#include "src/engine/core/vxengine.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace
{

using apptest::LaunchedApp;

const QString Upper = QStringLiteral("#CONVERT_TO_UPPERCASE");

// A user group of this test with the tokens; its name.
QString makeGroup(const QStringList &tokens)
{
    // The managers are shared by the whole process and several tests come through here, one of
    // them twice, so starting the engine has to bear repetition.
    VXEngine::sharedInstance().startupEngine();
    // Imported groups stay in the shared manager after a test, so a fixed name would meet the
    // group of an earlier one.
    const QString name = QStringLiteral("Services ") + QUuid::createUuid().toString(QUuid::Id128);
    QVariantList items;
    for (const QString &token : tokens)
        items.append(QVariantMap { { "token", token } });
    GroupManager::sharedManager().importGroupFromDictionary(
        { { "name", name }, { "richlist", items } });
    // Renews the library's lists after the import, before a caller stores the name and has
    // Services written from it.
    CleanerLibrary::sharedInstance().updateCleanerLists();
    return name;
}

QString bundlePath()
{
    return SystemComponentsManager::servicesFolder() + QStringLiteral("/vermilox7.service");
}

QVariantList writtenServices()
{
    // A plist without the NSServices key also gives an empty list. An empty result alone therefore
    // does not prove that the bundle was written, and the test that expects no entries checks for
    // the file as well.
    return vx::PropertyList::readFile(bundlePath() + QStringLiteral("/Contents/Info.plist"))
        .toMap()
        .value("NSServices")
        .toList();
}

QString trashed(const QString &name)
{
    // In a freedesktop.org trash the items themselves lie in the "files" folder.
    return vx::Trash::homeTrash() + QStringLiteral("/files/") + name;
}

bool validates(const QString &desktopFile)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    // Without the validator installed the check passes and says nothing about the file.
    if (validator.isEmpty())
        return true;
    QProcess run;
    run.start(validator, { desktopFile });
    // False when the program cannot be started, takes more than ten seconds or reports an error
    // through its exit code.
    return run.waitForFinished(10000) && run.exitCode() == 0;
}

class ServicesBundle : public ::testing::Test
{
protected:
    // Also run before the test, as a bundle left by an interrupted run would be read as this
    // test's result.
    void SetUp() override { SystemComponentsManager::removeOSXServices(); }
    void TearDown() override { SystemComponentsManager::removeOSXServices(); }
};

TEST_F(ServicesBundle, SeparatorsAndLabelsAreLeftOutOfTheEntries)
{
    LaunchedApp launched({});
    launched.defaults.setObject(makeGroup({ "#SPACER", "#LABEL:Head", Upper }), "ServicesGroup");
    ASSERT_TRUE(SystemComponentsManager::writeServicesDefinitions(
        launched.defaults, CleanerLibrary::sharedInstance()));

    const QVariantList types { "NSRTFDPboardType", "NSRTFPboardType", "NSStringPboardType" };
    // The token travels as NSUserData while the menu shows its name. Send and return types are the
    // same list, so text comes back in the kinds it was sent in.
    const QVariantMap expected {
        { "NSMenuItem",
            QVariantMap { { "default", CleanerLibrary::sharedInstance().nameForToken(Upper) } } },
        { "NSMessage", "cleanText" },
        { "NSPortName", "com.quillfen.vermilox7.agent" },
        { "NSSendTypes", types },
        { "NSReturnTypes", types },
        { "NSRequiredContext", QVariantMap() },
        { "NSUserData", Upper },
    };
    // Compares whole maps, so an unexpected key fails too; no shortcut is stored, hence there must
    // be no NSKeyEquivalent.
    EXPECT_EQ(writtenServices(), QVariantList { expected });
    // The template's own keys stay.
    EXPECT_EQ(vx::PropertyList::readFile(bundlePath() + "/Contents/Info.plist")
                  .toMap()
                  .value("CFBundleName")
                  .toString(),
        "Vermilox Services");

    // The desktop offers the entry as an action that sends it to the agent's Services entry,
    // for the clipboard.
    const QString entryPath = SystemComponentsManager::servicesDesktopEntryPath();
    QFile entry(entryPath);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // Actions are numbered by entry and not by place in the group: the cleaner is the third token,
    // after a separator and a label, yet its action is clean-1.
    EXPECT_TRUE(text.contains("Actions=clean-1;\n")) << text.toStdString();
    // The token argument has to be quoted, because "#" is a reserved character in the Exec line of
    // a desktop entry.
    EXPECT_TRUE(
        text.contains("--dest=com.quillfen.vermilox7.agent /com/quillfen/vermilox7/agent/Services "
                      "com.quillfen.vermilox7.agent.Services.CleanText string:general "
                      "\"string:#CONVERT_TO_UPPERCASE\""))
        << text.toStdString();
    EXPECT_TRUE(validates(entryPath));

    // Builds a single entry without writing a file. The shortcut is passed on unchanged, wrapped
    // under "default" just as the menu title is.
    EXPECT_EQ(SystemComponentsManager::servicesMenuEntry("Name", "@U", Upper)
                  .value("NSKeyEquivalent")
                  .toMap(),
        (QVariantMap { { "default", "@U" } }));
}

TEST_F(ServicesBundle, StoredShortcutsBecomeTheEntriesKeyEquivalents)
{
    LaunchedApp launched({});
    const QString lower = QStringLiteral("#CONVERT_TO_LOWERCASE");
    launched.defaults.setObject(makeGroup({ Upper, lower }), "ServicesGroup");
    // Shortcuts are stored by token. One whose token is not in the group must not add an entry:
    // two cleaners and two shortcuts, of which one fits, give two entries and a single key
    // equivalent.
    launched.defaults.setObject(QVariantMap { { Upper, "U" }, { "#NOT_IN_GROUP", "x" } },
        SystemComponentsManager::ServicesShortcutsKey);
    ASSERT_TRUE(SystemComponentsManager::writeServicesDefinitions(
        launched.defaults, CleanerLibrary::sharedInstance()));
    const QVariantList entries = writtenServices();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).toMap().value("NSKeyEquivalent").toMap(),
        (QVariantMap { { "default", "U" } }));
    // A cleaner without a shortcut has no such key at all, rather than an empty value.
    EXPECT_FALSE(entries.at(1).toMap().contains("NSKeyEquivalent"));
}

TEST_F(ServicesBundle, AGroupOfOnlySpacersAndLabelsOrNoGroupGivesNoEntries)
{
    LaunchedApp launched({});
    for (const QString &group :
        { makeGroup({ "#SPACER", "#LABEL:Head", "#SPACER" }), QStringLiteral("No Such Group") }) {
        launched.defaults.setObject(group, "ServicesGroup");
        // Having nothing to offer is not a failure: the bundle is still written, with an empty
        // list, but there is no desktop entry, as it would have no actions.
        ASSERT_TRUE(SystemComponentsManager::writeServicesDefinitions(
            launched.defaults, CleanerLibrary::sharedInstance()));
        EXPECT_TRUE(QFileInfo::exists(bundlePath() + "/Contents/Info.plist"));
        EXPECT_EQ(writtenServices(), QVariantList());
        EXPECT_FALSE(QFileInfo::exists(SystemComponentsManager::servicesDesktopEntryPath()));
    }
}

// A change of groups rewrites installed Services as a fresh copy; Services the user switched
// off are not brought back.
TEST_F(ServicesBundle, AGroupChangeRewritesOnlyInstalledServices)
{
    LaunchedApp launched({});
    launched.defaults.setObject(makeGroup({ Upper }), "ServicesGroup");
    // The stored flag decides, not the change itself: the group is valid here, and still no bundle
    // may appear.
    launched.defaults.setBool(false, "ServicesInstalled");
    launched.app().listDefChanged();
    EXPECT_FALSE(QFileInfo::exists(bundlePath()));

    launched.defaults.setBool(true, "ServicesInstalled");
    launched.app().listDefChanged();
    ASSERT_EQ(writtenServices().size(), 1);
    // A file the app did not write tells a replaced bundle from one written over: it would survive
    // if only the plist were rewritten.
    const QString stray = apptest::writeFile(bundlePath() + "/Contents/stray", "x");
    launched.app().listDefChanged();
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_EQ(writtenServices().size(), 1);

    // Switched off, the Services go to the trash with their desktop actions.
    launched.defaults.setBool(false, "ServicesInstalled");
    // Called directly this time, to show that the update also removes the bundle when the flag is
    // off, where the group change above left things alone.
    SystemComponentsManager::updateOSXServices(launched.defaults, CleanerLibrary::sharedInstance());
    EXPECT_FALSE(QFileInfo::exists(bundlePath()));
    EXPECT_FALSE(QFileInfo::exists(SystemComponentsManager::servicesDesktopEntryPath()));
    EXPECT_TRUE(QFileInfo::exists(trashed("vermilox7.service")));
}

TEST(SystemComponents, TheComponentTableNamesEveryGenerationsBundle)
{
    for (const char *component : { "V4", "V5", "V6", "V7" })
        EXPECT_TRUE(SystemComponentsManager::destinationFullPath(component).startsWith(
            SystemComponentsManager::servicesFolder() + "/vermilox"))
            << component;
    EXPECT_EQ(SystemComponentsManager::destinationFullPath("V7"), bundlePath());
    // An unknown component gives empty strings. A path made from an empty name would point at the
    // services folder itself, which holds more than one bundle.
    EXPECT_EQ(SystemComponentsManager::stringFromSCMInfo("V9", "name"), QString());
    EXPECT_EQ(SystemComponentsManager::destinationFullPath("V9"), QString());
}

// A helper program of this test: it starts and ends at once.
class HelperProgram
{
public:
    // The old value is saved in the initialiser list, before the body points the variable at this
    // object's folder.
    explicit HelperProgram(const QString &bundleID)
        : m_previous(qEnvironmentVariable("VERMILOX_BIN_DIR"))
    {
        // The file has to carry the name that Workspace derives from the bundle ID, since the
        // program is looked up by that name in VERMILOX_BIN_DIR.
        m_path = m_folder.filePath(vx::Workspace::executableName(bundleID));
        apptest::writeFile(m_path, "#!/bin/sh\nexit 0\n");
        // A written file is not executable by itself, and a helper has to be launchable.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qputenv("VERMILOX_BIN_DIR", QFile::encodeName(m_folder.path()));
    }
    // The body runs before the members are destroyed, so the variable no longer names the
    // temporary folder when that is deleted.
    ~HelperProgram() { qputenv("VERMILOX_BIN_DIR", QFile::encodeName(m_previous)); }
    const QString &path() const { return m_path; }

private:
    QString m_previous;
    QTemporaryDir m_folder;
    QString m_path;
};

TEST(LoginItems, AnInstalledHelperRunsAtLoginUntilRemoved)
{
    // A fresh ID gives the test its own autostart entry and defaults key, away from those of real
    // helpers.
    const QString id
        = QStringLiteral("com.quillfen.test.helper") + QUuid::createUuid().toString(QUuid::Id128);
    vx::UserDefaults defaults(apptest::uniqueDomain());
    LoginItemsManager item(id, defaults);
    EXPECT_EQ(LoginItemsManager::displayName("com.quillfen.vermilox7.agent"), "Vermilox Agent");
    {
        // The program exists only inside this block. The removal further down happens after it is
        // gone, so it must not depend on the program.
        HelperProgram helper(id);
        item.installItem();
        EXPECT_TRUE(item.isInstalled());
        EXPECT_TRUE(defaults.boolForKey(id + ".installed"));
        QFile entry(vx::Autostart::entryPath(id));
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        // The newline belongs to the check: the command is the bare path with no arguments after
        // it.
        EXPECT_TRUE(entry.readAll().contains(("Exec=" + helper.path() + "\n").toUtf8()));
    }
    item.removeItem();
    // The stored choice and the autostart entry are two separate records, and removal has to clear
    // both.
    EXPECT_FALSE(item.isInstalled());
    EXPECT_FALSE(vx::Autostart::isInstalled(id));

    // Without its program the choice is kept all the same, and the failure logged.
    vx::LogCapture log;
    // No HelperProgram was made for this ID, so there is nothing to launch.
    LoginItemsManager missing(id + ".missing", defaults);
    missing.installItem();
    EXPECT_TRUE(missing.isInstalled());
    EXPECT_TRUE(
        log.contains("Error: Unable to launch {" + id + ".missing} and add it to login items"));
}

TEST(FirstTime, ANewVersionRefreshesItsComponentsOnceAndRelaunchesTheMenuHelper)
{
    // The agent's login item is entered afresh: a stand-in program of this test takes its place.
    HelperProgram agent(QString::fromLatin1(FirstTime::AgentBundleID));
    vx::UserDefaults defaults(apptest::uniqueDomain());
    AppController app(defaults);
    // Starting without a bundle means that the one found afterwards was written by process.
    SystemComponentsManager::removeOSXServices();
    defaults.setBool(true, "ServicesInstalled");
    defaults.setObject(makeGroup({ Upper }), "ServicesGroup");
    defaults.setBool(true, "VermiloxRelaunchRequired");
    // The earlier version is recorded under an older key. The refresh removes that key and stores
    // the current version under AppLastVersionRun.
    defaults.setObject("7.0", "AppLastReleaseNumber");
    // The agent was a login item of the earlier version.
    defaults.setBool(true, QStringLiteral("com.quillfen.vermilox7.agent.installed"));
    int menuLaunches = 0;
    // Given to process in place of a real launch, so the test can count launches without starting
    // the menu helper.
    const auto launchMenu = [&] { ++menuLaunches; };

    EXPECT_TRUE(FirstTime::process(defaults, CleanerLibrary::sharedInstance(), launchMenu));
    EXPECT_TRUE(FirstTime::newVersionLaunched());
    EXPECT_EQ(writtenServices().size(), 1);
    EXPECT_EQ(menuLaunches, 1);
    EXPECT_FALSE(defaults.boolForKey("VermiloxRelaunchRequired"));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("com.quillfen.vermilox7.agent.installed")));
    EXPECT_EQ(defaults.stringForKey("AppLastVersionRun"), vx::Bundle::main().version());
    EXPECT_FALSE(defaults.persistentDomain().contains("AppLastReleaseNumber"));
    EXPECT_GT(defaults.integerForKey("StatisticsLaunchFirstTime"), 0);

    // The same version again: nothing is refreshed.
    SystemComponentsManager::removeOSXServices();
    // The relaunch flag is set again on purpose: while the version is unchanged, it alone must not
    // start the menu helper.
    defaults.setBool(true, "VermiloxRelaunchRequired");
    EXPECT_FALSE(FirstTime::process(defaults, CleanerLibrary::sharedInstance(), launchMenu));
    EXPECT_FALSE(QFileInfo::exists(bundlePath()));
    EXPECT_EQ(menuLaunches, 1);
    SystemComponentsManager::removeOSXServices();
}

class PreviousComponentsTest : public ::testing::Test
{
protected:
    void SetUp() override { AppAlerts::install(alerts); }
    void TearDown() override
    {
        AppAlerts::install(nullptr);
        // A test that stops at a failed ASSERT may leave its files behind, and the next one begins
        // by expecting none to be installed.
        for (const QString &path : PreviousComponents::componentList())
            QFile::remove(path);
    }
    std::shared_ptr<apptest::ScriptedAlerts> alerts = std::make_shared<apptest::ScriptedAlerts>();
};

TEST_F(PreviousComponentsTest, TheUserIsToldOfSuccessOnlyWhenEveryFileIsGone)
{
    const QStringList paths = PreviousComponents::componentList();
    ASSERT_GE(paths.size(), 2);
    EXPECT_FALSE(PreviousComponents::installed());
    // With nothing to remove there is a single message and no question, so no answer has to be
    // queued.
    PreviousComponents::laterCheckAndRemove();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.at(0).message, vx::localized("PreviousComponentNoneFound"));

    apptest::writeFile(paths.at(0), "old agent");
    apptest::writeFile(paths.at(1), "old helper");
    ASSERT_TRUE(PreviousComponents::installed());
    // "Later" leaves them.
    alerts->shown.clear();
    // Answers are button indexes: 0 goes ahead and 1 is "Later". After "Later" no second alert
    // follows, as there is no result to report.
    alerts->answers = { 1 };
    PreviousComponents::laterCheckAndRemove();
    EXPECT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(paths.at(0)));

    // The trash cannot take them: the user hears which are left.
    const QString trash = vx::Trash::homeTrash();
    // Puts a plain file where the trash folder belongs, so moving anything into it must fail.
    QDir(trash).removeRecursively();
    apptest::writeFile(trash, "not a folder");
    alerts->shown.clear();
    // The first answer agrees to the removal, the second dismisses the message about its result.
    alerts->answers = { 0, 0 };
    PreviousComponents::laterCheckAndRemove();
    ASSERT_EQ(alerts->shown.size(), 2);
    // The message begins with the fixed text and then names the files that are left, which are
    // still in their place.
    EXPECT_TRUE(alerts->shown.at(1).message.startsWith(vx::localized("PreviousComponentFailed")));
    EXPECT_TRUE(alerts->shown.at(1).message.contains(paths.at(0)));
    EXPECT_TRUE(QFileInfo::exists(paths.at(0)));
    // Clears the way for a real trash folder. The two components survived the failed round, so the
    // next one needs no new files.
    QFile::remove(trash);

    alerts->shown.clear();
    alerts->answers = { 0, 0 };
    vx::LogCapture log;
    PreviousComponents::laterCheckAndRemove();
    ASSERT_EQ(alerts->shown.size(), 2);
    EXPECT_EQ(alerts->shown.at(1).message, vx::localized("PreviousComponentSuccess"));
    EXPECT_FALSE(PreviousComponents::installed());
    EXPECT_TRUE(log.contains("Removed: " + paths.at(0)));
    EXPECT_TRUE(log.contains("Removal of older Vermilox Components completed."));
}

class Workflows : public ::testing::Test
{
protected:
    // The path a workflow of this name has once installed, whether or not the file exists.
    QString installed(const QString &name) const
    {
        return DirectoryLocations::applicationSupportSubDirectory("Workflows") + "/" + name;
    }
    QString makeWorkflow(const QString &name, const QByteArray &body)
    {
        const QString path = apptest::writeFile(m_folder.filePath(name), body);
        // Set after writing, so that the installed copy can be checked for the executable bit.
        QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QTemporaryDir m_folder;
};

TEST_F(Workflows, AWorkflowIsInstalledOrReplacedOnlyWhenTheUserSaysSo)
{
    LaunchedApp launched({});
    // The workflow folder and the trash are shared with other runs; with a fixed name an old file
    // could raise the replace question or be mistaken for the trashed one.
    const QString name = "shout-" + QUuid::createUuid().toString(QUuid::Id128) + ".workflow";

    // Cancel leaves it where it is.
    QString workflow = makeWorkflow(name, "#!/bin/sh\ntr a-z A-Z\n");
    launched.alerts->answers = { 1 };
    EXPECT_FALSE(launched.app().installWorkflowFile(workflow));
    EXPECT_TRUE(QFileInfo::exists(workflow));
    EXPECT_FALSE(QFileInfo::exists(installed(name)));

    launched.alerts->answers = { 0, 0 };
    // Goes in by the general way of opening a file, to show that a workflow is passed on to the
    // installer from there.
    launched.app().applicationOpenFile(workflow);
    // The file is moved and not copied, so the source is gone after installing.
    EXPECT_FALSE(QFileInfo::exists(workflow));
    EXPECT_TRUE(QFileInfo(installed(name)).isExecutable());
    EXPECT_EQ(launched.alerts->titles().last(), vx::localized("Workflow:Install:Title"));

    // A newer workflow of the same name replaces it; the old one goes to the trash first.
    workflow = makeWorkflow(name, "#!/bin/sh\ntr A-Z a-z\n");
    launched.alerts->shown.clear();
    // One answer for each alert in turn: open the file, replace the installed one, and the closing
    // message.
    launched.alerts->answers = { 0, 0, 0 };
    // The result does not tell whether installing worked. It is false here after a successful
    // replacement and true only in the last case, where an installed workflow is opened.
    EXPECT_FALSE(launched.app().installWorkflowFile(workflow));
    EXPECT_EQ(launched.alerts->titles(),
        (QStringList { vx::localized("Workflow:Open:Title"), vx::localized("Install:ReplaceTitle"),
            vx::localized("Workflow:Install:Title") }));
    QFile now(installed(name));
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ(now.readAll(), "#!/bin/sh\ntr A-Z a-z\n");
    // The installed file now holds the lower-casing script, and the trash must hold the
    // upper-casing one it replaced.
    QFile old(trashed(name));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "#!/bin/sh\ntr a-z A-Z\n");

    // "Skip" keeps the installed one.
    workflow = makeWorkflow(name, "third");
    // 0 agrees to go on and 1 declines at the replace question, after which the new file has to
    // stay where it was.
    launched.alerts->answers = { 0, 1 };
    EXPECT_FALSE(launched.app().installWorkflowFile(workflow));
    EXPECT_TRUE(QFileInfo::exists(workflow));

    // An installed workflow handed over again is opened, not installed.
    launched.alerts->shown.clear();
    EXPECT_TRUE(launched.app().installWorkflowFile(installed(name)));
    // No question is asked, as the file already lies in the workflow folder; it goes straight to
    // the documents to be opened.
    EXPECT_TRUE(launched.alerts->shown.isEmpty());
    EXPECT_EQ(launched.documents->opened, QStringList { installed(name) });
    // Lies outside the temporary folder, so it is not deleted with the fixture.
    QFile::remove(installed(name));
}

} // namespace
