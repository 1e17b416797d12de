#include "src/documents/textview/laidouttext.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace
{

bool hasLines(const QTextBlock &block)
{
    return block.layout() && block.layout()->lineCount() > 0;
}

// Whether the layout has reached the paragraph: it has lines, or is not shown at all.
bool isLaidOut(const QTextBlock &block)
{
    return !block.isVisible() || hasLines(block);
}

} // namespace

namespace LaidOutText
{

int firstNotLaidOut(const QTextDocument &document)
{
    if (document.isEmpty() || isLaidOut(document.lastBlock()))
        return -1;
    int low = 0;
    int high = document.lastBlock().position();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QTextBlock block = document.findBlock(middle);
        if (isLaidOut(block))
            low = block.position() + block.length();
        else
            high = block.position();
    }
    return low;
}

int positionAt(const QTextDocument &document, const QPointF &point)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    if (!layout->inherits("QTextDocumentLayout"))
        return std::max(0, layout->hitTest(point, Qt::FuzzyHit));
    // The last paragraph laid out that starts at or above the point.
    int low = 0;
    int high = document.blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        const QTextBlock block = document.findBlockByNumber(middle);
        if (hasLines(block) && layout->blockBoundingRect(block).top() <= point.y())
            low = middle;
        else
            high = middle - 1;
    }
    const QTextBlock block = document.findBlockByNumber(low);
    if (!hasLines(block))
        return block.position();
    const QRectF bounds = layout->blockBoundingRect(block);
    const QTextLayout *text = block.layout();
    // Its last line that starts at or above the point, and the character nearest in it.
    int line = 0;
    for (int last = text->lineCount() - 1; line < last;) {
        const int middle = line + (last - line + 1) / 2;
        if (bounds.top() + text->lineAt(middle).y() <= point.y())
            line = middle;
        else
            last = middle - 1;
    }
    return block.position() + text->lineAt(line).xToCursor(point.x() - bounds.left());
}

void forEachShown(const QTextDocument &document, const QRectF &area,
    const std::function<void(const QTextBlock &block, const QRectF &bounds)> &visit)
{
    // A document without a page size is not laid out, and places nothing.
    if (document.pageSize().isNull())
        return;
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    QTextBlock block = document.findBlock(positionAt(document, area.topLeft()));
    if (!block.isValid())
        block = document.begin();
    for (; block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        if (!hasLines(block))
            break;
        const QRectF bounds = layout->blockBoundingRect(block);
        if (bounds.bottom() < area.top())
            continue;
        if (bounds.top() > area.bottom())
            break;
        visit(block, bounds);
    }
}

} // namespace LaidOutText
