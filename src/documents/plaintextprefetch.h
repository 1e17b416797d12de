#pragma once

#include "src/documents/plaintextcodec.h"

#include "platform/core/attributedstring.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTextDocument;
class QThread;

// Plain-text files as documents take them, read, decoded and made into a document on a worker
// thread ahead of their documents, so that the window's thread only takes the result over. The
// application opens a file handed to it half a second after it gets it, and the open panel's
// files open when they are ready; a long file is read meanwhile.
namespace PlainTextPrefetch
{

// A plain-text file as a document takes it.
struct Read {
    StringEncoding encoding = 0;
    // The byte-order mark the file started with, written again when it is saved.
    QByteArray byteOrderMark;
    // The format of the text's first line break (-1 when it has none); every break of that
    // format is a line feed in the text.
    qint64 lineFormat = -1;
    // The text as one run in the font: either a finished plain document (the font its
    // default, its layout a PlainTextLayout), handed to the thread it was asked for, or the
    // attributed string.
    std::unique_ptr<QTextDocument> document;
    vx::AttributedString text;
};

// Reads the file on the calling thread: bytes, decoding (the chosen encoding after a byte-order
// mark, else found), line format, then the text with line feeds in the font. With
// `documentFor` the text comes as a document handed to that thread. Empty, with an error
// naming the file and the reason, when it cannot be read or decoded; empty without one when
// `cancelled` was set meanwhile.
std::optional<Read> readFile(const QString &path, StringEncoding chosen, const QFont &font,
    QThread *documentFor, vx::Error *error = nullptr,
    const std::atomic_bool *cancelled = nullptr);

// Starts reading the file as a document in the plain font of the settings, on a worker, when
// its type is plain text (or `anyType`) and it is not being read already with that encoding.
// `ready` then runs on the thread of `context` (which outlives the reading) once the worker is
// done, whether it succeeded or not; at once when it is done already.
void start(const QString &path, StringEncoding chosen = NoStringEncoding, bool anyType = false,
    QObject *context = nullptr, std::function<void()> ready = {});

// The reading of a file started here, once the worker is done (waiting for it when it is not),
// provided it was started with that encoding and font and the file is still the one it read:
// the same size and modification time. Empty when the file was not started, changed since, or
// could not be read; `error` then says why when the reading failed, and the caller may read it
// itself. The file is forgotten either way.
std::optional<Read> take(const QString &path, StringEncoding chosen, const QFont &font,
    vx::Error *error = nullptr);

// Whether a reading of the file was started and not yet taken.
bool isPending(const QString &path);

// Forgets the file: its worker stops at its next stage and what it read is dropped.
void cancel(const QString &path);

} // namespace PlainTextPrefetch
