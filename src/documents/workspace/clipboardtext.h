#pragma once

#include "platform/core/attributedstring.h"
#include "platform/core/error.h"
#include "platform/core/pasteboard.h"

#include <QList>

#include <optional>

// The text of the clipboard workspace as it comes from a pasteboard and goes back to it.
namespace ClipboardText
{

struct Read {
    // With line feeds for line breaks.
    vx::AttributedString text;
    // The line format of the pasteboard's plain text (LineFormat); LineFormatNone when it has
    // no plain text or the text has no break.
    qint64 lineFormat;
};

// A rich reader takes RTFD, else RTF, else HTML; a plain reader (or a rich one that found
// none of those readable) takes the plain text. Nothing when the pasteboard holds no type the
// reader takes.
std::optional<Read> read(const vx::Pasteboard &pasteboard, bool rich);

// Puts the text on the pasteboard in place of what it holds, as one item (RTFD when it holds
// attachments, RTF, HTML and plain text); the plain text's line feeds are turned into the
// breaks of `lineFormat`, while the rich forms keep them as paragraph marks.
// An empty text leaves the pasteboard untouched and answers true.
bool write(vx::Pasteboard &pasteboard, vx::AttributedString text, qint64 lineFormat,
    vx::Error *error = nullptr);

// Puts back the items `taken` from the pasteboard, whose text is `text`, as they were: their
// forms stay byte for byte, and the forms write() gives that the first item lacks are added
// (so rich text that came as HTML alone goes back as RTF too). With nothing taken, write().
bool giveBack(vx::Pasteboard &pasteboard, QList<vx::PasteboardItem> taken,
    vx::AttributedString text, qint64 lineFormat, vx::Error *error = nullptr);

} // namespace ClipboardText
