/*
 * Exercises EditorWindow end to end: loading panes from a property list, switching between them,
 * storing sizes, writing the database on focus loss and opening cleaner files. The fixture writes
 * a description with four panes and registers factories for three of them. The recording panes
 * append to one shared journal, so a test can read the order of the window's calls from it.
 * Loading happens when window() is called, not in the constructor, so each test calls window()
 * before it looks at panes. The first four tests use the fixture's database or one without a
 * description, while the two file opening tests work on the shared cleaner store.
 */
#include "src/editor/window/editorwindow.h"

#include "model/customcleanerstore.h"
#include "model/legacy/vxcleanerimporter.h"
#include "model/vxdatabase.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/alerts.h"
#include "widgets/panecontroller.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

namespace
{

// A pane that counts what its window tells it.
class RecordingPane : public PaneController
{
public:
    // The journal is borrowed and shared by the panes of a test, so it must outlive them. It is a
    // fixture member while the editor is local to the test body, which gives that order. With
    // hasView false the pane can be created but has nothing to show.
    explicit RecordingPane(QString name, QStringList *journal, bool hasView = true)
        : m_name(std::move(name))
        , m_journal(journal)
        , m_hasView(hasView)
    {
    }

    void switchInView() override { m_journal->append(m_name + QStringLiteral(" in")); }
    void switchOutView() override { m_journal->append(m_name + QStringLiteral(" out")); }

protected:
    QWidget *loadView() override
    {
        // A null view stands for a pane whose class exists but cannot be loaded, a different case
        // from a class with no factory.
        if (!m_hasView)
            return nullptr;
        auto *view = new QWidget;
        // The object name lets a test tell which pane's view the content stack is showing.
        view->setObjectName(m_name);
        view->resize(700, 500);
        return view;
    }

private:
    QString m_name;
    QStringList *m_journal;
    bool m_hasView;
};

// Builds one pane entry, with the class name doubling as the label. The nib name derives from it
// and comes back in later checks: TestGroupsPane gives TestGroupsPaneView, which serves as the
// autosave name and, with Size appended, as the defaults key TestGroupsPaneViewSize.
QVariantMap paneItem(const QString &className)
{
    return { { QStringLiteral("class"), className }, { QStringLiteral("label"), className },
        { QStringLiteral("nibname"), className + QStringLiteral("View") },
        { QStringLiteral("image"), QStringLiteral("editor_cleaners") } };
}

// Member order matters here: the database is constructed from the defaults, so they must be
// declared before it.
class EditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The database member already exists at this point, but its path has to be in the defaults
        // before a test calls window(), since that is where the data gets loaded.
        defaults.setObject(
            dir.filePath(QStringLiteral("data.vermiloxdata")), VXDatabase::DatafileURLKey);
        // Covers three kinds of pane: two that work, one whose class gets no factory
        // (TestMissingPane) and one whose factory makes a pane without a view (TestEmptyPane).
        const QVariantMap description {
            { QStringLiteral("items"),
                QVariantMap {
                    { EditorWindow::CleanersPane, paneItem(QStringLiteral("TestCleanersPane")) },
                    { EditorWindow::GroupsPane, paneItem(QStringLiteral("TestGroupsPane")) },
                    { EditorWindow::ZaRuvadPane, paneItem(QStringLiteral("TestMissingPane")) },
                    { QStringLiteral("empty.editor"),
                        paneItem(QStringLiteral("TestEmptyPane")) } } },
            { QStringLiteral("order"),
                QStringList { EditorWindow::CleanersPane, EditorWindow::GroupsPane,
                    EditorWindow::ZaRuvadPane, QStringLiteral("empty.editor") } },
        };
        descriptionPath = dir.filePath(QStringLiteral("CustomizeEditor.plist"));
        ASSERT_TRUE(vx::PropertyList::writeFile(descriptionPath, description));
        // Registration is static and outlives the fixture, while the factories capture this.
        // TearDown has to remove them, or a later window could call into a destroyed fixture.
        EditorWindow::registerPaneClass(QStringLiteral("TestCleanersPane"),
            [this] { return new RecordingPane(QStringLiteral("cleaners"), &journal); });
        EditorWindow::registerPaneClass(QStringLiteral("TestGroupsPane"),
            [this] { return new RecordingPane(QStringLiteral("groups"), &journal); });
        EditorWindow::registerPaneClass(QStringLiteral("TestEmptyPane"),
            [this] { return new RecordingPane(QStringLiteral("empty"), &journal, false); });
    }

    void TearDown() override
    {
        for (const char *name : { "TestCleanersPane", "TestGroupsPane", "TestEmptyPane" })
            EditorWindow::unregisterPaneClass(QString::fromLatin1(name));
    }

    QString packagePath() const { return dir.filePath(QStringLiteral("data.vermiloxdata")); }

    QTemporaryDir dir;
    vx::UserDefaults defaults { QStringLiteral("customizeeditor-test") };
    VXDatabase database { defaults };
    QString descriptionPath;
    QStringList journal;
};

TEST_F(EditorWindowTest, LoadingMakesRegisteredPanesAndShowsTheCleanersPane)
{
    EditorWindow editor(descriptionPath, &database);
    // Called for its side effect: the first request for the window loads the panes and selects the
    // cleaners pane.
    editor.window();
    EXPECT_TRUE(database.initialized());
    ASSERT_NE(editor.paneController(EditorWindow::CleanersPane), nullptr);
    EXPECT_EQ(editor.paneController(EditorWindow::CleanersPane)->autoSaveName(),
        QStringLiteral("TestCleanersPaneView"));
    // The class nobody registered is no pane.
    EXPECT_EQ(editor.paneController(EditorWindow::ZaRuvadPane), nullptr);
    EXPECT_EQ(editor.currentPaneIdentifier(), EditorWindow::CleanersPane);
    EXPECT_EQ(journal, QStringList { QStringLiteral("cleaners in") });

    // The toolbar holds every pane of the order, and the shown one is checked.
    ASSERT_NE(editor.toolbar(), nullptr);
    // Four actions, although two of the panes cannot be shown: the toolbar follows the order list,
    // not the panes that could be made.
    EXPECT_EQ(editor.toolbar()->actions().size(), 4);
    EXPECT_TRUE(editor.toolbarItem(EditorWindow::CleanersPane)->isChecked());

    editor.toolbarItem(EditorWindow::GroupsPane)->trigger();
    EXPECT_EQ(editor.currentPaneIdentifier(), EditorWindow::GroupsPane);
    // Skips the initial "cleaners in". The old pane must be told to leave before the new one is
    // told to enter.
    EXPECT_EQ(journal.mid(1),
        (QStringList { QStringLiteral("cleaners out"), QStringLiteral("groups in") }));
    auto *content = editor.window()->findChild<QStackedWidget *>(QStringLiteral("contentView"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->currentWidget()->objectName(), QStringLiteral("groups"));

    // Both show commands land on the cleaners pane, whatever was shown.
    editor.showEditor();
    EXPECT_EQ(editor.currentPaneIdentifier(), EditorWindow::CleanersPane);
    editor.showGroupEditor();
    editor.showCCEditor();
    EXPECT_EQ(editor.currentPaneIdentifier(), EditorWindow::CleanersPane);
    EXPECT_TRUE(editor.window()->isVisible());

    // A cleaner's steps drawn for the file preview.
    EXPECT_TRUE(editor.quicklookPreviewData(VXCleaner::defaultCleaner()).startsWith("%PDF"));
}

TEST_F(EditorWindowTest, PaneWithoutViewLeavesWindowAsItWas)
{
    EditorWindow editor(descriptionPath, &database);
    editor.window();
    editor.selectTab(EditorWindow::GroupsPane);
    // Forgets the entries from loading and selecting, so anything found later comes from the
    // failed switches.
    journal.clear();

    QStringList logged;
    {
        vx::LogCapture capture;
        // Both failures give the same log line by different routes: here a pane without a view
        // through a direct call, next an unregistered class through its toolbar item.
        EXPECT_FALSE(editor.loadViewNamed(QStringLiteral("empty.editor"), true));
        editor.toolbarItem(EditorWindow::ZaRuvadPane)->trigger();
        logged = capture.lines();
    }
    EXPECT_EQ(logged,
        (QStringList { QStringLiteral("Could not access pane: empty.editor"),
            QStringLiteral("Could not access pane: zaruvad.editor") }));
    // An empty journal shows that the groups pane was not even told to switch out, so the new view
    // has to be obtained before the old pane is left.
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(editor.currentPaneIdentifier(), EditorWindow::GroupsPane);
    EXPECT_TRUE(editor.toolbarItem(EditorWindow::GroupsPane)->isChecked());
    // Triggering a checkable action changes its state before the handler runs, so a failed switch
    // has to move the check back to the pane still shown.
    EXPECT_FALSE(editor.toolbarItem(EditorWindow::ZaRuvadPane)->isChecked());

    // Resizes go on storing the size of the shown pane.
    editor.window()->show();
    editor.window()->resize(901, 611);
    const QString stored
        = vx::UserDefaults::standard().stringForKey(QStringLiteral("TestGroupsPaneViewSize"));
    EXPECT_FALSE(stored.isEmpty());
    // The stored size is that of the pane's view, not the window's 901 by 611, which also has to
    // fit the toolbar.
    EXPECT_EQ(PaneController::sizeFromString(stored),
        editor.paneController(EditorWindow::GroupsPane)->view()->size());
}

TEST_F(EditorWindowTest, MissingDescriptionGivesNoPanes)
{
    EditorWindow editor(dir.filePath(QStringLiteral("absent.plist")), &database);
    // Capturing starts after construction, so the expected line comes from window() itself. The
    // cleaners pane is requested even though no description was read.
    vx::LogCapture capture;
    editor.window();
    EXPECT_TRUE(editor.viewsOrder().isEmpty());
    EXPECT_EQ(editor.currentPaneIdentifier(), QString());
    EXPECT_EQ(
        capture.lines(), QStringList { QStringLiteral("Could not access pane: cleaners.editor") });
}

TEST_F(EditorWindowTest, LosingFocusCommitsThePaneAndWritesTheStore)
{
    EditorWindow editor(descriptionPath, &database);
    editor.window();
    journal.clear();
    int writes = 0;
    // The lambda captures locals by reference, so the observer is removed before they go out of
    // scope. Using value(0) yields an empty string instead of failing an index check when nothing
    // was journaled.
    const auto token = vx::NotificationCenter::local().addObserver(
        QStringLiteral("VXDatabaseWillWriteNotification"), nullptr, [&](const vx::Notification &) {
            // The pane has committed before the store is written.
            EXPECT_EQ(journal.value(0), QStringLiteral("cleaners out"));
            ++writes;
        });
    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent delivers synchronously, so the commit and the write are finished when it returns.
    QApplication::sendEvent(editor.window(), &deactivate);
    vx::NotificationCenter::local().removeObserver(token);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(QFileInfo::exists(packagePath()));
}

TEST_F(EditorWindowTest, OpeningCleanerFilesImportsAndShowsTheCleanersPane)
{
    // The shared store, which the importer adds to.
    EditorWindow editor(descriptionPath);
    editor.window();
    CustomCleanerStore::shared().startup();
    editor.selectTab(EditorWindow::GroupsPane);

    const VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->setName(QStringLiteral("Opened From Disk"));
    const QString cleanerFile = dir.filePath(QStringLiteral("opened.vxcleaner"));
    ASSERT_TRUE(vx::PropertyList::writeFile(cleanerFile, cleaner->dictionary()));
    editor.openVermiloxCleaner(cleanerFile);
    EXPECT_TRUE(
        CustomCleanerStore::shared().arrayOfNames().contains(QStringLiteral("Opened From Disk")));
    EXPECT_EQ(editor.currentPaneIdentifier(), EditorWindow::CleanersPane);
    EXPECT_TRUE(editor.window()->isVisible());

    // Not a dictionary: nothing imported, the editor still comes forward on the cleaners pane.
    editor.selectTab(EditorWindow::GroupsPane);
    const QString notACleaner = dir.filePath(QStringLiteral("list.vxcleaner"));
    // A well-formed property list with the wrong root type, so the refusal comes from its content
    // and not from parsing.
    ASSERT_TRUE(vx::PropertyList::writeFile(notACleaner, QVariantList { 1, 2 }));
    const qsizetype before = CustomCleanerStore::shared().count();
    vx::ScopedScriptedAlerts alerts;
    editor.openVermiloxCleaner(notACleaner);
    EXPECT_EQ(CustomCleanerStore::shared().count(), before);
    EXPECT_EQ(editor.currentPaneIdentifier(), EditorWindow::CleanersPane);
    // ...and says why, once the opening has returned.
    EXPECT_TRUE(alerts->shown().isEmpty());
    // The alert is posted to the event loop, so the loop is run in slices of up to 50 ms until it
    // appears. The ten second deadline turns a missing alert into a failure instead of a hang.
    QDeadlineTimer deadline(10'000);
    while (alerts->shown().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_TRUE(alerts->shown()[0].messageText.contains(QStringLiteral("list.vxcleaner")));
    EXPECT_TRUE(
        alerts->shown()[0].informativeText.contains(QStringLiteral("does not hold a cleaner")))
        << alerts->shown()[0].informativeText.toStdString();
}

// Opening an exported cleaner that the store has, edited since, never loses the edits without a
// word: the person is asked, and Replace keeps the cleaner's place in the list, Keep Both adds
// the file's cleaner under a new identity and name, Cancel changes nothing. Opened again as it
// was exported, nothing is asked and nothing moves.
TEST_F(EditorWindowTest, OpeningAnEditedCleanerAsksBeforeReplacingIt)
{
    EditorWindow editor(descriptionPath);
    editor.window();
    CustomCleanerStore &store = CustomCleanerStore::shared();
    store.startup();
    // Adds a named default cleaner and returns its uuid, used as a marker on either side of the
    // exported one.
    const auto add = [&store](const QString &name) {
        const VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
        cleaner->setName(name);
        store.addCleaner(cleaner);
        return cleaner->uuid();
    };
    const QString first = add(QStringLiteral("Before It"));
    const VXCleanerPtr exported = VXCleaner::defaultCleaner();
    exported->setName(QStringLiteral("Exported"));
    // The store gets a copy with the same uuid, so later edits to the stored cleaner leave
    // exported as it was written to the file.
    store.addCleaner(exported->duplicate());
    const QString last = add(QStringLiteral("After It"));
    const QString file = dir.filePath(QStringLiteral("exported.vxcleaner"));
    ASSERT_TRUE(vx::PropertyList::writeFile(file, exported->dictionary()));
    // Lists the uuids from the first marker on, since the shared store may hold cleaners added
    // before this test.
    const auto order = [&store, &first, &last] {
        QStringList uuids = store.customCleanerIDList();
        return uuids.mid(uuids.indexOf(first));
    };
    const QStringList placed { first, exported->uuid(), last };
    const auto edit = [&store, &exported] {
        store.itemForID(exported->uuid())->setName(QStringLiteral("Exported, edited"));
    };

    vx::ScopedScriptedAlerts alerts;
    editor.openVermiloxCleaner(file);
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_EQ(order(), placed) << "opened as it was exported";

    // The rounds run on the same store. Replace restores the name "Exported", so edit() is applied
    // again at the start of each round to make the stored cleaner differ from the file.
    const struct {
        int answer;
        const char *storedName; // of the cleaner in the list at the exported one's place
        const char *addedName; // of a cleaner added at the end; none when nothing is added
    } cases[] = {
        { vx::Alerts::FirstButton, "Exported", nullptr }, // Replace
        { vx::Alerts::SecondButton, "Exported, edited", "Exported 2" }, // Keep Both
        { vx::Alerts::ThirdButton, "Exported, edited", nullptr }, // Cancel
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        edit();
        // Shown alerts accumulate over the rounds, so each opening is measured against the count
        // before it: 0 to 1, 1 to 2, 2 to 3.
        const qsizetype asked = alerts->shown().size();
        // The answer must be queued first, because the question is asked and answered within the
        // opening call.
        alerts->enqueue(c.answer);
        editor.openVermiloxCleaner(file);
        ASSERT_EQ(alerts->shown().size(), asked + 1);
        const vx::Alert &question = alerts->shown().constLast();
        EXPECT_EQ(question.buttons,
            (QStringList { QStringLiteral("Replace"), QStringLiteral("Keep Both"),
                QStringLiteral("Cancel") }));
        EXPECT_TRUE(question.messageText.contains(QStringLiteral("Exported, edited")));
        EXPECT_TRUE(question.informativeText.contains(QStringLiteral("exported.vxcleaner")));

        const QStringList now = order();
        EXPECT_EQ(now.mid(0, 3), placed);
        EXPECT_EQ(store.nameForID(exported->uuid()), QString::fromUtf8(c.storedName));
        ASSERT_EQ(now.size(), c.addedName ? 4 : 3);
        // The list shows the cleaner the answer leaves: the added one, or the one in its place.
        EXPECT_EQ(vx::UserDefaults::standard().stringForKey(QStringLiteral("CCEditorCurrentUUID")),
            now.constLast() == last ? exported->uuid() : now.constLast());
        if (c.addedName) {
            EXPECT_EQ(store.nameForID(now[3]), QString::fromUtf8(c.addedName));
            // The file's cleaner under a new identity and name.
            const VXCleanerPtr added = store.itemForID(now[3])->duplicate();
            added->setUuid(exported->uuid());
            added->setName(exported->name());
            EXPECT_TRUE(VXCleanerImporter::sameCleaner(*added, *exported));
            // Brings the list back to three cleaners, which the next round's size check relies on.
            store.deleteID(now[3]);
        }
        // Nothing more is said: the answer was the person's.
        QCoreApplication::processEvents();
        EXPECT_EQ(alerts->shown().size(), asked + 1);
    }
}

} // namespace
