#include "src/app/documentsadapter.h"

#include "src/app/appcontroller.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/document/documentprefetch.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/vxeditwindow.h"
#include "src/documents/workspace/clipboardworkspace.h"
#include "src/engine/core/documentservices.h"
#include "src/markdownpreview/markdownpreviewwindowcontroller.h"

#include "platform/core/log.h"
#include "platform/core/mainthread.h"
#include "platform/gui/clipboardkeeper.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace
{

// The engine's Markdown preview step shows its HTML in the preview window.
class PreviewWindowServices : public VXDocumentServices
{
public:
    void showMarkdownPreview(const QString &html) override
    {
        // A run of another thread (the engine's lane, a document's cleaning) waits while the
        // main thread, which owns every window, shows it.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            vx::MainThread::call(
                [&html] { MarkdownPreviewWindowController::showPreviewWithHTMLString(html); });
        else
            vx::logLine(QStringLiteral("Markdown preview: no windows in this process"));
    }
};

} // namespace

DocumentsAdapter::DocumentsAdapter(AppController &controller)
{
    VXDocumentServices::install(std::make_shared<PreviewWindowServices>());
    DocumentController &documents = DocumentController::sharedDocumentController();
    QPointer<AppController> shell = &controller;
    documents.setMenuBarInstaller([shell](QMenuBar *menuBar) {
        if (shell)
            shell->installMenuBar(menuBar);
    });
    documents.setApplicationFileHandler(
        [shell](const QString &path) { return shell && shell->applicationOpenFile(path); });
    // Cleaner files chosen in the open panel are imported there and shown in the editor.
    documents.setCleanerEditorHandler([shell] {
        if (shell)
            shell->editCustomCleaners();
    });
    // Documents autosaved by a run that ended without closing them are offered once the
    // application is up.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QTimer::singleShot(0, &documents,
            [] { DocumentController::sharedDocumentController().offerAutosavedDocuments(); });
}

DocumentsAdapter::~DocumentsAdapter()
{
    VXDocumentServices::install(nullptr);
    DocumentController &documents = DocumentController::sharedDocumentController();
    documents.setMenuBarInstaller({});
    documents.setApplicationFileHandler({});
    documents.setCleanerEditorHandler({});
}

void DocumentsAdapter::prepareToOpen(const QString &path)
{
    DocumentPrefetch::start(path);
}

bool DocumentsAdapter::openDocumentWithContentsOfFile(const QString &path, vx::Error *error)
{
    vx::Error failure;
    if (DocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
            path, true, &failure))
        return true;
    // A cleaner file is handed on without an error: it was taken, not refused.
    if (error)
        *error = failure;
    return !failure;
}

void DocumentsAdapter::openDocumentInBackground(
    const QString &path, std::function<void(const vx::Error &)> failed)
{
    DocumentController::sharedDocumentController().openDocumentInBackground(
        path, {}, [failed = std::move(failed)](Document *document, const vx::Error &error) {
            // A cleaner file is handed on without an error: it was taken, not refused.
            if (!document && error && failed)
                failed(error);
        });
}

bool DocumentsAdapter::openUntitledDocumentOfType(const QString &contentType, vx::Error *error)
{
    return DocumentController::sharedDocumentController().openUntitledDocumentOfType(
               contentType, error)
        != nullptr;
}

bool DocumentsAdapter::hasVisibleDocumentWindows() const
{
    const ClipboardWorkspace &workspace = ClipboardWorkspace::shared();
    if (workspace.isStarted() && workspace.textView()
        && workspace.textView()->window()->isVisible())
        return true;
    for (Document *document : DocumentController::sharedDocumentController().documents())
        if (document->textView() && document->textView()->window()->isVisible())
            return true;
    return false;
}

QList<AppDocumentController::DocumentWindow> DocumentsAdapter::documentWindows() const
{
    QList<DocumentWindow> windows;
    for (Document *document : DocumentController::sharedDocumentController().documents()) {
        QWidget *window = document->textView() ? document->textView()->window() : nullptr;
        if (window && window->isVisible())
            windows.append({ window, document->displayName() });
    }
    return windows;
}

bool DocumentsAdapter::reviewUnsavedDocumentsBeforeQuit()
{
    DocumentController &documents = DocumentController::sharedDocumentController();
    // A document being saved is edited until its text is written: that comes first.
    documents.waitForSaves();
    for (Document *document : documents.documents())
        if (document->isDocumentEdited() && !documents.canCloseDocument(document))
            return false;
    return true;
}

void DocumentsAdapter::keepUnsavedDocumentsForNextStart()
{
    DocumentController::sharedDocumentController().keepUnsavedDocumentsForNextStart();
}

void DocumentsAdapter::addFileMenuItems(QMenu *fileMenu)
{
    DocumentController::sharedDocumentController().addFileMenuItems(fileMenu);
}

void DocumentsAdapter::startClipboardWorkspace()
{
    ClipboardWorkspace::shared().startup();
}

void DocumentsAdapter::shutdownClipboardWorkspace()
{
    ClipboardWorkspace::shared().shutdown();
    // What the application leaves on the clipboard (the workspace's text above all) outlives it.
    vx::ClipboardKeeper::keepAfterExit();
}

void DocumentsAdapter::showClipboardWorkspace()
{
    // Opened from the menu: the workspace starts from the clipboard as it would at launch.
    startClipboardWorkspace();
}
