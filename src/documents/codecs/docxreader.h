#pragma once

#include "platform/core/attributedstring.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

// Reads the text of an Office Open XML word-processing document (.docx): its paragraphs with
// their alignment, and runs with font, size, bold, italic, underline, strikethrough, colour and
// superscript, from direct formatting over the paragraph and character styles and the
// document's defaults. Tabs and line breaks are kept; tables are text tables (each paragraph
// of a cell knows its cell, as RTF's do), flattened below vx::MaxTableNesting however deep the
// file nests them; footnotes and endnotes stand where their marks are, as text carrying the
// note. Pictures of the archive stand inline at the size their extent gives. Shapes, text
// boxes, comments, fields' codes and deleted text are left out. What the parts of one document
// expand to has one budget (ZipArchive), and so has what the reading makes of them (ReadBudget):
// a note referred to many times counts each time, and a document past it is refused.
namespace DocxReader
{

// Nothing, with an error of WordCodec's domain (WordCodec::ReadError), when the data is no such
// document. `leftOut`, when given, is set to the kinds of content of the document that the text
// leaves out: "pictures" (drawings and pictures not read; with their names, "pictures (“a.png”)",
// where they name a file: outside the archive, missing, too large or no image), "comments",
// "headers and footers", "page layout" (a page other than a saved Word file's), "styles" (named
// paragraph and character styles: their formatting is read, the styles are not).
std::optional<vx::AttributedString> read(
    const QByteArray &data, vx::Error *error = nullptr, QStringList *leftOut = nullptr);

} // namespace DocxReader
