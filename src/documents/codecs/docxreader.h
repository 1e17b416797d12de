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
// of a cell knows its cell, as RTF's do); footnotes and endnotes stand where their marks are,
// as text carrying the note. Pictures, comments, fields' codes and deleted text are left out.
namespace DocxReader
{

// Nothing, with an error of the RTF reading domain, when the data is no such document.
std::optional<vx::AttributedString> read(const QByteArray &data, vx::Error *error = nullptr);
// The kinds of content of the document that the text leaves out: "pictures", "comments".
QStringList leftOut(const QByteArray &data);

} // namespace DocxReader
