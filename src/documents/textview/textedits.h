#pragma once

#include "platform/core/attributedstring.h"

#include <QList>
#include <QString>
#include <QStringView>

// A long text that a cleaner changed here and there is put back into its document as the
// changes alone, not as a whole new text: a QTextDocument pays for every paragraph a change
// inserts or removes, in the change and again in its undo and redo, so ten megabytes in which
// a few spaces went cost a hundred times less this way.
namespace TextEdits
{

// The characters from `position` on, `removed` long, of the text before any change become
// `inserted`.
struct Edit {
    qsizetype position = 0;
    qsizetype removed = 0;
    QString inserted;
    bool operator==(const Edit &) const = default;
};

// Where the characters before[position, position + removed) became after[into, into + inserted):
// an edit that names its new characters by their place in the new text, so that finding the
// edits of a long text copies none of it.
struct Span {
    qsizetype position = 0;
    qsizetype removed = 0;
    qsizetype into = 0;
    qsizetype inserted = 0;
    bool operator==(const Span &) const = default;
};

// How many characters of `text` from `from` on the next chunk takes: at most `most`, and never
// half of a surrogate pair.
qsizetype chunkLength(QStringView text, qsizetype from, qsizetype most);

// Changes that turn `before` into `after`, in text order, apart from each other. The lines
// (each with its line feed) the two have in common in the same order stay; within a run of
// changed lines, so do the characters both have in the same order, as far as the two agree
// again within a few characters (a long run is one change, less what it starts and ends with
// in both). Lines are matched again after a change within a few lines either way; further
// apart, the lines between count as changed, which is still right, only larger. No change
// starts or ends inside a surrogate pair.
QList<Span> spansBetween(QStringView before, QStringView after);
QList<Edit> between(QStringView before, QStringView after);

// The changes with each one that goes over line feeds both of its texts keep, in the same number,
// cut at those into one change a line, each without the characters its two lines start and end
// with alike; lines left as they were are no change. A document pays far more for a paragraph
// taken out and put in again than for characters within one: a text changed in every line
// (made upper case, say) goes in, and is undone and redone, without a paragraph break touched.
QList<Span> cutAtKeptLineFeeds(QStringView before, QStringView after, const QList<Span> &spans);

// The changes with each run of them inside one line joined into one where no more than `gap`
// characters keep them apart, those characters then removed and inserted again. A document pays
// for each change it takes, undoes and redoes: a line changed word by word is one change this
// way; no change goes over a line feed it did not already cover.
QList<Span> joinedWithinLines(QStringView before, const QList<Span> &spans, qsizetype gap);

// The changes with their new characters taken out of `after`.
QList<Edit> withInsertedText(QStringView after, const QList<Span> &spans);

// `text` with the edits made: what a document holding `text` holds once they are applied.
QString applied(QStringView text, const QList<Edit> &edits);

// Whether a QTextDocument turns the character into a paragraph break.
bool isParagraphBreak(QChar c);

// A run of whole paragraphs of a text with attributes that becomes `inserted`: from the break
// before its first paragraph (or the start of the text), `removed` long, up to the break after
// its last one (or the end of the text), which stays.
struct AttributedEdit {
    qsizetype position = 0;
    qsizetype removed = 0;
    vx::AttributedString inserted;
    // Inside one paragraph, with no break on either side: the new characters go in after the
    // old ones, which then go, so that they go into the paragraph and it keeps its format.
    bool inParagraph = false;
};

// How many characters of `text` from `from` on the next chunk takes: at most `most`, and never
// half of a surrogate pair.
qsizetype chunkLength(QStringView text, qsizetype from, qsizetype most);

// Changes that turn `before` into `after`, characters and attributes alike: the changes
// `between` finds in the characters, and the stretches where the characters stayed but their
// attributes did not, each widened to the paragraphs it touches. Changes that share a paragraph
// are one; those in paragraphs apart stay apart. In text order.
QList<AttributedEdit> paragraphsBetween(
    const vx::AttributedString &before, const vx::AttributedString &after);

// The edit of `before` cut down to what changed, where that lies inside one paragraph, holds no
// paragraph break and no half of a surrogate pair, and leaves the paragraph's style as it was:
// the characters the edit starts and ends with alike, attributes and all, stay. A document takes
// such a change (see AttributedEdit::inParagraph), and undoes and redoes it, as characters
// alone, far more cheaply than a paragraph taken out and put in again. Any other edit comes back
// as it is.
AttributedEdit narrowedInParagraph(const vx::AttributedString &before, const AttributedEdit &edit);

} // namespace TextEdits
