#pragma once

#include "platform/core/attributedstring.h"

#include <QByteArray>

#include <optional>

namespace WordExport
{

// Writes an attributed string as a Word 97 document: a compound file holding the document
// stream (file information block, text, formatting pages, section properties), the table
// stream (style sheet, piece table, bin tables, font table, section table, document
// properties) and, for pictures, the data stream.
//
// Kept: paragraphs with their alignment, indents, spacing, line spacing, tab stops and
// direction; characters with font, size, bold, italic, underline, strikethrough, colour and
// super- or subscript; PNG and JPEG pictures, inline.
class WordDocumentWriter
{
public:
    // Nothing when the text is too large for the format (about a billion characters).
    static std::optional<QByteArray> write(const vx::AttributedString &text);

    // Where the text starts in the document stream.
    static constexpr quint32 TextStart = 0x400;
};

} // namespace WordExport
