/*
 * Lays out a plain text paragraph by paragraph, each one only when it is needed. resetAll gives
 * the paragraphs estimated heights; drawing, hit tests and bounding rectangles put real ones in
 * their place through ensureLaidOut, and a tree of sums turns block numbers into positions and
 * back. The heights, the laid-out flags and the tree are indexed by block number, so
 * documentChanged has to bring them back in step with the document after an edit. A height
 * corrected outside an edit reaches the view through sizeMayHaveChanged, at once or, during a
 * paint, later from the event loop.
 */
#include "src/documents/textview/plaintextlayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace
{

// What "no wrapping" lays lines out in: wider than any line of text gets.
constexpr double UnlimitedWidth = 1e7;
// A change of up to this many paragraphs is laid out at once (typing, a paste, a line cleaned);
// a larger one is laid out as it comes into view.
constexpr int EagerBlocks = 64;
// Stands for the whole document, in update signals and as the clip of a paint that brings none.
const QRectF Everything(0, 0, 1e9, 1e9);
// The most a screen shows, in points and in paragraphs.
constexpr double ScreenHeight = 2500;
// The count ends the walk upwards where heights add up slowly or not at all, as over hidden
// paragraphs of height 0.
constexpr int ScreenBlocks = 300;

} // namespace

PlainTextLayout::PlainTextLayout(QTextDocument *document)
    : QAbstractTextDocumentLayout(document)
{
}

// The floor of 1 keeps the width positive on a page narrower than its margins, since
// estimatedHeight divides by it. A page 300 wide with a margin of 4 leaves 292.
double PlainTextLayout::availableWidth() const
{
    const QTextDocument *doc = document();
    if (!wraps())
        return UnlimitedWidth;
    return std::max(1.0, doc->pageSize().width() - 2 * doc->documentMargin());
}

// A document without a positive page width counts as unwrapped, so its lines are not squeezed into
// the minimum width.
bool PlainTextLayout::wraps() const
{
    const QTextDocument *doc = document();
    return doc->defaultTextOption().wrapMode() != QTextOption::NoWrap
        && doc->pageSize().width() > 0;
}

// Works from the metrics and width resetAll stored, so those must be set first. The block's length
// counts its separator, hence the minus 1. With 200 characters of average width 7 in a width of
// 400, 3.5 rounds up to 4 lines; an empty paragraph still counts as one line.
double PlainTextLayout::estimatedHeight(const QTextBlock &block) const
{
    if (!block.isVisible())
        return 0;
    double lines = 1;
    if (m_wraps && m_averageCharWidth > 0)
        lines = std::max(
            1.0, std::ceil(double(block.length() - 1) * m_averageCharWidth / m_layoutWidth));
    return lines * m_lineHeight;
}

void PlainTextLayout::resetAll()
{
    QTextDocument *doc = document();
    // Measured for the paint device when there is one, so that the estimates follow its
    // resolution.
    const QFontMetricsF metrics = paintDevice() ? QFontMetricsF(doc->defaultFont(), paintDevice())
                                                : QFontMetricsF(doc->defaultFont());
    m_lineHeight = metrics.lineSpacing();
    m_averageCharWidth = metrics.averageCharWidth();
    m_layoutWidth = availableWidth();
    m_wraps = wraps();
    m_setting = currentSetting();
    const int count = doc->blockCount();
    m_heights.assign(size_t(count), 0.0);
    m_laidOut.assign(size_t(count), 0);
    // The widest line is found anew by the layouts to come; keeping the old value would hold an
    // unwrapped document too wide after a smaller font.
    m_widest = 0;
    int i = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && i < count; block = block.next(), ++i)
        m_heights[size_t(i)] = estimatedHeight(block);
    rebuildTree();
}

PlainTextLayout::Setting PlainTextLayout::currentSetting() const
{
    const QTextDocument *doc = document();
    const QTextOption option = doc->defaultTextOption();
    Setting setting;
    setting.width = availableWidth();
    setting.font = doc->defaultFont();
    setting.wrapMode = option.wrapMode();
    setting.tabStopDistance = option.tabStopDistance();
    setting.flags = int(option.flags());
    setting.margin = doc->documentMargin();
    setting.device = paintDevice();
    // The resolution is kept beside the pointer because a device can change its resolution in
    // place, as a zoom from one factor to another does; the pointer alone would compare equal.
    if (setting.device)
        setting.dpi = { setting.device->logicalDpiX(), setting.device->logicalDpiY() };
    return setting;
}

// Takes one of three ways: a repaint alone when neither text nor setting changed, a full reset
// when the whole text or the setting did, and otherwise an exchange of just the entries of the
// paragraphs touched.
void PlainTextLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *doc = document();
    const int count = doc->blockCount();
    // The page size, the font or the text options set anew tell of a change of everything,
    // over and over as a window comes up; when they are what the paragraphs were laid out
    // with, nothing needs doing again.
    const bool textUntouched = from == 0 && charsRemoved == 0 && charsAdded == doc->characterCount()
        && size_t(count) == m_heights.size();
    const bool geometryChanged = currentSetting() != m_setting;
    if (textUntouched && !geometryChanged) {
        emit update(Everything);
        return;
    }
    // The character count includes the last paragraph's separator, hence the minus 1: in a text of
    // 10 characters the count is 11, and 10 characters added at 0 are the whole text.
    const bool whole
        = m_heights.empty() || (from <= 0 && from + charsAdded >= doc->characterCount() - 1);
    if (whole || geometryChanged) {
        resetAll();
        emit update(Everything);
        const QSizeF size = documentSize();
        if (size != m_lastSize) {
            m_lastSize = size;
            emit documentSizeChanged(size);
        }
        return;
    }

    const QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + charsAdded);
    if (!last.isValid())
        last = doc->lastBlock();
    const int firstNumber = first.blockNumber();
    const int newSpan = last.blockNumber() - firstNumber + 1;
    // The paragraphs the change replaced, from the growth of the block count: with 10 heights
    // stored, 12 blocks now and 3 blocks in the changed range, 3 - (12 - 10) = 1, so one paragraph
    // became three.
    const int oldSpan = newSpan - (count - int(m_heights.size()));
    // Spans that do not fit the stored heights cannot be exchanged in place, so everything is
    // estimated again.
    if (!first.isValid() || newSpan < 1 || oldSpan < 1
        || size_t(firstNumber + oldSpan) > m_heights.size()) {
        resetAll();
        emit update(Everything);
        emit documentSizeChanged(m_lastSize = documentSize());
        return;
    }

    // Paragraphs before the first changed one keep their heights, so this top holds through the
    // exchange below.
    const double top = doc->documentMargin() + heightBefore(firstNumber);
    double oldHeight = 0;
    for (int i = 0; i < oldSpan; ++i)
        oldHeight += m_heights[size_t(firstNumber + i)];

    std::vector<double> estimates;
    estimates.reserve(size_t(newSpan));
    QTextBlock block = first;
    for (int i = 0; i < newSpan && block.isValid(); ++i, block = block.next())
        estimates.push_back(estimatedHeight(block));
    // The copies below read exactly newSpan entries, so the list is held to that size.
    estimates.resize(size_t(newSpan), m_lineHeight);
    const auto at = [firstNumber](auto &v) { return v.begin() + firstNumber; };
    // Another number of paragraphs shifts the index of each later one, which the tree cannot take
    // in place, so it is built again. With the number unchanged, setHeight corrects the tree one
    // paragraph at a time.
    if (newSpan != oldSpan) {
        m_heights.erase(at(m_heights), at(m_heights) + oldSpan);
        m_heights.insert(at(m_heights), estimates.begin(), estimates.end());
        m_laidOut.erase(at(m_laidOut), at(m_laidOut) + oldSpan);
        m_laidOut.insert(at(m_laidOut), size_t(newSpan), 0);
        rebuildTree();
    } else {
        std::fill(at(m_laidOut), at(m_laidOut) + newSpan, 0);
        for (int i = 0; i < newSpan; ++i)
            setHeight(firstNumber + i, estimates[size_t(i)]);
    }
    double newHeight = 0;
    block = first;
    // Sums real heights for a small change and estimates for a large one, whose paragraphs stay
    // marked as not laid out.
    for (int i = 0; i < newSpan && block.isValid(); ++i, block = block.next()) {
        if (newSpan <= EagerBlocks)
            layOut(block);
        newHeight += m_heights[size_t(firstNumber + i)];
    }
    // With the same height as before nothing below has moved, so the changed strip is enough to
    // repaint; otherwise everything from its top down is.
    if (newSpan == oldSpan && newHeight == oldHeight)
        emit update(QRectF(0, top, 1e9, newHeight));
    else
        emit update(QRectF(0, top, 1e9, 1e9));
    const QSizeF size = documentSize();
    if (size != m_lastSize) {
        m_lastSize = size;
        emit documentSizeChanged(size);
    }
}

// Stacks the lines from 0 downwards in the block's own QTextLayout, so their places are relative
// to the paragraph and stay valid when it moves. Also records the height and the widest line, but
// tells nobody: callers compare sizes themselves.
void PlainTextLayout::layOut(const QTextBlock &block) const
{
    const int number = block.blockNumber();
    if (number < 0 || size_t(number) >= m_heights.size())
        return;
    QTextLayout *layout = block.layout();
    layout->setTextOption(document()->defaultTextOption());
    const double width = availableWidth();
    double height = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        m_widest = std::max(m_widest, double(line.naturalTextWidth()));
    }
    layout->endLayout();
    m_laidOut[size_t(number)] = 1;
    // A hidden paragraph has its lines too but takes no room.
    setHeight(number, block.isVisible() ? height : 0.0);
}

// Checks the line count beside the flag, since a QTextLayout whose lines were cleared needs laying
// out again even if it was marked done. A block number beyond the arrays is left alone.
void PlainTextLayout::ensureLaidOut(const QTextBlock &block) const
{
    const int number = block.blockNumber();
    if (number < 0 || size_t(number) >= m_heights.size())
        return;
    if (m_laidOut[size_t(number)] && block.layout()->lineCount() > 0)
        return;
    const double before = m_heights[size_t(number)];
    layOut(block);
    if (m_heights[size_t(number)] != before)
        sizeMayHaveChanged();
}

// Adds the difference to each tree entry whose sum includes this paragraph. The expression i & (~i
// + 1) is the lowest set bit of i: for paragraph 4 of 10, entries 5, 6 and 8 change, and the next,
// 16, is past the end.
void PlainTextLayout::setHeight(int blockNumber, double height) const
{
    const double delta = height - m_heights[size_t(blockNumber)];
    if (delta == 0)
        return;
    m_heights[size_t(blockNumber)] = height;
    const size_t n = m_heights.size();
    for (size_t i = size_t(blockNumber) + 1; i <= n; i += i & (~i + 1))
        m_tree[i] += delta;
}

// Builds the tree in one pass: an entry is complete when the loop reaches it, and is then added to
// its parent. Entry 0 stays unused, so paragraph i counts in entry i + 1.
void PlainTextLayout::rebuildTree() const
{
    const size_t n = m_heights.size();
    m_tree.assign(n + 1, 0.0);
    for (size_t i = 1; i <= n; ++i) {
        m_tree[i] += m_heights[i - 1];
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            m_tree[parent] += m_tree[i];
    }
}

// Removes the lowest set bit at each step: for 6 it adds entry 6 (paragraphs 4 and 5) and entry 4
// (paragraphs 0 to 3). Numbers out of range are clamped, so the block count gives the total.
double PlainTextLayout::heightBefore(int blockNumber) const
{
    double sum = 0;
    for (size_t i = std::min(size_t(std::max(blockNumber, 0)), m_heights.size()); i > 0;
         i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

double PlainTextLayout::totalHeight() const
{
    return heightBefore(int(m_heights.size()));
}

// Goes down the tree by halving steps, skipping whole runs of paragraphs that end at or above y.
// With three heights of 10 and y = 10, the run of two (20) is too high, the run of one fits, and
// the result is paragraph 1: a boundary belongs to the paragraph below it. The same comparison
// passes over hidden paragraphs of height 0.
int PlainTextLayout::blockAtHeight(double y) const
{
    const size_t n = m_heights.size();
    if (n == 0)
        return 0;
    size_t position = 0;
    size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    for (; step > 0; step /= 2) {
        if (position + step <= n && m_tree[position + step] <= y) {
            position += step;
            y -= m_tree[position];
        }
    }
    return int(std::min(position, n - 1));
}

void PlainTextLayout::sizeMayHaveChanged() const
{
    auto *self = const_cast<PlainTextLayout *>(this);
    if (!m_drawing) {
        // Asked outside a paint (where the cursor is, what is at a point): the view adjusts
        // its scroll bars at once, before it scrolls to what it asked about.
        const QSizeF size = documentSize();
        if (size != m_lastSize) {
            m_lastSize = size;
            emit self->documentSizeChanged(size);
            emit self->update(Everything);
        }
        return;
    }
    // One notice serves all the corrections of a paint, as it reads the size only when it runs.
    if (m_sizeNoticePending)
        return;
    m_sizeNoticePending = true;
    // Queued, so the view does not resize or scroll in the middle of its own paint. With the
    // layout as context object, the call is dropped if the layout is gone by then.
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->m_sizeNoticePending = false;
            const QSizeF size = self->documentSize();
            // An edit or a question outside a paint may have told this size in the meantime.
            if (size == self->m_lastSize)
                return;
            self->m_lastSize = size;
            emit self->documentSizeChanged(size);
            emit self->update(Everything);
        },
        Qt::QueuedConnection);
}

// Unwrapped, the width is that of the widest line laid out so far plus both margins, so it can
// grow as more paragraphs come into view.
QSizeF PlainTextLayout::documentSize() const
{
    const QTextDocument *doc = document();
    const double margin = doc->documentMargin();
    double width = std::max(0.0, doc->pageSize().width());
    if (!wraps())
        width = std::max(width, m_widest + 2 * margin);
    return { width, totalHeight() + 2 * margin };
}

QRectF PlainTextLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (frame != document()->rootFrame())
        return {};
    return { QPointF(0, 0), documentSize() };
}

void PlainTextLayout::ensureLaidOutAbove(const QTextBlock &block) const
{
    // The view asks where a paragraph is to scroll to it; the paragraphs above it that will
    // share the screen take their real heights now, so that drawing them moves nothing.
    double height = 0;
    int count = 0;
    for (QTextBlock above = block.previous();
         above.isValid() && height < ScreenHeight && count < ScreenBlocks;
         above = above.previous(), ++count) {
        ensureLaidOut(above);
        const int number = above.blockNumber();
        if (size_t(number) < m_heights.size())
            height += m_heights[size_t(number)];
    }
}

// The position is read after the layouts, since real heights above move the paragraph. During a
// paint the paragraphs above are left alone, so that what is being drawn does not shift.
QRectF PlainTextLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid())
        return {};
    ensureLaidOut(block);
    if (!m_drawing)
        ensureLaidOutAbove(block);
    const int number = block.blockNumber();
    const double margin = document()->documentMargin();
    const QTextLayout *layout = block.layout();
    const double height = size_t(number) < m_heights.size() ? m_heights[size_t(number)]
                                                            : layout->boundingRect().height();
    return { margin, margin + heightBefore(number), layout->boundingRect().width(), height };
}

// Answers -1 while the stored heights do not match the document's blocks. A fuzzy hit takes the
// nearest paragraph and line; an exact one must fall on the text of a line itself.
int PlainTextLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    const QTextDocument *doc = document();
    if (m_heights.empty() || size_t(doc->blockCount()) != m_heights.size())
        return -1;
    const double margin = doc->documentMargin();
    const double y = point.y() - margin;
    if (accuracy == Qt::ExactHit && (y < 0 || y >= totalHeight()))
        return -1;
    const QTextBlock block = doc->findBlockByNumber(blockAtHeight(y));
    if (!block.isValid())
        return -1;
    ensureLaidOut(block);
    ensureLaidOutAbove(block);
    const QTextLayout *layout = block.layout();
    // Taken only now, because laying out the paragraphs above may have moved this one.
    const QPointF local = point - QPointF(margin, margin + heightBefore(block.blockNumber()));
    const int lines = layout->lineCount();
    if (lines == 0)
        return block.position();
    int index = 0;
    // Ends at the last line that starts at or above the point, or at the first line for a point
    // above them all.
    while (index + 1 < lines && local.y() >= layout->lineAt(index + 1).y())
        ++index;
    const QTextLine line = layout->lineAt(index);
    if (accuracy == Qt::ExactHit
        && (local.y() < line.y() || local.y() >= line.y() + line.height() || local.x() < line.x()
            || local.x() > line.x() + line.naturalTextWidth()))
        return -1;
    return block.position() + line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
}

qsizetype PlainTextLayout::laidOutBlockCount() const
{
    return std::count(m_laidOut.begin(), m_laidOut.end(), 1);
}

void PlainTextLayout::draw(QPainter *painter, const PaintContext &context)
{
    QTextDocument *doc = document();
    if (m_heights.empty() || size_t(doc->blockCount()) != m_heights.size())
        return;
    const double margin = doc->documentMargin();
    const QRectF clip = context.clip.isValid() ? context.clip : Everything;
    bool ok = false;
    // Qt's text controls set the cursor's width as a property of the document's layout.
    int cursorWidth = property("cursorWidth").toInt(&ok);
    if (!ok)
        cursorWidth = 1;
    const QColor textColor = context.palette.color(QPalette::Text);
    // While this is set, new sizes are told later and blockBoundingRect lays out no paragraphs
    // above.
    m_drawing = true;

    int number = blockAtHeight(clip.top() - margin);
    double top = margin + heightBefore(number);
    for (QTextBlock block = doc->findBlockByNumber(number); block.isValid();
         block = block.next(), ++number) {
        if (top > clip.bottom())
            break;
        ensureLaidOut(block);
        // Read after the layout, so the next paragraph is placed below the real height and not the
        // estimate.
        const double height = m_heights[size_t(number)];
        if (height <= 0 || top + height < clip.top()) {
            top += height;
            continue;
        }
        QTextLayout *layout = block.layout();
        const int position = block.position();
        const int length = block.length();
        QList<QTextLayout::FormatRange> formats;
        for (const Selection &selection : context.selections) {
            // Selections come in document positions and are cut to this paragraph: at position 100
            // with length 20, a selection from 90 to 110 gives -10 to 10, and so a range of 10
            // from 0.
            const int start = selection.cursor.selectionStart() - position;
            const int end = selection.cursor.selectionEnd() - position;
            if (start < length && end > 0 && end > start) {
                QTextLayout::FormatRange range;
                range.start = std::max(start, 0);
                range.length = std::min(end, length) - range.start;
                range.format = selection.format;
                formats.append(range);
            } else if (!selection.cursor.hasSelection()
                && selection.format.hasProperty(QTextFormat::FullWidthSelection)
                && block.contains(selection.cursor.position())) {
                // A whole line marked by a cursor alone, such as the current line.
                const QTextLine line
                    = layout->lineForTextPosition(selection.cursor.position() - position);
                QTextLayout::FormatRange range;
                range.start = line.textStart();
                range.length = line.textLength();
                // The paragraph's last line takes in the separator too: with length 20, a line of
                // 7 from 12 ends at 19 and its range becomes 8.
                if (range.start + range.length == length - 1)
                    ++range.length;
                range.format = selection.format;
                formats.append(range);
            }
        }
        const QPointF origin(margin, top);
        painter->setPen(textColor);
        layout->draw(painter, origin, formats, clip);
        const int cursor = context.cursorPosition;
        // The separator's place belongs to this paragraph, so a cursor at the end of its text is
        // drawn here and not in the next. A negative position matches none.
        if (cursor >= position && cursor < position + length) {
            painter->setPen(textColor);
            layout->drawCursor(painter, origin, cursor - position, cursorWidth);
        }
        top += height;
    }
    // The loop leaves by break so that this is reached; a return inside it would leave the flag
    // set.
    m_drawing = false;
}
