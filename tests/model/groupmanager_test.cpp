/*
 * Checks how groups and custom cleaners become the lists that other programs read. A change
 * rebuilds the manager's lists, which then go three ways: to observers in this process, into a
 * shared property list in the support folder, and as a broadcast to other processes. Local effects
 * are checked right after the call, while broadcasts arrive later and have to be waited for. Test
 * programs of one session hear each other's broadcasts, so cases that must recognise their own
 * give a group a unique name. User groups themselves are kept in the data package, and two cases
 * open a second database to see what was stored.
 */
#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/modelservices.h"
#include "model/sharedlistfile.h"
#include "model/vxdatabase.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "storetestsupport.h"
#include "tests/platform/dbus/ipctestsupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace groupmanager_cases
{

using namespace storetest;

namespace
{

    // The Library group must repeat these tokens in this order. Labels and spacers stand among the
    // cleaners as entries of their own, with the token doubling as the name.
    const QList<TableRegistry::Entry> Builtins {
        { "#ZAVER", "Zaver" },
        { "#CONVERT_TO_UPPERCASE", "UPPERCASE" },
        { "#LABEL:Markdown Cleaners", "#LABEL:Markdown Cleaners" },
        { "#MARKDOWN_TEXT", "Markdown" },
        { "#SPACER", "#SPACER" },
    };

    // "list" holds bare tokens, while "richlist" holds a dictionary per token. A group that was
    // not found gives an empty list here.
    QStringList tokensOf(const QVariantMap &group)
    {
        return group.value("list").toStringList();
    }

    // The base class supplies the home, database, cleaner store, registry and manager that the
    // cases use directly.
    class GroupManagerTest : public testing::Test, protected GroupStore
    {
    protected:
        GroupManagerTest()
            : GroupStore(Builtins)
        {
        }

        // Asks the manager afresh on each call, so a map taken earlier does not follow later
        // changes. An empty map means that no group has the name; with duplicates the first one
        // wins.
        QVariantMap groupNamed(const QString &name) const
        {
            for (const QVariant &group : manager->masterList())
                if (group.toMap().value("name") == name)
                    return group.toMap();
            return {};
        }

        QStringList basicsTokens() const { return manager->namedGroup(":Basics")->tokenList(); }
    };

} // namespace

TEST_F(GroupManagerTest, ListsDictionaryHasTheNineKeysAndIsTheSharedFile)
{
    const QVariantMap lists = manager->listsDictionary();
    // A QVariantMap returns its keys sorted, so the literal has to be in that order too: '-' sorts
    // before '^', which puts "^^MASTER-NAMES^^" ahead of "^^MASTER^^".
    EXPECT_EQ(lists.keys(),
        (QStringList { "^^AUTOMATIC-NAMES^^", "^^FORMAT-VERSION^^", "^^MASTER-NAMES^^",
            "^^MASTER^^", "^^REVERSE_TOKENINFO^^", "^^TEXT-ENCODING^^", "^^TOKENINFO^^",
            "^^USERLISTS-ALL-NAMES^^", "^^USERLISTS-NAMES^^" }));
    EXPECT_EQ(lists.value("^^FORMAT-VERSION^^"), QVariant(qint64(1)));
    const QStringList builtin = lists.value("^^AUTOMATIC-NAMES^^").toStringList();
    // At least Library, :Standard, :Basics and :Custom must be there. Further built-in groups may
    // stand before the last, which is why the checks pin the two ends and leave the middle open.
    ASSERT_GE(builtin.size(), 4);
    EXPECT_EQ(builtin.first(), "Library");
    EXPECT_EQ(builtin.mid(1, 2), (QStringList { ":Standard", ":Basics" }));
    EXPECT_EQ(builtin.last(), ":Custom");
    // No user group exists yet, so the full list of names equals the built-in one.
    EXPECT_EQ(lists.value("^^MASTER-NAMES^^").toStringList(), builtin);
    EXPECT_EQ(lists.value("^^TOKENINFO^^"), QVariant(registry->tokenDictionary()));
    EXPECT_EQ(lists.value("^^REVERSE_TOKENINFO^^"), QVariant(registry->reverseTokenDictionary()));
    EXPECT_TRUE(lists.value("^^TEXT-ENCODING^^").toStringList().contains("Unicode (UTF-8)"));

    const QVariant onDisk
        = vx::PropertyList::readFile(home.supportFolder() + "/vermilox7_plugin_info.plist");
    // The in-memory lists go through normalized() because variants compare equal only when their
    // types match too, and the other side has been through a file.
    EXPECT_EQ(onDisk, vx::PropertyList::normalized(lists));
}

TEST_F(GroupManagerTest, LibraryAndStandardCarryTheCustomCleanersOnceThereAreAny)
{
    const QStringList library = tokensOf(groupNamed("Library"));
    // The label for custom cleaners closes the Library even while there are none. :Standard, by
    // contrast, ends with the tokens of :Basics until the first cleaner is made.
    EXPECT_EQ(library,
        (QStringList { "#ZAVER", "#CONVERT_TO_UPPERCASE", "#LABEL:Markdown Cleaners",
            "#MARKDOWN_TEXT", "#SPACER", "#LABEL:Your Custom Cleaners" }));
    QStringList standard = tokensOf(groupNamed(":Standard"));
    EXPECT_EQ(standard.mid(standard.size() - basicsTokens().size()), basicsTokens());
    EXPECT_TRUE(tokensOf(groupNamed(":Custom")).isEmpty());

    const QString uuid = cleaners.makeNewCleaner();
    // The library taken above has six tokens, so mid(5) starts at the label that used to be last.
    // The new cleaner must follow it directly.
    EXPECT_EQ(tokensOf(groupNamed("Library")).mid(library.size() - 1),
        (QStringList { "#LABEL:Your Custom Cleaners", uuid }));
    standard = tokensOf(groupNamed(":Standard"));
    // Here the first custom cleaner brings its own spacer and label along, so three tokens are
    // added at the end and not one.
    EXPECT_EQ(standard.mid(standard.size() - 3),
        (QStringList { "#SPACER", "#LABEL:Custom Cleaners", uuid }));
    EXPECT_EQ(tokensOf(groupNamed(":Custom")), QStringList { uuid });
    // Rebuilding again extends afresh, it does not grow.
    const qsizetype length = standard.size();
    manager->resetLists();
    EXPECT_EQ(tokensOf(groupNamed(":Standard")).size(), length);
}

TEST_F(GroupManagerTest, RichListItemsCarryTheirNamesAndDescriptions)
{
    // Starts from the default cleaner so that the dictionary has the usual keys, and changes just
    // the three values the table below looks for. The fixed uuid serves as the cleaner's token in
    // the lists.
    cleaners.addCleaner(VXCleaner::cleanerWithDictionary([] {
        VXCleanerPtr c = VXCleaner::defaultCleaner();
        c->setUuid("U-1");
        c->setName("Mine");
        c->setUserDescription("does mine");
        return c->dictionary();
    }()));
    struct Case {
        const char *group;
        const char *token;
        QString name;
        QString description;
    };
    const Case cases[] = {
        { "Library", "#ZAVER", "Zaver", "Zaver (described)" },
        { "Library", "U-1", "Mine", "does mine" },
        { ":Standard", "#LABEL:Custom Cleaners", "Custom Cleaners", "" },
        { ":Custom", "U-1", "Mine", "does mine" },
    };
    for (const Case &c : cases) {
        bool found = false;
        for (const QVariant &item : groupNamed(c.group).value("richlist").toList()) {
            const QVariantMap entry = item.toMap();
            // Other tokens are passed over, so a missing one would go unnoticed without the
            // "found" check after the loop.
            if (entry.value("token") != c.token)
                continue;
            found = true;
            EXPECT_EQ(entry.value("name"), c.name) << c.token;
            EXPECT_EQ(entry.value("description"), c.description) << c.token;
            EXPECT_EQ(entry.value("hexColor"), "#000000") << c.token;
        }
        EXPECT_TRUE(found) << c.group << " " << c.token;
    }
}

TEST_F(GroupManagerTest, HiddenGroupsAppearOnlyInTheFullLists)
{
    // A leading dot marks a group as hidden, whereas an empty name is an ordinary one and stays in
    // the visible list.
    manager->importGroupFromArrayOfDictionaries({ QVariantMap { { "name", "Visible" } },
        QVariantMap { { "name", ".secret" } }, QVariantMap { { "name", "" } } });
    const QVariantMap lists = manager->listsDictionary();
    EXPECT_EQ(lists.value("^^USERLISTS-NAMES^^").toStringList(), (QStringList { "Visible", "" }));
    EXPECT_EQ(lists.value("^^USERLISTS-ALL-NAMES^^").toStringList(),
        (QStringList { "Visible", ".secret", "" }));
    const QStringList masterNames = lists.value("^^MASTER-NAMES^^").toStringList();
    EXPECT_FALSE(masterNames.contains(".secret"));
    EXPECT_TRUE(masterNames.contains("Visible"));
    // Hidden means left out of the lists of names: the master list still carries the group itself.
    EXPECT_FALSE(groupNamed(".secret").isEmpty());
}

TEST_F(GroupManagerTest, UserGroupOperationsKeepNamesUniqueAndSelectTheNextRow)
{
    int beeps = 0;
    // The beep is replaced by a counter held in a local variable, so it has to be reset before the
    // test returns.
    VXModelServices::setBeep([&beeps] { ++beeps; });
    NotificationCounter updates(VXGroupManagerUpdatedNotification);

    EXPECT_EQ(manager->addNewGroup(), 0);
    EXPECT_EQ(manager->addNewGroup(), 1);
    EXPECT_EQ(manager->userCreatedGroupNames(), (QStringList { "New Group", "New Group 1" }));
    // The copy goes to the end as row 2. "New Group" and "New Group 1" are taken, so it becomes
    // "New Group 2".
    EXPECT_EQ(manager->duplicateGroupAtIndex(0), 2);
    EXPECT_EQ(manager->userCreatedGroupNames().last(), "New Group 2");

    struct Rename {
        qsizetype index;
        const char *name;
        bool taken;
    };
    // The first two are refused, and a group's own name counts as taken as well. The third passes
    // because it differs from row 1 in case, and row 1 can then become "Work".
    const Rename renames[] = {
        { 0, "New Group 1", false }, // another group's name
        { 0, "New Group", false }, // its own name
        { 0, "new group 1", true }, // names compare exactly
        { 1, "Work", true },
    };
    for (const Rename &r : renames)
        EXPECT_EQ(manager->renameGroupAtIndex(r.index, r.name), r.taken) << r.name;
    // One beep for each of the two refused renames.
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(
        manager->userCreatedGroupNames(), (QStringList { "new group 1", "Work", "New Group 2" }));

    manager->importGroupFromArrayOfDictionaries(
        { QVariantMap { { "name", "Same" } }, QVariantMap { { "name", "Same" } } });
    // Names are made unique on import too, even against a group from the same array. The three
    // earlier groups fill rows 0 to 2, so the imported ones start at row 3.
    EXPECT_EQ(manager->userCreatedGroupNames().mid(3), (QStringList { "Same", "Same 1" }));

    const int before = updates.count();
    // Moves "Same 1" from the last row to the top. The whole move must give a single update, and
    // the lists must show the new order at once.
    manager->moveGroupsFromIndexes({ 4 }, 0);
    EXPECT_EQ(updates.count(), before + 1);
    EXPECT_EQ(
        manager->listsDictionary().value("^^USERLISTS-NAMES^^").toStringList().first(), "Same 1");

    EXPECT_EQ(manager->deleteGroupAtIndex(4), 3); // the last row goes: the new last is selected
    // Row 1 held "new group 1"; after its removal "Work" moves up into row 1, so the selection
    // stays on that number.
    EXPECT_EQ(manager->deleteGroupAtIndex(1), 1);
    // Three groups are left at this point. Deleting from the top leaves one, whose removal must
    // return NoRow as there is nothing left to select.
    while (manager->groupCount() > 1)
        manager->deleteGroupAtIndex(0);
    EXPECT_EQ(manager->deleteGroupAtIndex(0), GroupManager::NoRow);
    EXPECT_EQ(manager->groupCount(), 0);
    VXModelServices::setBeep({});
}

TEST_F(GroupManagerTest, UserGroupsLiveInTheDataPackage)
{
    manager->importGroupFromDictionary(QVariantMap { { "name", "Work" },
        { "richlist",
            QVariantList { QVariantMap { { "token", "#ZAVER" }, { "hexColor", "#FF0000" } } } } });
    // The import changes the manager, and this write is what carries the group into groups.plist.
    ASSERT_TRUE(database.writeDatabase());
    const QVariantMap stored
        = vx::PropertyList::readFile(home.packagePath() + "/Contents/groups.plist").toMap();
    EXPECT_EQ(stored.value("version"), QVariant(qint64(1)));
    ASSERT_EQ(stored.value("data").toList().size(), 1);

    auto settings = freshDefaults();
    // A second database with fresh defaults opens the same package, so whatever the new manager
    // knows comes from disk. Comparing whole dictionaries covers the token's colour as well as the
    // name.
    VXDatabase again(*settings);
    again.startup();
    CustomCleanerStore otherCleaners(again);
    GroupManager reread(again, otherCleaners, nullptr);
    ASSERT_EQ(reread.groupCount(), 1);
    EXPECT_EQ(reread.groupAtIndex(0)->dictionary(), manager->groupAtIndex(0)->dictionary());
}

TEST_F(GroupManagerTest, EditorChangesRebuildTheRegistryFirst)
{
    const int resets = registry->resets();
    NotificationCounter updates(VXGroupManagerUpdatedNotification);
    // Posted locally, with the effects checked directly afterwards: one registry reset and one
    // update. The update must carry the complete lists, equal to what the manager returns when
    // asked.
    vx::NotificationCenter::local().post(VXEditorGroupsChangedNotification);
    EXPECT_EQ(registry->resets(), resets + 1);
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.last().userInfo, manager->listsDictionary());
}

TEST_F(GroupManagerTest, RepeatedResetsWriteAndBroadcastOnlyRealChanges)
{
    const QString file = home.supportFolder() + "/vermilox7_plugin_info.plist";
    int broadcasts = 0;
    auto &center = vx::DistributedNotificationCenter::shared();
    // Our own posts come back to us, late; other test programs post lists too. A group of a
    // unique name makes our lists our own, and its announcement is awaited before counting.
    const int observer = center.observe(
        "VXGroupsChangedNotification", QString(), [&](const vx::DistributedNotification &n) {
            // Posts from other programs carry other lists and are skipped. The manager's lists are
            // normalized first to match the form in which they arrive.
            if (n.userInfo == vx::PropertyList::normalized(manager->listsDictionary()))
                ++broadcasts;
        });
    manager->importGroupFromDictionary(
        QVariantMap { { "name", "Resets " + QUuid::createUuid().toString() } });
    // Waiting for this announcement matters: if it came in after the counter was set back to 0, it
    // would look like a broadcast caused by the resets below.
    ASSERT_TRUE(vxtest::spinUntil([&] { return broadcasts == 1; }));
    broadcasts = 0;
    // Dated back, so a rewrite shows even within the file system's time resolution.
    const QDateTime written = QFileInfo(file).lastModified();
    {
        QFile dated(file);
        ASSERT_TRUE(dated.open(QIODevice::ReadOnly));
        ASSERT_TRUE(dated.setFileTime(written.addSecs(-60), QFileDevice::FileModificationTime));
    }
    for (int i = 0; i < 50; ++i)
        manager->resetLists();
    // The condition is never true, so this just keeps events running for the given time. A wrongly
    // sent broadcast gets its chance to arrive before the zero is checked.
    vxtest::spinUntil([] { return false; }, 300);
    EXPECT_EQ(broadcasts, 0);
    // The file was dated back 60 seconds, so even a rewrite with identical bytes would show.
    EXPECT_EQ(QFileInfo(file).lastModified(), written.addSecs(-60)) << "the file was rewritten";

    // Unchanged lists must not stop a missing file from being written again, so comparing with the
    // last lists in memory is not enough.
    QFile::remove(file);
    manager->resetLists();
    EXPECT_TRUE(QFileInfo::exists(file));
    manager->importGroupFromDictionary(
        QVariantMap { { "name", "Changed " + QUuid::createUuid().toString() } });
    EXPECT_TRUE(vxtest::spinUntil([&] { return broadcasts >= 1; }));
    // The observer holds references to this test's locals and must be gone before they are.
    center.removeObserver(observer);
}

// Custom cleaners replaced in the store rebuild the registry and the lists before the other
// processes hear of it; new custom groups alone announce nothing.
TEST_F(GroupManagerTest, ReplacedCustomCleanersRebuildTheRegistryAndAreAnnounced)
{
    int distributed = 0;
    const int observer
        = vx::DistributedNotificationCenter::shared().observe(VXDatabaseUpdatedNotification,
            QString(), [&distributed](const vx::DistributedNotification &) { ++distributed; });
    NotificationCounter updates(VXGroupManagerUpdatedNotification);
    const int resets = registry->resets();

    // The store takes the new groups, but with neither a registry reset nor an update. The counts
    // are checked here, before the cleaners change them.
    database.updateCustomGroups({ { "g", QVariantList() } });
    EXPECT_EQ(database.customGroups(), (QVariantMap { { "g", QVariantList() } }));
    EXPECT_EQ(registry->resets(), resets);
    EXPECT_EQ(updates.count(), 0);

    const QVariantMap cleaners { { "uuid-1", QVariantMap { { "name", "One" } } } };
    // The reset and the update have happened by the time this call returns. The announcement to
    // other processes comes back through the event loop and is awaited, with "at least one"
    // because other programs may post the same name.
    database.updateCustomCleaners(cleaners);
    EXPECT_EQ(database.customCleaners(), cleaners);
    EXPECT_EQ(registry->resets(), resets + 1);
    EXPECT_EQ(updates.count(), 1);
    EXPECT_TRUE(vxtest::spinUntil([&] { return distributed >= 1; }));
    vx::DistributedNotificationCenter::shared().removeObserver(observer);
}

TEST_F(GroupManagerTest, AnotherProcessReceivesTheListsWithTheNotification)
{
    // The helper is a separate process. Its "ready" line is awaited because a notification posted
    // before it listens would be lost.
    vxtest::Helper observer({ "observe", "--name", "VXGroupsChangedNotification" });
    ASSERT_TRUE(observer.waitForLine("ready"));
    // Other test processes of the session post the same notification: ours is the one that
    // carries this group.
    const QString name = "Shared " + QUuid::createUuid().toString();
    manager->importGroupFromDictionary(QVariantMap { { "name", name } });
    const QVariant expected = vx::PropertyList::normalized(manager->listsDictionary());
    // A line has four tab-separated fields: the word "notified", the name, the object, which must
    // be empty here, and the user info as a property list in base64. The field count is tested
    // first, so a short line is never indexed past its end.
    auto received = [&] {
        for (const QString &line : observer.linesStartingWith("notified")) {
            const QStringList fields = line.split('\t');
            if (fields.size() == 4 && fields[1] == "VXGroupsChangedNotification"
                && fields[2].isEmpty()
                && vx::PropertyList::read(QByteArray::fromBase64(fields[3].toLatin1())) == expected)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(vxtest::spinUntil(received));
    // Makes sure that the lists which matched really contain this test's group and were not simply
    // equal to older ones.
    EXPECT_TRUE(expected.toMap().value("^^USERLISTS-NAMES^^").toList().contains(name));
}

// A member this version cannot take whole (no "data", or a newer version with keys it does
// not know) is written back byte for byte rather than replaced by an empty list.
TEST_F(GroupManagerTest, UnreadableOrNewerStoredGroupsSurviveTheNextWrite)
{
    const QString member = home.packagePath() + "/Contents/groups.plist";
    // The first case has a version but no "data". The second is readable in part: its list has a
    // familiar shape, but its version is 2 and "shape" is a key this version would lose when
    // writing the group back.
    const QList<QVariantMap> cases {
        { { "version", qint64(1) } },
        { { "version", qint64(2) },
            { "data",
                QVariantList { QVariantMap { { "name", "Future" },
                    { "list", QVariantList { "#ZAVER" } }, { "shape", "round" } } } } },
    };
    for (const QVariantMap &stored : cases) {
        ASSERT_TRUE(vx::PropertyList::writeFile(member, stored));
        QFile file(member);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The bytes are taken before the new database starts, so a change made by reading would be
        // noticed as well as one made by writing.
        const QByteArray before = file.readAll();
        file.close();

        auto settings = freshDefaults();
        VXDatabase store(*settings);
        vx::LogCapture log;
        store.startup();
        CustomCleanerStore cleaners(store);
        // The manager is alive during the write because its own, possibly empty, group list is
        // what could replace the stored member.
        GroupManager reread(store, cleaners, nullptr);
        ASSERT_TRUE(store.writeDatabase());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << stored.value("version").toInt();
        file.close();
        // Keeping the member must also be logged; on failure the captured lines are printed to
        // show what was said instead.
        EXPECT_TRUE(log.contains("kept")) << log.lines().join(u'\n').toStdString();
    }
}

} // namespace groupmanager_cases
