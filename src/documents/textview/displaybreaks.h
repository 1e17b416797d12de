#pragma once

#include "platform/core/attributedstring.h"
#include "platform/core/range.h"

#include <QString>
#include <QStringView>
#include <QTextCharFormat>

#include <vector>

class QTextCursor;
class QTextDocument;
class QTextDocumentFragment;

// A line of a plain file far longer than a screen is wide costs its window dearly: Qt lays a
// paragraph out whole, on opening and again at each key typed in it, and a paragraph of a few
// hundred thousand characters without a space takes seconds (the time grows with the square
// of its length). Such a line is shown broken into lines of a length that lays out in a
// moment, at a break the person chooses; a paragraph of rich text that long, which wraps
// anyway, is broken at spaces. The breaks are the document's own paragraph breaks, marked in
// their character format (TextDocumentBridge::DisplayBreakProperty): they are no characters of
// the text, and saving, autosaving, copying, cleaning and the text read from the document leave
// them out. A change that makes a paragraph that long (a cleaning, a switch between rich and
// plain text) breaks it too, in the same step of the history.
namespace DisplayBreaks
{

// How the lines of a file that are too long are broken; the person answers which when the
// file is opened.
enum class Choice {
    // Not chosen yet: the person is asked once such a line is found.
    Ask,
    // After the last space or tab before the most a shown line holds, where there is one in
    // its second half; otherwise as Anywhere.
    AtSpaces,
    // After exactly the most a shown line holds (never inside a surrogate pair).
    Anywhere,
    // The person would rather not open the file.
    Declined,
};

// Lines longer than this are shown broken; the README names the figure.
inline constexpr qsizetype LongLine = 10'000;
// The most characters a shown piece of such a line holds.
inline constexpr qsizetype ShownLine = 1'000;

// The length of the longest line of the text (lines end with the characters a document makes
// paragraph breaks of).
qsizetype longestLine(QStringView text);

// Where breaks are shown in the text: the positions, in the text as it is, of the characters
// that start a shown line, ascending. Lines up to LongLine characters get none.
std::vector<qsizetype> breaksIn(QStringView text, Choice choice);

// The text with a line feed put before each of the positions: the characters of the document
// that shows it. A line feed in rich text has the attributes of the character before it.
QString withBreaks(QStringView text, const std::vector<qsizetype> &breaks);
vx::AttributedString withBreaks(
    const vx::AttributedString &text, const std::vector<qsizetype> &breaks);

// Marks the paragraph breaks of the document that stand where withBreaks put line feeds for
// `breaks` as shown only. The document holds the text withBreaks made.
void mark(QTextDocument *document, const std::vector<qsizetype> &breaks);

// How the document's lines are broken once a change makes one too long: as its person chose
// when it was opened, at spaces unless they chose otherwise.
void setChoice(QTextDocument *document, Choice choice);
Choice choiceOf(const QTextDocument &document);

// Breaks each paragraph of the document from the one at `from` to the one at `to` that is
// longer than LongLine into shown lines, as the document's choice says (each break a change of
// the document, which the caller's edit block makes part of its step), for about `milliseconds`
// (negative: to the end). `to` moves with the breaks put in; true once done, otherwise `from`
// is where to go on.
bool breakLongParagraphs(QTextDocument *document, int &from, int &to, int milliseconds = -1);

// Whether the document shows any break that is not in its text.
bool any(const QTextDocument &document);

// Where the document's shown breaks stand, to move between positions in the document and in
// its text (which has none of them).
class Positions
{
public:
    Positions() = default;
    explicit Positions(const QTextDocument &document);

    bool isEmpty() const { return m_breaks.empty(); }
    qsizetype count() const { return qsizetype(m_breaks.size()); }
    // The places of the break characters in the document, ascending.
    const std::vector<qsizetype> &inDocument() const { return m_breaks; }

    // The place in the text of a place in the document.
    qsizetype toText(qsizetype position) const;
    vx::Range toText(vx::Range range) const;
    // The place in the document of a place in the text: after the shown breaks that stand there,
    // where something starts, or before them, where something ends.
    qsizetype toDocumentStart(qsizetype position) const;
    qsizetype toDocumentEnd(qsizetype position) const;
    // A range of the text in the document: what lies between its ends, without the breaks
    // around it.
    vx::Range toDocument(vx::Range range) const;
    // The characters of the document from `from` on, without its shown breaks.
    QString textOf(QStringView characters, qsizetype from) const;
    // Where the range of the text is cut by shown breaks: the places, in the text, inside it
    // (neither end), ascending, each once.
    std::vector<qsizetype> cutsInside(vx::Range range) const;

private:
    // The document positions of the break characters, and where each stands in the text.
    std::vector<qsizetype> m_breaks;
    std::vector<qsizetype> m_inText;
};

// The format text inserted at the cursor takes: the cursor's own, but never that of a shown
// break. In a paragraph left empty after such a break Qt gives new text the break's format,
// and a line feed typed there would then be taken for one that is only shown, and left out of
// the file.
QTextCharFormat insertionFormat(const QTextCursor &cursor);
// Makes the text a cursor inserts take that format (a cursor without a selection only).
void keepOutOfInsertions(QTextCursor &cursor);

// The characters of the document from `from` to `to`, as a selection of it gives them (a
// paragraph break as U+2029), without the breaks that are only shown.
QString textWithout(const QTextDocument &document, int from, int to);
// The selection of the cursor, formats and all, without the breaks that are only shown.
QTextDocumentFragment fragmentWithout(const QTextCursor &selection);

// Gives every character of the document the format (QTextCursor::setCharFormat) as one edit,
// but for the breaks that are only shown, which stay so.
void setCharFormatOfText(QTextDocument *document, const QTextCharFormat &format);

} // namespace DisplayBreaks
