#pragma once

#include "platform/core/attributedstring.h"
#include "platform/core/pasteboard.h"

#include <QTextDocumentFragment>

class QMimeData;
class QTextCursor;

// Rich text as it leaves a view for the clipboard or a drag: in forms that carry its pictures,
// so that it comes back whole in any view of the suite and reaches other programs with them.
namespace CopiedText
{

// One pasteboard item for the text: RTFD when it holds attachments (the suite's own form), RTF
// with its pictures inside, HTML whose pictures are data URLs, and the plain text with the
// line feeds turned into the breaks of `lineFormat`. The plain text leaves the attachment
// characters out: they stand for pictures, not for text.
vx::PasteboardItem pasteboardItem(vx::AttributedString text, qint64 lineFormat);

// The selection of a rich view as the data a copy or a drag hands on: the forms of
// pasteboardItem, each made only when a reader asks for one, and a PNG besides when the
// selection is one picture. `fragment` is the selection as the view copies it (without the
// breaks it only shows).
QMimeData *richSelection(const QTextCursor &selection, const QTextDocumentFragment &fragment);

} // namespace CopiedText
