#pragma once

#include <QString>
#include <QStringView>
#include <QTextCharFormat>

#include <vector>

class QTextCursor;
class QTextDocument;

// A line of a plain file far longer than a screen is wide costs its window dearly: Qt lays a
// paragraph out whole, on opening and again at each key typed in it, and a paragraph of a few
// hundred thousand characters without a space takes seconds (the time grows with the square
// of its length). Such a line is shown broken into lines of a length that lays out in a
// moment, at a break the person chooses. The breaks are the document's own paragraph breaks,
// marked in their character format (TextDocumentBridge::DisplayBreakProperty): they are no
// characters of the text, and saving, autosaving, copying and the text read from the document
// leave them out.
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

// The length of the longest line of the text (lines end with line feeds).
qsizetype longestLine(QStringView text);

// Where breaks are shown in the text: the positions, in the text as it is, of the characters
// that start a shown line, ascending. Lines up to LongLine characters get none.
std::vector<qsizetype> breaksIn(QStringView text, Choice choice);

// The text with a line feed put before each of the positions: the characters of the document
// that shows it.
QString withBreaks(QStringView text, const std::vector<qsizetype> &breaks);

// Marks the paragraph breaks of the document that stand where withBreaks put line feeds for
// `breaks` as shown only. The document holds the text withBreaks made.
void mark(QTextDocument *document, const std::vector<qsizetype> &breaks);

// Whether the document shows any break that is not in its text.
bool any(const QTextDocument &document);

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

} // namespace DisplayBreaks
