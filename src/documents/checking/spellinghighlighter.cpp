/*
 * Finds misspelled words in the paragraphs on screen and paints wavy lines under them. Edits and
 * scrolling restart an idle timer, and its timeout runs checkVisibleText(), which passes
 * paragraphs to checkBlock(). The results are kept in ParagraphData as ranges relative to the
 * paragraph, and draw() reads them from there. A block's user state records the generation it was
 * checked in, so setting it to -1 or advancing m_generation makes a new check due. When the view
 * gets another document, documentReplaced() has to be called, as the change signal is connected to
 * one document.
 */
#include "src/documents/checking/spellinghighlighter.h"

#include "src/documents/textview/laidouttext.h"
#include "src/documents/textview/paragraphdata.h"

#include "platform/spelling/spellchecker.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace
{

// Idle time after a change or a scroll before the screen is checked.
constexpr int IdleMilliseconds = 200;
// Paragraphs longer than this are checked only where they are on screen.
constexpr int LongParagraph = 20000;
// Characters checked around the screen in a long paragraph.
constexpr int LongParagraphMargin = 2000;

// A wavy line along `base`, a pixel up and down every two, as a misspelling is underlined.
QPainterPath wave(const QLineF &base)
{
    constexpr qreal Amplitude = 1.0;
    constexpr qreal HalfPeriod = 2.0;
    QPainterPath path(QPointF(base.x1(), base.y1()));
    qreal x = base.x1();
    for (int i = 0; x < base.x2(); ++i) {
        const qreal next = qMin(base.x2(), x + HalfPeriod);
        // A quadratic curve rises half as far as its control point, so doubling Amplitude here
        // gives a peak of one pixel. From 0 to 5 the pieces are 0 to 2, 2 to 4 and 4 to 5, the
        // last cut short by qMin.
        path.quadTo(QPointF((x + next) / 2, base.y1() + (i % 2 ? Amplitude : -Amplitude) * 2),
            QPointF(next, base.y1()));
        x = next;
    }
    return path;
}

// Apostrophes, straight or typographic, and combining marks count, so typing one next to a word is
// treated as changing that word in contentsChange().
bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'\'' || c == QChar(0x2019) || c.isMark();
}

} // namespace

SpellingHighlighter::SpellingHighlighter(QTextEdit *view)
    : QObject(view)
    , m_view(view)
{
    // Starting a running timer begins the wait anew, so a burst of changes leads to one check
    // after the last of them.
    m_idle.setSingleShot(true);
    m_idle.setInterval(IdleMilliseconds);
    connect(&m_idle, &QTimer::timeout, this, &SpellingHighlighter::checkVisibleText);
    connect(
        view->verticalScrollBar(), &QScrollBar::valueChanged, this, &SpellingHighlighter::schedule);
    documentReplaced();
}

void SpellingHighlighter::setChecker(vx::SpellChecker *checker)
{
    if (m_checker)
        disconnect(m_checker, nullptr, this, nullptr);
    m_checker = checker;
    if (checker)
        connect(checker, &vx::SpellChecker::wordsChanged, this, &SpellingHighlighter::recheckAll);
    recheckAll();
}

void SpellingHighlighter::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        recheckAll();
    else
        clearAll();
}

void SpellingHighlighter::documentReplaced()
{
    disconnect(m_documentConnection);
    m_documentConnection = connect(m_view->document(), &QTextDocument::contentsChange, this,
        &SpellingHighlighter::contentsChange);
    recheckAll();
}

void SpellingHighlighter::setTypingPosition(int position)
{
    if (position == m_typingPosition)
        return;
    // checkBlock() left this word out and its paragraph may be marked as checked since, so the
    // mark has to go before a new check can reach it.
    if (m_typingPosition >= 0) {
        // The word left behind is checked now that it is done.
        QTextBlock block = m_view->document()->findBlock(m_typingPosition);
        if (block.isValid())
            block.setUserState(-1);
        schedule();
    }
    m_typingPosition = position;
}

// Wrapping to 1 keeps the generation positive, so it never equals the -1 that marks an unchecked
// block.
void SpellingHighlighter::recheckAll()
{
    // A new generation makes every paragraph wait for a check; only those on screen get one.
    m_generation = m_generation == std::numeric_limits<int>::max() ? 1 : m_generation + 1;
    schedule();
}

void SpellingHighlighter::schedule()
{
    if (m_enabled && m_checker && m_checker->isAvailable())
        m_idle.start();
}

void SpellingHighlighter::contentsChange(int from, int removed, int added)
{
    QTextDocument *document = m_view->document();
    QTextBlock block = document->findBlock(from);
    if (!block.isValid())
        return;
    // Underlines after the change in its first paragraph move with the text; those it touched
    // go until the paragraph is checked again.
    ParagraphData *data = ParagraphData::find(block);
    if (data && !data->misspellings.isEmpty()) {
        const qsizetype at = from - block.position();
        // A word the change merely touches keeps its underline when the text put beside it
        // starts (or ends) with no part of a word.
        const bool keepBefore = added > 0 && !isWordPart(document->characterAt(from));
        const bool keepAfter = added > 0 && !isWordPart(document->characterAt(from + added - 1));
        QList<vx::Range> moved;
        for (vx::Range range : std::as_const(data->misspellings)) {
            // With "teh" at 0 to 3, a space typed at 3 gives 3 < 4 and the underline stays; an "s"
            // gives 3 < 3, which fails, and it goes.
            if (range.end() < at + (keepBefore ? 1 : 0)) {
                moved.append(range);
            } else if (range.location > at + removed - (keepAfter ? 1 : 0)) {
                range.location += added - removed;
                // block.length() counts the paragraph separator, so a word at the very end of the
                // text still passes, while one pushed into the next paragraph by a typed line
                // break is dropped.
                if (range.end() < block.length())
                    moved.append(range);
            }
        }
        data->misspellings = moved;
        m_view->viewport()->update();
    }
    const QTextBlock last = document->findBlock(from + added);
    for (; block.isValid(); block = block.next()) {
        block.setUserState(-1);
        if (block == last)
            break;
    }
    schedule();
}

void SpellingHighlighter::checkVisibleText()
{
    m_idle.stop();
    if (!m_enabled || !m_checker || !m_checker->isAvailable())
        return;
    QTextDocument *document = m_view->document();
    const QRectF screen = QRectF(m_view->viewport()->rect())
                              .translated(m_view->horizontalScrollBar()->value(),
                                  m_view->verticalScrollBar()->value());
    const int first = LaidOutText::positionAt(*document, screen.topLeft());
    const int last = LaidOutText::positionAt(*document, screen.bottomRight());
    bool changed = false;
    for (QTextBlock block = document->findBlock(first); block.isValid() && block.position() <= last;
         block = block.next()) {
        if (block.userState() == m_generation)
            continue;
        if (block.length() <= LongParagraph) {
            // The call stands before the || so that it runs even when an earlier paragraph has
            // changed. The length less one leaves out the paragraph separator.
            changed = checkBlock(block, 0, block.length() - 1) || changed;
            block.setUserState(m_generation);
        } else {
            // With 30000 to 33000 of a paragraph at position 0 on screen, 28000 to 35000 is
            // checked. The block is not marked as checked, so its other parts get their turn after
            // scrolling.
            const int from = std::max(0, first - block.position() - LongParagraphMargin);
            const int to
                = std::min(block.length() - 1, last - block.position() + LongParagraphMargin);
            changed = checkBlock(block, from, to) || changed;
        }
    }
    // The underlines are drawn over the text: nothing is laid out again.
    if (changed)
        m_view->viewport()->update();
}

bool SpellingHighlighter::checkBlock(QTextBlock block, int from, int to)
{
    const QString text = block.text();
    // Start and end on blanks, so no word is cut in two.
    while (from > 0 && !text[from - 1].isSpace())
        --from;
    while (to < text.size() && !text[to].isSpace())
        ++to;
    ParagraphData *data = ParagraphData::find(block);
    QList<vx::Range> words;
    if (data) {
        // Words outside the checked part keep their underlines; those inside give way to the new
        // result.
        for (const vx::Range &range : std::as_const(data->misspellings))
            if (range.end() <= from || range.location >= to)
                words.append(range);
    }
    // Without a typing position, -1 less the block's position is negative and matches no word.
    // Both ends count as inside, so a cursor right after the last letter still spares the word.
    const int typing = m_typingPosition - block.position();
    for (const vx::Range &word : m_checker->misspelledWords(text, from, to)) {
        if (typing >= word.location && typing <= word.end())
            continue;
        words.append(word);
    }
    // Kept words from both sides of the checked part come before the new ones, so sorting restores
    // text order, which the comparison below depends on.
    std::sort(words.begin(), words.end(),
        [](const vx::Range &a, const vx::Range &b) { return a.location < b.location; });
    if (data ? words == data->misspellings : words.isEmpty())
        return false;
    ParagraphData::of(block).misspellings = words;
    return true;
}

void SpellingHighlighter::clearAll()
{
    m_idle.stop();
    for (QTextBlock block = m_view->document()->begin(); block.isValid(); block = block.next()) {
        block.setUserState(-1);
        if (ParagraphData *data = ParagraphData::find(block))
            data->misspellings.clear();
    }
    m_view->viewport()->update();
}

QList<vx::Range> SpellingHighlighter::misspelledRanges() const
{
    QList<vx::Range> ranges;
    for (QTextBlock block = m_view->document()->begin(); block.isValid(); block = block.next()) {
        if (const ParagraphData *data = ParagraphData::find(block)) {
            // A word at 5 in a paragraph at position 120 is reported at 125.
            for (const vx::Range &range : data->misspellings)
                ranges.append({ block.position() + range.location, range.length });
        }
    }
    return ranges;
}

void SpellingHighlighter::draw(QPainter &painter, const QRectF &area) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::red, 1.0));
    painter.setBrush(Qt::NoBrush);
    LaidOutText::forEachShown(
        *m_view->document(), area, [&](const QTextBlock &block, const QRectF &bounds) {
            const ParagraphData *data = ParagraphData::find(block);
            if (!data)
                return;
            const QTextLayout *text = block.layout();
            for (const vx::Range &word : data->misspellings) {
                // A word a line break cuts is underlined on each of its lines.
                for (qsizetype at = word.location; at < word.end();) {
                    const QTextLine line = text->lineForTextPosition(int(at));
                    if (!line.isValid())
                        break;
                    // A word from 10 to 20 on a line that ends at 15 is drawn as 10 to 15, then 15
                    // to 20.
                    const qsizetype end
                        = qMin(word.end(), qsizetype(line.textStart() + line.textLength()));
                    const qreal left = bounds.left() + line.cursorToX(int(at));
                    // In right-to-left text the end lies left of the start, hence qMin and qMax
                    // below.
                    const qreal right = bounds.left() + line.cursorToX(int(end));
                    const qreal baseline = bounds.top() + line.y() + line.ascent();
                    painter.drawPath(wave(QLineF(
                        qMin(left, right), baseline + 1.5, qMax(left, right), baseline + 1.5)));
                    // Moves on by at least one character, so the loop ends even if the line gives
                    // no progress.
                    at = qMax(end, at + 1);
                }
            }
        });
    painter.restore();
}
