#pragma once

#include "src/documents/codecs/plaintextcodec.h"
#include "src/documents/textview/displaybreaks.h"

#include "platform/core/attributedstring.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QTextDocument;
class QThread;

// How a file is read; the open panel sets both for the files it opens.
struct DocumentReadOptions {
    // Applied to plain text after a byte-order mark and before any guess; NoStringEncoding
    // leaves the encoding to be found.
    StringEncoding encoding = NoStringEncoding;
    // RTF files are read as plain text: their source shows.
    bool ignoreRichText = false;
    // How lines too long to lay out at each key are shown (DisplayBreaks); a document read
    // again keeps the choice its person made.
    DisplayBreaks::Choice longLines = DisplayBreaks::Choice::Ask;
    bool operator==(const DocumentReadOptions &) const = default;
};

// Files as documents take them (plain text, RTF, RTFD, Word), read, decoded or parsed and made
// into a document on a worker thread ahead of their documents, so that the window's thread only
// takes the result over. The application opens a file handed to it half a second after it gets
// it, the open panel's and dropped files open when they are ready, and Revert to Saved takes
// its file the same way; a long file is read meanwhile.
namespace DocumentPrefetch
{

// A file as a document takes it.
struct Read {
    // Rich text (RTF, RTFD, Word) or plain text.
    bool rich = false;
    // Plain text: the encoding, the byte-order mark the file started with (written again when
    // it is saved), and the format of the text's first line break (-1 when it has none);
    // every break of that format is a line feed in the text.
    StringEncoding encoding = 0;
    QByteArray byteOrderMark;
    qint64 lineFormat = -1;
    // Lines too long to lay out at each key: how they are shown broken (Ask when a plain text
    // has none), and where, in the text, the breaks stand that are only shown.
    DisplayBreaks::Choice longLines = DisplayBreaks::Choice::Ask;
    std::vector<qsizetype> displayBreaks;
    // Rich text: the document attributes of an RTF or RTFD file (paper size, margins, ...),
    // and what the reading of a Word file left out.
    QVariantMap documentAttributes;
    QStringList leftOut;
    // The pictures an RTF or RTFD file refers to that its text leaves out, by name.
    QStringList leftOutPictures;
    // The text: either a finished document (its default font the font asked for; a plain one
    // has one run in that font and a PlainTextLayout), handed to the thread it was asked for,
    // or the attributed string.
    std::unique_ptr<QTextDocument> document;
    vx::AttributedString text;
};

// Asks the person how the lines of a file that are too long to lay out at each key are to be
// shown broken (DisplayBreaks), on the application's thread; a reading on a worker waits for
// the answer. Without one set, such lines are broken at spaces.
using LongLineQuestion
    = std::function<DisplayBreaks::Choice(const QString &path, qsizetype longest)>;
void setLongLineQuestion(LongLineQuestion question);

// The error of a reading the person declined (in the platform's file domain).
bool isDeclined(const vx::Error &error);

// While one lives on a thread, readFile there reads nothing and fails at once with an error
// isNotReadAhead knows. The window's thread takes what the workers read under one: a file no
// worker read as it is now (it changed since, or the settings did) goes back to a worker,
// rather than be read, whatever its size, or given to the Word helper, on that thread.
class ReadAheadOnly
{
public:
    ReadAheadOnly();
    ~ReadAheadOnly();
    ReadAheadOnly(const ReadAheadOnly &) = delete;
    ReadAheadOnly &operator=(const ReadAheadOnly &) = delete;

private:
    bool m_outer;
};

// The error of a reading refused under ReadAheadOnly; it names the file as one that changed
// while it was being opened.
bool isNotReadAhead(const vx::Error &error);

// Reads the file as the type on the calling thread by the first rule the type conforms to:
// RTFD, Word, RTF (unless its rich text is ignored), plain text (bytes, decoding with the
// chosen encoding after a byte-order mark, else found, line format, then the text with line
// feeds in the font). With `documentFor` the text comes as a document handed to that thread.
// Empty, with an error naming the file and the reason, when it cannot be read; empty without
// one when `cancelled` was set meanwhile.
std::optional<Read> readFile(const QString &path, const QString &type,
    const DocumentReadOptions &options, const QFont &font, QThread *documentFor,
    vx::Error *error = nullptr, const std::atomic_bool *cancelled = nullptr);

// The font a document of the type read with the options starts in: the plain or the rich font
// of the settings.
QFont fontFor(const QString &type, const DocumentReadOptions &options);

// Starts reading the file as a document of its type (Document::typeForFile, or `type`
// when given) on a worker, when documents read its type (plain or rich text; any type with
// `anyType`) and it is not being read already with those options. `ready` then runs on the thread
// of `context` (which outlives the reading) once the worker is done, whether it succeeded or not;
// at once when it is done already.
void start(const QString &path, const DocumentReadOptions &options = {}, bool anyType = false,
    QObject *context = nullptr, std::function<void()> ready = {}, const QString &type = {});

// The reading of a file started here, once the worker is done (waiting for it when it is not),
// provided it was started as that type, with those options and font, and the file is still the
// one it read: the same size and modification time. Empty when the file was not started,
// changed since, or could not be read. When the reading failed (or the person declined it),
// `error` says why, and the file is not to be read again by the caller: what failed on the
// worker, or took it too long, would do the same on the caller's thread, which is the
// window's. The file is forgotten either way.
std::optional<Read> take(const QString &path, const QString &type,
    const DocumentReadOptions &options, const QFont &font, vx::Error *error = nullptr);

// Whether a reading of the file was started and not yet taken.
bool isPending(const QString &path);

// Forgets the file: its worker stops at its next stage and what it read is dropped.
void cancel(const QString &path);

} // namespace DocumentPrefetch
