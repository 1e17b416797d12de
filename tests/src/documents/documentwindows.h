#pragma once
// A document's window, made by the document controller as the application makes it.

#include "src/documents/document/documentcontroller.h"
#include "src/documents/window/documentwindowcontroller.h"
#include "src/documents/window/vxeditwindow.h"

namespace documents_test
{

inline DocumentWindowController *windowControllerOf(Document *document)
{
    return DocumentController::sharedDocumentController().windowControllerFor(document);
}

inline VXEditWindow *windowOf(Document *document)
{
    return windowControllerOf(document)->window();
}

} // namespace documents_test
