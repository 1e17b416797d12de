/*
 * Misspellings are underlined through extra formats on the paragraphs' layouts, so the document's
 * own text formats and undo history stay untouched. Edits, scrolls and new words in the checker
 * start an idle timer, and when it fires the paragraphs on screen are checked. A paragraph's user
 * state holds the generation it was last checked in, and -1 means it waits; recheckAll() outdates
 * them all by raising the generation. While m_formatting is set, contentsChange() ignores what the
 * highlighter's own updates set off.
 */
#include "src/documents/spellinghighlighter.h"

#include "src/documents/laidouttext.h"

#include "platform/spelling/spellchecker.h"

#include <QAbstractTextDocumentLayout>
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

QTextCharFormat misspellingFormat()
{
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(Qt::red);
    return format;
}

// Both apostrophes and combining marks count, so a word such as "don't" is one piece.
bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'\'' || c == QChar(0x2019) || c.isMark();
}

bool isMisspelling(const QTextLayout::FormatRange &range)
{
    return range.format.underlineStyle() == QTextCharFormat::WaveUnderline;
}

} // namespace

SpellingHighlighter::SpellingHighlighter(QTextEdit *view)
    : QObject(view)
    , m_view(view)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(IdleMilliseconds);
    connect(&m_idle, &QTimer::timeout, this, &SpellingHighlighter::checkVisibleText);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &SpellingHighlighter::schedule);
    // Makes the first connection to the document; it has to be called again whenever the view is
    // given another one.
    documentReplaced();
}

void SpellingHighlighter::setChecker(vx::SpellChecker *checker)
{
    // The old checker is cut off first, so its later word changes cannot start rechecks here.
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

// checkBlock() leaves the word at this position without an underline while it is being typed. A
// negative position means that nothing is being typed.
void SpellingHighlighter::setTypingPosition(int position)
{
    if (position == m_typingPosition)
        return;
    if (m_typingPosition >= 0) {
        // The word left behind is checked now that it is done.
        QTextBlock block = m_view->document()->findBlock(m_typingPosition);
        // The paragraph may already carry the current generation from a check that skipped the
        // word; without this reset it would be passed over.
        if (block.isValid())
            block.setUserState(-1);
        schedule();
    }
    m_typingPosition = position;
}

void SpellingHighlighter::recheckAll()
{
    // A new generation makes every paragraph wait for a check; only those on screen get one.
    m_generation = m_generation == std::numeric_limits<int>::max() ? 1 : m_generation + 1;
    schedule();
}

void SpellingHighlighter::schedule()
{
    // Starting a running timer restarts it, so steady typing or scrolling keeps putting the check
    // off until there is a pause.
    if (m_enabled && m_checker && m_checker->isAvailable())
        m_idle.start();
}

void SpellingHighlighter::contentsChange(int from, int removed, int added)
{
    if (m_formatting)
        return;
    QTextDocument *document = m_view->document();
    QTextBlock block = document->findBlock(from);
    if (!block.isValid())
        return;
    // Underlines after the change in its first paragraph move with the text; those it touched
    // go until the paragraph is checked again.
    QTextLayout *layout = block.layout();
    const QList<QTextLayout::FormatRange> formats = layout ? layout->formats() : QList<QTextLayout::FormatRange>();
    if (!formats.isEmpty()) {
        // Format ranges count from the start of their paragraph, while the change is given in
        // document positions.
        const int at = from - block.position();
        // A word the change merely touches keeps its underline when the text put beside it
        // starts (or ends) with no part of a word.
        const bool keepBefore = added > 0 && !isWordPart(document->characterAt(from));
        const bool keepAfter = added > 0 && !isWordPart(document->characterAt(from + added - 1));
        QList<QTextLayout::FormatRange> moved;
        for (QTextLayout::FormatRange range : formats) {
            if (range.start + range.length < at + (keepBefore ? 1 : 0)) {
                moved.append(range);
            } else if (range.start > at + removed - (keepAfter ? 1 : 0)) {
                // A range behind the change shifts by the net growth: a space typed before "teh"
                // at 0 moves its start from 0 to 1.
                range.start += added - removed;
                // The paragraph's length includes its separator, so this drops ranges that no
                // longer fit in the text, as when a line break moved their words into the next
                // paragraph.
                if (range.start + range.length < block.length())
                    moved.append(range);
            }
        }
        m_formatting = true;
        layout->setFormats(moved);
        document->markContentsDirty(block.position(), block.length());
        m_formatting = false;
    }
    // Pasted text can span several paragraphs, and each one up to the end of the insertion has to
    // wait for a check. If that end lies beyond the document, the block is invalid and the loop
    // runs to the last paragraph.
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
    // A direct call makes a pending timer run needless.
    m_idle.stop();
    // Tested again because the checker or the setting may have changed during the idle time.
    if (!m_enabled || !m_checker || !m_checker->isAvailable())
        return;
    QTextDocument *document = m_view->document();
    // The scroll values turn viewport coordinates into document coordinates, which the position
    // lookup needs.
    const QRectF screen = QRectF(m_view->viewport()->rect()).translated(
        m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
    const int first = LaidOutText::positionAt(*document, screen.topLeft());
    const int last = LaidOutText::positionAt(*document, screen.bottomRight());
    // The layout is told once about all the paragraphs whose underlines changed.
    int changedFrom = -1, changedTo = -1;
    for (QTextBlock block = document->findBlock(first); block.isValid() && block.position() <= last;
         block = block.next()) {
        if (block.userState() == m_generation)
            continue;
        bool changed;
        if (block.length() <= LongParagraph) {
            changed = checkBlock(block, 0, block.length() - 1);
            block.setUserState(m_generation);
        } else {
            // With the paragraph at 1000 and the screen showing 31000 to 33000, this checks 28000
            // to 34000 within the paragraph. Such a paragraph is not stamped with the generation,
            // since only part of it was checked, so it is looked at again in each check while on
            // screen.
            const int from = std::max(0, first - block.position() - LongParagraphMargin);
            const int to = std::min(block.length() - 1, last - block.position() + LongParagraphMargin);
            changed = checkBlock(block, from, to);
        }
        if (changed) {
            // The first changed paragraph sets the start and the last one the end; unchanged
            // paragraphs between them are included.
            changedFrom = changedFrom < 0 ? block.position() : changedFrom;
            changedTo = block.position() + block.length();
        }
    }
    if (changedFrom >= 0) {
        m_formatting = true;
        document->markContentsDirty(changedFrom, changedTo - changedFrom);
        m_formatting = false;
    }
}

// Replaces the underlines within from and to, keeps those outside, and tells whether anything
// changed. The caller must then mark the text dirty, as setting the formats here does not do that.
bool SpellingHighlighter::checkBlock(const QTextBlock &block, int from, int to)
{
    QTextLayout *layout = block.layout();
    if (!layout)
        return false;
    const QString text = block.text();
    // Start and end on blanks, so no word is cut in two.
    while (from > 0 && !text[from - 1].isSpace())
        --from;
    while (to < text.size() && !text[to].isSpace())
        ++to;
    QList<QTextLayout::FormatRange> formats;
    for (const QTextLayout::FormatRange &range : layout->formats())
        if (range.start + range.length <= from || range.start >= to)
            formats.append(range);
    // With no typing position, or one in an earlier paragraph, this is negative and matches no
    // word; one in a later paragraph lies past the end of the text.
    const int typing = m_typingPosition - block.position();
    static const QTextCharFormat format = misspellingFormat();
    for (const vx::Range &word : m_checker->misspelledWords(text, from, to)) {
        // Both ends count, so a caret right behind the last letter still spares the word.
        if (typing >= word.location && typing <= word.end())
            continue;
        formats.append({ int(word.location), int(word.length), format });
    }
    // Kept ranges from behind the checked part were added before the new ones. Ordering by start
    // makes the comparison below meaningful.
    std::sort(formats.begin(), formats.end(),
        [](const auto &a, const auto &b) { return a.start < b.start; });
    // An unchanged result spares the paragraph a new layout.
    if (formats == layout->formats())
        return false;
    layout->setFormats(formats);
    return true;
}

void SpellingHighlighter::clearAll()
{
    m_idle.stop();
    QTextDocument *document = m_view->document();
    m_formatting = true;
    // All paragraphs are visited, not just those on screen, because underlines remain on
    // paragraphs that were scrolled away.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        block.setUserState(-1);
        QTextLayout *layout = block.layout();
        if (layout && !layout->formats().isEmpty()) {
            layout->clearFormats();
            document->markContentsDirty(block.position(), block.length());
        }
    }
    m_formatting = false;
}

// Reports only what checks have underlined so far, so paragraphs never shown contribute nothing.
// Starts are turned into document positions: a range at 4 in a paragraph at 120 is given as 124.
QList<vx::Range> SpellingHighlighter::misspelledRanges() const
{
    QList<vx::Range> ranges;
    for (QTextBlock block = m_view->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.layout())
            continue;
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            if (isMisspelling(range))
                ranges.append({ block.position() + range.start, range.length });
    }
    return ranges;
}
