#pragma once

#include "platform/core/attributedstring.h"

#include <memory>

class QTextDocument;
class QThread;

// Builds the QTextDocument of a long text on a worker thread, so that the window's thread only
// takes the finished document over. Filling a QTextDocument splits the text into paragraphs and
// stores their formats, which for tens of megabytes takes longer than a window may stall.
namespace OffThreadDocument
{

// A new document holding the text, made on the calling thread and handed to `target` (the
// thread that shows it), which takes ownership. Its undo history is empty, it is not modified,
// and it has no document layout yet: the receiver gives it the layout it shows it with, so that
// nothing is laid out on the worker.
std::unique_ptr<QTextDocument> build(const vx::AttributedString &text, QThread *target);

} // namespace OffThreadDocument
