#include "src/app/documentsadapter.h"

#include "src/app/appcontroller.h"
#include "src/documents/mydocumentcontroller.h"
#include "src/documents/vxeditwindow.h"
#include "src/documents/vxtextview.h"

#include <QMenuBar>
#include <QPointer>

DocumentsAdapter::DocumentsAdapter(AppController &controller)
{
    MyDocumentController &documents = MyDocumentController::sharedDocumentController();
    QPointer<AppController> shell = &controller;
    documents.setMenuBarInstaller([shell](QMenuBar *menuBar) {
        if (shell)
            shell->installMenuBar(menuBar);
    });
    documents.setApplicationFileHandler([shell](const QString &path) {
        return shell && shell->applicationOpenFile(path);
    });
}

DocumentsAdapter::~DocumentsAdapter()
{
    MyDocumentController &documents = MyDocumentController::sharedDocumentController();
    documents.setMenuBarInstaller({});
    documents.setApplicationFileHandler({});
}

bool DocumentsAdapter::openDocumentWithContentsOfFile(const QString &path, vx::Error *error)
{
    vx::Error failure;
    if (MyDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
            path, true, &failure))
        return true;
    // A cleaner file is handed on without an error: it was taken, not refused.
    if (error)
        *error = failure;
    return !failure;
}

bool DocumentsAdapter::openUntitledDocumentOfType(const QString &contentType, vx::Error *error)
{
    return MyDocumentController::sharedDocumentController().openUntitledDocumentOfType(
               contentType, error)
        != nullptr;
}

bool DocumentsAdapter::hasVisibleDocumentWindows() const
{
    for (MyTextDocument *document : MyDocumentController::sharedDocumentController().documents())
        if (document->textView() && document->textView()->window()->isVisible())
            return true;
    return false;
}

bool DocumentsAdapter::reviewUnsavedDocumentsBeforeQuit()
{
    MyDocumentController &documents = MyDocumentController::sharedDocumentController();
    for (MyTextDocument *document : documents.documents())
        if (document->isDocumentEdited() && !documents.canCloseDocument(document))
            return false;
    return true;
}

void DocumentsAdapter::addFileMenuItems(QMenu *fileMenu)
{
    MyDocumentController::sharedDocumentController().addFileMenuItems(fileMenu);
}
