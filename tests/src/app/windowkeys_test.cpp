#include "apptestsupport.h"

#include "src/app/appcontroller.h"
#include "src/app/documentsadapter.h"
#include "src/app/help/notescontroller.h"
#include "src/app/shellwindows.h"
#include "src/editor/window/editorwindow.h"
#include "tests/support/shortcutclashes.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

using apptest::LaunchedApp;

// The application with its real windows: the shell's, the documents' and the editor's.
class WindowKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppComponents components = launched.app().components();
        installShellWindows(components);
        components.documents = std::make_shared<DocumentsAdapter>(launched.app());
        launched.app().setComponents(std::move(components));
        launched.app().applicationDidFinishLaunching();
        LaunchedApp::settle();
    }

    static QWidget *activate(QWidget *window)
    {
        window->show();
        window->raise();
        QApplication::setActiveWindow(window);
        return window;
    }

    LaunchedApp launched { {}, false };
};

// Every window of the application answers each of its keys with one command: a key two
// commands answer (a menu of the window and one of the application's) runs neither.
TEST_F(WindowKeysTest, EveryWindowAnswersEachKeyWithOneCommand)
{
    AppController &app = launched.app();
    app.newDocument();
    app.showClipboardWorkspace();
    app.customizeEditor();
    app.showBatchCleanerPanel();
    app.showPreferencePanel();
    app.readProductReleaseNotes();
    app.showProductHelp();
    LaunchedApp::settle();
    QStringList checked;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowTitle().isEmpty())
            continue;
        checked.append(window->windowTitle());
        EXPECT_EQ(vxtest::shortcutClashes(window), QStringList())
            << window->windowTitle().toStdString();
    }
    for (const char *title : { "Cleaner Editor", "Batch Cleaner", "Vermilox Release Notes",
             "Vermilox Help", "Clipboard Workspace" })
        EXPECT_TRUE(checked.contains(QString::fromUtf8(title)))
            << title << " among " << checked.join(", ").toStdString();
}

// A window without a menu bar closes with Escape and the desktop's close key (Ctrl+W), and takes
// the application's own keys as every window with the menus does (Preferences: Ctrl+,).
TEST_F(WindowKeysTest, TheReleaseNotesCloseAndPassTheApplicationsKeys)
{
    ReleaseNotesController &notes = ReleaseNotesController::shared();
    for (const QKeySequence &close :
        { QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close) }) {
        ReleaseNotesController::showNotes();
        activate(&notes);
        ASSERT_TRUE(notes.isVisible());
        QTest::keySequence(&notes, close);
        EXPECT_FALSE(notes.isVisible()) << close.toString().toStdString();
    }

    ReleaseNotesController::showNotes();
    activate(&notes);
    QTest::keySequence(&notes, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    LaunchedApp::settle();
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        return window->objectName() == QStringLiteral("PreferenceWindow") && window->isVisible();
    }));
}

} // namespace
