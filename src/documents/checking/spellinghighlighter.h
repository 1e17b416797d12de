#pragma once

#include "platform/core/range.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QPainter;
class QRectF;
class QTextBlock;
class QTextEdit;

namespace vx
{
class SpellChecker;
}

// Underlines the misspelled words of a text view with a red wavy line, drawn over the text: the
// words are kept with their paragraphs, and the text, its attributes, its undo history and its
// layout never change. (Formats in the layout, as a syntax highlighter sets them, would have Qt
// walk every paragraph after the first one they change, tens of milliseconds in a long text.)
//
// Checking is lazy and bounded: a change marks its paragraphs, and when the view is idle only
// the marked paragraphs on screen are checked (of a very long paragraph, only the part on
// screen). Paragraphs scrolled into view later are checked then. The word being typed is left
// alone until the cursor leaves it.
class SpellingHighlighter : public QObject
{
    Q_OBJECT
public:
    explicit SpellingHighlighter(QTextEdit *view);

    // Not owned; null checks nothing.
    void setChecker(vx::SpellChecker *checker);
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // The view shows another document.
    void documentReplaced();
    // The word around this position is being typed (-1: none).
    void setTypingPosition(int position);
    int typingPosition() const { return m_typingPosition; }
    // What the dictionary accepts changed: check again what is shown.
    void recheckAll();
    // Checks the paragraphs on screen now instead of when idle.
    void checkVisibleText();

    // The underlined words, in text order.
    QList<vx::Range> misspelledRanges() const;
    // Draws the underlines of the words in `area`, in the document's coordinates.
    void draw(QPainter &painter, const QRectF &area) const;

private:
    void contentsChange(int from, int removed, int added);
    void schedule();
    // Sets the underlines of block[from, to); true when they changed.
    bool checkBlock(QTextBlock block, int from, int to);
    void clearAll();

    QTextEdit *m_view;
    QPointer<vx::SpellChecker> m_checker;
    QTimer m_idle;
    QMetaObject::Connection m_documentConnection;
    bool m_enabled = false;
    // A paragraph whose user state equals the generation was checked since the last change
    // of the dictionary; anything else waits for a check.
    int m_generation = 1;
    int m_typingPosition = -1;
};
