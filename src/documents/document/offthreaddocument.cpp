#include "src/documents/document/offthreaddocument.h"

#include "platform/gui/textdocumentbridge.h"

#include <QCoreApplication>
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
    if (target && target != QThread::currentThread())
        document->moveToThread(target);
    return document;
}

void dispose(std::unique_ptr<QTextDocument> document)
{
    // A short text goes at once, as fast as a thread starts.
    constexpr int LongText = 1 << 20;
    if (!document || document->characterCount() < LongText)
        return;
    QTextDocument *going = document.release();
    going->setParent(nullptr);
    QThread *worker = QThread::create([going] { delete going; });
    worker->setObjectName(QStringLiteral("DocumentDisposal"));
    going->moveToThread(worker);
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Quitting waits for it, so that no document outlives the application.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QObject::connect(
            application, &QCoreApplication::aboutToQuit, worker, [worker] { worker->wait(); });
    }
    worker->start();
}

} // namespace OffThreadDocument
