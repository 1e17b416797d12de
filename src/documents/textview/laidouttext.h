#pragma once

#include <functional>

class QPointF;
class QRectF;
class QTextBlock;
class QTextDocument;

// How far a document's layout has come, and where a point of the document lies. A layout goes
// over the paragraphs from the top down, so both are found by halving: Qt's own hit test of a
// rich text walks every paragraph before the point, a tenth of a millisecond per thousand of
// them, tens of milliseconds in a long text.
namespace LaidOutText
{

// Where the first paragraph the layout has not reached starts, or -1 once it has reached them
// all.
int firstNotLaidOut(const QTextDocument &document);

// The position of the character nearest to `point`, in the document's coordinates, among the
// paragraphs laid out so far, as Qt's fuzzy hit test finds it; none past them is laid out for
// it. A layout other than Qt's rich text one is asked itself.
int positionAt(const QTextDocument &document, const QPointF &point);

// Calls `visit` with each shown paragraph laid out so far that `area`, in the document's
// coordinates, reaches, and the paragraph's bounds, from the top down. Paragraphs past those
// laid out are left out: asking where they stand would lay out all of the text up to them.
void forEachShown(const QTextDocument &document, const QRectF &area,
    const std::function<void(const QTextBlock &block, const QRectF &bounds)> &visit);

} // namespace LaidOutText
