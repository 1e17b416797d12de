/*
 * Tests the cleaner groups list and the group editor against a real group manager, with the alert
 * sound replaced by a counter. A base fixture prepares the manager, the library and the counter;
 * one derived fixture builds the list controller over the manager, the other opens an editor on a
 * single group named "Mail". The tests act on the controllers or their table models, then compare
 * the manager's names, the group's tokens and the selection. Each derived SetUp runs the base
 * first, and each derived TearDown destroys its controller before the base clears the hooks.
 */
#include "src/editor/groups/groupeditor.h"
#include "src/editor/groups/groupslistcontroller.h"
#include "src/editor/groups/rowmovetableview.h"

#include "model/clientcleanerlibrary.h"
#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/modelservices.h"
#include "model/sharedlistfile.h"
#include "model/vxdatabase.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/workspace.h"
#include "tests/model/storetestsupport.h"
#include "tests/platform/dbus/ipctestsupport.h"

#include <QAbstractItemModel>
#include <QMimeData>
#include <QUuid>

#include <gtest/gtest.h>

using namespace storetest;

namespace
{

const QList<TableRegistry::Entry> Builtins {
    { "#ZAVER", "Zaver" },
    { "#CONVERT_TO_UPPERCASE", "UPPERCASE" },
    { "#MARKDOWN_TEXT", "Markdown" },
};

// A real group manager over a private data package, a library that reads its lists, and the
// alert sound counted.
class GroupsTest : public testing::Test, protected GroupStore
{
protected:
    GroupsTest()
        : GroupStore(Builtins)
    {
    }
    void SetUp() override
    {
        // Done before a derived fixture builds its controller, since both controllers take the
        // address of this library.
        library.updateCleanerLists(manager->listsDictionary());
        // Both ways to sound the alert feed one counter, so a test can count beeps without knowing
        // which way the tested code took.
        vx::Workspace::setDesktopHooks({ {}, [this] {
                                            ++beeps;
                                            return true;
                                        } });
        VXModelServices::setBeep([this] { ++beeps; });
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they must be cleared before it dies; a later beep
        // would otherwise write to a counter that no longer exists.
        vx::Workspace::setDesktopHooks({});
        VXModelServices::setBeep({});
    }

    // In the manager's order, which the tests also read as the order of the table's rows.
    QStringList groupNames() const { return manager->userCreatedGroupNames(); }

    ClientCleanerLibrary library;
    int beeps = 0;
};

class GroupsListTest : public GroupsTest
{
protected:
    void SetUp() override
    {
        GroupsTest::SetUp();
        // The controller gets an empty palette factory and bare pointers to the manager and
        // library. The fixture keeps both, so they must outlive the controller.
        list = std::make_unique<GroupsListController>(
            CleanerPaletteFactory(), manager.get(), &library);
    }
    void TearDown() override
    {
        list.reset();
        GroupsTest::TearDown();
    }

    // Groups named so, made through the manager, none selected.
    void makeGroups(const QStringList &names)
    {
        for (const QString &name : names)
            manager->importGroupFromDictionary({ { "name", name } });
        // Cleared after the imports, so whatever they did to the selection is undone and callers
        // start at row -1.
        list->selectRow(-1);
    }
    // Looks the selected row up in the manager instead of asking the list for a name. With row -1
    // the group is expected to be null, which gives an empty string.
    QString selectedName() const
    {
        const VXGroupPtr group = manager->groupAtIndex(list->selectedRow());
        return group ? group->groupName() : QString();
    }

    std::unique_ptr<GroupsListController> list;
};

class GroupEditorTest : public GroupsTest
{
protected:
    void SetUp() override
    {
        GroupsTest::SetUp();
        manager->importGroupFromDictionary({ { "name", "Mail" } });
        // Reading the group back at index 0 relies on the store starting without any user groups.
        group = manager->groupAtIndex(0);
        editor = std::make_unique<GroupEditor>(CleanerPaletteFactory(), &library);
        editor->attachToGroup(group);
    }
    void TearDown() override
    {
        editor.reset();
        GroupsTest::TearDown();
    }

    // The table's model, through which tests read and edit cells as the view does: column 0 holds
    // the marker, column 1 the name.
    QAbstractItemModel *rows() const { return editor->currentGroupTableView()->model(); }
    QString cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return rows()->data(rows()->index(row, column), role).toString();
    }
    // Appends the tokens in order through applyCleaner, the palette's own way in. Raw tokens such
    // as "#SPACER" and "#LABEL:x" are accepted there too, so one call can build a mixed group.
    void fill(const QStringList &tokens)
    {
        for (const QString &token : tokens)
            editor->applyCleaner(token);
    }

    // The manager's own group object, so an edit made in the editor shows here without reading the
    // group again.
    VXGroupPtr group;
    std::unique_ptr<GroupEditor> editor;
};

} // namespace

TEST_F(GroupsListTest, NewAndDuplicateNameTheGroupAndSelectIt)
{
    list->newGroup();
    list->newGroup();
    list->newGroup();
    // A number is added only when the name is taken: the first group stays plain, the next two get
    // 1 and 2.
    EXPECT_EQ(groupNames(), (QStringList { "New Group", "New Group 1", "New Group 2" }));
    EXPECT_EQ(list->selectedRow(), 2);
    EXPECT_EQ(list->groupEditor()->currentGroup(), manager->groupAtIndex(2));

    makeGroups({ "Mail" });
    list->duplicateGroup(); // nothing selected: nothing happens
    EXPECT_EQ(manager->groupCount(), 4);
    list->selectRow(3);
    list->duplicateGroup();
    // Each duplicate moves the selection to the copy, so "Mail" is selected again; its second copy
    // skips the taken "Mail 1" and becomes "Mail 2".
    list->selectRow(3);
    list->duplicateGroup();
    EXPECT_EQ(groupNames().mid(3), (QStringList { "Mail", "Mail 1", "Mail 2" }));
    EXPECT_EQ(selectedName(), "Mail 2");
    // The name the list itself remembers must agree with the one found through the selected row.
    EXPECT_EQ(list->selectedGroup(), "Mail 2");
}

TEST_F(GroupsListTest, DeleteSelectsTheNextOrNewLastRowAndTheOnlyGroupLeavesNone)
{
    makeGroups({ "A", "B", "C" });
    list->deleteGroup(); // nothing selected: nothing happens
    EXPECT_EQ(manager->groupCount(), 3);

    // Without A, row 0 holds B: the row number stays and the selection passes to the next group.
    list->selectRow(0);
    list->deleteGroup();
    EXPECT_EQ(selectedName(), "B");
    EXPECT_EQ(list->groupEditor()->currentGroup()->groupName(), "B");
    // The rows are now B and C. Removing row 1, the last, leaves no row there, so the selection
    // falls back to row 0.
    list->selectRow(1);
    list->deleteGroup();
    EXPECT_EQ(selectedName(), "B");

    list->deleteGroup();
    EXPECT_EQ(manager->groupCount(), 0);
    EXPECT_EQ(list->selectedRow(), -1);
    // The deleted group is no longer open for editing.
    EXPECT_EQ(list->groupEditor()->currentGroup(), nullptr);
}

// The highlighted row follows the group the user is on, wherever the change put it.
TEST_F(GroupsListTest, SortRenameAndMoveKeepTheSameGroupSelected)
{
    makeGroups({ "pear", "Apple", "fig" });
    list->selectRow(0);
    // Kept as a pointer, so the same group can be recognised after its name and row have changed.
    const VXGroupPtr pear = manager->groupAtIndex(0);

    // False sorts upwards and true downwards; "pear" goes from row 0 to row 2 and back again.
    list->sortGroup(false);
    EXPECT_EQ(groupNames(), (QStringList { "Apple", "fig", "pear" }));
    EXPECT_EQ(manager->groupAtIndex(list->selectedRow()), pear);

    list->sortGroup(true);
    EXPECT_EQ(groupNames(), (QStringList { "pear", "fig", "Apple" }));
    EXPECT_EQ(manager->groupAtIndex(list->selectedRow()), pear);

    // Renamed through the table's model, as an edit in the cell would be. Row 0 is "pear" after
    // the downward sort.
    auto *names = list->groupsTableView()->model();
    EXPECT_TRUE(names->setData(names->index(0, 0), "Quince"));
    EXPECT_EQ(groupNames().first(), "Quince");
    EXPECT_EQ(list->selectedGroup(), "Quince");
    EXPECT_EQ(list->selectedRow(), 0);

    // The target is a gap between rows, counted before the move: gap 3 lies after the last row, so
    // the group ends at row 2.
    list->moveGroup(0, 3);
    EXPECT_EQ(groupNames(), (QStringList { "fig", "Apple", "Quince" }));
    EXPECT_EQ(manager->groupAtIndex(list->selectedRow()), pear);
    EXPECT_EQ(list->groupEditor()->currentGroup(), pear);
}

TEST_F(GroupsListTest, RenamingToANameInUseBeepsAndKeepsTheName)
{
    makeGroups({ "Mail", "Web" });
    auto *names = list->groupsTableView()->model();
    // Two kinds of taken name are tried on row 0: another group's name, and the one the row
    // already has. Each must beep exactly once.
    for (const QString taken : { "Web", "Mail" }) {
        const int before = beeps;
        names->setData(names->index(0, 0), taken);
        EXPECT_EQ(beeps, before + 1) << taken.toStdString();
        EXPECT_EQ(groupNames(), (QStringList { "Mail", "Web" }));
    }
}

TEST_F(GroupsListTest, ADragMovesOneGroupAndADropAboveTheFirstRowMakesItTheFirst)
{
    makeGroups({ "A", "B", "C" });
    RowMoveTableView *table = list->groupsTableView();
    // A drag carries one row only, so a request for two gives no data at all.
    EXPECT_EQ(table->mimeDataForRows({ 0, 1 }), nullptr);

    std::unique_ptr<QMimeData> drag(table->mimeDataForRows({ 2 }));
    ASSERT_TRUE(drag);
    // The payload is a property list holding an array with the single row number as a 64-bit
    // integer.
    EXPECT_EQ(vx::PropertyList::read(drag->data("VX7_GROUPS_MOVE_ROWS_TYPE")),
        QVariant(QVariantList { qint64(2) }));
    // From another table: refused.
    QObject elsewhere;
    EXPECT_FALSE(table->acceptDrop(drag.get(), 0, &elsewhere));
    EXPECT_EQ(groupNames(), (QStringList { "A", "B", "C" }));

    // Row 0 is the gap above the first row, so C moves from row 2 to the top and the others shift
    // down.
    EXPECT_TRUE(table->acceptDrop(drag.get(), 0, table));
    EXPECT_EQ(groupNames(), (QStringList { "C", "A", "B" }));
    // Nothing was selected before the drop, and a drop made without a selection does not create
    // one.
    EXPECT_EQ(selectedName(), QString());
}

TEST_F(GroupsListTest, ReselectFindsTheGroupByNameOrTakesTheLastRow)
{
    makeGroups({ "A", "B", "C" });
    list->selectRow(1);
    // Selecting row 1 and then nothing leaves "B" as the name for reselect to find.
    list->selectRow(-1);
    list->reselect();
    EXPECT_EQ(selectedName(), "B");
    list->selectRow(-1);
    // Deleted behind the list's back, through the manager. "B" can no longer be found, so the last
    // of the remaining rows, "C", is taken.
    manager->deleteGroupAtIndex(1);
    list->reselect();
    EXPECT_EQ(selectedName(), "C");
}

TEST_F(GroupEditorTest, CleanerLabelAndSeparatorAreAddedBlackAtTheEnd)
{
    editor->applyCleaner("#ZAVER");
    editor->addLabel();
    editor->addSeparator();
    ASSERT_EQ(group->count(), 3);
    EXPECT_EQ(group->tokenList(), (QStringList { "#ZAVER", "#LABEL:New Label", "#SPACER" }));
    for (const VXGroupItemPtr &item : group->items())
        EXPECT_EQ(item->color(), vx::Color::black());
    // Only the item added last is selected, not all three.
    EXPECT_EQ(editor->selectedRows(), (std::set<int> { 2 }));

    EXPECT_EQ(cell(0, 1), "Zaver");
    EXPECT_EQ(cell(0, 0), "");
    EXPECT_EQ(cell(0, 1, Qt::ToolTipRole), "Zaver (described)");
    EXPECT_EQ(cell(1, 1), "New Label");
    EXPECT_EQ(cell(1, 0), ClientCleanerLibrary::labelMarker());
    EXPECT_EQ(cell(2, 0), ClientCleanerLibrary::labelMarker());

    // Only a label's text can be edited, and never in the marker column.
    const auto editable = [&](int row, int column) {
        return rows()->flags(rows()->index(row, column)).testFlag(Qt::ItemIsEditable);
    };
    EXPECT_FALSE(editable(0, 1));
    EXPECT_TRUE(editable(1, 1));
    EXPECT_FALSE(editable(1, 0));
    EXPECT_FALSE(editable(2, 1));
    // Created after the three additions, so the count of 1 below belongs to the label edit alone.
    NotificationCounter changes(VXEditorGroupsChangedNotification);
    EXPECT_TRUE(rows()->setData(rows()->index(1, 1), "Headings"));
    // The typed text is stored behind the label prefix, so the item stays a label.
    EXPECT_EQ(group->objectAtIndex(1)->token(), "#LABEL:Headings");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.last().object, editor.get());
}

// The palette reaches the editor through its invokable method, as it reaches a text view.
TEST_F(GroupEditorTest, ThePaletteAddsThroughApplyCleaner)
{
    // Called by name, so this fails if the method stops being invokable or its signature changes,
    // which a direct call would not show.
    EXPECT_TRUE(QMetaObject::invokeMethod(
        editor.get(), "applyCleaner", Q_ARG(QString, QStringLiteral("#MARKDOWN_TEXT"))));
    EXPECT_EQ(group->tokenList(), QStringList { "#MARKDOWN_TEXT" });

    QObject *target = nullptr;
    // The factory is handed the new editor as the palette's target. It returns a widget without a
    // parent, and the last check makes sure the editor's view has taken it in.
    GroupEditor withPalette(
        [&](QObject *editorObject) {
            target = editorObject;
            return new QWidget;
        },
        &library);
    EXPECT_EQ(target, &withPalette);
    ASSERT_TRUE(withPalette.cleanerListPalette());
    EXPECT_TRUE(withPalette.view()->isAncestorOf(withPalette.cleanerListPalette()));
}

TEST_F(GroupEditorTest, ColouringASeparatorBeepsAndKeepsItsColour)
{
    fill({ "#ZAVER", "#SPACER", "#CONVERT_TO_UPPERCASE" });
    editor->selectRows({ 0, 1, 2 });
    const vx::Color red = vx::Color::calibratedRgb(1, 0, 0);
    editor->changeColor(red);
    // One beep for the one separator in the selection; the two cleaners around it are still
    // coloured.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(group->objectAtIndex(0)->color(), red);
    EXPECT_EQ(group->objectAtIndex(1)->color(), vx::Color::black());
    EXPECT_EQ(group->objectAtIndex(2)->color(), red);
    EXPECT_EQ(editor->selectedRows(), (std::set<int> { 0, 1, 2 }));

    editor->selectRows({ 2 });
    EXPECT_EQ(editor->colorWellColor(), red);
}

TEST_F(GroupEditorTest, RemovingKeepsASelectionNearTheRemovedRows)
{
    // Five items, rows 0 to 4. Selected rows that still exist afterwards stay selected: removing 0
    // and 4 leaves three rows and keeps 0. Removing row 4 alone selects the new last row 3, while
    // removing 3 and 4 leaves nothing selected.
    const struct {
        std::set<int> removed;
        std::set<int> selected;
    } cases[] = {
        { { 4 }, { 3 } },
        { { 3, 4 }, {} },
        { { 1, 2 }, { 1, 2 } },
        { { 0, 4 }, { 0 } },
    };
    for (const auto &c : cases) {
        group->removeAllObjects();
        fill({ "#ZAVER", "#SPACER", "#LABEL:x", "#CONVERT_TO_UPPERCASE", "#MARKDOWN_TEXT" });
        editor->selectRows(c.removed);
        editor->removeItem();
        EXPECT_EQ(group->count(), 5 - qsizetype(c.removed.size()));
        // The lowest removed row names the failing case, as it differs in each: 4, 3, 1 and 0.
        EXPECT_EQ(editor->selectedRows(), c.selected) << *c.removed.begin();
    }
}

TEST_F(GroupEditorTest, ADragMovesOneItemAndAboveTheFirstRowMeansTheTop)
{
    fill({ "#ZAVER", "#SPACER", "#MARKDOWN_TEXT" });
    RowMoveTableView *table = editor->currentGroupTableView();
    EXPECT_EQ(table->mimeDataForRows({ 1, 2 }), nullptr);
    std::unique_ptr<QMimeData> drag(table->mimeDataForRows({ 2 }));
    ASSERT_TRUE(drag && drag->hasFormat("VX7_ITEMS_MOVE_ROWS_TYPE"));
    EXPECT_TRUE(table->acceptDrop(drag.get(), 0, table));
    EXPECT_EQ(group->tokenList(), (QStringList { "#MARKDOWN_TEXT", "#ZAVER", "#SPACER" }));
    EXPECT_EQ(editor->selectedRows(), (std::set<int> { 0 }));

    // The item now sits in row 0, so the drag data is made anew. Gap 3 is below the last row, and
    // the selection follows the item to row 2.
    drag.reset(table->mimeDataForRows({ 0 }));
    EXPECT_TRUE(table->acceptDrop(drag.get(), 3, table));
    EXPECT_EQ(group->tokenList(), (QStringList { "#ZAVER", "#SPACER", "#MARKDOWN_TEXT" }));
    EXPECT_EQ(editor->selectedRows(), (std::set<int> { 2 }));
}

// An edit of a group's entries reaches the shared list file and the other processes.
TEST_F(GroupsListTest, GroupEditsReachTheSharedListFileAndTheSession)
{
    // A fresh name for each run keeps announcements from other processes or earlier runs from
    // being taken for this one.
    const QString name = "Shared " + QUuid::createUuid().toString(QUuid::Id128);
    makeGroups({ name });
    // Selecting the row opens the group in the list's own editor, which the edit below needs.
    list->selectRow(0);
    bool announced = false;
    const int observer = vx::DistributedNotificationCenter::shared().observe(
        VXSharedListFile::GroupsChangedNotification, QString(),
        [&](const vx::DistributedNotification &n) {
            // Both the name and the exact list must match, so an announcement that shows the group
            // still empty does not count.
            for (const QVariant &g : n.userInfo.value(VXSharedListFile::MasterKey).toList())
                if (g.toMap().value("name") == name
                    && g.toMap().value("list").toList() == QVariantList { "#ZAVER" })
                    announced = true;
        });
    ASSERT_NE(observer, 0);
    const int resets = registry->resets();

    list->groupEditor()->applyCleaner("#ZAVER");

    // Checked straight after the edit, before events are processed: the reset and the file must be
    // complete when applyCleaner returns.
    EXPECT_EQ(registry->resets(), resets + 1);
    const QVariantMap file = vx::PropertyList::readFile(GroupManager::listFilePath()).toMap();
    QStringList tokens;
    for (const QVariant &g : file.value(VXSharedListFile::MasterKey).toList())
        if (g.toMap().value("name") == name)
            tokens = g.toMap().value("list").toStringList();
    EXPECT_EQ(tokens, QStringList { "#ZAVER" });
    EXPECT_TRUE(vxtest::spinUntil([&] { return announced; }));
    // The observer refers to local variables, so it has to be removed before the test returns.
    vx::DistributedNotificationCenter::shared().removeObserver(observer);
    // The list kept its selection through the rebuild the change caused.
    EXPECT_EQ(list->selectedRow(), 0);
    EXPECT_EQ(list->groupEditor()->selectedRows(), (std::set<int> { 0 }));
}
