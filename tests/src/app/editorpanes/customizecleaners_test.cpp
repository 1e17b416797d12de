/*
 * Drives the editor's cleaners pane as a user would and checks what reaches the shared store, the
 * data package on disk and the textapply tool. Edits go from the list and its step editor into the
 * store, a deactivated window gets them written to the package, and EngineOnPrivateBus copies that
 * package for an engine process of its own. A test therefore deactivates the window before it
 * starts the engine. Database and store serve the whole suite, so cleaners left by one test are
 * there for the next. Scripted panels and alerts give the person's answers.
 */
#include "src/app/defaultpreferences.h"
#include "src/app/documentsadapter.h"
#include "src/app/editorpanes/customizecleanerscontroller.h"
#include "src/app/editorpanes/customizepanes.h"
#include "src/app/shellwindows.h"

#include "model/customcleanerstore.h"
#include "model/legacy/vxcleanerimporter.h"
#include "model/vxdatabase.h"
#include "platform/core/propertylist.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/alerts.h"
#include "platform/gui/filepanels.h"
#include "src/documents/document/documentcontroller.h"
#include "src/editor/cleanerlist/cleanerlistcontroller.h"
#include "src/editor/steps/stepcatalogue.h"
#include "src/editor/subroutineeditor.h"
#include "src/editor/window/editorwindow.h"
#include "tests/src/app/apptestsupport.h"
#include "tests/src/app/privatesessionbus.h"
#include "widgets/collapsiblesplitview.h"
#include "widgets/messageviews.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

const QString CleanerName = QStringLiteral("Editor Made Shout");

// Starts from the catalogue's own dictionary for the step and replaces only the target cleaner, so
// the other parameters keep the catalogue's values.
QVariantMap upperCaseStep()
{
    QVariantMap step = StepCatalogue::shared().atomDictionaryFromIdentifier(
        QStringLiteral("vermilox.applycleaner"));
    // toMap() hands back a copy, so the changed parameters have to be put back into the step below
    // or the new target would be lost.
    QVariantMap parameters = step.value(QStringLiteral("parameters")).toMap();
    parameters.insert(QStringLiteral("cleaner_name"), QStringLiteral("#CONVERT_TO_UPPERCASE"));
    step.insert(QStringLiteral("parameters"), parameters);
    return step;
}

// Copies a file or a folder with everything in it.
bool copyPath(const QString &from, const QString &to)
{
    const QFileInfo source(from);
    if (!source.isDir()) {
        // QFile::copy neither creates the target's folder nor overwrites a file, so the folder is
        // made and an old file removed first.
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        return QFile::copy(from, to);
    }
    if (!QDir().mkpath(to))
        return false;
    // Hidden entries are copied too. Without NoDotAndDotDot the recursion would enter the folder
    // itself and its parent. The first failure ends the copy and leaves what was copied so far.
    for (const QFileInfo &entry :
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!copyPath(entry.filePath(), to + QLatin1Char('/') + entry.fileName()))
            return false;
    return true;
}

// The application's engine on a session bus of its own, over a copy of the data package this
// test's editor wrote; textapply talks to it.
struct EngineOnPrivateBus {
    // Declared before the engine and the connection, so it is destroyed after them: members go in
    // reverse order, once the destructor's body has stopped the engine.
    apptest::PrivateSessionBus bus;
    QProcess engine;
    // A name that no connection was opened under gives an unconnected object; start() puts the
    // real one in its place.
    QDBusConnection connection { QStringLiteral("none") };
    const QString engineName = QStringLiteral("com.quillfen.vermilox7");

    // The package is copied before the process starts, so the engine finds the cleaners when it
    // comes up. A failed copy returns with no process started, which the destructor allows for.
    bool start()
    {
        connection = bus.connect();
        if (!copyPath(VXDatabase::sharedDB().databasePath(), bus.packagePath()))
            return false;
        engine.setProgram(apptest::programPath());
        engine.setArguments({ QStringLiteral("--agent") });
        engine.setProcessEnvironment(bus.processEnvironment());
        engine.setProcessChannelMode(QProcess::ForwardedChannels);
        engine.start();
        // A started process may not be reachable yet, so up to 15 seconds more are spent polling
        // for its name on the bus; textapply called earlier could find no engine.
        return engine.waitForStarted(10000)
            && apptest::spinUntil(
                [&] { return connection.interface()->isServiceRegistered(engineName).value(); },
                15000);
    }

    // Runs the tool once, with the text on its standard input, and returns what it printed. A
    // timeout returns a readable marker, so the caller's comparison fails with the reason in the
    // message; a non-zero exit code is recorded as a failure but the output is still returned.
    QByteArray textapply(const QString &cleaner, const QByteArray &input)
    {
        QProcess tool;
        tool.setProgram(apptest::binDir() + QStringLiteral("/textapply"));
        tool.setArguments({ QStringLiteral("--cleaner"), cleaner });
        tool.setProcessEnvironment(bus.processEnvironment());
        tool.start();
        tool.write(input);
        // Marks the end of the input. A tool that reads its input to the end would otherwise wait
        // until the timeout.
        tool.closeWriteChannel();
        if (!tool.waitForFinished(30000))
            return "(textapply did not finish)";
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return tool.readAllStandardOutput();
    }

    // Asks the engine to quit with an Apple event over the bus and kills it only if it is still
    // running 15 seconds later. An engine that never started, or has already ended, is sent
    // nothing.
    ~EngineOnPrivateBus()
    {
        if (engine.state() == QProcess::NotRunning)
            return;
        QDBusMessage quit = QDBusMessage::createMethodCall(engineName,
            QStringLiteral("/com/quillfen/AppleEvents"), QStringLiteral("com.quillfen.AppleEvents"),
            QStringLiteral("Send"));
        quit.setArguments({ QStringLiteral("aevt"), QStringLiteral("quit"), QVariantMap() });
        // The reply is not looked at; whether the quit worked is judged by the process ending.
        connection.call(quit);
        if (!engine.waitForFinished(15000))
            engine.kill();
    }
};

class CleanersPaneTest : public ::testing::Test
{
protected:
    // Runs once, before the suite's first test. The database is started ahead of the store that is
    // built on it, and the panes are installed before a test makes an EditorWindow.
    static void SetUpTestSuite()
    {
        VXCleanerImporter::install();
        VXDatabase::sharedDB().startup();
        CustomCleanerStore::shared().startup();
        installCustomizePanes();
    }

    // Gives null when the window has no such pane or the pane is of another class, so callers
    // check the result before using it.
    static CustomizeCleanersController *cleanersPane(EditorWindow &editor)
    {
        return qobject_cast<CustomizeCleanersController *>(
            editor.paneController(EditorWindow::CleanersPane));
    }
};

TEST_F(CleanersPaneTest, PaneHoldsListEditorAndNoticeAndKeepsTheListWidth)
{
    // A width left in the standard defaults by an earlier run would otherwise decide where the
    // divider starts.
    vx::UserDefaults::standard().removeObject(CustomizeCleanersController::ListPaneWidthKey);
    EditorWindow editor;
    editor.showCCEditor();
    auto *pane = cleanersPane(editor);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->autoSaveName(), QStringLiteral("CustomizeCleanersView"));
    ASSERT_NE(pane->list(), nullptr);
    EXPECT_TRUE(pane->listPane()->isAncestorOf(pane->list()->view()));
    EXPECT_TRUE(pane->editorPane()->isAncestorOf(pane->list()->associatedEditorView()));
    EXPECT_EQ(pane->list()->emptyListNoticeView(), pane->noSelectionMessageView());
    EXPECT_EQ(pane->noSelectionMessageView()->style(), UserMessageView::FilledBox);
    EXPECT_EQ(pane->splitView()->minValues().value(0), 200.0);
    EXPECT_EQ(pane->splitView()->minValues().value(1), 600.0);
    EXPECT_EQ(pane->splitView()->maxValues().value(0), 300.0);
    // The window's menu bar reaches the step commands.
    QStringList menus;
    for (QAction *menu : editor.window()->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, QStringList({ "&Edit", "&Cleaner" }));
    EXPECT_EQ(
        editor.window()->menuBar()->actions().first()->menu(), pane->list()->editor()->editMenu());

    // Leaving stores the list's width; coming back restores a width above the smallest.
    editor.window()->resize(1100, 700);
    // 280 lies inside the limits checked above (200 to 300). The resulting width is measured and
    // used for the comparisons, so the test does not depend on how the split view turns a position
    // into a width.
    pane->splitView()->setPositionOfDividerAtIndex(280, 0);
    const int width = pane->listPane()->width();
    editor.close();
    EXPECT_EQ(
        vx::UserDefaults::standard().doubleForKey(CustomizeCleanersController::ListPaneWidthKey),
        width);
    // Moves the divider away from the stored width first; otherwise the next check would pass even
    // if nothing were restored.
    pane->splitView()->setPositionOfDividerAtIndex(220, 0);
    pane->switchInView();
    EXPECT_EQ(pane->listPane()->width(), width);

    // A width at or below the smallest position is ignored.
    vx::UserDefaults::standard().setDouble(10, CustomizeCleanersController::ListPaneWidthKey);
    // The stored 10 is far below the smallest position of 200, so the divider has to stay where
    // the previous restore put it.
    pane->switchInView();
    EXPECT_EQ(pane->listPane()->width(), width);
}

// Made, renamed, given steps and exported; deleted and imported from the file: the same
// cleaner, in the data package once the window stops being active, and textapply runs it.
TEST_F(CleanersPaneTest, CleanerMadeInTheEditorRoundTripsAndRunsFromTextapply)
{
    QTemporaryDir folder;
    EditorWindow editor;
    editor.showCCEditor();
    auto *pane = cleanersPane(editor);
    ASSERT_NE(pane, nullptr);
    CleanerListController *list = pane->list();

    list->newCleaner();
    const QString uuid = list->uuidOfSelectedItem();
    ASSERT_FALSE(uuid.isEmpty());
    QAbstractItemModel *model = list->tableView()->model();
    // The table's rows follow the filtered list, so the new cleaner's row is looked up there and
    // not assumed to be the last one.
    const int row = int(list->filteredListArray().indexOf(*list->selectedItem()));
    // Renames through the table model's edit role, the route an edit made in the table cell takes.
    ASSERT_TRUE(model->setData(model->index(row, 0), CleanerName, Qt::EditRole));
    ASSERT_EQ(list->editor()->cleaner()->uuid(), uuid);
    // The same step goes in twice, so the comparisons below also show that equal steps are not
    // merged on export, import or storage.
    list->editor()->addEntry(upperCaseStep(), -1);
    list->editor()->addEntry(upperCaseStep(), -1);
    // Taken as a value, so it can still be compared after the cleaner is deleted, imported again
    // and read back from disk.
    const QVariantMap made = CustomCleanerStore::shared().itemForID(uuid)->dictionary();
    ASSERT_EQ(made.value(QStringLiteral("name")).toString(), CleanerName);

    const QString file = folder.filePath(QStringLiteral("made.vxcleaner"));
    {
        vx::ScopedScriptedFilePanels panels;
        // The answer has to be queued before exportCleaner() runs, because the panel is asked
        // during that call.
        panels->enqueueSave(file);
        list->exportCleaner();
    }
    {
        vx::ScopedScriptedAlerts alerts;
        alerts->enqueue(vx::Alerts::FirstButton);
        list->deleteCleaner();
    }
    // The cleaner has to be gone here, or finding it after the drop would prove nothing about the
    // import.
    ASSERT_FALSE(CustomCleanerStore::shared().exists(uuid));
    QMimeData drop;
    drop.setUrls({ QUrl::fromLocalFile(file) });
    ASSERT_TRUE(list->acceptDrop(&drop, -1));
    ASSERT_TRUE(CustomCleanerStore::shared().exists(uuid));
    EXPECT_EQ(CustomCleanerStore::shared().itemForID(uuid)->dictionary(), made);
    EXPECT_EQ(list->uuidOfSelectedItem(), uuid);

    // Another window becomes active: the package on disk holds the cleaner.
    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent returns only after the window has handled the event, so the package can be read in
    // the very next lines without running the event loop.
    QApplication::sendEvent(editor.window(), &deactivate);
    vx::UserDefaults stored(QStringLiteral("customizecleaners-reader"));
    // A second database and store with their own defaults, so the cleaner compared below comes
    // from the package on disk and not from the shared store's memory.
    VXDatabase reader(stored);
    reader.startup();
    CustomCleanerStore readBack(reader);
    readBack.startup();
    ASSERT_TRUE(readBack.exists(uuid));
    EXPECT_EQ(readBack.itemForID(uuid)->dictionary(), made);

    EngineOnPrivateBus engine;
    // Skipping ends the test here, but a failure recorded by the checks above still counts.
    if (!engine.bus.isRunning())
        GTEST_SKIP() << "no dbus-daemon to run a private session bus";
    ASSERT_TRUE(engine.start());
    EXPECT_EQ(engine.textapply(CleanerName, "made in the editor\n"), "MADE IN THE EDITOR\n");
}

// A step that applies another cleaner names it by its token: renamed, the cleaner is still the
// one applied, and a step of an older file that holds the name (the new name, as such files are
// kept up to date by hand) still runs too.
TEST_F(CleanersPaneTest, ApplyStepsKeepWorkingAfterTheirTargetIsRenamed)
{
    EditorWindow editor;
    editor.showCCEditor();
    auto *pane = cleanersPane(editor);
    ASSERT_NE(pane, nullptr);
    CleanerListController *list = pane->list();
    QAbstractItemModel *model = list->tableView()->model();
    // Makes a cleaner, names it and returns its uuid. The new cleaner stays selected, so the
    // addEntry() call that follows goes into it. The rename is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    const auto newNamed = [&](const QString &name) {
        list->newCleaner();
        const QString uuid = list->uuidOfSelectedItem();
        const int row = int(list->filteredListArray().indexOf(*list->selectedItem()));
        EXPECT_TRUE(model->setData(model->index(row, 0), name, Qt::EditRole));
        return uuid;
    };
    // The target may be a uuid or a plain name, since both go into the same cleaner_name
    // parameter.
    const auto applyStep = [](const QString &target) {
        QVariantMap step = StepCatalogue::shared().atomDictionaryFromIdentifier(
            QStringLiteral("vermilox.applycleaner.static"));
        QVariantMap parameters = step.value(QStringLiteral("parameters")).toMap();
        parameters.insert(QStringLiteral("cleaner_name"), target);
        step.insert(QStringLiteral("parameters"), parameters);
        return step;
    };
    const QString target = newNamed(QStringLiteral("Shout Target"));
    list->editor()->addEntry(upperCaseStep(), -1);
    newNamed(QStringLiteral("Token Applier"));
    list->editor()->addEntry(applyStep(target), -1);
    newNamed(QStringLiteral("Name Applier"));
    // No cleaner made by this test has this name yet; the target receives it only with the rename
    // below.
    list->editor()->addEntry(applyStep(QStringLiteral("Renamed Target")), -1);

    // Renamed after the steps were made.
    list->selectItemWithUUID(target);
    // The selection had moved on to the last cleaner made, and the rows may have shifted with each
    // new name, so the target is selected again and its row looked up afresh.
    const int row = int(list->filteredListArray().indexOf(*list->selectedItem()));
    ASSERT_TRUE(
        model->setData(model->index(row, 0), QStringLiteral("Renamed Target"), Qt::EditRole));
    ASSERT_EQ(
        CustomCleanerStore::shared().itemForID(target)->name(), QStringLiteral("Renamed Target"));
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(editor.window(), &deactivate);

    EngineOnPrivateBus engine;
    if (!engine.bus.isRunning())
        GTEST_SKIP() << "no dbus-daemon to run a private session bus";
    ASSERT_TRUE(engine.start());
    // The step holds the target's uuid, which the rename did not change: "cat" goes through Token
    // Applier to the renamed cleaner and comes back as "CAT".
    EXPECT_EQ(engine.textapply(QStringLiteral("Token Applier"), "cat\n"), "CAT\n");
    EXPECT_EQ(engine.textapply(QStringLiteral("Name Applier"), "cat\n"), "CAT\n");
}

// What the application's menus and file handling reach: the shared editor window.
TEST_F(CleanersPaneTest, ApplicationOpensTheEditorAndShowsAnOpenedCleanerFile)
{
    AppComponents components;
    installShellWindows(components);
    ASSERT_TRUE(components.windows.contains(AppWindowNames::Editor));
    ASSERT_TRUE(components.openCleanerInEditor);
    EditorWindow &editor = EditorWindow::sharedEditor();
    // The groups entry is opened first, so that the cleaners pane found below is the work of the
    // Editor entry and not just the pane the window happened to show.
    components.windows.value(AppWindowNames::EditorGroups)();
    components.windows.value(AppWindowNames::Editor)();
    EXPECT_TRUE(editor.window()->isVisible());
    EXPECT_EQ(editor.currentPaneIdentifier(), EditorWindow::CleanersPane);

    // A cleaner file handed to the application is imported and becomes the edited cleaner.
    QTemporaryDir folder;
    // This cleaner is written to a file but never added to the store here, so finding its uuid
    // selected in the list shows that the file was imported.
    const VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->setName(QStringLiteral("Handed Over"));
    const QString file = folder.filePath(QStringLiteral("handed.vxcleaner"));
    ASSERT_TRUE(vx::PropertyList::writeFile(file, cleaner->dictionary()));
    components.openCleanerInEditor(file);
    auto *pane = cleanersPane(editor);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->list()->uuidOfSelectedItem(), cleaner->uuid());
    EXPECT_EQ(pane->list()->editor()->cleaner()->uuid(), cleaner->uuid());

    // The pane switch keys.
    editor.toolbarItem(EditorWindow::CleanersPane)->trigger();
    EXPECT_EQ(editor.toolbarItem(EditorWindow::CleanersPane)->shortcut(),
        QKeySequence(QStringLiteral("Ctrl+1")));
    components.editorAppTerminating();
}

// Every way a cleaner file comes into the application asks before it touches a cleaner of the
// person's that was edited since the file was exported (Replace, Keep Both, Cancel), and asks
// after whoever handed the file over has its answer.
TEST_F(CleanersPaneTest, EveryWayACleanerFileComesInAsksAboutAChangedCleaner)
{
    apptest::LaunchedApp launched({}, false);
    launched.defaults.setBool(false, AppDefaultPreferences::ClipWorkspaceEnabledKey);
    // This is a copy, so the windows and the documents adapter added to it reach the application
    // only through setComponents(), which has to come before launching finishes.
    AppComponents components = launched.app().components();
    installShellWindows(components);
    components.documents = std::make_shared<DocumentsAdapter>(launched.app());
    launched.app().setComponents(components);
    launched.app().applicationDidFinishLaunching();
    components.windows.value(AppWindowNames::EditorCleaners)();
    CleanerListController *list = cleanersPane(EditorWindow::sharedEditor())->list();
    CustomCleanerStore &store = CustomCleanerStore::shared();

    vx::ScopedScriptedFilePanels panels;
    const struct {
        const char *way;
        std::function<void(const QString &)> open;
    } ways[] = {
        { "File > Open",
            [&](const QString &file) {
                panels->enqueueOpen(QStringList { file });
                DocumentController::sharedDocumentController().openDocument();
            } },
        { "a later launch",
            [&](const QString &file) { launched.app().launchRequested({ file }, false); } },
        { "a drop on a document window",
            [&](const QString &file) {
                DocumentController::sharedDocumentController().openApplicationFile(file);
            } },
        { "a drop on the cleaner list",
            [&](const QString &file) {
                QMimeData drop;
                drop.setUrls({ QUrl::fromLocalFile(file) });
                // Row -1 with an invalid parent is how Qt reports a drop that lands on no
                // particular row.
                list->tableView()->model()->dropMimeData(
                    &drop, Qt::CopyAction, -1, 0, QModelIndex());
            } },
    };
    // Expected result of each button: the description the stored cleaner ends up with, and whether
    // a second cleaner appears next to it.
    const struct {
        const char *answer;
        int button;
        const char *description;
        bool addsBeside;
    } answers[] = {
        { "Replace", vx::Alerts::FirstButton, "As exported.", false },
        { "Keep Both", vx::Alerts::SecondButton, "Edited since.", true },
        { "Cancel", vx::Alerts::ThirdButton, "Edited since.", false },
    };
    QTemporaryDir folder;
    int run = 0;
    for (const auto &way : ways) {
        for (const auto &answer : answers) {
            SCOPED_TRACE(std::string(way.way) + ", " + answer.answer);
            // The counter runs from 1 to 12 over four ways and three answers, giving each run its
            // own name and file; a " 2" copy kept by an earlier run cannot satisfy a later check.
            const QString name = QStringLiteral("Opened Again %1").arg(++run);
            const VXCleanerPtr exported = VXCleaner::defaultCleaner();
            exported->setName(name);
            exported->setUserDescription(QStringLiteral("As exported."));
            const QString file = folder.filePath(QStringLiteral("%1.vxcleaner").arg(run));
            ASSERT_TRUE(vx::PropertyList::writeFile(file, exported->dictionary()));
            // The store gets a duplicate with the same uuid, so editing the stored cleaner leaves
            // the exported object, and the file already written from it, unchanged.
            store.addCleaner(exported->duplicate());
            store.itemForID(exported->uuid())->setUserDescription(QStringLiteral("Edited since."));
            // With the edit saved beforehand, needsWrite() being false at the end shows that the
            // answer's own change was written as well.
            ASSERT_TRUE(VXDatabase::sharedDB().writeIfNeeded());
            const qsizetype before = store.count();

            vx::ScopedScriptedAlerts alerts;
            alerts->enqueue(answer.button);
            way.open(file);
            // Nothing is asked while the file is being handed over.
            EXPECT_TRUE(alerts->shown().isEmpty());
            // The question comes from the event loop after open() has returned, so the loop has to
            // run until the alert has been shown.
            ASSERT_TRUE(apptest::spinUntil([&] { return !alerts->shown().isEmpty(); }));
            EXPECT_TRUE(alerts->shown().first().messageText.contains(name));
            EXPECT_EQ(alerts->shown().first().buttons,
                (QStringList { "Replace", "Keep Both", "Cancel" }));
            // With Keep Both, for example, the stored cleaner still reads "Edited since." while
            // the count grows by one and the name ending in " 2" appears.
            EXPECT_EQ(store.itemForID(exported->uuid())->userDescription(), answer.description);
            EXPECT_EQ(store.count(), before + (answer.addsBeside ? 1 : 0));
            EXPECT_EQ(
                store.arrayOfNames().contains(name + QStringLiteral(" 2")), answer.addsBeside);
            // The answer is on disk with it.
            EXPECT_FALSE(VXDatabase::sharedDB().needsWrite());
            EXPECT_EQ(alerts->shown().size(), 1);
        }
    }
}

} // namespace
