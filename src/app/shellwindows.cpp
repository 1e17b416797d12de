/*
 * Connects the window names and hooks the rest of the application uses to the concrete window
 * classes. It shows nothing itself: it stores functions that run later, when a window is asked
 * for, a test run needs text or the application quits. Most of the hooks look up the shared editor
 * or controller when they run, so they do not depend on the order in which those objects come to
 * exist.
 */
#include "src/app/shellwindows.h"

#include "src/app/about/aboutcontroller.h"
#include "src/app/about/supportcontroller.h"
#include "src/app/appcontroller.h"
#include "src/app/batchcleanercontroller.h"
#include "src/app/cleanerpickerwindow.h"
#include "src/app/editorpanes/customizepanes.h"
#include "src/app/feedback/feedbackform.h"
#include "src/app/help/notescontroller.h"
#include "src/app/preferencecontroller.h"
#include "src/app/prefsservices.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/vxeditwindow.h"
#include "src/editor/popovers/testrunpopover.h"
#include "src/editor/window/editorwindow.h"

#include <QApplication>
#include <QMenuBar>

void installShellWindows(AppComponents &components)
{
    components.windows.insert(AppWindowNames::BatchCleaner, &BatchCleanerController::showShared);
    components.windows.insert(AppWindowNames::Preferences, &PreferenceController::showShared);
    components.windows.insert(AppWindowNames::About, &AboutController::showShared);
    components.windows.insert(AppWindowNames::Support, &SupportController::showShared);
    components.windows.insert(AppWindowNames::Help, &HelpDisplay::showHelp);
    components.windows.insert(AppWindowNames::RegexReference, &RegexRefController::showNotes);
    components.windows.insert(AppWindowNames::ReleaseNotes, &ReleaseNotesController::showNotes);
    components.windows.insert(AppWindowNames::Feedback, &FeedbackForm::showFeedback);
    installCustomizePanes();
    // The shared editor is fetched inside the function, not here, so that registering the windows
    // does not touch it. The four editor names lead to the same object and differ in the part they
    // show.
    components.windows.insert(
        AppWindowNames::Editor, [] { EditorWindow::sharedEditor().showEditor(); });
    components.windows.insert(
        AppWindowNames::EditorCleaners, [] { EditorWindow::sharedEditor().showCCEditor(); });
    components.windows.insert(
        AppWindowNames::EditorGroups, [] { EditorWindow::sharedEditor().showGroupEditor(); });
    components.windows.insert(AppWindowNames::EditorPersonalCleaner,
        [] { EditorWindow::sharedEditor().showZaRuvadEditor(); });
    // The editor and batch windows have the application's menus like every other window.
    const auto installMenuBar = [](QMenuBar *menuBar) {
        // Looked up for each window; with no controller the menu bar is left as it is.
        if (AppController *controller = AppController::sharedInstance())
            controller->installMenuBar(menuBar);
    };
    EditorWindow::setMenuBarInstaller(installMenuBar);
    BatchCleanerController::setMenuBarInstaller(installMenuBar);
    components.openCleanerInEditor
        = [](const QString &path) { EditorWindow::sharedEditor().openVermiloxCleaner(path); };
    // The editor's test run takes its text from the document windows and the clipboard workspace.
    TestRunPopover::setSourceLister([] {
        // Built afresh for each request, so it reflects the windows open at that moment. The text
        // views still belong to their windows, and an entry is of use only while its window lives.
        QList<TestRunSource> sources;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *edit = qobject_cast<VXEditWindow *>(window))
                sources.append({ edit->windowTitle().remove(QStringLiteral("[*]")),
                    edit->isClipboardWorkspace(), edit->mainTextView() });
        return sources;
    });
    // At quit the editor shuts the data store down, if it was ever opened.
    components.editorAppTerminating = [] {
        if (EditorWindow::hasSharedEditor())
            EditorWindow::sharedEditor().appTerminating();
    };
    // One action for both the Services preferences and the picker, so the two open the same group
    // editor.
    const auto editGroups = [] {
        if (AppController *controller = AppController::sharedInstance())
            controller->editCustomGroups();
    };
    VXPrefsServicesController::setEditGroupsAction(editGroups);
    // The factory outlives this function and therefore holds its own copy of the action. Each call
    // makes a new picker, which the caller owns through the returned pointer.
    CleanerPicker::setFactory([editGroups] {
        auto picker = std::make_unique<CleanerPickerWindow>();
        picker->setEditGroupsAction(editGroups);
        return picker;
    });
}
