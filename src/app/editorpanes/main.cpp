// Shows the cleaner editor window without the rest of the application, over a data store in
// the usual place. With --screenshot DIR it fills a scratch store with a cleaner of several
// steps, draws the window and each of the step editor's popovers (sub-routines, properties, test
// run) and the usage statistics into DIR, and quits; run it with its own XDG folders.
#include "model/customcleanerstore.h"
#include "model/legacy/vxcleanerimporter.h"
#include "model/vxdatabase.h"
#include "platform/gui/windowprogram.h"
#include "src/app/editorpanes/customizecleanerscontroller.h"
#include "src/app/editorpanes/customizepanes.h"
#include "src/editor/cleanerlist/cleanerlistcontroller.h"
#include "src/editor/popovers/cleanerstatisticscontroller.h"
#include "src/editor/popovers/testrunpopover.h"
#include "src/editor/steps/stepcatalogue.h"
#include "src/editor/subroutineeditor.h"
#include "src/editor/window/editorwindow.h"
#include "src/engine/core/icleanerlibrary.h"
#include "src/engine/core/statsmanager.h"
#include "src/engine/core/vxengine.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace
{

// Starts from the catalogue's dictionary for the step and lays the given parameters over the ones
// it already holds, so a caller names just those that differ. An empty note adds no "user_note"
// key.
QVariantMap step(
    const QString &identifier, const QVariantMap &parameters = {}, const QString &note = {})
{
    QVariantMap atom = StepCatalogue::shared().atomDictionaryFromIdentifier(identifier);
    QVariantMap values = atom.value(QStringLiteral("parameters")).toMap();
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        values.insert(it.key(), it.value());
    // toMap() returned a copy, so the merged parameters have to be put back into the atom.
    atom.insert(QStringLiteral("parameters"), values);
    if (!note.isEmpty())
        atom.insert(QStringLiteral("user_note"), note);
    return atom;
}

// A null widget counts as a failed picture. Otherwise the path is printed whether or not the file
// could be written; the result alone tells.
bool save(QWidget *widget, const QString &folder, const QString &name)
{
    if (!widget)
        return false;
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool saved = widget->grab().save(path, "PNG");
    std::printf("%s\n", qPrintable(path));
    return saved;
}

// A sample cleaner, selected in the list, with its steps in the editor.
void prepareSample(EditorWindow &editor)
{
    auto *pane = qobject_cast<CustomizeCleanersController *>(
        editor.paneController(EditorWindow::CleanersPane));
    // Without the cleaners pane there is nothing to fill; the drawing code in main looks the pane
    // up again and turns its absence into exit status 1.
    if (!pane)
        return;
    CleanerListController *list = pane->list();
    for (const char *name : { "Tidy Mail", "Quote Reply", "Shout" })
        CustomCleanerStore::shared().renameID(
            CustomCleanerStore::shared().makeNewCleaner(), QString::fromUtf8(name));
    // The steps below go to whichever cleaner the store lists first, so the three cleaners must
    // exist before this line.
    list->selectItemWithUUID(CustomCleanerStore::shared().customCleanerIDList().first());
    SubroutineEditor *stepEditor = list->editor();
    if (stepEditor->cleaner())
        stepEditor->cleaner()->addNewSubroutine();
    // Read as a regular expression, the pattern is one space followed by one or more, so "a   b"
    // becomes "a b" and a single space is left alone.
    stepEditor->addEntry(step(QStringLiteral("vermilox.find"),
                             { { QStringLiteral("find_string"), QStringLiteral("  +") },
                                 { QStringLiteral("replace_string"), QStringLiteral(" ") } },
                             QStringLiteral("Runs of spaces become one.")),
        -1);
    stepEditor->addEntry(step(QStringLiteral("vermilox.line.prefix.add")), -1);
    stepEditor->addEntry(
        step(QStringLiteral("vermilox.applycleaner"),
            { { QStringLiteral("cleaner_name"), QStringLiteral("#CONVERT_TO_UPPERCASE") } }),
        -1);
    stepEditor->addEntry(step(QStringLiteral("vermilox.text.titlecase")), -1);
}

} // namespace

// Sets up the engine, the cleaner library and the panes, then goes one of two ways: an ordinary
// editor window that runs until the user quits, or a run that draws its pictures from the event
// loop and ends with 0 or 1.
int main(int argc, char **argv)
{
    vx::WindowProgram program(argc, argv, QStringLiteral("vxcleanereditor"),
        QStringLiteral("Draw the editor and its popovers into this folder and quit."),
        QStringLiteral("dir"));
    program.process();
    QApplication &app = program.application;

    VXCleanerImporter::install();
    VXEngine::sharedInstance().startupEngine();
    // The cleaner names that stored steps show beside the tokens they run (and that Copy as
    // Text writes) come from the in-process library, as in the main application.
    CleanerLibrary::sharedInstance().updateCleanerLists();
    installCustomizePanes();
    QTextEdit sample;
    sample.setPlainText(QStringLiteral("Dear reader,\n\nthis   text  has    too many spaces.\n"));
    // The lister holds a reference to the local text edit, which stays alive as long as main is
    // inside app.exec().
    TestRunPopover::setSourceLister([&sample] {
        return QList<TestRunSource> { { QStringLiteral("Sample.txt"), false, &sample } };
    });

    EditorWindow &editor = EditorWindow::sharedEditor();
    QObject::connect(&app, &QApplication::aboutToQuit, [&editor] { editor.appTerminating(); });
    if (!program.takesPicture()) {
        editor.showEditor();
        return app.exec();
    }

    const QString folder = program.picturePath();
    QDir().mkpath(folder);
    // Character 12 is the first letter after "#CONVERT_TO_", so the uppercase token is applied 7
    // times and the lowercase one 3 times, which gives the statistics unequal counts to draw.
    for (const char *token : { "#CONVERT_TO_UPPERCASE", "#CONVERT_TO_LOWERCASE" })
        for (int i = 0; i < (token[12] == 'U' ? 7 : 3); ++i)
            StatsManager::applyCleaner(QString::fromLatin1(token), 120);
    StatsManager::applyCleaner(QStringLiteral("5A1F0000-DEAD-4000-8000-000000000000"), 40);

    editor.window()->resize(1180, 720);
    editor.showEditor();
    prepareSample(editor);
    // The zero timer fires once app.exec() runs the event loop. Calling app.exit before that would
    // have no effect, and the program would keep running. Capturing by reference works because
    // main's locals live until exec returns.
    QTimer::singleShot(0, &app, [&] {
        bool saved = save(editor.window(), folder, QStringLiteral("cleaner-editor"));
        auto *pane = qobject_cast<CustomizeCleanersController *>(
            editor.paneController(EditorWindow::CleanersPane));
        SubroutineEditor *stepEditor = pane ? pane->list()->editor() : nullptr;
        if (stepEditor) {
            stepEditor->editSubroutines();
            // save stands to the left of && so that it runs even when an earlier picture failed;
            // the other way round, one failure would skip the remaining pictures.
            saved = save(stepEditor->subroutinePopover()->popupWindow(), folder,
                        QStringLiteral("cleaner-editor-subroutines"))
                && saved;
            stepEditor->subroutinePopover()->performClose();
            stepEditor->editProperties();
            saved = save(stepEditor->propertiesPopover()->popupWindow(), folder,
                        QStringLiteral("cleaner-editor-properties"))
                && saved;
            stepEditor->propertiesPopover()->performClose();
            // The name matches the title given by the source lister above, so the test run refers
            // to the sample text.
            stepEditor->setLastPreviewSourceDocument(QStringLiteral("Sample.txt"));
            stepEditor->testCleaner();
            saved = save(stepEditor->previewPopover()->popupWindow(), folder,
                        QStringLiteral("cleaner-editor-test"))
                && saved;
            stepEditor->previewPopover()->performClose();
        }
        // The statistics widget is never shown: grab() can render a hidden widget.
        CleanerStatisticsController statistics;
        saved = save(&statistics, folder, QStringLiteral("cleaner-statistics")) && saved;
        // The step editor is checked as well, because without it the three popover pictures are
        // skipped and saved could still be true.
        app.exit(saved && stepEditor ? 0 : 1);
    });
    return app.exec();
}
