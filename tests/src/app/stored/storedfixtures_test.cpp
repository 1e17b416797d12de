// Files an earlier build wrote (tests/fixtures/stored, see writestoredfixtures_test.cpp) are
// read through today's readers and must give back every value that build stored: the names
// of keyed-archive classes, property-list keys and settings keys are a promise to the files
// already on people's disks, whatever the code calls them now.

#include "clients/hotkeys/groupcolor.h"
#include "clients/hotkeys/hotkeysettings.h"
#include "extras/vermiloxmenu/vxmenuappdelegate.h"
#include "model/cleanerfile.h"
#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/modelarchiving.h"
#include "model/vxdatabase.h"
#include "platform/core/hexcolor.h"
#include "platform/core/keyedarchiver.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "src/documents/workspace/clipworkspacedefaults.h"
#include "tests/model/storetestsupport.h"
#include "tests/src/app/stored/storedfixturesupport.h"

#include <gtest/gtest.h>

using namespace storedfixture;

namespace
{

// The modifier bits as the hot-key settings file holds them: Command with Shift is 0x120000,
// Control with Option 0xC0000.
constexpr quint64 Command = 0x100000, Shift = 0x20000, Option = 0x80000, Control = 0x40000;

// The defaults describe a plain step, so a row lists only what differs: { "vermilox.if.end", {} }
// expects a step that is enabled, not collapsed, without a note and of size 0.
struct ExpectedStep {
    QString identifier;
    QVariantMap parameters;
    bool enabled = true;
    bool collapsed = false;
    QString note = {};
    bool showNote = false;
    double size = 0.0;
};

// Compares by position, so order counts as much as content. A failed ASSERT leaves only this
// function, and the calling test goes on.
void expectSteps(const VXSubroutinePtr &routine, const QList<ExpectedStep> &expected)
{
    ASSERT_TRUE(routine);
    ASSERT_EQ(routine->count(), expected.size()) << routine->name().toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const StepPtr &step = routine->objectAtIndex(i);
        const ExpectedStep &want = expected[i];
        SCOPED_TRACE(testing::Message() << routine->name().toStdString() << " step " << i);
        EXPECT_EQ(step->identifier(), want.identifier);
        // Whole maps are compared, so a parameter that was lost or added fails as well as a
        // changed one.
        EXPECT_EQ(step->parameters(), want.parameters);
        EXPECT_EQ(step->enabled(), want.enabled);
        EXPECT_EQ(step->collapsed(), want.collapsed);
        EXPECT_EQ(step->userNote(), want.note);
        EXPECT_EQ(step->showNote(), want.showNote);
        EXPECT_EQ(step->userSize(), want.size);
    }
}

// What the earlier build stored for "Tidy Quotes", wherever it is read from.
void expectTidyQuotes(const VXCleanerPtr &cleaner)
{
    ASSERT_TRUE(cleaner);
    EXPECT_EQ(cleaner->uuid(), TidyUuid);
    EXPECT_EQ(cleaner->name(), "Tidy Quotes");
    EXPECT_EQ(cleaner->author(), "Ann Fixture");
    EXPECT_EQ(cleaner->userDescription(), "Straight quotes, no trailing blanks.");
    EXPECT_EQ(cleaner->userVersion(), "1.2");
    EXPECT_EQ(cleaner->formatVersion(), 4);
    EXPECT_EQ(cleaner->revision(), 7);
    EXPECT_EQ(cleaner->mainSubroutine()->name(), "main");
    EXPECT_EQ(cleaner->mainSubroutine()->uuid(), TidyMainUuid);
    // The last three rows form one conditional block: the match opens it, the gosub inside calls
    // "Shout" by name, and the final step closes it. The second row is the only disabled step and
    // the only one with a size.
    expectSteps(cleaner->mainSubroutine(),
        {
            { "vermilox.find",
                { { "find", QString(QChar(0x201C)) }, { "replace", "\"" }, { "ignore_case", true },
                    { "occurrences", qint64(0) }, { "type", qint64(0) },
                    { "granularity", qint64(2) } },
                true, false, "curly to straight", true },
            { "vermilox.find",
                { { "find", "[ \\t]+$" }, { "replace", "" }, { "type", qint64(1) },
                    { "regex_flags", qint64(8) } },
                false, false, {}, false, 96.5 },
            { "vermilox.text.titlecase", { { "small_words_list", "a an the of" } } },
            { "vermilox.if.match.text",
                { { "find", "TODO" }, { "ignore_case", false }, { "type", qint64(0) },
                    { "capture_group", qint64(0) } },
                true, true },
            { "vermilox.run.gosub", { { "subroutine_name", "Shout" } } },
            { "vermilox.if.end", {} },
        });
    // The main routine is not counted here, so one entry means just "Shout".
    ASSERT_EQ(cleaner->subroutineArray().size(), 1);
    const VXSubroutinePtr shout = cleaner->subroutineWithName("Shout");
    ASSERT_TRUE(shout);
    EXPECT_EQ(shout->uuid(), ShoutUuid);
    expectSteps(shout, { { "vermilox.find", { { "find", "!" }, { "replace", "!!" } } } });
}

// The fixture set copied into a private data and configuration home, since reading may write.
class StoredFixtures : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running. With VERMILOX_TEST_FIXTURES
        // unset the folder becomes "/stored", which the printed path then shows.
        ASSERT_TRUE(QFileInfo::exists(fixtureFolder() + "/data/Vermilox/vermilox7.vermiloxdata"))
            << fixtureFolder().toStdString();
        // The set has "data" and "config" at its top, the same folders the XDG variables now point
        // at, so the copied package lands on homes.packagePath().
        ASSERT_TRUE(copyTree(fixtureFolder(), homes.root()));
    }

    QString copied(const QString &relative) const { return homes.root() + u'/' + relative; }

    // Built before SetUp runs and anew for each test, so the variables already point into the
    // private folder when a test creates its readers, and each test starts from a new copy of the
    // set.
    ScopedHomes homes;
};

} // namespace

TEST_F(StoredFixtures, CustomCleanersKeepEveryStepAndParameter)
{
    vx::UserDefaults defaults(AppDomain);
    VXDatabase database(defaults);
    database.startup();
    // Shows that the package about to be read is the private copy.
    EXPECT_EQ(database.databasePath(), homes.packagePath());
    CustomCleanerStore cleaners(database);
    cleaners.startup();

    EXPECT_EQ(cleaners.customCleanerIDList(), (QStringList { TidyUuid, WrapperUuid }));
    expectTidyQuotes(cleaners.itemForID(TidyUuid));

    // The writer gave these steps only a cleaner_name; the hints expected below match its name
    // lookup. TidyUuid belongs to a custom cleaner and gives "Tidy Quotes", while
    // "#CONVERT_TO_UPPERCASE" belongs to none and stands for itself.
    const VXCleanerPtr wrapper = cleaners.itemForID(WrapperUuid);
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->name(), "Wrapper");
    EXPECT_EQ(wrapper->author(), "Bo Fixture");
    EXPECT_EQ(wrapper->revision(), 2);
    EXPECT_TRUE(wrapper->subroutineArray().isEmpty());
    // The name of the cleaner a step runs travels with it, for a reader without that cleaner.
    expectSteps(wrapper->mainSubroutine(),
        {
            { "vermilox.applycleaner",
                { { "cleaner_name", TidyUuid }, { "cleaner_name_hint", "Tidy Quotes" } } },
            { "vermilox.applycleaner.static",
                { { "cleaner_name", "#CONVERT_TO_UPPERCASE" },
                    { "cleaner_name_hint", "#CONVERT_TO_UPPERCASE" } } },
        });

    // Starts at 0 so that the 1 checked below has to come from the call; the writer stored this
    // member with version 1.
    qint64 version = 0;
    EXPECT_EQ(database.retrieveObjectForKey(VXDatabase::ZaRuvadMember, &version),
        QVariant(QVariantList { "#ZAVER", TidyUuid }));
    EXPECT_EQ(version, 1);
}

TEST_F(StoredFixtures, UserGroupsKeepTheirMembersAndColours)
{
    vx::UserDefaults defaults(AppDomain);
    VXDatabase database(defaults);
    database.startup();
    CustomCleanerStore cleaners(database);
    cleaners.startup();
    GroupManager groups(database, cleaners, nullptr);

    struct Member {
        QString token;
        QString hexColor;
    };
    // The colours were stored as fractions and are compared as bytes: 0.8, 0.1 and 0.2 times 255
    // are 204, 25.5 and 51, rounded to CC, 1A and 33, and a white of 0.5 gives 127.5, so 80.
    // WrapperUuid was stored without a colour and reads as black.
    const QList<std::pair<QString, QList<Member>>> expected {
        { "Morning",
            { { TidyUuid, "#CC1A33" }, { "#CONVERT_TO_UPPERCASE", "#0066FF" },
                { WrapperUuid, "#000000" } } },
        { "Evening", { { "#ZAVER", "#808080" } } },
    };
    EXPECT_EQ(groups.userCreatedGroupNames(), (QStringList { "Morning", "Evening" }));
    ASSERT_EQ(groups.groupCount(), expected.size());
    for (qsizetype g = 0; g < expected.size(); ++g) {
        const VXGroupPtr group = groups.groupAtIndex(g);
        EXPECT_EQ(group->groupName(), expected[g].first);
        const QList<Member> &members = expected[g].second;
        ASSERT_EQ(group->count(), members.size()) << expected[g].first.toStdString();
        for (qsizetype i = 0; i < members.size(); ++i) {
            EXPECT_EQ(group->objectAtIndex(i)->token(), members[i].token);
            EXPECT_EQ(vx::hexColor(group->objectAtIndex(i)->color()).toUpper(), members[i].hexColor)
                << members[i].token.toStdString();
        }
    }
}

TEST_F(StoredFixtures, RewritingThePackageKeepsEveryMemberAsStored)
{
    const QString contents = homes.packagePath() + "/Contents/";
    QHash<QString, QVariant> before;
    // Read straight from the files, before a database object opens the package and could change
    // it.
    for (const QString &member : VXDatabase::knownMembers())
        before.insert(member, vx::PropertyList::readFile(contents + member));

    {
        // The objects in this block are gone when it ends, so the files are read again only after
        // their destructors have run.
        vx::UserDefaults defaults(AppDomain);
        VXDatabase database(defaults);
        database.startup();
        CustomCleanerStore cleaners(database);
        cleaners.startup();
        // Declared after the store whose reference it keeps, so it goes first. It gives the same
        // display names as when the set was written; with other names the hints stored in the
        // steps could change.
        ScopedNameLookup names(cleaners);
        GroupManager groups(database, cleaners, nullptr);
        vx::Error error;
        ASSERT_TRUE(database.writeDatabase(&error)) << error.localizedDescription().toStdString();
    }
    for (const QString &member : VXDatabase::knownMembers()) {
        // Without this a member missing both times would pass, since two invalid variants compare
        // equal.
        EXPECT_TRUE(before.value(member).isValid()) << member.toStdString();
        // Compares parsed values, so a file laid out differently with the same contents still
        // passes.
        EXPECT_EQ(vx::PropertyList::readFile(contents + member), before.value(member))
            << member.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(homes.packagePath() + ".bak")) << "nothing was unreadable";
}

TEST_F(StoredFixtures, ExportedCleanerFileAndKeyedArchivesRead)
{
    vx::Error error;
    expectTidyQuotes(VXCleanerFile::read(copied(CleanerFileName), &error));
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();

    // The archives name their classes, so the model's classes are registered before the first one
    // is read.
    VXModelArchiving::registerClasses();
    const QVariant cleaner = vx::KeyedUnarchiver::unarchivedObject(
        storetest::readBytes(copied(CleanerArchiveName)), &error);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    // value() gives a null pointer when the archive held another type, and the ASSERT at the start
    // of the helper reports that.
    expectTidyQuotes(cleaner.value<VXCleanerPtr>());

    const VXGroupListPtr groups = vx::KeyedUnarchiver::unarchivedObject(
        storetest::readBytes(copied(GroupsArchiveName)), &error)
                                      .value<VXGroupListPtr>();
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->count(), 2);
    const VXGroupPtr morning = groups->objectAtIndex(0);
    EXPECT_EQ(morning->groupName(), "Morning");
    EXPECT_EQ(
        morning->tokenList(), (QStringList { TidyUuid, "#CONVERT_TO_UPPERCASE", WrapperUuid }));
    EXPECT_EQ(vx::hexColor(morning->objectAtIndex(0)->color()).toUpper(), "#CC1A33");
    EXPECT_EQ(groups->objectAtIndex(1)->groupName(), "Evening");
}

TEST_F(StoredFixtures, ApplicationSettingsKeepTheirValues)
{
    vx::UserDefaults defaults(AppDomain);
    EXPECT_EQ(defaults.filePath(), homes.configHome() + "/Vermilox/com.quillfen.vermilox7.plist");

    // The editor's group colour is a keyed archive inside the settings.
    EXPECT_EQ(GroupColor::fromArchivedData(defaults.dataForKey("CCEditorGroupColor")),
        (GroupColor { 200, 40, 10, 3 }));
    EXPECT_EQ(defaults.stringForKey("CCEditorCurrentUUID"), TidyUuid);
    EXPECT_TRUE(defaults.boolForKey("CCEditorShowProperties"));
    EXPECT_EQ(defaults.integerForKey("SearchHistoryLimit"), 40);
    EXPECT_EQ(defaults.stringForKey("NewDocPlainFont"), "Menlo");
    EXPECT_EQ(defaults.doubleForKey("NewDocPlainFontSize"), 13.5);
    EXPECT_EQ(defaults.stringForKey("ServicesGroup"), "Morning");
    EXPECT_EQ(defaults.dictionaryForKey("ServicesShortcuts"), (QVariantMap { { TidyUuid, "T" } }));

    // The clipboard workspace keeps its settings in the application's domain.
    using namespace ClipWorkspaceDefaults;
    EXPECT_EQ(defaults.integerForKey(DefaultZoomKey), 3);
    EXPECT_EQ(defaults.integerForKey(BorderKey), 2);
    EXPECT_TRUE(defaults.boolForKey(ShowRulerKey));
    // A bool cannot say that a key is missing, so the stored object is looked up first; only then
    // does false prove that the setting was kept.
    EXPECT_TRUE(defaults.objectForKey(SmartQuotesKey).isValid());
    EXPECT_FALSE(defaults.boolForKey(SmartQuotesKey));
}

TEST_F(StoredFixtures, MenuApplicationKeepsItsHotKeysAndSettings)
{
    using namespace VXMenuSettings;
    vx::UserDefaults defaults(MenuDomain);
    EXPECT_EQ(defaults.integerForKey(DisplayStyleKey), 1);
    EXPECT_EQ(defaults.integerForKey(MenubarIconIDKey), 2);

    MenuApplication menu(defaults);
    // Called before the delegate's state is read, so that the checks see the stored settings. The
    // hot-key backend used here accepts every combination, so none is lost to a refusal.
    menu.delegate->settingsUpdated();
    EXPECT_TRUE(menu.delegate->linkedToVermilox());
    EXPECT_EQ(menu.delegate->currentGroup(), "Morning");
    // The four numbers are the x, y, width and height the writer gave its palette window.
    EXPECT_EQ(menu.delegate->palettePosition(), "40 60 300 420");

    // The hot keys as the desktop is asked for them: the combination in the desktop's
    // modifier form, and what each one does.
    constexpr quint64 CarbonCommand = 0x100, CarbonShift = 0x200, CarbonOption = 0x800,
                      CarbonControl = 0x1000;
    struct Expected {
        QString identifier;
        HotKeyCombo combo;
        qint64 actionType;
        QString actionData;
    };
    // The flags were stored in the wider form and come out in the desktop's: Command with Option
    // goes from 0x180000 to 0x900, Command with Shift from 0x120000 to 0x300, Control with Option
    // from 0xC0000 to 0x1800. Key codes stay as stored. "0" and "1" are positions in the stored
    // list. The palette key was stored without an action, hence type 0 and no data.
    const Expected expected[] = {
        { "0", HotKeyCombo(32, CarbonCommand | CarbonOption), ApplyCleanerAction, TidyUuid },
        { "1", HotKeyCombo(5, CarbonCommand | CarbonShift), ShowGroupAction, CurrentGroupName },
        { "palette_hotkey", HotKeyCombo(35, CarbonControl | CarbonOption), 0, {} },
    };
    // Rules out a hot key beyond the three expected, which the loop would not notice.
    EXPECT_EQ(menu.center.allHotKeys().size(), std::size(expected));
    for (const Expected &want : expected) {
        const std::shared_ptr<HotKey> hotKey = menu.center.hotKeyWithIdentifier(want.identifier);
        ASSERT_TRUE(hotKey) << want.identifier.toStdString();
        EXPECT_EQ(hotKey->keyCombo(), want.combo) << want.identifier.toStdString();
        EXPECT_EQ(menu.delegate->actionTypeFromIdentifier(want.identifier), want.actionType);
        EXPECT_EQ(menu.delegate->actionDataFromIdentifier(want.identifier), want.actionData);
    }
}

TEST_F(StoredFixtures, HotKeySettingsFileKeepsItsCombinations)
{
    HotKeySettings &settings = HotKeySettings::shared();
    // The settings object is shared by the whole process and could be older than this test's home,
    // so its path is checked before the file is read.
    ASSERT_EQ(
        settings.settingsFilePath(), homes.supportFolder() + "/vermilox7_menu_settings.plist");
    settings.readSettingsFile();
    // The writer stored "palette" first, so this is not the order of insertion; in sorted order
    // the UUID leads, as '6' comes before 'p'.
    EXPECT_EQ(settings.allKeys(), (QStringList { TidyUuid, "palette" }));
    // Unlike the menu application's hot keys, these keep their modifier bits unconverted: 0x120000
    // with key code 12.
    EXPECT_EQ(settings.keyComboForIdentifier("palette"), (VXKeyCombo { Command | Shift, 12 }));
    EXPECT_EQ(settings.keyComboForIdentifier(TidyUuid), (VXKeyCombo { Control | Option, 17 }));
}
