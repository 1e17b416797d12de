#pragma once

#include "platform/core/attributedstring.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

// Reads the text of an Office Open XML word-processing document (.docx): its paragraphs with
// their alignment, and runs with font, size, bold, italic, underline, strikethrough, colour and
// superscript, from direct formatting over the paragraph and character styles and the
// document's defaults. Tabs and line breaks are kept; tables give one paragraph per cell
// paragraph; pictures, fields' codes and deleted text are left out.
namespace DocxReader
{

// Nothing, with an error of the RTF reading domain, when the data is no such document.
std::optional<vx::AttributedString> read(const QByteArray &data, vx::Error *error = nullptr);
// The kinds of content of the document that the text leaves out: "pictures", "notes",
// "tables" (whose cells become paragraphs).
QStringList leftOut(const QByteArray &data);

} // namespace DocxReader
