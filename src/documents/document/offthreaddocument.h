#pragma once

#include "platform/core/attributedstring.h"

#include <functional>
#include <memory>

class QTextDocument;
class QThread;

// Builds the QTextDocument of a long text on a worker thread, so that the window's thread only
// takes the finished document over. Filling a QTextDocument splits the text into paragraphs and
// stores their formats, which for tens of megabytes takes longer than a window may stall.
namespace OffThreadDocument
{

// A new document holding the text, made on the calling thread and handed to `target` (the
// thread that shows it), which takes ownership. Its undo history is empty and it is not
// modified. `finish`, when given, runs on the calling thread once the text is in, before the
// hand-over: it may give the document its default font and its layout, so that their first
// pass over the whole text is done on the worker too. Without one the document has no layout.
std::unique_ptr<QTextDocument> build(const vx::AttributedString &text, QThread *target,
    const std::function<void(QTextDocument *)> &finish = {});

// Lets the document go on a worker: the paragraphs and layouts of a long text take tens of
// milliseconds to free. The document must be one nothing refers to any more (no view shows it,
// no cursor is kept); it is gone before the application's event loop ends.
void dispose(std::unique_ptr<QTextDocument> document);

} // namespace OffThreadDocument
