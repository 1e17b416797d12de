#pragma once

#include "src/documents/textview/displaybreaks.h"
#include "src/documents/textview/textedits.h"

#include "platform/core/attributedstring.h"
#include "platform/core/range.h"
#include "platform/gui/textdocumentbridge.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QThread>

#include <atomic>
#include <memory>

class CleanerLibrary;
class QTextCursor;
class QTimer;

// A cleaning of a long text, worked a slice at a time so that the event loop keeps turning:
// the text is read a slice per turn, cleaned on a worker thread into the changes that make the
// cleaned text of it, and the changes go in a slice per turn, from the last to the first. The
// text view that runs it decides when each slice is taken, and keeps what lies around it: the
// history, the selection, the progress window and whether the result may go in at all.
class SlicedCleaningJob
{
public:
    // Cleans `ranges` (sorted, not overlapping, places in the document) of `source`; a rich
    // view reads the whole text with its attributes, a plain one the characters of the ranges
    // alone. What is cleaned is the text: the breaks the document only shows are left out, and
    // stay where the cleaning leaves the characters around them.
    SlicedCleaningJob(const QString &token, const QString &name, const QList<vx::Range> &ranges,
        bool rich, QTextDocument *source);

    // Reads on for about `milliseconds` (whole paragraphs of a rich text, chunks of a plain
    // one); true once the text is read. The document must not change meanwhile.
    bool readSlice(QTextDocument *source, int milliseconds);
    // Cleans what was read, on the worker thread: the cleaned pieces, and the changes that
    // make them when they can go in a slice at a time (byEdits). Stops early once cancelled.
    void clean(CleanerLibrary &library);
    // Puts the changes in by `cursor` for about `milliseconds`, the next one (counting down
    // from nextEdit) first, each followed by the shown breaks that a paragraph it made too long
    // needs; true once they are all in.
    bool applySlice(QTextCursor &cursor, int milliseconds);
    // Where the cleaned pieces are in the document, once in it.
    QList<vx::Range> cleanedRanges(const QTextDocument &document) const;

    QString token;
    QString name;
    // The ranges in the document, and the same in its text.
    QList<vx::Range> ranges;
    QList<vx::Range> textRanges;
    DisplayBreaks::Positions shown;
    // What is cleaned, and then what it became.
    QList<vx::AttributedString> pieces;
    // In a plain view: the characters of the pieces before cleaning, and then the changes that
    // make the cleaned text of them, by places in the document and in `cleaned`, the cleaned
    // pieces one after the other.
    QStringList originals;
    QList<TextEdits::Span> edits;
    QString cleaned;
    // In a plain view: the characters of the document from the first range to the end of the
    // last, read before the worker starts while `reading` is set.
    QString text;
    bool reading = false;
    // In a rich view: the whole text with its attributes, read a few paragraphs at a time,
    // and the length of the document it was read from. Cleaned, the pieces differ from
    // what was read by changes of whole paragraphs, put in as `paragraphEdits` (by places in
    // the document) when the text holds no tables, lists or pictures, which only a whole new
    // text keeps as they are.
    bool rich = false;
    std::unique_ptr<vx::TextDocumentBridge::DocumentTextReader> reader;
    QPointer<QTextDocument> readFrom;
    vx::AttributedString richText;
    qsizetype documentLength = 0;
    QList<TextEdits::AttributedEdit> paragraphEdits;
    // The changes go in from the last to the first, a slice at a time: the next one to go in
    // (counting down), how much of its new text is in, and how much of its old text is gone.
    qsizetype nextEdit = -1;
    qsizetype insertedLength = 0;
    qsizetype removedLength = 0;
    bool byEdits = false;
    // The paragraphs a change that went in reaches into, to be broken where it made them too
    // long to lay out at each key (DisplayBreaks), before the next change goes in.
    bool breaking = false;
    int breakFrom = 0;
    int breakTo = 0;
    // Set once cancelled: the worker stops early, and its result is dropped.
    std::atomic_bool cancelled { false };

    // What the view that runs the cleaning keeps of it: whether its changes are going in, and
    // whether the change of the text it hears of is its own; where they go, and its history.
    bool applying = false;
    bool ownChange = false;
    QPointer<QTextDocument> document;
    int stepsBefore = 0;
    // Qt's undo commands once the last slice went in; -1 before the first.
    int stepsAfterSlice = -1;
    // Set when the text changes while it is cleaned: the result is then dropped.
    bool textChanged = false;
    QMetaObject::Connection changes;
    bool wasReadOnly = false;
    QPointer<QThread> thread;
    QTimer *progressTimer = nullptr;
    QPointer<QProgressDialog> progress;
    // Where the cleaned pieces are once in the text.
    QList<vx::Range> result;

private:
    // Takes the next step of the rich change that goes in, by `cursor`; true once it is all in.
    bool applyParagraphEditChunk(QTextCursor &cursor);
    // The edits, found by places in the text, by places in the document: each cut where the
    // document shows a break inside what it removes (its new characters shared out in
    // proportion), so that the shown breaks stay.
    QList<TextEdits::Span> inDocument(const QList<TextEdits::Span> &spans) const;
    QList<TextEdits::AttributedEdit> inDocument(
        const QList<TextEdits::AttributedEdit> &edits) const;
};
