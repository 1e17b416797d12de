/*
 * Fills a new document on the calling thread, lets the caller finish it there, and then hands it
 * to the thread that will use it.
 */
#include "src/documents/offthreaddocument.h"

#include "platform/gui/textdocumentbridge.h"

#include <QTextDocument>
#include <QThread>

namespace OffThreadDocument
{

std::unique_ptr<QTextDocument> build(const vx::AttributedString &text, QThread *target,
    const std::function<void(QTextDocument *)> &finish)
{
    auto document = std::make_unique<QTextDocument>();
    // Taking in a file's text is not a step to undo.
    document->setUndoRedoEnabled(false);
    vx::TextDocumentBridge::toDocument(text, document.get());
    document->setUndoRedoEnabled(true);
    document->setModified(false);
    if (finish)
        finish(document.get());
    // The move comes last because a QObject can only be moved away by the thread it lives in.
    if (target && target != QThread::currentThread())
        document->moveToThread(target);
    return document;
}

} // namespace OffThreadDocument
