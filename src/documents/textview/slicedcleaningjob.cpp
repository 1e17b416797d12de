#include "src/documents/textview/slicedcleaningjob.h"

#include "src/documents/document/documenttextsnapshot.h"
#include "src/documents/textview/displaybreaks.h"
#include "src/engine/core/icleanerlibrary.h"

#include <QElapsedTimer>
#include <QTextCursor>

#include <algorithm>

namespace
{

// Never more characters read or put in at once than this.
constexpr qsizetype ApplyingChunkLength = 64 * 1024;
// Changes of a plain text this close within a line go in as one: fewer changes for the document
// to take, undo and redo, for a few characters taken out and put in again.
constexpr qsizetype JoinedEditsGap = 32;
// Rich text costs more per character going in (paragraph styles, runs): its chunks are smaller.
constexpr qsizetype RichApplyingChunkLength = 8 * 1024;

// Removes the next chunk of the `removed` characters from `position` on, which go from their
// start; `gone` counts those gone so far. No chunk ends inside a surrogate pair.
void removeChunk(QTextCursor &cursor, qsizetype position, qsizetype removed, qsizetype &gone)
{
    qsizetype length = qMin(ApplyingChunkLength, removed - gone);
    if (length < removed - gone
        && cursor.document()->characterAt(int(position + length - 1)).isHighSurrogate())
        ++length;
    cursor.setPosition(int(position));
    cursor.setPosition(int(position + length), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    gone += length;
}

// Tables, lists and pictures: what a text keeps as it is only when it goes into a document whole.
bool hasStructure(const vx::AttributedString &text)
{
    bool found = false;
    const vx::Range all { 0, text.length() };
    text.enumerateAttribute(QString::fromLatin1(vx::AttachmentAttributeName), all,
        [&](const QVariant &value, vx::Range, bool *stop) {
            found = value.isValid();
            *stop = found;
        });
    if (found)
        return true;
    text.enumerateAttribute(QString::fromLatin1(vx::ParagraphStyleAttributeName), all,
        [&](const QVariant &value, vx::Range, bool *stop) {
            if (value.canConvert<vx::ParagraphStyle>()) {
                const vx::ParagraphStyle style = value.value<vx::ParagraphStyle>();
                found = !style.textBlocks.isEmpty() || !style.textLists.isEmpty();
            }
            *stop = found;
        });
    return found;
}

} // namespace

SlicedCleaningJob::SlicedCleaningJob(const QString &token, const QString &name,
    const QList<vx::Range> &ranges, bool rich, QTextDocument *source)
    : token(token)
    , name(name)
    , ranges(ranges)
    , shown(*source)
    , reading(true)
    , rich(rich)
{
    for (const vx::Range &range : ranges)
        textRanges.append(shown.toText(range));
    if (rich) {
        reader = std::make_unique<vx::TextDocumentBridge::DocumentTextReader>(*source);
        readFrom = source;
    }
}

bool SlicedCleaningJob::readSlice(QTextDocument *source, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    if (rich) {
        // Whole paragraphs, a slice of them per turn of the event loop.
        if (!reader->readFor(milliseconds))
            return false;
        // What was read is put together on the worker: that needs the document no more.
        documentLength = qMax(0, source->characterCount() - 1);
        reading = false;
        return true;
    }
    // A plain view has one set of attributes, which cleaning cannot change here: the characters
    // alone are taken, far faster than the attributed text, and a chunk at a time, a slice of
    // them per turn of the event loop, since a long text takes longer than a turn may.
    const qsizetype start = ranges.constFirst().location;
    const qsizetype end = ranges.constLast().end();
    if (text.isNull()) {
        // A text that has not changed since it was opened needs no reading.
        const QString known = DocumentTextSnapshot::of(source);
        if (!known.isNull())
            text = known.mid(start, end - start);
        else
            text.reserve(end - start);
    }
    QTextCursor cursor(source);
    while (start + text.size() < end) {
        const qsizetype from = start + text.size();
        cursor.setPosition(int(from));
        cursor.setPosition(int(qMin(end, from + 4 * ApplyingChunkLength)), QTextCursor::KeepAnchor);
        text.append(cursor.selectedText());
        if (clock.elapsed() >= milliseconds)
            break;
    }
    if (start + text.size() < end)
        return false;
    reading = false;
    return true;
}

void SlicedCleaningJob::clean(CleanerLibrary &library)
{
    if (cancelled)
        return;
    if (!text.isNull()) {
        // The characters read hold the breaks the document only shows; what is cleaned does not.
        if (!shown.isEmpty())
            text = shown.textOf(text, ranges.constFirst().location);
        text.replace(QChar::ParagraphSeparator, u'\n');
        const qsizetype start = textRanges.constFirst().location;
        for (const vx::Range &range : std::as_const(textRanges)) {
            originals.append(text.mid(range.location - start, range.length));
            pieces.append(vx::AttributedString(originals.constLast()));
        }
        text.clear();
    }
    QList<vx::AttributedString> richOriginals;
    if (rich) {
        richText = reader->takeText();
        reader.reset();
        for (const vx::Range &range : std::as_const(textRanges)) {
            pieces.append(
                richText.attributedSubstring(range.intersection({ 0, richText.length() })));
        }
        richOriginals = pieces;
    }
    pieces = library.cleanRTFArray(pieces, token);
    if (rich) {
        // Where the text read holds what the document does not show as characters (the
        // blocks around a table, pictures), or the text holds what only a whole new text
        // keeps, the cleaned pieces go in whole.
        const bool piecewise = richText.length() == documentLength - shown.count()
            && pieces.size() == ranges.size()
            && std::none_of(richOriginals.cbegin(), richOriginals.cend(), hasStructure)
            && std::none_of(pieces.cbegin(), pieces.cend(), hasStructure);
        richText = {};
        if (!piecewise)
            return;
        byEdits = true;
        QList<TextEdits::AttributedEdit> inText;
        for (qsizetype i = 0; i < ranges.size() && !cancelled; ++i) {
            for (const TextEdits::AttributedEdit &whole :
                TextEdits::paragraphsBetween(richOriginals[i], pieces[i])) {
                TextEdits::AttributedEdit edit
                    = TextEdits::narrowedInParagraph(richOriginals[i], whole);
                edit.position += textRanges[i].location;
                inText.append(std::move(edit));
            }
        }
        paragraphEdits = inDocument(inText);
        return;
    }
    if (originals.isEmpty() || pieces.size() != ranges.size())
        return;
    byEdits = true;
    // One piece, the usual case, is shared, not copied: appended to a null string.
    for (const vx::AttributedString &piece : std::as_const(pieces))
        cleaned.append(piece.string());
    qsizetype into = 0;
    for (qsizetype i = 0; i < ranges.size() && !cancelled; ++i) {
        const QString &original = originals[i];
        const QString &cleanedPiece = pieces[i].string();
        QList<TextEdits::Span> pieceEdits = TextEdits::joinedWithinLines(original,
            TextEdits::cutAtKeptLineFeeds(
                original, cleanedPiece, TextEdits::spansBetween(original, cleanedPiece)),
            JoinedEditsGap);
        for (TextEdits::Span &edit : pieceEdits) {
            edit.position += textRanges[i].location;
            edit.into += into;
        }
        pieceEdits = inDocument(pieceEdits);
        if (edits.isEmpty())
            edits = std::move(pieceEdits);
        else
            edits.append(pieceEdits);
        into += cleanedPiece.size();
    }
    originals.clear();
}

bool SlicedCleaningJob::applySlice(QTextCursor &cursor, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    QTextDocument *document = cursor.document();
    const auto left
        = [&clock, milliseconds] { return int(qMax<qint64>(0, milliseconds - clock.elapsed())); };
    // A change that went in is followed by the breaks the paragraphs it reaches into need, no
    // earlier than its start: the changes still to come lie before it, and keep their places.
    const auto changed = [this](qsizetype position, qsizetype length) {
        breaking = true;
        breakFrom = int(position);
        breakTo = int(position + length);
    };
    // Each change from the last to the first, so that the places of those still to come hold:
    // its new text goes in after its old text, a chunk at a time, and then the old text goes
    // from its start, which leaves the waiting cursor where it is.
    while ((nextEdit >= 0 || breaking) && rich) {
        if (breaking) {
            breaking = !DisplayBreaks::breakLongParagraphs(document, breakFrom, breakTo, left());
        } else if (applyParagraphEditChunk(cursor)) {
            const TextEdits::AttributedEdit &edit = paragraphEdits.at(nextEdit);
            changed(edit.position, edit.inserted.length());
            --nextEdit;
        }
        if (clock.elapsed() >= milliseconds)
            break;
    }
    while ((nextEdit >= 0 || breaking) && !rich) {
        if (breaking) {
            breaking = !DisplayBreaks::breakLongParagraphs(document, breakFrom, breakTo, left());
            if (clock.elapsed() >= milliseconds)
                break;
            continue;
        }
        const TextEdits::Span &edit = edits.at(nextEdit);
        const QStringView inserted = QStringView(cleaned).sliced(edit.into, edit.inserted);
        if (insertedLength < inserted.size()) {
            const qsizetype length
                = TextEdits::chunkLength(inserted, insertedLength, ApplyingChunkLength);
            cursor.setPosition(int(edit.position + edit.removed + insertedLength));
            cursor.insertText(inserted.sliced(insertedLength, length).toString(),
                DisplayBreaks::insertionFormat(cursor));
            insertedLength += length;
        } else if (removedLength < edit.removed) {
            removeChunk(cursor, edit.position, edit.removed, removedLength);
        }
        if (insertedLength == inserted.size() && removedLength == edit.removed) {
            changed(edit.position, edit.inserted);
            --nextEdit;
            insertedLength = 0;
            removedLength = 0;
        }
        if (clock.elapsed() >= milliseconds)
            break;
    }
    return nextEdit < 0 && !breaking;
}

bool SlicedCleaningJob::applyParagraphEditChunk(QTextCursor &cursor)
{
    // The old paragraphs go first, a chunk at a time from their start; then the new ones go in
    // at their place, a chunk at a time, each chunk ending before a paragraph break where it
    // holds one, so that the next goes on with that break as the whole text would.
    const TextEdits::AttributedEdit &edit = paragraphEdits.at(nextEdit);
    if (edit.inParagraph) {
        // Characters within a paragraph: the new ones after the old, which then go, so that
        // they go into the paragraph and it keeps its format.
        if (insertedLength < edit.inserted.length()) {
            const qsizetype length = TextEdits::chunkLength(
                edit.inserted.string(), insertedLength, RichApplyingChunkLength);
            cursor.setPosition(int(edit.position + edit.removed + insertedLength));
            vx::TextDocumentBridge::insert(
                edit.inserted.attributedSubstring({ insertedLength, length }), cursor);
            insertedLength += length;
        } else if (removedLength < edit.removed) {
            removeChunk(cursor, edit.position, edit.removed, removedLength);
        }
    } else if (removedLength < edit.removed) {
        removeChunk(cursor, edit.position, edit.removed, removedLength);
    } else if (insertedLength < edit.inserted.length()) {
        const QString &inserted = edit.inserted.string();
        qsizetype length
            = TextEdits::chunkLength(inserted, insertedLength, RichApplyingChunkLength);
        if (insertedLength + length < inserted.size()) {
            qsizetype cut = insertedLength + length - 1;
            while (cut > insertedLength && !TextEdits::isParagraphBreak(inserted[cut]))
                --cut;
            if (cut > insertedLength)
                length = cut - insertedLength;
        }
        cursor.setPosition(int(edit.position + insertedLength));
        vx::TextDocumentBridge::insert(
            edit.inserted.attributedSubstring({ insertedLength, length }), cursor);
        insertedLength += length;
    }
    if (removedLength < edit.removed || insertedLength < edit.inserted.length())
        return false;
    insertedLength = 0;
    removedLength = 0;
    return true;
}

QList<vx::Range> SlicedCleaningJob::cleanedRanges(const QTextDocument &document) const
{
    // Where the pieces are in the text, and so, past the breaks it shows now, in the document.
    const DisplayBreaks::Positions shownNow(document);
    QList<vx::Range> cleanedRanges;
    qsizetype shift = 0;
    for (qsizetype i = 0; i < textRanges.size(); ++i) {
        cleanedRanges.append(
            shownNow.toDocument({ textRanges[i].location + shift, pieces[i].length() }));
        shift += pieces[i].length() - textRanges[i].length;
    }
    return cleanedRanges;
}

namespace
{

// Calls `part` with each part, in the document, of the edit that removes the `removed`
// characters of the text from `position` on: a part between each two breaks the document shows
// inside them (all of them as one part unless `cut`), and the place in `inserted` of the new
// characters that go there, shared out in proportion, never inside a surrogate pair.
template <typename Part>
void forEachPart(const DisplayBreaks::Positions &shown, qsizetype position, qsizetype removed,
    QStringView inserted, bool cut, const Part &part)
{
    std::vector<qsizetype> cuts;
    if (cut)
        cuts = shown.cutsInside({ position, removed });
    cuts.push_back(position + removed);
    qsizetype from = position;
    qsizetype insertedFrom = 0;
    for (const qsizetype at : cuts) {
        qsizetype insertedTo = inserted.size();
        if (at != position + removed) {
            insertedTo = qBound<qsizetype>(insertedFrom,
                qsizetype(double(inserted.size()) * double(at - position) / double(removed)),
                inserted.size());
            if (insertedTo > 0 && insertedTo < inserted.size()
                && inserted[insertedTo - 1].isHighSurrogate())
                ++insertedTo;
        }
        part(shown.toDocument(vx::Range::fromBounds(from, at)),
            vx::Range::fromBounds(insertedFrom, insertedTo));
        from = at;
        insertedFrom = insertedTo;
    }
}

} // namespace

QList<TextEdits::Span> SlicedCleaningJob::inDocument(const QList<TextEdits::Span> &spans) const
{
    if (shown.isEmpty())
        return spans;
    QList<TextEdits::Span> placed;
    placed.reserve(spans.size());
    for (const TextEdits::Span &span : spans) {
        forEachPart(shown, span.position, span.removed,
            QStringView(cleaned).sliced(span.into, span.inserted), true,
            [&](vx::Range removed, vx::Range inserted) {
                placed.append({ removed.location, removed.length, span.into + inserted.location,
                    inserted.length });
            });
    }
    return placed;
}

QList<TextEdits::AttributedEdit> SlicedCleaningJob::inDocument(
    const QList<TextEdits::AttributedEdit> &edits) const
{
    if (shown.isEmpty())
        return edits;
    QList<TextEdits::AttributedEdit> placed;
    placed.reserve(edits.size());
    for (const TextEdits::AttributedEdit &edit : edits) {
        // Whole paragraphs go out with the breaks shown in them, and are broken again once in.
        forEachPart(shown, edit.position, edit.removed, edit.inserted.string(), edit.inParagraph,
            [&](vx::Range removed, vx::Range inserted) {
                TextEdits::AttributedEdit part;
                part.position = removed.location;
                part.removed = removed.length;
                part.inserted = edit.inserted.attributedSubstring(inserted);
                part.inParagraph = edit.inParagraph;
                placed.append(std::move(part));
            });
    }
    return placed;
}
