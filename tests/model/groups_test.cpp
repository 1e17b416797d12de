/*
 * Checks how token groups and lists of groups are stored in plain dictionaries and how they react
 * to edits. A group is written in two parallel forms, "list" with bare tokens and "richlist" with
 * a token and a hexadecimal colour per item. An unreadable colour becomes black and is logged, and
 * its item stays. Edits are watched through objectChanged, which fixes how often it fires and
 * under which key. Log text is read through vx::LogCapture, created before the call whose messages
 * matter.
 */
#include "model/vxgrouplist.h"
#include "platform/core/hexcolor.h"
#include "platform/core/log.h"
#include "platform/core/typedstream.h"

#include <gtest/gtest.h>

namespace
{

QStringList tokens(const VXGroup &group)
{
    return group.tokenList();
}

} // namespace

TEST(VXGroup, DictionaryRoundTripKeepsNameOrderAndColours)
{
    VXGroupPtr group = VXGroup::groupNamedUsingTokenList("Mine", { "#UPPER", "#SPACER" });
    // The components are chosen to show the rounding to eight bits: 1.0 gives FF, 0.5 * 255 =
    // 127.5 goes up to 80 and 0.2 * 255 = 51 gives 33, hence #FF8033 below.
    group->addObject(VXGroupItem::itemWithToken("ABC-1", vx::Color::calibratedRgb(1.0, 0.5, 0.2)));
    // Recoloured after the group is built, so the dictionary must take the item's present colour.
    // #SPACER is left as made and shows the default black.
    group->objectAtIndex(0)->setColor(vx::Color::deviceRgb(0.0, 0.0, 1.0));

    const QVariantMap d = group->dictionary();
    EXPECT_EQ(d["name"], "Mine");
    EXPECT_EQ(d["list"], (QVariantList { "#UPPER", "#SPACER", "ABC-1" }));
    EXPECT_EQ(d["richlist"],
        (QVariantList { QVariantMap { { "token", "#UPPER" }, { "hexColor", "#0000FF" } },
            QVariantMap { { "token", "#SPACER" }, { "hexColor", "#000000" } },
            QVariantMap { { "token", "ABC-1" }, { "hexColor", "#FF8033" } } }));

    VXGroupPtr back = VXGroup::groupWithDictionary(d);
    EXPECT_EQ(back->groupName(), "Mine");
    EXPECT_EQ(tokens(*back), tokens(*group));
    // Colours are compared as hexadecimal text because writing rounds them: 0.5 comes back as
    // 128/255, so the components themselves need not be equal.
    for (qsizetype i = 0; i < group->count(); ++i)
        EXPECT_EQ(vx::hexColor(back->objectAtIndex(i)->color()),
            vx::hexColor(group->objectAtIndex(i)->color()));
    EXPECT_EQ(back->dictionary(), d);
    EXPECT_EQ(group->duplicate()->dictionary(), d);
}

// There is no "list" key here, so "richlist" alone must supply both the tokens and their order.
TEST(VXGroup, ReadingTakesRichListColoursInOrderOfPreference)
{
    vx::LogCapture log;
    const QVariantMap d { { "name", "G" },
        { "richlist",
            QVariantList { QVariantMap { { "token", "a" }, { "hexColor", "#ff0080" } },
                QVariantMap { { "token", "b" }, { "hexColor", "red" } },
                QVariantMap { { "token", "c" } }, QVariantMap { { "hexColor", "#00FF00" } } } } };
    VXGroupPtr group = VXGroup::groupWithDictionary(d);
    ASSERT_EQ(group->count(), 4);
    // The fourth entry has a colour but no token. It stays as an item with an empty token, so
    // positions after reading still match those in the stored list.
    EXPECT_EQ(tokens(*group), (QStringList { "a", "b", "c", "" }));
    EXPECT_EQ(vx::hexColor(group->objectAtIndex(0)->color()), "#FF0080");
    EXPECT_EQ(vx::hexColor(group->objectAtIndex(1)->color()), "#000000");
    EXPECT_EQ(vx::hexColor(group->objectAtIndex(2)->color()), "#000000");
    EXPECT_EQ(vx::hexColor(group->objectAtIndex(3)->color()), "#00FF00");
    // Comparing the whole log shows that just "red" is reported: entry c, with no colour at all,
    // turns black silently.
    EXPECT_EQ(log.lines(), QStringList { "Could not create color with: red" });
}

// Entry a has an archived colour alone and b has both kinds, where the hexadecimal one wins over
// the archived white. Entry c holds bytes that are no archive, so it falls back to black and the
// log names its token.
TEST(VXGroup, OlderEntriesCarryAnArchivedColour)
{
    vx::LogCapture log;
    const QVariantMap d { { "richlist",
        QVariantList {
            QVariantMap { { "token", "a" },
                { "color", vx::TypedStream::writeColor(vx::Color::calibratedRgb(0.0, 0.5, 1.0)) } },
            QVariantMap { { "token", "b" }, { "hexColor", "#112233" },
                { "color", vx::TypedStream::writeColor(vx::Color::white()) } },
            QVariantMap { { "token", "c" }, { "color", QByteArray("garbage") } } } } };
    VXGroupPtr group = VXGroup::groupWithDictionary(d);
    ASSERT_EQ(group->count(), 3);
    EXPECT_EQ(vx::hexColor(group->objectAtIndex(0)->color()), "#0080FF");
    EXPECT_EQ(vx::hexColor(group->objectAtIndex(1)->color()), "#112233");
    EXPECT_EQ(vx::hexColor(group->objectAtIndex(2)->color()), "#000000");
    // An assertion that stops the test, since the next line reads the first log entry.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Could not read the archived colour of c: "))
        << log.lines()[0].toStdString();
    // Written back, every entry carries its colour in hexadecimal form only.
    EXPECT_EQ(group->richList()[0], (QVariantMap { { "token", "a" }, { "hexColor", "#0080FF" } }));
}

TEST(VXGroup, ListWithoutRichListKeepsItsTokensInBlack)
{
    VXGroupPtr group = VXGroup::groupWithDictionary(
        { { "name", "Old" }, { "list", QVariantList { "#A", "#B" } } });
    EXPECT_EQ(group->groupName(), "Old");
    // Read as empty, the group would be stored empty at the next write: its tokens are kept.
    EXPECT_EQ(tokens(*group), (QStringList { "#A", "#B" }));
    // Writing the group rebuilds "richlist" from the items, so data that had the bare list alone
    // gains the richer form, one entry per token.
    EXPECT_EQ(group->dictionary().value("richlist").toList().size(), 2);
}

// The argument is matched against the tokens: three spellings of the same one go in a single call,
// and the other two keep their order.
TEST(VXGroup, RemoveItemIgnoresCaseAndTakesEveryCopy)
{
    VXGroupPtr group
        = VXGroup::groupNamedUsingTokenList("G", { "ABCD-EF", "#X", "abcd-ef", "AbCd-Ef", "#Y" });
    int changes = 0;
    QObject::connect(group.get(), &Observable::objectChanged, [&] { ++changes; });
    group->removeItemWithUUID("abcd-ef");
    EXPECT_EQ(tokens(*group), (QStringList { "#X", "#Y" }));
    // One signal for the whole call, not one per removed copy.
    EXPECT_EQ(changes, 1);
}

TEST(VXGroup, NameChangeIsAnnouncedUnderGroupName)
{
    VXGroup group;
    QStringList keys;
    QObject::connect(
        &group, &Observable::objectChanged, [&](const QString &key) { keys.append(key); });
    group.setGroupName("New");
    group.appendTokenArray({ "#A", "#B" });
    // Two tokens appended together announce "rqItems" once. Observers tell the changes apart by
    // these key strings, so renaming a key would break them.
    EXPECT_EQ(keys, (QStringList { "groupName", "rqItems" }));
    EXPECT_EQ(group.groupNameNoCase(), "new");
}

// Making a name unique respects case, while finding a group ignores it. "Work" is taken and so is
// "Work 1", which leads to "Work 2"; "work" counts as free, yet groupNamed("work") finds "Work".
TEST(VXGroupList, NameRulesDifferInCase)
{
    VXGroupListPtr list = VXGroupList::groupListFromArrayOfDictionaries(
        { QVariantMap { { "name", "Work" } }, QVariantMap { { "name", "Work 1" } },
            QVariantMap { { "name", "Mail" } }, "not a group" });
    struct Case {
        QString name;
        QString unique;
        QString foundName; // empty: groupNamed finds nothing
    };
    const Case cases[] = {
        { "Work", "Work 2", "Work" },
        { "work", "work", "Work" },
        { "MAIL", "MAIL", "Mail" },
        { "Mail", "Mail 1", "Mail" },
        { "Home", "Home", "" },
        { "work 1", "work 1", "Work 1" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(list->uniqueName(c.name), c.unique) << c.name.toStdString();
        VXGroupPtr found = list->groupNamed(c.name);
        // A group that was not found gives a null QString, which Qt treats as equal to the empty
        // foundName.
        EXPECT_EQ(found ? found->groupName() : QString(), c.foundName) << c.name.toStdString();
    }
}

TEST(VXGroupList, SortCopyAndRemoveAcrossGroups)
{
    VXGroupListPtr list = VXGroupList::defaultGroupList();
    list->addObject(VXGroup::groupNamedUsingTokenList("beta", { "#T", "#U" }));
    list->addObject(VXGroup::groupNamedUsingTokenList("Alpha", { "#t" }));
    list->addObject(VXGroup::groupNamedUsingTokenList("gamma", {}));

    list->sortList(false);
    EXPECT_EQ(list->arrayOfNames(), (QStringList { "Alpha", "beta", "gamma" }));
    list->sortList(true);
    EXPECT_EQ(list->arrayOfNames(), (QStringList { "gamma", "beta", "Alpha" }));

    VXGroupList copy;
    // The copy starts with a group of its own, so equality below also shows that copying replaces
    // the old contents and does not append to them.
    copy.addObject(VXGroup::group());
    copy.copyContentsFrom(*list);
    EXPECT_EQ(copy.arrayOfDictionaries(), list->arrayOfDictionaries());
    // Equal dictionaries but different pointers: the groups are duplicated, so later edits to one
    // list leave the other alone.
    EXPECT_NE(copy.objectAtIndex(0), list->objectAtIndex(0));

    // Removal ignores case across groups too: "#T" also takes "#t" out of Alpha. Alpha stays in
    // the list with no items, and the copy keeps its token.
    list->removeItemFromAllGroups("#T");
    EXPECT_EQ(list->groupNamed("beta")->tokenList(), QStringList { "#U" });
    EXPECT_EQ(list->groupNamed("alpha")->count(), 0);
    EXPECT_EQ(copy.groupNamed("alpha")->count(), 1);
}
