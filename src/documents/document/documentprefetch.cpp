/*
 * Reads document files ahead on worker threads and hands each result over once. start() puts a job
 * in a table keyed by path and runs readFile on a detached thread, which reads plain text or rich
 * text and can build the QTextDocument there too. When the worker ends, it sets the result and
 * queues the callbacks of those waiting; take() then removes the job and gives out its result if
 * type, options, font and file still match. The table has no lock, so start, take, isPending and
 * cancel belong on one thread; the worker touches its job alone.
 */
#include "src/documents/document/documentprefetch.h"

#include "src/documents/codecs/wordcodec.h"
#include "src/documents/document/document.h"
#include "src/documents/document/documenttextsnapshot.h"
#include "src/documents/document/offthreaddocument.h"
#include "src/documents/textview/plaintextlayout.h"

#include "common/foundation/lineconverter.h"
#include "platform/core/attributes.h"
#include "platform/core/contenttypes.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTextDocument>
#include <QThread>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace DocumentPrefetch
{

namespace
{

    namespace ct = vx::ContentTypes;

    const QString ErrorDomain = QStringLiteral("NSCocoaErrorDomain");
    // A domain of its own lets isNotReadAhead tell this refusal from a real failure to read the
    // file.
    const QString ReadAheadErrorDomain = QStringLiteral("VXDocumentReadAheadErrorDomain");
    constexpr qint64 NotReadAheadError = 1;
    // The platform's file-domain codes.
    constexpr qint64 FileReadUnknownError = 256;
    constexpr qint64 FileReadCorruptFileError = 259;

    bool conforms(const QString &type, const char *parent)
    {
        return ct::conformsTo(type, QString::fromLatin1(parent));
    }

    QString quotedName(const QString &path)
    {
        return QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName());
    }

    vx::Error fileError(qint64 code, const QString &path, const QString &description)
    {
        return vx::Error(ErrorDomain, code,
            QVariantMap { { QString::fromLatin1(vx::LocalizedDescriptionKey), description },
                { QString::fromLatin1(vx::FilePathErrorKey), path } });
    }

    // What a file looked like at one moment. Two stamps that differ mean that the file changed
    // between them.
    struct Stamp {
        // Stays -1 for a file that does not exist, which the worker in start() tests before it
        // reads.
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp &) const = default;
    };

    Stamp stampOf(const QString &path)
    {
        const QFileInfo info(path);
        return info.exists() ? Stamp { info.size(), info.lastModified() } : Stamp {};
    }

    // The size is taken in points. Qt answers -1 for a font sized in pixels, so the font passed in
    // must have a point size.
    vx::Font fontAttribute(const QFont &font)
    {
        vx::Font value;
        value.family = font.family();
        value.pointSize = font.pointSizeF();
        value.bold = font.bold();
        value.italic = font.italic();
        value.fixedPitch = font.fixedPitch();
        return value;
    }

    // Replaces every break of the format by a line feed.
    QString withLineFeeds(QString text, qint64 format)
    {
        // Breaks of other kinds stay as they are. Only the CRLF case shortens the text: "a\r\nb"
        // has four characters and becomes "a\nb" with three, while the other cases swap one
        // character for one.
        switch (format) {
        case LineFormatCR:
            text.replace(u'\r', u'\n');
            break;
        case LineFormatCRLF:
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            break;
        case LineFormatLineSeparator:
            text.replace(QChar::LineSeparator, u'\n');
            break;
        case LineFormatParagraphSeparator:
            text.replace(QChar::ParagraphSeparator, u'\n');
            break;
        default:
            break;
        }
        return text;
    }

    // What a worker leaves behind: a read, an error, or neither when the reading was cancelled or
    // the file did not exist.
    struct Result {
        Stamp stamp;
        std::optional<Read> read;
        vx::Error error;
    };

    // One file being read: the worker's result and who waits to hear of it.
    struct Job {
        // Type, options and font are set before the worker starts and not changed after, so both
        // threads read them without the mutex.
        QString type;
        DocumentReadOptions options;
        QFont font;
        // Set by the thread that owns the table and polled by the worker between its steps, so a
        // cancelled reading stops at the next check rather than at once.
        std::atomic_bool cancelled { false };
        std::shared_future<std::shared_ptr<Result>> result;
        // Guards done and waiters, which the worker and a second start() for the same file may
        // reach at the same time.
        std::mutex mutex;
        bool done = false;
        std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiters;
        // Someone waits for the reading (an opening with its busy cursor and Cancel): it is
        // kept however long it takes, until it is taken or cancelled.
        bool awaited = false;
        QElapsedTimer age;
    };

    // What no document took within this time, and no one waits for, was not wanted after all.
    constexpr qint64 ForgetAfterMs = 60'000;

    QHash<QString, std::shared_ptr<Job>> &pending()
    {
        static QHash<QString, std::shared_ptr<Job>> files;
        return files;
    }

    // Runs only at the beginning of start(), not on a timer. A job nobody awaits that began at 0 s
    // is still there at 90 s if no start() came in between, while a start() at 61 s removes it.
    void forgetOldOnes()
    {
        QHash<QString, std::shared_ptr<Job>> &files = pending();
        for (auto it = files.begin(); it != files.end();) {
            if (!it.value()->awaited && it.value()->age.hasExpired(ForgetAfterMs)) {
                it.value()->cancelled = true;
                it = files.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The call is queued, so ready runs later from the event loop of the context's thread and
    // never inside start() or while a job's mutex is held. A context already deleted hears
    // nothing.
    void tell(QObject *context, const std::function<void()> &ready)
    {
        if (context && ready)
            QMetaObject::invokeMethod(context, ready, Qt::QueuedConnection);
    }

    // Makes the path absolute so that a relative and an absolute spelling can share a job.
    // Symbolic links are not resolved: a link and its target have separate entries.
    QString canonicalPath(const QString &path)
    {
        return QFileInfo(path).absoluteFilePath();
    }

} // namespace

namespace
{

    LongLineQuestion &longLineQuestion()
    {
        static LongLineQuestion question;
        return question;
    }

    constexpr qint64 UserCancelledError = 3072;

    // How the person wants the lines of the file that are too long shown: asked on the
    // application's thread, which a worker waits for (and stops waiting once cancelled).
    DisplayBreaks::Choice askLongLines(
        const QString &path, qsizetype longest, const std::atomic_bool *cancelled)
    {
        // A copy, because the queued call below may run after this function has returned on a
        // cancel. The promise is shared for the same reason.
        const LongLineQuestion question = longLineQuestion();
        QCoreApplication *application = QCoreApplication::instance();
        if (!question || !application)
            return DisplayBreaks::Choice::AtSpaces;
        // On the application's own thread the question is asked directly: queueing it and then
        // waiting would block the very thread that has to answer.
        if (QThread::currentThread() == application->thread())
            return question(path, longest);
        auto answer = std::make_shared<std::promise<DisplayBreaks::Choice>>();
        std::future<DisplayBreaks::Choice> answered = answer->get_future();
        QMetaObject::invokeMethod(
            application,
            [answer, question, path, longest] { answer->set_value(question(path, longest)); },
            Qt::QueuedConnection);
        // Waits in steps of 50 ms, so a cancel is noticed within about that time. Without a cancel
        // flag it waits until the answer comes.
        while (answered.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (cancelled && cancelled->load())
                return DisplayBreaks::Choice::Declined;
        }
        return answered.get();
    }

    // A plain-text file: bytes, decoding, line format, then the text with line feeds in the
    // font, its lines too long to lay out at each key shown broken.
    std::optional<Read> readPlainFile(const QString &path, StringEncoding chosen,
        DisplayBreaks::Choice longLines, const QFont &font, QThread *documentFor, vx::Error *error,
        const std::atomic_bool *cancelled)
    {
        const auto stop = [cancelled] { return cancelled && cancelled->load(); };
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = fileError(FileReadUnknownError, path,
                    QStringLiteral("The file %1 couldn\u2019t be opened. %2")
                        .arg(quotedName(path), file.errorString()));
            return std::nullopt;
        }
        std::optional<PlainTextCodec::Decoded> decoded;
        {
            // The block ends the life of the raw bytes as soon as they are decoded, so a large
            // file is not held both as bytes and as text during the steps that follow.
            const QByteArray bytes = file.readAll();
            file.close();
            if (stop())
                return std::nullopt;
            decoded = PlainTextCodec::decode(bytes, chosen, path, error);
        }
        if (!decoded || stop())
            return std::nullopt;
        Read read;
        read.encoding = decoded->encoding;
        read.byteOrderMark = decoded->byteOrderMark;
        // Must come before the conversion, after which the original breaks can no longer be told.
        read.lineFormat = LineConverter::determineLineFormatFromString(decoded->text);
        QString characters = withLineFeeds(std::move(decoded->text), read.lineFormat);
        decoded.reset();
        // A line of exactly LongLine characters is left whole; only a longer one leads to the
        // question or to breaks.
        if (const qsizetype longest = DisplayBreaks::longestLine(characters);
            longest > DisplayBreaks::LongLine) {
            // A choice already made in the options is used as it is, and the person is asked only
            // for Ask.
            if (longLines == DisplayBreaks::Choice::Ask)
                longLines = askLongLines(path, longest, cancelled);
            // Checked before the answer is looked at: a cancel during the question comes back as
            // Declined, and must end without the error that a real refusal gets.
            if (stop())
                return std::nullopt;
            if (longLines != DisplayBreaks::Choice::AtSpaces
                && longLines != DisplayBreaks::Choice::Anywhere) {
                if (error)
                    *error = vx::Error(ErrorDomain, UserCancelledError,
                        QStringLiteral("The file %1 was not opened.").arg(quotedName(path)));
                return std::nullopt;
            }
            read.longLines = longLines;
            // The positions are kept in the read because the text below contains the added breaks,
            // and marking the document needs to know which ones they are.
            read.displayBreaks = DisplayBreaks::breaksIn(characters, longLines);
            characters = DisplayBreaks::withBreaks(characters, read.displayBreaks);
        }
        vx::AttributedString text(std::move(characters),
            { { QString::fromLatin1(vx::FontAttributeName),
                QVariant::fromValue(fontAttribute(font)) } });
        if (stop())
            return std::nullopt;
        // Without a thread to build for, the caller gets the attributed text and no document.
        if (!documentFor) {
            read.text = std::move(text);
            return read;
        }
        // The font and the layout of a plain document, which estimates the height of every
        // paragraph when it is set: all of that is done here, not in the window's thread.
        read.document = OffThreadDocument::build(
            text, documentFor, [&font, &text, &read](QTextDocument *document) {
                // The font goes in before the layout, which estimates paragraph heights as it is
                // set and would otherwise do so with another font.
                document->setDefaultFont(font);
                DisplayBreaks::mark(document, read.displayBreaks);
                document->setDocumentLayout(new PlainTextLayout(document));
                // A cleaning of the text before it changes takes it from here.
                DocumentTextSnapshot::keep(document, text.string());
            });
        return read;
    }

    // An RTF, RTFD or Word file: parsed, then made a document in the font (rich text keeps
    // Qt's own layout, which the window lays out as it shows it).
    std::optional<Read> readRichFile(const QString &path, const QString &type, const QFont &font,
        QThread *documentFor, vx::Error *error, const std::atomic_bool *cancelled)
    {
        Read read;
        read.rich = true;
        std::optional<vx::AttributedString> text;
        if (conforms(type, ct::Rtfd)) {
            if (std::optional<vx::RichTextDocument> document = vx::Rtfd::readFolder(path, error)) {
                text = std::move(document->text);
                read.documentAttributes = document->documentAttributes;
                read.leftOutPictures = document->leftOutPictures;
            }
        } else if (Document::isWordType(type)) {
            // The Word reader is given the cancel flag and can stop midway; the RTF and RTFD
            // readers run to their end, and the check after the branches catches a cancel then.
            text = WordCodec::read(path, error, &read.leftOut, cancelled);
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                if (error)
                    *error = fileError(FileReadUnknownError, path,
                        QStringLiteral("The file %1 couldn\u2019t be opened. %2")
                            .arg(quotedName(path), file.errorString()));
            } else if (std::optional<vx::RichTextDocument> document
                = vx::RtfReader().read(file.readAll(), error)) {
                text = std::move(document->text);
                read.documentAttributes = document->documentAttributes;
                read.leftOutPictures = document->leftOutPictures;
            }
        }
        if (!text || (cancelled && cancelled->load()))
            return std::nullopt;
        // A paragraph of rich text too long to lay out at each key is shown broken too, at
        // spaces: it wraps anyway, so no one is asked.
        read.longLines = DisplayBreaks::Choice::AtSpaces;
        // Unlike for plain text, there is no test of the longest line first: an empty list of
        // breaks says that the text can stay as it is.
        read.displayBreaks = DisplayBreaks::breaksIn(text->string(), read.longLines);
        if (!read.displayBreaks.empty())
            text = DisplayBreaks::withBreaks(*text, read.displayBreaks);
        if (cancelled && cancelled->load())
            return std::nullopt;
        if (!documentFor) {
            read.text = std::move(*text);
            return read;
        }
        read.document
            = OffThreadDocument::build(*text, documentFor, [&font, &read](QTextDocument *document) {
                  document->setDefaultFont(font);
                  DisplayBreaks::mark(document, read.displayBreaks);
              });
        return read;
    }

} // namespace

namespace
{

    // One flag for each thread, so a ReadAheadOnly on the window's thread does not stop the
    // workers from reading.
    thread_local bool onlyReadAhead = false;

} // namespace

// While the object lives, readFile on this thread refuses to touch the disk. The earlier state is
// remembered so that scopes can nest.
ReadAheadOnly::ReadAheadOnly()
    : m_outer(onlyReadAhead)
{
    onlyReadAhead = true;
}

// Puts back the state from before, so the end of an inner scope leaves an outer one in force. It
// must run on the thread that made the object, since the flag belongs to that thread.
ReadAheadOnly::~ReadAheadOnly()
{
    onlyReadAhead = m_outer;
}

bool isNotReadAhead(const vx::Error &error)
{
    return error.domain == ReadAheadErrorDomain && error.code == NotReadAheadError;
}

// Picks the reader by type and options and evens out the errors. Null without an error means that
// the reading was cancelled; any other null fills in the error when the caller gave a place for
// it.
std::optional<Read> readFile(const QString &path, const QString &type,
    const DocumentReadOptions &options, const QFont &font, QThread *documentFor, vx::Error *error,
    const std::atomic_bool *cancelled)
{
    // Refuses before any file access, with an error that isNotReadAhead recognises, so the caller
    // can tell that the file needs another reading in the background.
    if (onlyReadAhead) {
        if (error)
            *error = vx::Error(ReadAheadErrorDomain, NotReadAheadError,
                QVariantMap { { QString::fromLatin1(vx::LocalizedDescriptionKey),
                                  QStringLiteral("The file %1 changed while it was being opened.")
                                      .arg(quotedName(path)) },
                    { QString::fromLatin1(vx::FilePathErrorKey), path } });
        return std::nullopt;
    }
    vx::Error readError;
    std::optional<Read> read;
    if (Document::readsAsPlainText(type, options))
        read = readPlainFile(
            path, options.encoding, options.longLines, font, documentFor, &readError, cancelled);
    else if (Document::isRichType(type) && !(conforms(type, ct::Rtf) && options.ignoreRichText))
        read = readRichFile(path, type, font, documentFor, &readError, cancelled);
    else
        readError = fileError(FileReadCorruptFileError, path,
            QStringLiteral("The file %1 couldn\u2019t be opened because it isn\u2019t in the "
                           "correct format.")
                .arg(quotedName(path)));
    // A cancel leaves the caller's error untouched, so nothing is reported for a file that is no
    // longer wanted.
    if (read || (cancelled && cancelled->load()))
        return read;
    // A refusal by the person goes out unchanged, since it is not a failure to read and isDeclined
    // has to recognise it.
    if (isDeclined(readError)) {
        if (error)
            *error = readError;
        return std::nullopt;
    }
    // Every failure names the file, and says at least that it could not be opened.
    if (!readError.userInfo.contains(QString::fromLatin1(vx::FilePathErrorKey)))
        readError.userInfo.insert(QString::fromLatin1(vx::FilePathErrorKey), path);
    if (!readError.userInfo.contains(QString::fromLatin1(vx::LocalizedDescriptionKey)))
        readError.userInfo.insert(QString::fromLatin1(vx::LocalizedDescriptionKey),
            QStringLiteral("The file %1 couldn\u2019t be opened.").arg(quotedName(path)));
    if (error)
        *error = readError;
    return std::nullopt;
}

// Workers read the question without a lock, so install it before the first start(). With none
// installed, long lines are broken at spaces.
void setLongLineQuestion(LongLineQuestion question)
{
    longLineQuestion() = std::move(question);
}

bool isDeclined(const vx::Error &error)
{
    return error.domain == ErrorDomain && error.code == UserCancelledError;
}

// start() stores this font in the job and take() compares it with its own argument, so a caller of
// take() needs the same font to get the result.
QFont fontFor(const QString &type, const DocumentReadOptions &options)
{
    return Document::readsAsPlainText(type, options) ? Document::plainFont() : Document::richFont();
}

void start(const QString &path, const DocumentReadOptions &options, bool anyType, QObject *context,
    std::function<void()> ready, const QString &type)
{
    forgetOldOnes();
    DocumentReadOptions chosen = options;
    // Zero and NoStringEncoding both count as no choice. take() makes the same change, without
    // which equal requests would compare as different.
    if (chosen.encoding == 0)
        chosen.encoding = NoStringEncoding;
    const QString canonical = canonicalPath(path);
    const QString fileType = type.isEmpty() ? Document::typeForFile(canonical) : type;
    if (const auto it = pending().constFind(canonical); it != pending().cend()) {
        const std::shared_ptr<Job> &job = it.value();
        if (job->options == chosen && job->type == fileType) {
            // Under the lock the worker has either finished, and ready is told now, or has not yet
            // collected the waiters, and this one joins them. Without it a waiter could be added
            // just after the collection and never be told.
            const std::lock_guard lock(job->mutex);
            // Only ever turns on: a later start() without a callback must not make a job that
            // someone awaits open to being forgotten.
            job->awaited = job->awaited || (context && ready);
            if (job->done)
                tell(context, ready);
            else if (context && ready)
                job->waiters.emplace_back(context, std::move(ready));
            return;
        }
        // Other options or another type make the running job useless. It is told to stop, and a
        // new one takes its place below.
        job->cancelled = true;
        pending().erase(it);
    }
    // A type that neither reader takes gets no job unless anyType is set. Ready is still told, and
    // take() then finds nothing and gives no error; with anyType the job runs and ends in the
    // error for a wrong format.
    if (!anyType && !Document::readsAsPlainText(fileType, chosen)
        && !Document::isRichType(fileType)) {
        tell(context, ready);
        return;
    }
    auto job = std::make_shared<Job>();
    job->type = fileType;
    job->options = chosen;
    job->font = fontFor(fileType, chosen);
    job->age.start();
    job->awaited = context && ready;
    if (context && ready)
        job->waiters.emplace_back(context, std::move(ready));
    // The built document has to belong to the thread that will use it, so the worker is given the
    // application's thread rather than its own.
    QThread *gui = QCoreApplication::instance() ? QCoreApplication::instance()->thread()
                                                : QThread::currentThread();
    // The worker holds the job, not the table: a file forgotten meanwhile still ends its worker,
    // and nobody waits for a worker that is no longer wanted.
    auto promise = std::make_shared<std::promise<std::shared_ptr<Result>>>();
    job->result = promise->get_future().share();
    std::thread([job, promise, canonical, gui] {
        auto result = std::make_shared<Result>();
        // Taken before the reading, so that a change during it shows. If the file has 100 bytes
        // here and grows to 120 while being read, take() sees 120 and drops the result.
        result->stamp = stampOf(canonical);
        if (result->stamp.size >= 0)
            result->read = readFile(canonical, job->type, job->options, job->font, gui,
                &result->error, &job->cancelled);
        std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiters;
        {
            // Marks the end and empties the list in one step, so each waiter is told once, either
            // here or by start().
            const std::lock_guard lock(job->mutex);
            job->done = true;
            waiters.swap(job->waiters);
        }
        // Set before the waiters are told, so the take() they make finds the result there. They
        // are told after a cancel too, and must then expect take() to give nothing.
        promise->set_value(std::move(result));
        for (const auto &[context, ready] : waiters)
            tell(context, ready);
    }).detach();
    pending().insert(canonical, std::move(job));
}

// Gives out the result of a job at most once. Null without an error means that nothing usable was
// read ahead, for instance no job, other options or a changed file; null with an error means that
// the reading failed.
std::optional<Read> take(const QString &path, const QString &type,
    const DocumentReadOptions &options, const QFont &font, vx::Error *error)
{
    DocumentReadOptions chosen = options;
    if (chosen.encoding == 0)
        chosen.encoding = NoStringEncoding;
    const QString canonical = canonicalPath(path);
    const auto it = pending().find(canonical);
    if (it == pending().end())
        return std::nullopt;
    const std::shared_ptr<Job> job = it.value();
    pending().erase(it);
    // The font counts too: a document built in the old font is of no use after the font setting
    // has changed.
    if (job->options != chosen || job->type != type || job->font != font) {
        job->cancelled = true;
        return std::nullopt;
    }
    // Blocks until the worker is done. A caller that waits for its ready callback first is not
    // held up by the reading.
    const std::shared_ptr<Result> result = job->result.get();
    // The error is passed on only when there is one, since a missing file or a cancelled reading
    // leaves it empty.
    if (!result->read) {
        if (error && result->error)
            *error = result->error;
        return std::nullopt;
    }
    if (result->stamp != stampOf(canonical))
        return std::nullopt;
    return std::move(result->read);
}

// True from start() until the job is taken, cancelled, replaced or forgotten, and so also after
// the reading has finished.
bool isPending(const QString &path)
{
    return pending().contains(canonicalPath(path));
}

// Removes the job at once, while its worker goes on to its next check. A path without a job is
// ignored.
void cancel(const QString &path)
{
    if (const auto it = pending().find(canonicalPath(path)); it != pending().end()) {
        it.value()->cancelled = true;
        pending().erase(it);
    }
}

} // namespace DocumentPrefetch
