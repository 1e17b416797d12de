/*
 * Builds real plug-in folders on disk, has the shared EnginePluginManager load them, and checks
 * which ones it registers, what it logs for those it skips and what their steps do to a text. A
 * test lays out folders with writePlugin, calls loadActionPlugins, then looks an identifier up in
 * the manager or runs it through PluginAction. The manager is one object for the whole program, so
 * its table outlives a test; the fixtures reload it on the way out, once their folders no longer
 * apply. The last fixture takes the same route through a custom cleaner and the dispatcher.
 */
#include "custom_cleaner_support.h"
#include "engine_test_support.h"

#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "src/engine/plugins/enginepluginmanager.h"
#include "src/engine/plugins/pluginaction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{

// Used both as CFBundleExecutable in the Info.plist and as the file name writePlugin copies to, so
// the two agree unless a test overrides one of them.
const QString libraryName = QStringLiteral("libvxtestactionplugin.so");

QString builtPluginLibrary()
{
    // With VERMILOX_BIN_DIR unset this becomes a path in the root folder; the copy in writePlugin
    // then fails and prints that path.
    return qEnvironmentVariable("VERMILOX_BIN_DIR") + u'/' + libraryName;
}

// An Info.plist the manager accepts as it stands, with version 2 and a record of type "class".
// Tests that need a bad one start from this and change a single entry.
QVariantMap pluginInfo(const QString &identifier, const QString &className)
{
    return {
        { "CFBundleExecutable", libraryName },
        { "VXActionPluginAPIVersion", 2 },
        { "VXActionPluginInfo",
            QVariantMap {
                { "identifier", identifier }, { "type", "class" }, { "class", className } } },
    };
}

// Lays out a plug-in folder at `path` with the Info.plist given and, unless told otherwise,
// the test library built beside the test program.
void writePlugin(const QString &path, const QVariantMap &info, bool withLibrary = true)
{
    // ASSERT needs a function returning void, and a failure here leaves only this helper: the
    // calling test records it and carries on.
    ASSERT_TRUE(QDir().mkpath(path + "/Contents/Linux"));
    ASSERT_TRUE(vx::PropertyList::writeFile(path + "/Contents/Info.plist", info));
    if (withLibrary) {
        // QFile::copy does not overwrite, so a second call for the same path with the library
        // would fail here.
        ASSERT_TRUE(QFile::copy(builtPluginLibrary(), path + "/Contents/Linux/" + libraryName))
            << builtPluginLibrary().toStdString();
    }
}

// XDG_DATA_HOME and XDG_DATA_DIRS point at two fresh folders for the length of a test.
class PluginFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_system.isValid());
        // Saved before the overrides below, because the variables belong to the whole process and
        // later tests read them too.
        m_savedHome = qgetenv("XDG_DATA_HOME");
        m_savedDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        qputenv("XDG_DATA_DIRS", m_system.path().toUtf8());
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_savedHome);
        qputenv("XDG_DATA_DIRS", m_savedDirs);
        // Must come after the environment is restored. The manager then searches the usual folders
        // and drops the plug-ins of this test, whose temporary folders are deleted when the
        // fixture is destroyed.
        EnginePluginManager::shared().loadActionPlugins();
    }

    QString userPlugIns() const { return m_home.path() + "/Vermilox"; }
    QString systemPlugIns() const { return m_system.path() + "/Vermilox"; }

    // Makes a new action for each call, so nothing a step stores in its parameters reaches the
    // next call. With the default suffix, AppendPlugin turns "abc" into "abc!" and UppercasePlugin
    // gives "ABC", which tells a test which class ran.
    static QString runStep(const QString &identifier, const QString &input,
        const QVariantMap &parameters = { { "suffix", "!" } })
    {
        vx::AttributedString text(input);
        PluginAction::actionWithIdentifier(identifier, parameters)->performAction(text);
        return text.string();
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_system;
    QByteArray m_savedHome;
    QByteArray m_savedDirs;
};

TEST_F(PluginFolders, PluginInASubfolderLoadsAndItsStepRuns)
{
    writePlugin(userPlugIns() + "/Mine/Append.vxaction", pluginInfo("test.append", "AppendPlugin"));
    // Starts before the load, so an empty log proves that no plug-in was skipped on the way.
    vx::LogCapture log;
    EnginePluginManager &manager = EnginePluginManager::shared();
    manager.loadActionPlugins();
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    ASSERT_NE(manager.pluginActionForIdentifier("test.append"), nullptr);

    // The step edits the text in place, keeping its style, and keeps its own parameters.
    vx::AttributedString text(QStringLiteral("abc"), underlineStyle);
    // One step object runs twice on the same text: "abc" becomes "abc!?" and then "abc!?!?". The
    // plug-in counts its runs in the step's own parameters, hence the 2 under "runs".
    const auto step = PluginAction::actionWithIdentifier("test.append", { { "suffix", "!?" } });
    step->performAction(text);
    step->performAction(text);
    EXPECT_EQ(runsOf(text), QList<StyledRun>({ { "abc!?!?", underlineStyle } }));
    EXPECT_EQ(step->parameters().value("runs").toLongLong(), 2);
}

// An identifier nobody registered still yields an action that can be performed; it just hands the
// text back as it was.
TEST_F(PluginFolders, StepWithoutPluginLeavesTextUnchanged)
{
    EnginePluginManager::shared().loadActionPlugins();
    vx::LogCapture log;
    EXPECT_EQ(runStep("test.none", "abc"), "abc");
}

struct SkippedPlugin {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    QVariantMap info;
    bool withLibrary;
    const char *logged; // null: skipped without a log line
};

// Joins the folders fixture to the parameter, so each case gets its own pair of empty folders and
// cannot see another case's plug-in.
class SkippedPlugins : public PluginFolders, public ::testing::WithParamInterface<SkippedPlugin>
{
};

TEST_P(SkippedPlugins, AreNotRegistered)
{
    const SkippedPlugin &c = GetParam();
    const QString path = userPlugIns() + "/Bad.vxaction";
    writePlugin(path, c.info, c.withLibrary);
    vx::LogCapture log;
    EnginePluginManager::shared().loadActionPlugins();
    EXPECT_EQ(EnginePluginManager::shared().pluginActionForIdentifier("test.bad"), nullptr);
    // Still inside the log capture: running the unregistered step must add no line, or the counts
    // below would be off.
    EXPECT_EQ(runStep("test.bad", "abc"), "abc");
    if (c.logged) {
        // Stops here unless there is exactly one line, since the message below reads the first
        // one.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines()[0].toStdString();
    } else {
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    }
}

// Takes the map by value, so the caller's map stays as it was. An invalid value, written as {} in
// the cases below, removes the key instead of storing an empty entry.
QVariantMap with(QVariantMap info, const QString &key, const QVariant &value)
{
    if (value.isValid())
        info.insert(key, value);
    else
        info.remove(key);
    return info;
}

// Changes one key of the nested record. The inner map comes out as a copy, so it has to be edited
// and then put back under its key in the outer map.
QVariantMap withRecord(const QString &key, const QVariant &value)
{
    const QVariantMap info = pluginInfo("test.bad", "AppendPlugin");
    return with(
        info, "VXActionPluginInfo", with(info.value("VXActionPluginInfo").toMap(), key, value));
}

// Built from libraryName when the program starts. Objects at this level are built from top to
// bottom within a file, so this has to stay below that constant.
const QVariantMap goodInfo = pluginInfo("test.bad", "AppendPlugin");

// Each case departs from a plug-in that would load in one respect, so the expected fragment shows
// which check turned it away. An absent version is logged as "(null)", and the version "3" given
// as a string is reported just like a number.
INSTANTIATE_TEST_SUITE_P(Loading, SkippedPlugins,
    ::testing::Values(SkippedPlugin { "Version1", with(goodInfo, "VXActionPluginAPIVersion", 1),
                          true, "interface version 1 is not 2" },
        SkippedPlugin { "Version3", with(goodInfo, "VXActionPluginAPIVersion", "3"), true,
            "interface version 3 is not 2" },
        SkippedPlugin { "NoVersion", with(goodInfo, "VXActionPluginAPIVersion", {}), true,
            "interface version (null) is not 2" },
        SkippedPlugin { "MissingLibrary", goodInfo, false, "is missing" },
        SkippedPlugin { "LibraryOutsideThePlugin",
            with(goodInfo, "CFBundleExecutable", "../../" + libraryName), true,
            "does not name a library file" },
        SkippedPlugin { "NoRecord", with(goodInfo, "VXActionPluginInfo", {}), true,
            "no VXActionPluginInfo dictionary" },
        SkippedPlugin { "UnknownClass", withRecord("class", "NoSuchPlugin"), true,
            "makes no object of class \"NoSuchPlugin\"" },
        SkippedPlugin {
            "NoIdentifier", withRecord("identifier", {}), true, "plugin validation failed: {" },
        // A record meant for another kind of host is passed over quietly.
        SkippedPlugin { "ScriptType", withRecord("type", "script"), true, nullptr }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PluginFolders, UnreadableInfoIsSkippedWithALogLine)
{
    const QString path = userPlugIns() + "/Broken.vxaction";
    // Starts from a complete plug-in, library included, so the damaged Info.plist written next is
    // the one thing wrong with it.
    writePlugin(path, goodInfo);
    QFile info(path + "/Contents/Info.plist");
    ASSERT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
    info.write("<plist><dict><key>broken");
    // Closing flushes the buffered bytes; without it the manager could find an empty file rather
    // than the broken one.
    info.close();
    vx::LogCapture log;
    EnginePluginManager::shared().loadActionPlugins();
    EXPECT_TRUE(log.contains("Broken.vxaction skipped: Contents/Info.plist is not readable"))
        << log.lines().join(u'\n').toStdString();
}

// Counterpart of the "Version3" case: a version stored as a string is compared by its number, so
// "2" is accepted where "3" is refused.
TEST_F(PluginFolders, VersionAsNumericStringLoads)
{
    writePlugin(userPlugIns() + "/Append.vxaction",
        with(pluginInfo("test.append", "AppendPlugin"), "VXActionPluginAPIVersion", "2"));
    EnginePluginManager::shared().loadActionPlugins();
    EXPECT_EQ(runStep("test.append", "abc"), "abc!");
}

// Folders are searched data home first, then each data folder; within one, by name. The plug-in
// found last for an identifier is the one used.
TEST_F(PluginFolders, LaterPluginWithTheSameIdentifierWins)
{
    // A sorts before B by name, but the system folder is searched after the data home, so A is
    // found last and "abc" gives "ABC", not "abc!". C and D share a folder, where the name decides
    // and D wins.
    writePlugin(systemPlugIns() + "/A.vxaction", pluginInfo("test.step", "UppercasePlugin"));
    writePlugin(userPlugIns() + "/B.vxaction", pluginInfo("test.step", "AppendPlugin"));
    writePlugin(userPlugIns() + "/C.vxaction", pluginInfo("test.other", "AppendPlugin"));
    writePlugin(userPlugIns() + "/D.vxaction", pluginInfo("test.other", "UppercasePlugin"));
    EnginePluginManager &manager = EnginePluginManager::shared();
    // Asked before any load in this test: allBundles searches the folders itself and does not
    // depend on the table.
    EXPECT_EQ(manager.allBundles(),
        QStringList({ userPlugIns() + "/B.vxaction", userPlugIns() + "/C.vxaction",
            userPlugIns() + "/D.vxaction", systemPlugIns() + "/A.vxaction" }));
    manager.loadActionPlugins();
    EXPECT_EQ(runStep("test.step", "abc"), "ABC");
    EXPECT_EQ(runStep("test.other", "abc"), "ABC");
}

TEST_F(PluginFolders, PluginsInsidePluginsAndHiddenOnesAreNotFound)
{
    // Outer is found but not searched inside, so Inner stays unseen. A leading dot hides a plug-in
    // itself, and a hidden folder hides whatever lies in it.
    writePlugin(userPlugIns() + "/Outer.vxaction", pluginInfo("test.outer", "AppendPlugin"));
    writePlugin(userPlugIns() + "/Outer.vxaction/Contents/Inner.vxaction",
        pluginInfo("test.inner", "AppendPlugin"));
    writePlugin(userPlugIns() + "/.Hidden.vxaction", pluginInfo("test.hidden", "AppendPlugin"));
    writePlugin(userPlugIns() + "/.hidden/Deep.vxaction", pluginInfo("test.deep", "AppendPlugin"));
    // The user data package is a package too; the old "PlugIns" subfolder is an ordinary one.
    writePlugin(userPlugIns() + "/vermilox7.vermiloxdata/Contents/Data.vxaction",
        pluginInfo("test.data", "AppendPlugin"));
    writePlugin(userPlugIns() + "/PlugIns/Old.vxaction", pluginInfo("test.old", "AppendPlugin"));
    EXPECT_EQ(EnginePluginManager::shared().allBundles(),
        QStringList(
            { userPlugIns() + "/Outer.vxaction", userPlugIns() + "/PlugIns/Old.vxaction" }));
}

TEST_F(PluginFolders, LoadingTwiceGivesTheSameTable)
{
    writePlugin(userPlugIns() + "/Append.vxaction", pluginInfo("test.append", "AppendPlugin"));
    EnginePluginManager &manager = EnginePluginManager::shared();
    manager.loadActionPlugins();
    // bundleObjs keeps growing: a second load adds one more entry for the same plug-in, while the
    // identifier still leads to one working step. The count is compared with the one before
    // because earlier tests may have left entries of their own.
    const qsizetype loadedBefore = manager.bundleObjs().size();
    manager.loadActionPlugins();
    EXPECT_EQ(manager.bundleObjs().size(), loadedBefore + 1);
    EXPECT_EQ(runStep("test.append", "abc"), "abc!");

    // Once the plug-in is gone, a reload forgets it.
    ASSERT_TRUE(QDir(userPlugIns() + "/Append.vxaction").removeRecursively());
    manager.loadActionPlugins();
    EXPECT_EQ(runStep("test.append", "abc"), "abc");
}

// A custom cleaner's step whose identifier only a plug-in knows runs that plug-in, in order
// with the cleaner's other steps, through the dispatcher.
class PluginInCustomCleaner : public customcleaner::CustomCleanerTest
{
protected:
    // The base class goes first; XDG_DATA_HOME is read after it has run, so the plug-in lands in
    // the data home that is in force for the test.
    void SetUp() override
    {
        CustomCleanerTest::SetUp();
        writePlugin(qEnvironmentVariable("XDG_DATA_HOME") + "/Vermilox/PlugIns/Append.vxaction",
            pluginInfo("test.append", "AppendPlugin"));
        EnginePluginManager::shared().loadActionPlugins();
    }
    // The reload comes after the base class has cleaned up, so the table reflects the folders that
    // remain and not the plug-in written in SetUp.
    void TearDown() override
    {
        CustomCleanerTest::TearDown();
        EnginePluginManager::shared().loadActionPlugins();
    }
};

TEST_F(PluginInCustomCleaner, PluginStepRuns)
{
    using customcleaner::apply;
    using customcleaner::step;
    // The order shows in the result: "abc" becomes "abc!", then "ABC!", then "ABC!?". Both plug-in
    // steps share an identifier but keep their own suffix, and the second run shows that nothing
    // is carried over from the first.
    const QString uuid = addCleaner({ step("test.append", { { "suffix", "!" } }),
        apply("#CONVERT_TO_UPPERCASE"), step("test.append", { { "suffix", "?" } }) });
    vx::LogCapture log;
    EXPECT_EQ(run(uuid, "abc"), "ABC!?");
    EXPECT_EQ(run(uuid, "x"), "X!?");
}

} // namespace
