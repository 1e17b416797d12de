#pragma once

#include "platform/core/attributedstring.h"

#include <memory>

class QTextDocument;

namespace vx::TextDocumentBridge
{

// Reads a document's text with attributes, as fromDocument does, a few paragraphs at a time:
// a long document is read over several turns of the event loop instead of in one. The
// document must not change while it is read.
class DocumentReader
{
public:
    explicit DocumentReader(const QTextDocument &document);
    ~DocumentReader();
    DocumentReader(const DocumentReader &) = delete;
    DocumentReader &operator=(const DocumentReader &) = delete;

    // Reads up to `paragraphs` more paragraphs (Qt's blocks); true once all are read.
    bool read(int paragraphs);
    bool atEnd() const;
    // What has been read so far; the reader is left empty.
    AttributedString takeText();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vx::TextDocumentBridge
