/*
 * Drives a CleanerListController over a store and database kept in a temporary folder, with alerts
 * and file panels answered from a script. A test usually fills the store with add, calls makeList,
 * acts on the list, and then compares the rows shown, the store and the editor. Scripted answers
 * have to be queued before the call that asks for them. The selected cleaner's uuid and the search
 * mode live in the standard user defaults, shared by the whole process, so SetUp clears both.
 */
#include "src/editor/cleanerlist/cleanerlistcontroller.h"

#include "model/customcleanerstore.h"
#include "model/legacy/vxcleanerimporter.h"
#include "model/vxdatabase.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/alerts.h"
#include "platform/gui/filepanels.h"
#include "src/editor/subroutineeditor.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

// The order of the members matters: the database takes the defaults, the store takes the database
// and the list takes the store. Destruction runs the other way, so the list goes first and the
// folder last.
class CCListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        VXCleanerImporter::install();
        // Set before startup, so that the data file lies in this test's own folder.
        defaults.setObject(
            dir.filePath(QStringLiteral("data.vermiloxdata")), VXDatabase::DatafileURLKey);
        database.startup();
        store.startup();
        // These keys are in the standard defaults, not in the fixture's own, so a value left by an
        // earlier test would otherwise decide the first selection or the search mode.
        vx::UserDefaults::standard().removeObject(CleanerListController::CurrentUUIDKey);
        vx::UserDefaults::standard().removeObject(CleanerListController::FilterUsesAndKey);
    }

    // Returns the uuid because names may repeat; tests that need one certain cleaner go by it.
    QString add(const QString &name)
    {
        const VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
        cleaner->setName(name);
        store.addCleaner(cleaner);
        return cleaner->uuid();
    }

    // The rows left after the search, in the order shown. The whole library is in
    // completeListArray.
    QStringList shownNames() const
    {
        QStringList names;
        for (const VXListItem &item : list->filteredListArray())
            names << item.name();
        return names;
    }

    // An empty string stands for no selection.
    QString selectedName() const
    {
        const std::optional<VXListItem> item = list->selectedItem();
        return item ? item->name() : QString();
    }

    // Kept out of SetUp so that a test can first fill the store or put files in place, and so
    // choose what the list finds when it is made.
    void makeList() { list = std::make_unique<CleanerListController>(&store); }

    QTemporaryDir dir;
    vx::UserDefaults defaults { QStringLiteral("cclist-test") };
    VXDatabase database { defaults };
    CustomCleanerStore store { database };
    // Null until makeList is called, so shownNames and selectedName must not be used before it.
    std::unique_ptr<CleanerListController> list;
};

// Words match as parts of a name without regard to case. For "fix quote", the "and" mode needs
// both words and leaves one row; the "or" mode needs one of them and drops only "Other".
TEST_F(CCListTest, SearchCombinesWordsByTheFilterSetting)
{
    for (const char *name : { "Fix Quotes", "Quote Lines", "Fix Spaces", "Other" })
        add(QString::fromLatin1(name));
    makeList();
    struct Case {
        const char *search;
        bool useAnd;
        QStringList expected;
    };
    const Case cases[] = {
        { "fix quote", true, { "Fix Quotes" } },
        { "FIX  quote", true, { "Fix Quotes" } }, // the double space adds an empty word
        { "fix quote", false, { "Fix Quotes", "Quote Lines", "Fix Spaces" } },
        { "", true, { "Fix Quotes", "Quote Lines", "Fix Spaces", "Other" } },
        { "zzz", false, {} },
    };
    for (const Case &c : cases) {
        // Written before the text, so that both are in place when the rows are read.
        vx::UserDefaults::standard().setBool(c.useAnd, CleanerListController::FilterUsesAndKey);
        list->searchField()->setText(QString::fromLatin1(c.search));
        EXPECT_EQ(shownNames(), c.expected) << c.search << " and=" << c.useAnd;
    }
    // The store's order is untouched by a search.
    EXPECT_EQ(list->completeListArray().size(), 4);
}

// The notice and the editor's view take turns: in each state checked here exactly one of them is
// hidden.
TEST_F(CCListTest, EditorShowsTheSelectedCleanerAndTheNoticeWhenNothingIsListed)
{
    QWidget notice;
    makeList();
    list->setEmptyListNoticeView(&notice);
    EXPECT_FALSE(notice.isHidden());
    EXPECT_TRUE(list->associatedEditorView()->isHidden());

    list->newCleaner();
    // Added to the store directly, this cleaner must not take the selection from the one
    // newCleaner made.
    const QString second = add(QStringLiteral("Second"));
    EXPECT_EQ(selectedName(), QStringLiteral("Untitled"));
    EXPECT_EQ(list->editor()->cleaner()->name(), QStringLiteral("Untitled"));
    EXPECT_TRUE(notice.isHidden());
    EXPECT_FALSE(list->associatedEditorView()->isHidden());

    list->selectItemWithUUID(second);
    EXPECT_EQ(list->editor()->cleaner()->uuid(), second);
    EXPECT_EQ(
        vx::UserDefaults::standard().stringForKey(CleanerListController::CurrentUUIDKey), second);

    // A search that hides every row shows the notice again.
    list->searchField()->setText(QStringLiteral("nothing like it"));
    EXPECT_FALSE(notice.isHidden());
    EXPECT_TRUE(list->associatedEditorView()->isHidden());
}

// The loop adds one cleaner fewer than the limit, so the first duplicate takes the last free place
// and the two calls after it are refused.
TEST_F(CCListTest, NewAndDuplicateStopAtTheLibraryLimit)
{
    for (int i = 0; i < CleanerListController::MaximumCleaners - 1; ++i)
        add(QStringLiteral("C%1").arg(i));
    makeList();
    list->duplicateCleaner();
    EXPECT_EQ(store.count(), CleanerListController::MaximumCleaners);

    // Opened after the allowed duplicate, so the two lines counted come from the two refused
    // calls, one from each.
    vx::LogCapture capture;
    list->newCleaner();
    list->duplicateCleaner();
    EXPECT_EQ(store.count(), CleanerListController::MaximumCleaners);
    EXPECT_EQ(capture.lines().count(QStringLiteral(
                  "Error: Maximum entries (9999) for custom cleaner library reached!")),
        2);
}

// In this alert the first button deletes and the second cancels. The answer is queued before each
// deleteCleaner because the alert is answered within that call.
TEST_F(CCListTest, DeleteAsksThenSelectsTheNeighbour)
{
    for (const char *name : { "A", "B", "C" })
        add(QString::fromLatin1(name));
    makeList();
    vx::ScopedScriptedAlerts alerts;

    list->selectItemWithUUID(list->filteredListArray().at(2).uuid());
    alerts->enqueue(vx::Alerts::SecondButton);
    list->deleteCleaner();
    EXPECT_EQ(store.count(), 3);
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().informativeText,
        QStringLiteral("Are you sure you want to delete the Custom Cleaner named \"C\" along with "
                       "any subroutines?"));

    // The last row goes: the one above is selected and edited.
    alerts->enqueue(vx::Alerts::FirstButton);
    list->deleteCleaner();
    EXPECT_EQ(shownNames(), (QStringList { "A", "B" }));
    EXPECT_EQ(selectedName(), QStringLiteral("B"));
    EXPECT_EQ(list->editor()->cleaner()->name(), QStringLiteral("B"));

    // A middle row goes: the one below it takes its place, by identity.
    add(QStringLiteral("D"));
    // Row 1 of A, B, D is B; once it is gone D stands in row 1.
    list->selectItemWithUUID(list->filteredListArray().at(1).uuid());
    alerts->enqueue(vx::Alerts::FirstButton);
    list->deleteCleaner();
    EXPECT_EQ(shownNames(), (QStringList { "A", "D" }));
    EXPECT_EQ(selectedName(), QStringLiteral("D"));
    EXPECT_EQ(list->editor()->cleaner()->name(), QStringLiteral("D"));

    // The only cleaner left: the editor lets go of it first.
    alerts->enqueue(vx::Alerts::FirstButton);
    list->deleteCleaner();
    // The deletion before took D and left A, so this one empties the store and the editor must end
    // up with no cleaner.
    alerts->enqueue(vx::Alerts::FirstButton);
    list->deleteCleaner();
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(list->editor()->cleaner(), nullptr);
}

// The selection follows the uuid and not the row: charlie is in row 2 at first and after the
// ascending sort, in row 1 after the descending one, and in row 3 once it is renamed to Zulu and
// sorted again.
TEST_F(CCListTest, SortAndRenameKeepTheEditedCleanerSelected)
{
    for (const char *name : { "delta", "Alpha", "charlie", "Bravo" })
        add(QString::fromLatin1(name));
    makeList();
    const QString charlie = list->filteredListArray().at(2).uuid();
    list->selectItemWithUUID(charlie);

    list->sortCleaners();
    EXPECT_EQ(shownNames(), (QStringList { "Alpha", "Bravo", "charlie", "delta" }));
    EXPECT_EQ(list->uuidOfSelectedItem(), charlie);
    list->sortCleaners(true);
    EXPECT_EQ(shownNames(), (QStringList { "delta", "charlie", "Bravo", "Alpha" }));
    EXPECT_EQ(list->uuidOfSelectedItem(), charlie);

    // Renaming through the table's cell.
    QAbstractItemModel *model = list->tableView()->model();
    // Row 1 is charlie at this point, because the list is still in descending order.
    ASSERT_TRUE(model->setData(model->index(1, 0), QStringLiteral("Zulu"), Qt::EditRole));
    EXPECT_EQ(store.nameForID(charlie), QStringLiteral("Zulu"));
    list->sortCleaners();
    EXPECT_EQ(list->uuidOfSelectedItem(), charlie);
    EXPECT_EQ(list->editor()->cleaner()->uuid(), charlie);
}

// A cleaner chosen elsewhere (a file opened and imported while the list is shown) becomes the
// one selected and edited.
TEST_F(CCListTest, ACleanerChosenElsewhereIsSelected)
{
    add(QStringLiteral("first"));
    makeList();
    const QString opened = add(QStringLiteral("opened"));
    // Writing the setting is enough to move the selection; no method of the list is called. The
    // cleaner is already in the store when its uuid is written.
    vx::UserDefaults::standard().setObject(opened, CleanerListController::CurrentUUIDKey);
    EXPECT_EQ(list->uuidOfSelectedItem(), opened);
    EXPECT_EQ(list->editor()->cleaner()->uuid(), opened);
}

// The drop row is a gap counted before the dragged row is taken out. Row 0 of 4, 1, 2, 3 dropped
// at 3 therefore lands before "3" and ends in row 2.
TEST_F(CCListTest, ReorderingByDrag)
{
    for (const char *name : { "1", "2", "3", "4" })
        add(QString::fromLatin1(name));
    makeList();

    // The fourth dropped above the first goes to the top, and stays selected.
    std::unique_ptr<QMimeData> drag(list->mimeDataForRows({ 3 }));
    ASSERT_TRUE(drag->hasFormat(CleanerListController::MoveType));
    // The result is the row where the drop will go, or no value when the drop is refused.
    EXPECT_EQ(list->validateDrop(drag.get(), 0), 0);
    EXPECT_TRUE(list->acceptDrop(drag.get(), 0));
    EXPECT_EQ(shownNames(), (QStringList { "4", "1", "2", "3" }));
    EXPECT_EQ(selectedName(), QStringLiteral("4"));

    // Downward: the first dropped above the fourth row stands before it.
    drag.reset(list->mimeDataForRows({ 0 }));
    EXPECT_TRUE(list->acceptDrop(drag.get(), 3));
    EXPECT_EQ(shownNames(), (QStringList { "1", "2", "4", "3" }));
    // A move must neither lose a cleaner nor leave a second copy.
    EXPECT_EQ(store.customCleanerIDList().size(), 4);

    // While a search hides rows, no reordering.
    list->searchField()->setText(QStringLiteral("2"));
    drag.reset(list->mimeDataForRows({ 0 }));
    EXPECT_FALSE(list->validateDrop(drag.get(), 0).has_value());
}

// Two cleaners with one name must not overwrite each other's file, and a name must not yield a
// hidden file or a path into another folder.
TEST_F(CCListTest, DraggingOutWritesSafeUniqueFiles)
{
    add(QStringLiteral("Same"));
    add(QStringLiteral("Same"));
    add(QStringLiteral("..hidden/slash"));
    makeList();

    std::unique_ptr<QMimeData> drag(list->mimeDataForRows({ 0, 1, 2 }));
    // Several rows leave as files only, never as a reorder.
    EXPECT_FALSE(drag->hasFormat(CleanerListController::MoveType));
    QStringList names;
    // The files exist as soon as the drag data is made, before anything is dropped.
    for (const QUrl &url : drag->urls()) {
        ASSERT_TRUE(QFile::exists(url.toLocalFile()));
        names << QFileInfo(url.toLocalFile()).fileName();
    }
    EXPECT_EQ(
        names, (QStringList { "Same.vxcleaner", "Same 2.vxcleaner", "hidden-slash.vxcleaner" }));
    // Both names are "Same", so the uuid is what shows that the second file holds the second
    // cleaner.
    const QVariantMap second = vx::PropertyList::readFile(drag->urls().at(1).toLocalFile()).toMap();
    EXPECT_EQ(
        second.value(QStringLiteral("uuid")).toString(), list->filteredListArray().at(1).uuid());

    // Our own files coming back without a move are no import.
    EXPECT_FALSE(list->validateDrop(drag.get(), -1).has_value());
}

// The exported file carries the uuid, so the import brings back the same cleaner and not a new one
// with equal contents.
TEST_F(CCListTest, ExportedCleanerComesBackEqualAfterDelete)
{
    const QString uuid = add(QStringLiteral("Round Trip"));
    makeList();
    VXCleanerPtr cleaner = store.itemForID(uuid);
    cleaner->setAuthor(QStringLiteral("Tester"));
    // Taken after the author is set and before the cleaner is deleted, as the state the import has
    // to restore.
    const QVariantMap before = cleaner->dictionary();

    vx::ScopedScriptedFilePanels panels;
    const QString file = dir.filePath(QStringLiteral("exported.vxcleaner"));
    panels->enqueueSave(file);
    // No row is chosen here: the new list already has its only cleaner selected.
    list->exportCleaner();
    ASSERT_EQ(panels->saveRequests().size(), 1);
    EXPECT_EQ(
        panels->saveRequests().first().nameFieldValue, QStringLiteral("Round Trip.vxcleaner"));
    ASSERT_TRUE(QFile::exists(file));

    vx::ScopedScriptedAlerts alerts;
    alerts->enqueue(vx::Alerts::FirstButton);
    list->deleteCleaner();
    EXPECT_EQ(store.count(), 0);

    QMimeData drop;
    drop.setUrls({ QUrl::fromLocalFile(file) });
    // Row 0 was proposed, but -1 comes back: dropped files go to the list as a whole and not to a
    // certain row.
    EXPECT_EQ(list->validateDrop(&drop, 0), -1);
    EXPECT_TRUE(list->acceptDrop(&drop, -1));
    ASSERT_NE(store.itemForID(uuid), nullptr);
    EXPECT_EQ(store.itemForID(uuid)->dictionary(), before);
    EXPECT_EQ(selectedName(), QStringLiteral("Round Trip"));
}

TEST_F(CCListTest, FailedExportIsReported)
{
    add(QStringLiteral("Nowhere"));
    makeList();
    vx::ScopedScriptedFilePanels panels;
    vx::ScopedScriptedAlerts alerts;
    // The folders in this path do not exist, so the file cannot be written there.
    panels->enqueueSave(dir.filePath(QStringLiteral("no/such/folder/x.vxcleaner")));
    alerts->enqueue(vx::Alerts::FirstButton);
    list->exportCleaner();
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(
        alerts->shown().first().messageText, QStringLiteral("The cleaner could not be exported."));
}

// One cleaner exists, the cleaner file adds one and the old database two, which makes four. The
// file that holds no dictionary adds nothing and does not stop the others.
TEST_F(CCListTest, DroppingACleanerFileAndAnOldDatabaseImportsBoth)
{
    add(QStringLiteral("Existing"));
    makeList();
    const QString fixtures = qEnvironmentVariable("VERMILOX_TEST_FIXTURES");
    QMimeData drop;
    drop.setUrls({ QUrl::fromLocalFile(fixtures + QStringLiteral("/cleaners/tidy.vxcleaner")),
        QUrl::fromLocalFile(fixtures + QStringLiteral("/legacy/vermilox6.vxDatabase")),
        QUrl::fromLocalFile(fixtures + QStringLiteral("/cleaners/notadictionary.vxcleaner")) });
    EXPECT_EQ(list->validateDrop(&drop, 0), -1);
    EXPECT_TRUE(list->acceptDrop(&drop, -1));
    const QStringList names = store.arrayOfNames();
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names.mid(2), (QStringList { "Shout Cats", "Quote It" }));
    // The editor is back on the cleaner it showed.
    EXPECT_EQ(list->editor()->cleaner()->name(), QStringLiteral("Existing"));

    QMimeData text;
    // A file of another kind alone is refused while it is still being dragged.
    text.setUrls({ QUrl::fromLocalFile(fixtures + QStringLiteral("/legacy/make_database.py")) });
    EXPECT_FALSE(list->validateDrop(&text, 0).has_value());
}

TEST_F(CCListTest, OlderDatabaseIsOfferedWhileTheLibraryIsEmpty)
{
    // XDG_DATA_HOME must name a folder meant for the test run; were it unset, this path would be
    // /Vermilox.
    const QString support = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Vermilox");
    QDir().mkpath(support);
    const QString database = support + QLatin1Char('/') + VXCleanerImporter::DatabaseFileName;
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VERMILOX_TEST_FIXTURES")
            + QStringLiteral("/legacy/vermilox6.vxDatabase"),
        database));
    // The old database has to be in place before the list is made, and the store is still empty,
    // which is when the import is offered.
    makeList();
    EXPECT_FALSE(list->importButton()->isHidden());
    list->importButton()->click();
    // Removed once the import is done, so that later tests with an empty library are not offered
    // it. QFile::copy does not overwrite, so a file left here would also make the next run's copy
    // fail.
    QFile::remove(database);
    EXPECT_EQ(store.arrayOfNames(), (QStringList { "Shout Cats", "Quote It" }));
    EXPECT_TRUE(list->importButton()->isHidden());
    EXPECT_EQ(selectedName(), QStringLiteral("Shout Cats"));
}

TEST(CCListFileNames, AreSafe)
{
    // Slash and NUL become a dash, leading dots go, and a name with nothing left becomes
    // "Untitled". The name with a NUL gives its length, 6, because the text would otherwise end at
    // the NUL.
    const struct {
        QString name;
        QString file;
    } cases[] = {
        { "Plain", "Plain.vxcleaner" },
        { "a/b", "a-b.vxcleaner" },
        { QString::fromUtf16(u"nul\0in", 6), "nul-in.vxcleaner" },
        { ".dotted", "dotted.vxcleaner" },
        { "...", "Untitled.vxcleaner" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CleanerListController::safeFileName(c.name), c.file) << c.name.toStdString();
}

} // namespace
