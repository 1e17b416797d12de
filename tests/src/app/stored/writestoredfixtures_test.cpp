// Writes the stored-data fixture set (tests/fixtures/stored) through the code that writes
// each kind of file in the programs: the custom-cleaner store, the group manager and the data
// store for the user data package, the cleaner file export, the hot-key settings manager, the
// keyed archiver and the settings of the application and of the menu-bar application. It is
// disabled: the set must stay as an earlier build wrote it, so that storedfixtures_test proves
// that today's readers still take it. Regenerate it only on purpose (a new stored kind), from
// the build folder:
//
//   dbus-run-session -- env QT_QPA_PLATFORM=offscreen bin/vxstored_tests
//       --gtest_also_run_disabled_tests --gtest_filter='StoredFixtureWriter.*'
//
// and say in tests/fixtures/stored/README which build wrote it.

#include "clients/hotkeys/groupcolor.h"
#include "clients/hotkeys/hotkeysettings.h"
#include "extras/vermiloxmenu/vxmenuappdelegate.h"
#include "model/cleanerfile.h"
#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/modelarchiving.h"
#include "model/vxdatabase.h"
#include "platform/core/color.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/userdefaults.h"
#include "src/documents/workspace/clipworkspacedefaults.h"
#include "tests/model/storetestsupport.h"
#include "tests/src/app/stored/storedfixturesupport.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace storedfixture;

namespace
{

constexpr quint64 CommandFlag = 0x100000, ShiftFlag = 0x20000, OptionFlag = 0x80000,
                  ControlFlag = 0x40000;

StepPtr step(const QString &identifier, const QVariantMap &parameters)
{
    StepPtr atom = Step::atomWithIdentifier(identifier);
    atom->setParameters(parameters);
    return atom;
}

// Find and replace, a disabled regular expression with a size, title case, and a conditional
// block that calls a sub-routine.
VXCleanerPtr tidyQuotesCleaner()
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->setUuid(TidyUuid);
    cleaner->setName(QStringLiteral("Tidy Quotes"));
    cleaner->setAuthor(QStringLiteral("Ann Fixture"));
    cleaner->setUserDescription(QStringLiteral("Straight quotes, no trailing blanks."));
    cleaner->setUserVersion(QStringLiteral("1.2"));

    const VXSubroutinePtr main = cleaner->mainSubroutine();
    main->setUuid(TidyMainUuid);
    main->replaceObjectsInRange({ 0, main->count() }, {});
    StepPtr quotes = step(QStringLiteral("vermilox.find"),
        { { QStringLiteral("find"), QStringLiteral("\u201C") },
            { QStringLiteral("replace"), QStringLiteral("\"") },
            { QStringLiteral("ignore_case"), true }, { QStringLiteral("occurrences"), qint64(0) },
            { QStringLiteral("type"), qint64(0) }, { QStringLiteral("granularity"), qint64(2) } });
    quotes->setUserNote(QStringLiteral("curly to straight"));
    quotes->setShowNote(true);
    main->addObject(quotes);

    StepPtr blanks = step(QStringLiteral("vermilox.find"),
        { { QStringLiteral("find"), QStringLiteral("[ \\t]+$") },
            { QStringLiteral("replace"), QString() }, { QStringLiteral("type"), qint64(1) },
            { QStringLiteral("regex_flags"), qint64(8) } });
    blanks->setEnabled(false);
    blanks->setUserSize(96.5);
    main->addObject(blanks);

    main->addObject(step(QStringLiteral("vermilox.text.titlecase"),
        { { QStringLiteral("small_words_list"), QStringLiteral("a an the of") } }));

    StepPtr condition = step(QStringLiteral("vermilox.if.match.text"),
        { { QStringLiteral("find"), QStringLiteral("TODO") },
            { QStringLiteral("ignore_case"), false }, { QStringLiteral("type"), qint64(0) },
            { QStringLiteral("capture_group"), qint64(0) } });
    condition->setCollapsed(true);
    main->addObject(condition);
    main->addObject(step(QStringLiteral("vermilox.run.gosub"),
        { { QStringLiteral("subroutine_name"), QStringLiteral("Shout") } }));
    main->addObject(step(QStringLiteral("vermilox.if.end"), {}));

    const VXSubroutinePtr shout = cleaner->addNewSubroutine();
    shout->setUuid(ShoutUuid);
    shout->setName(QStringLiteral("Shout"));
    shout->addObject(step(QStringLiteral("vermilox.find"),
        { { QStringLiteral("find"), QStringLiteral("!") },
            { QStringLiteral("replace"), QStringLiteral("!!") } }));
    cleaner->setRevision(7);
    return cleaner;
}

// Runs another custom cleaner and a built-in one.
VXCleanerPtr wrapperCleaner()
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->setUuid(WrapperUuid);
    cleaner->setName(QStringLiteral("Wrapper"));
    cleaner->setAuthor(QStringLiteral("Bo Fixture"));
    const VXSubroutinePtr main = cleaner->mainSubroutine();
    main->setUuid(QStringLiteral("6F1C2A4E-0B7D-4E55-9A11-3C2D7E8F9A05"));
    main->replaceObjectsInRange({ 0, main->count() }, {});
    main->addObject(step(
        QStringLiteral("vermilox.applycleaner"), { { QStringLiteral("cleaner_name"), TidyUuid } }));
    main->addObject(step(QStringLiteral("vermilox.applycleaner.static"),
        { { QStringLiteral("cleaner_name"), QStringLiteral("#CONVERT_TO_UPPERCASE") } }));
    cleaner->setRevision(2);
    return cleaner;
}

void addGroup(GroupManager &groups, const QString &name,
    const QList<std::pair<QString, std::optional<vx::Color>>> &entries)
{
    const qsizetype row = groups.addNewGroup();
    ASSERT_TRUE(groups.renameGroupAtIndex(row, name));
    const VXGroupPtr group = groups.groupAtIndex(row);
    for (const auto &[token, color] : entries)
        group->addObject(VXGroupItem::itemWithToken(token, color));
    groups.editorChangedGroups();
}

void writeArchive(const QVariant &root, const QString &path)
{
    vx::Error error;
    const QByteArray data
        = vx::KeyedArchiver::archivedData(root, vx::PropertyList::Format::Binary, &error);
    ASSERT_FALSE(data.isEmpty()) << error.localizedDescription().toStdString();
    ASSERT_TRUE(storetest::writeBytes(path, data)) << path.toStdString();
}

} // namespace

TEST(StoredFixtureWriter, DISABLED_WriteTheFixtureSet)
{
    const QString out = qEnvironmentVariable("VX_STORED_FIXTURES_OUT", fixtureFolder());
    ScopedHomes homes;
    VXModelArchiving::registerClasses();

    // The user data package: custom cleaners, groups and the list of the ZaRuvad cleaner.
    vx::UserDefaults appDefaults(AppDomain);
    VXDatabase database(appDefaults);
    database.startup();
    CustomCleanerStore cleaners(database);
    cleaners.startup();
    ScopedNameLookup names(cleaners);
    const VXCleanerPtr tidy = tidyQuotesCleaner();
    ASSERT_TRUE(cleaners.addCleaner(tidy));
    ASSERT_TRUE(cleaners.addCleaner(wrapperCleaner()));

    GroupManager groups(database, cleaners, nullptr);
    addGroup(groups, QStringLiteral("Morning"),
        { { TidyUuid, vx::Color::calibratedRgb(0.8, 0.1, 0.2) },
            { QStringLiteral("#CONVERT_TO_UPPERCASE"), vx::Color::calibratedRgb(0.0, 0.4, 1.0) },
            { WrapperUuid, std::nullopt } });
    addGroup(groups, QStringLiteral("Evening"),
        { { QStringLiteral("#ZAVER"), vx::Color::calibratedWhite(0.5) } });
    ASSERT_TRUE(database.storeObject(
        QVariantList { QStringLiteral("#ZAVER"), TidyUuid }, VXDatabase::ZaRuvadMember, 1));
    vx::Error error;
    ASSERT_TRUE(database.writeDatabase(&error)) << error.localizedDescription().toStdString();

    // An exported cleaner and the keyed archives of the model.
    ASSERT_TRUE(VXCleanerFile::write(*tidy, homes.root() + u'/' + CleanerFileName, &error))
        << error.localizedDescription().toStdString();
    writeArchive(QVariant::fromValue(tidy), homes.root() + u'/' + CleanerArchiveName);
    writeArchive(
        QVariant::fromValue(groups.userCreatedGroups()), homes.root() + u'/' + GroupsArchiveName);

    // The hot-key settings file shared by the suite's processes.
    HotKeySettings &hotKeys = HotKeySettings::shared();
    hotKeys.setObject(VXKeyComboDictionary(CommandFlag | ShiftFlag, 12), QStringLiteral("palette"));
    hotKeys.setObject(VXKeyComboDictionary(ControlFlag | OptionFlag, 17), TidyUuid);

    // The application's settings, the clipboard workspace's among them.
    appDefaults.setObject(
        GroupColor { 200, 40, 10, 3 }.archivedData(), QStringLiteral("CCEditorGroupColor"));
    appDefaults.setObject(TidyUuid, QStringLiteral("CCEditorCurrentUUID"));
    appDefaults.setBool(true, QStringLiteral("CCEditorShowProperties"));
    appDefaults.setInteger(40, QStringLiteral("SearchHistoryLimit"));
    appDefaults.setObject(QStringLiteral("Menlo"), QStringLiteral("NewDocPlainFont"));
    appDefaults.setDouble(13.5, QStringLiteral("NewDocPlainFontSize"));
    appDefaults.setObject(QStringLiteral("Morning"), QStringLiteral("ServicesGroup"));
    appDefaults.setObject(
        QVariantMap { { TidyUuid, QStringLiteral("T") } }, QStringLiteral("ServicesShortcuts"));
    appDefaults.setInteger(3, ClipWorkspaceDefaults::DefaultZoomKey);
    appDefaults.setInteger(2, ClipWorkspaceDefaults::BorderKey);
    appDefaults.setBool(true, ClipWorkspaceDefaults::ShowRulerKey);
    appDefaults.setBool(false, ClipWorkspaceDefaults::SmartQuotesKey);
    ASSERT_TRUE(appDefaults.synchronize(&error)) << error.localizedDescription().toStdString();

    // The menu-bar application's settings and hot keys.
    using namespace VXMenuSettings;
    vx::UserDefaults menuDefaults(MenuDomain);
    menuDefaults.setBool(true, LinkToVermiloxKey);
    menuDefaults.setInteger(1, DisplayStyleKey);
    menuDefaults.setInteger(2, MenubarIconIDKey);
    menuDefaults.setObject(
        QVariantList { QVariantMap { { QStringLiteral("code"), qint64(32) },
                           { QStringLiteral("flags"), qint64(CommandFlag | OptionFlag) },
                           { QStringLiteral("action_type"), ApplyCleanerAction },
                           { QStringLiteral("action_data"), TidyUuid } },
            QVariantMap { { QStringLiteral("code"), qint64(5) },
                { QStringLiteral("flags"), qint64(CommandFlag | ShiftFlag) },
                { QStringLiteral("action_type"), ShowGroupAction },
                { QStringLiteral("action_data"), CurrentGroupName } } },
        HotKeysKey);
    menuDefaults.setObject(QVariantMap { { QStringLiteral("code"), qint64(35) },
                               { QStringLiteral("flags"), qint64(ControlFlag | OptionFlag) } },
        PaletteHotKeyKey);
    {
        MenuApplication menu(menuDefaults);
        menu.delegate->changeGroupTo(QStringLiteral("Morning"));
        QWidget paletteWindow;
        paletteWindow.setGeometry(40, 60, 300, 420);
        menu.delegate->savePalettePosition(&paletteWindow);
    }
    ASSERT_TRUE(menuDefaults.synchronize(&error)) << error.localizedDescription().toStdString();

    // The shared list of groups is rebuilt from the rest at every start: it is no stored data.
    // Neither are the settings files' locks.
    ASSERT_TRUE(copyTree(homes.root(), out,
        { QStringLiteral("vermilox7_plugin_info.plist"), AppDomain + QStringLiteral(".plist.lock"),
            MenuDomain + QStringLiteral(".plist.lock") }));
}
