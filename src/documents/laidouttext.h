#pragma once

class QPointF;
class QTextDocument;

// Where a point of a document lies, found by halving over its paragraphs, which are laid out
// from the top down. Qt's own hit test of a rich text walks every paragraph before the point: a
// tenth of a millisecond per thousand of them, tens of milliseconds in a long text.
namespace LaidOutText
{

// The position of the character nearest to `point`, in the document's coordinates, among the
// paragraphs laid out so far, as Qt's fuzzy hit test finds it; none past them is laid out for
// it. A layout other than Qt's rich text one is asked itself.
int positionAt(const QTextDocument &document, const QPointF &point);

} // namespace LaidOutText
