/*
 * Checks the groups pane and the ZaRuvad pane, both alone and inside the editor window. The
 * ZaRuvad tests use a database in a temporary folder: a list written to the member file reaches
 * the pane through readDatabase() and returns to disk through writeDatabase(). The groups tests
 * work on the shared GroupManager, so their fixture empties it after each test. A global
 * environment starts the engine before the first test, and the common fixture gives each test its
 * own defaults and counts alert sounds.
 */
#include "src/app/editorpanes/customizegroupscontroller.h"
#include "src/app/editorpanes/customizepanes.h"
#include "src/app/editorpanes/customizezaruvadcontroller.h"
#include "src/editor/window/editorwindow.h"

#include "model/groupmanager.h"
#include "model/vxdatabase.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/workspace.h"
#include "src/documents/palette/cleanerpalette.h"
#include "src/editor/groups/groupeditor.h"
#include "src/editor/groups/groupslistcontroller.h"
#include "src/engine/core/icleanerlibrary.h"
#include "src/engine/core/vxengine.h"
#include "widgets/collapsiblesplitview.h"

#include "tests/model/storetestsupport.h"

#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace
{

// The engine as the application starts it, before the editor is first used (its data package in
// the test's own data folder).
class EngineEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        VXEngine::sharedInstance().startupEngine();
        CleanerLibrary::sharedInstance();
    }
};
// The variable exists only so that registration happens during static initialisation, before the
// tests run. GoogleTest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] testing::Environment *const engineEnvironment
    = testing::AddGlobalTestEnvironment(new EngineEnvironment);

// The alert sound counted.
class PanesTest : public testing::Test
{
protected:
    // The hook captures the fixture, so TearDown has to remove it before the fixture is destroyed;
    // a later beep would otherwise write to a dead object. Returning true reports the sound as
    // played.
    void SetUp() override
    {
        vx::Workspace::setDesktopHooks({ {}, [this] {
                                            ++beeps;
                                            return true;
                                        } });
    }
    void TearDown() override { vx::Workspace::setDesktopHooks({}); }

    // A fresh random domain for each test, so a list width stored by one cannot move the divider
    // in another.
    vx::UserDefaults defaults { QStringLiteral("com.quillfen.test.panes.")
        + QUuid::createUuid().toString(QUuid::Id128) };
    int beeps = 0;
};

class ZaRuvadPaneTest : public PanesTest
{
protected:
    // The package path goes into the defaults before the database starts, which keeps this test's
    // data in its own folder. The pane is made and its view loaded before startup() as well.
    void SetUp() override
    {
        PanesTest::SetUp();
        databaseDefaults.setObject(packagePath(), VXDatabase::DatafileURLKey);
        pane = std::make_unique<CustomizeZaRuvadController>(
            QStringLiteral("CustomizeZaRuvadView"), &database, &CleanerLibrary::sharedInstance());
        pane->setDefaults(&defaults);
        ASSERT_TRUE(pane->view());
        database.startup();
    }

    QString packagePath() const { return folder.filePath("test.vermiloxdata"); }
    QString memberPath() const { return packagePath() + "/Contents/zaruvad.plist"; }
    // The member on disk: {"version", "data"}.
    QVariantMap storedMember() const { return vx::PropertyList::readFile(memberPath()).toMap(); }
    // Changes only the file; the database and the pane learn of it at the next readDatabase(). A
    // failed ASSERT leaves this helper but not the test that called it.
    void storeMember(qint64 version, const QVariant &data)
    {
        ASSERT_TRUE(storetest::writeBytes(memberPath(), storetest::memberBytes(version, data)));
    }
    // Puts a version 1 list on disk and has the database read it, the way these tests give the
    // pane its starting content.
    void readCollection(const QStringList &tokens)
    {
        storeMember(1, QVariantList(tokens.begin(), tokens.end()));
        database.readDatabase();
    }
    QStringList shownNames() const
    {
        QStringList names;
        const QAbstractItemModel *rows = pane->collectionTableView()->model();
        for (int row = 0; row < rows->rowCount(); ++row)
            names << rows->index(row, 0).data().toString();
        return names;
    }

    // The order of these members matters: the pane holds a pointer to the database and is declared
    // last, so it is destroyed first, and the folder outlives both.
    QTemporaryDir folder;
    vx::UserDefaults databaseDefaults { QStringLiteral("com.quillfen.test.zaruvad.")
        + QUuid::createUuid().toString(QUuid::Id128) };
    VXDatabase database { databaseDefaults };
    std::unique_ptr<CustomizeZaRuvadController> pane;
};

} // namespace

// Of three tokens chosen, #ZARUVAD is refused with a beep and #ZAVER is taken twice, which leaves
// one beep and two rows: the collection may hold duplicates.
TEST_F(ZaRuvadPaneTest, ThePaletteAppendsCleanersButNotZaRuvadItself)
{
    ASSERT_EQ(pane->cleanerList()->associatedTextView(), pane.get());
    EXPECT_TRUE(pane->view()->isAncestorOf(pane->cleanerList()->view()));
    EXPECT_EQ(pane->cleanerList()->selectedListName(), "Library");

    pane->cleanerList()->selectToken("#ZAVER");
    pane->cleanerList()->selectToken("#ZARUVAD");
    pane->cleanerList()->selectToken("#ZAVER");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(pane->currentCollectionList(), (QStringList { "#ZAVER", "#ZAVER" }));
    EXPECT_EQ(shownNames().size(), 2);
    EXPECT_NE(shownNames().first(), "#ZAVER") << "rows show the cleaner's name";
}

TEST_F(ZaRuvadPaneTest, TheCollectionTravelsWithTheDataPackage)
{
    // The 7 is not a string and is dropped on reading, so it is also missing from the list written
    // back below.
    storeMember(1, QVariantList { "#ZAVER", 7, "#CONVERT_TO_UPPERCASE" });
    database.readDatabase();
    EXPECT_EQ(pane->currentCollectionList(), (QStringList { "#ZAVER", "#CONVERT_TO_UPPERCASE" }));

    pane->applyCleaner("#ZAVER");
    ASSERT_TRUE(database.writeDatabase());
    EXPECT_EQ(storedMember().value("version"), QVariant(qint64(1)));
    EXPECT_EQ(storedMember().value("data"),
        QVariant(QVariantList { "#ZAVER", "#CONVERT_TO_UPPERCASE", "#ZAVER" }));
}

// A list of another version is neither shown nor overwritten by the empty one in memory.
TEST_F(ZaRuvadPaneTest, AnotherVersionIsIgnoredAndKeptAsStored)
{
    // The pane first holds a version 1 list, so the check after the version 2 read can tell
    // "ignored" from "cleared".
    readCollection({ "#ZAVER" });
    storeMember(2, QVariantList { "#FUTURE" });
    database.readDatabase();
    EXPECT_EQ(pane->currentCollectionList(), QStringList { "#ZAVER" });

    // This pane has seen only the version 2 member and so holds an empty list. The first pane
    // still has #ZAVER in memory and is destroyed before the write, or it could store that list
    // over the newer one.
    CustomizeZaRuvadController fresh(QStringLiteral("CustomizeZaRuvadView"), &database);
    ASSERT_TRUE(fresh.view());
    EXPECT_TRUE(fresh.currentCollectionList().isEmpty());
    pane.reset(); // only the fresh pane writes
    ASSERT_TRUE(database.writeDatabase());
    EXPECT_EQ(storedMember().value("version"), QVariant(qint64(2)));
    EXPECT_EQ(storedMember().value("data"), QVariant(QVariantList { "#FUTURE" }));
}

TEST_F(ZaRuvadPaneTest, RemovingTakesTheSelectedRows)
{
    readCollection({ "#A", "#B", "#C", "#D" });
    // Both numbers refer to the list before the removal. Taking row 0 and then row 2 of the
    // shortened list would remove #A and #D instead of #A and #C.
    pane->selectRows({ 0, 2 });
    pane->removeFromCollection();
    EXPECT_EQ(pane->currentCollectionList(), (QStringList { "#B", "#D" }));

    // The table needs a size and a processed show event before visualRect() gives a usable place
    // to click.
    pane->view()->resize(700, 400);
    pane->view()->show();
    QCoreApplication::processEvents();
    pane->selectRows({ 1 });
    QTableView *table = pane->collectionTableView();
    const QRect cell = table->visualRect(table->model()->index(1, 0));
    ASSERT_TRUE(cell.isValid());
    // A double click is a click followed by the second press.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    // Row 1 is #D at this point, so the double click leaves only #B.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(pane->currentCollectionList(), QStringList { "#B" });
}

TEST_F(ZaRuvadPaneTest, DraggedRowsMoveTogetherAndStaySelectedWhereTheyLanded)
{
    QTableView *table = pane->collectionTableView();
    // The drop position counts rows as they stood before the move. For rows 0 and 2 dropped at 4,
    // both lie above the drop, so they land at 4 - 2 = 2 and rows 2 and 3 are selected. A drop at
    // -1 puts the rows at the front.
    const struct {
        std::set<int> rows;
        int drop;
        QStringList order;
        std::set<int> selected;
    } cases[] = {
        { { 0, 2 }, 4, { "#B", "#D", "#A", "#C", "#E" }, { 2, 3 } },
        { { 3 }, -1, { "#D", "#A", "#B", "#C", "#E" }, { 0 } },
        { { 1, 4 }, 0, { "#B", "#E", "#A", "#C", "#D" }, { 0, 1 } },
        { { 0 }, 5, { "#B", "#C", "#D", "#E", "#A" }, { 4 } },
    };
    for (const auto &c : cases) {
        readCollection({ "#A", "#B", "#C", "#D", "#E" });
        std::unique_ptr<QMimeData> drag(pane->mimeDataForRows(c.rows));
        ASSERT_TRUE(drag);
        // The table is passed as the drag's source, and this is what makes it a move within the
        // list.
        EXPECT_EQ(pane->validateDrop(drag.get(), table), Qt::MoveAction);
        EXPECT_TRUE(pane->acceptDrop(drag.get(), c.drop, table));
        EXPECT_EQ(pane->currentCollectionList(), c.order) << c.drop;
        EXPECT_EQ(pane->selectedRows(), c.selected) << c.drop;
    }

    // From elsewhere a drag of tokens looks like a copy, but is not taken.
    readCollection({ "#A", "#B" });
    std::unique_ptr<QMimeData> drag(pane->mimeDataForRows({ 1 }));
    EXPECT_EQ(vx::PropertyList::read(drag->data(CustomizeZaRuvadController::CopyRowsType)),
        QVariant(QVariantList { "#B" }));
    // An object that is not the pane's table plays the foreign source. The same drag data is now
    // refused by acceptDrop() and the list stays as it was.
    QObject elsewhere;
    EXPECT_EQ(pane->validateDrop(drag.get(), &elsewhere), Qt::CopyAction);
    EXPECT_FALSE(pane->acceptDrop(drag.get(), 0, &elsewhere));
    EXPECT_EQ(pane->currentCollectionList(), (QStringList { "#A", "#B" }));
}

namespace
{

class GroupsPaneTest : public PanesTest
{
protected:
    void SetUp() override
    {
        PanesTest::SetUp();
        pane = std::make_unique<CustomizeGroupsController>();
        pane->setDefaults(&defaults);
        ASSERT_TRUE(pane->view());
        pane->view()->resize(900, 500);
    }
    // The pane goes first, so it does not have to follow the groups being deleted under it. The
    // manager is shared by the whole program, and groups left in it would show up in the next
    // test's list.
    void TearDown() override
    {
        pane.reset();
        GroupManager &manager = GroupManager::sharedManager();
        while (manager.groupCount() > 0)
            manager.deleteGroupAtIndex(0);
        PanesTest::TearDown();
    }

    std::unique_ptr<CustomizeGroupsController> pane;
};

} // namespace

TEST_F(GroupsPaneTest, TheListAndTheEditorWithItsPaletteFillThePanes)
{
    GroupsListController *list = pane->list();
    EXPECT_TRUE(pane->view()->findChild<QWidget *>("listPane")->isAncestorOf(list->view()));
    EXPECT_TRUE(pane->view()
                    ->findChild<QWidget *>("editorPane")
                    ->isAncestorOf(list->associatedEditorView()));
    QWidget *palette = list->groupEditor()->cleanerListPalette();
    ASSERT_TRUE(palette);
    EXPECT_TRUE(list->associatedEditorView()->isAncestorOf(palette));

    // A cleaner chosen in the palette joins the selected group.
    list->newGroup();
    // The group editor owns the palette object, while the widget found above is only its view; the
    // token has to be chosen on the object to reach the selected group.
    auto *owner = list->groupEditor()->findChild<CleanerPalette *>();
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->view(), palette);
    EXPECT_TRUE(owner->hideUserLists());
    EXPECT_TRUE(owner->hideEditOption());
    owner->selectToken("#ZAVER");
    EXPECT_EQ(GroupManager::sharedManager().groupAtIndex(list->selectedRow())->tokenList(),
        QStringList { "#ZAVER" });
}

TEST_F(GroupsPaneTest, AStoredListWidthAboveTheSmallestDividerPositionIsRestored)
{
    CollapsibleSplitView *split = pane->splitView();
    QWidget *listPane = pane->view()->findChild<QWidget *>("listPane");
    pane->switchInView();
    // Measured after a first switchInView() with no width stored, so this is the position the pane
    // takes by itself.
    const qreal initial = split->lengthOf(listPane);
    // 200 is the boundary and is itself not restored; only 260, which lies above it, moves the
    // divider.
    const struct {
        float stored;
        bool moves;
    } cases[] = { { 150, false }, { 200, false }, { 260, true } };
    for (const auto &c : cases) {
        // Puts the divider back before each case, so a width restored by one case cannot pass for
        // the result of the next.
        split->setPositionOfDividerAtIndex(initial, 0);
        defaults.setFloat(c.stored, CustomizeGroupsController::ListPaneWidthKey);
        pane->switchInView();
        EXPECT_EQ(split->lengthOf(listPane), c.moves ? c.stored : initial) << c.stored;
    }
    split->setPositionOfDividerAtIndex(280, 0);
    pane->switchOutView();
    EXPECT_EQ(defaults.floatForKey(CustomizeGroupsController::ListPaneWidthKey), 280);
}

namespace
{

// The pixmap is sized in device pixels and then told its ratio, so the view draws in its usual
// coordinates: a 900 by 500 view at ratio 2 gives an image of 1800 by 1000. The fill is needed
// because a new pixmap's content is undefined.
QImage renderedAt(QWidget *view, qreal ratio)
{
    QPixmap pixmap(view->size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::white);
    view->render(&pixmap);
    return pixmap.toImage();
}

// Renders the panes for a person to look at when VX_SCREENSHOT_DIR names a folder: the groups
// pane on a group with a label, cleaners in colour and a separator, and the ZaRuvad pane.
TEST_F(GroupsPaneTest, PanesDraw)
{
    GroupsListController *list = pane->list();
    for (const QString name : { "Mail", "Web pages", "Notes" }) {
        list->newGroup();
        GroupManager::sharedManager().renameGroupAtIndex(list->selectedRow(), name);
    }
    list->selectRow(0);
    GroupEditor *editor = list->groupEditor();
    editor->addLabel();
    for (const QString token : { "#ZAVER", "#CONVERT_TO_UPPERCASE" })
        editor->applyCleaner(token);
    editor->addSeparator();
    editor->applyCleaner("#ZAVER");
    // The row numbers rely on the entries standing in the order they were added: label 0, cleaners
    // 1 and 2, separator 3, last cleaner 4. That last one stays selected and uncoloured for the
    // picture.
    editor->selectRows({ 1 });
    editor->changeColor(vx::Color::calibratedRgb(0.75, 0.1, 0.1));
    editor->selectRows({ 2 });
    editor->changeColor(vx::Color::calibratedRgb(0.1, 0.35, 0.8));
    editor->selectRows({ 4 });
    pane->switchInView();

    VXDatabase &database = VXDatabase::sharedDB();
    // The list is stored in the shared database before the controller below is made, so the pane
    // has two rows to draw.
    database.storeObject(
        QVariantList { "#ZAVER", "#CONVERT_TO_UPPERCASE" }, VXDatabase::ZaRuvadMember, 1);
    CustomizeZaRuvadController zaRuvad;
    zaRuvad.setDefaults(&defaults);
    ASSERT_TRUE(zaRuvad.view());
    zaRuvad.view()->resize(900, 500);
    zaRuvad.switchInView();

    // With the variable unset, both panes are still rendered at both ratios and checked for an
    // image; only the saving is skipped.
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    for (qreal ratio : { 1.0, 2.0 }) {
        const QImage groups = renderedAt(pane->view(), ratio);
        const QImage collection = renderedAt(zaRuvad.view(), ratio);
        ASSERT_FALSE(groups.isNull());
        ASSERT_FALSE(collection.isNull());
        if (folder.isEmpty())
            continue;
        const QString suffix = ratio > 1 ? QStringLiteral("@2x") : QString();
        groups.save(folder + QStringLiteral("/editor-groups%1.png").arg(suffix));
        collection.save(folder + QStringLiteral("/editor-zaruvad%1.png").arg(suffix));
    }
}

} // namespace

// The editor window finds both panes by the class names its resource gives them.
TEST_F(GroupsPaneTest, TheEditorWindowShowsTheGroupsAndZaRuvadPanes)
{
    // The pane classes are registered before the window is made, because the window looks them up
    // by name.
    installCustomizePanes();
    EditorWindow editor;
    editor.showGroupEditor();
    EXPECT_EQ(editor.currentPaneIdentifier(), EditorWindow::GroupsPane);
    // The cast gives null if the window made a controller of another class, so it also checks
    // which class was found.
    auto *groups = qobject_cast<CustomizeGroupsController *>(editor.lastController());
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->autoSaveName(), "CustomizeGroupsView");
    editor.showZaRuvadEditor();
    EXPECT_EQ(editor.currentPaneIdentifier(), EditorWindow::ZaRuvadPane);
    auto *zaRuvad = qobject_cast<CustomizeZaRuvadController *>(editor.lastController());
    ASSERT_TRUE(zaRuvad);
    EXPECT_EQ(zaRuvad->autoSaveName(), "CustomizeZaRuvadView");
}
