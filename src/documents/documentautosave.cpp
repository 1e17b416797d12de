/*
 * Keeps a recovery copy of an edited document on disk and finds the copies left by processes that
 * are gone. A change restarts a single-shot timer; when it fires, the text is taken through the
 * document's callbacks and a worker thread writes it as a binary property list, while autosaveNow
 * does the same work at once on the calling thread. Saving, reverting or destroying the document
 * goes through discard, which removes the file and raises a generation number, so that work begun
 * earlier can tell it is out of date. At recovery, orphanedRecords reads the folder and uses the
 * process id and program path stored in a copy to decide whether its owner still runs.
 */
#include "src/documents/documentautosave.h"

#include "src/documents/documentdefaults.h"
#include "src/documents/mytextdocument.h"

#include "common/foundation/supportfolder.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/rtfd.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/textdocumentbridge.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTextDocument>
#include <QUuid>

#include <algorithm>

namespace
{

const QString FolderName = QStringLiteral("Autosave");
const QString Extension = QStringLiteral(".vxautosave");
// In milliseconds, and shared by all documents of the process. A timer already running keeps the
// interval it was started with.
int autosaveDelay = 5000;

namespace Key
{
// These strings are the file format: record and the two autosave paths write them, orphanedRecords
// reads them. Changing one makes that value read as empty from copies already on disk.
const QString Pid = QStringLiteral("pid");
const QString Program = QStringLiteral("program");
const QString FileName = QStringLiteral("fileName");
const QString FileType = QStringLiteral("fileType");
const QString DisplayName = QStringLiteral("displayName");
const QString Rich = QStringLiteral("isRichText");
const QString Encoding = QStringLiteral("encoding");
const QString LineEndings = QStringLiteral("lineEndings");
const QString Text = QStringLiteral("text");
const QString RichText = QStringLiteral("flatRTFD");
const QString Date = QStringLiteral("date");
const QString LeftOut = QStringLiteral("leftOutOfWordFile");
} // namespace Key

bool autosaveEnabled()
{
    return DocumentDefaults::defaults().boolForKey(DocumentDefaults::EnableAutosaveKey);
}

// Resolves the /proc link to the process's executable. The result is empty when there is no such
// process or its link may not be read.
QString programPath(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// Whether a program like this one still runs as that process (and so still owns its copy).
bool ownerRuns(qint64 pid, const QString &program)
{
    if (pid == QCoreApplication::applicationPid())
        return true;
    // A copy without a pid reads as 0 and so counts as having no owner.
    if (pid <= 0 || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
        return false;
    const QString running = programPath(pid);
    // Process ids are reused, so a live pid alone proves little: if 4321 wrote the copy and is now
    // a different program, the copy is an orphan. When the link can't be read, the owner is taken
    // to be running, so a copy possibly in use is not offered.
    return running.isEmpty() || running == program;
}

} // namespace

DocumentAutosave::DocumentAutosave(MyTextDocument *document)
    : QObject(document)
    , m_document(document)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DocumentAutosave::autosaveInBackground);
    connect(document, &MyTextDocument::textContentsChanged, this, &DocumentAutosave::changed);
    connect(document, &MyTextDocument::documentEditedChanged, this, &DocumentAutosave::changed);
}

// Closing a document normally leaves no copy behind; one stays when the process dies before this
// runs. The path of a write under way comes from m_writingPath, since discard has already cleared
// m_copyPath.
DocumentAutosave::~DocumentAutosave()
{
    discard();
    // A copy being written is waited for, then removed like the others.
    if (m_writer) {
        m_writer->wait();
        delete m_writer;
        QFile::remove(m_writingPath);
    }
}

int DocumentAutosave::delay()
{
    return autosaveDelay;
}

void DocumentAutosave::setDelay(int milliseconds)
{
    autosaveDelay = milliseconds;
}

void DocumentAutosave::changed()
{
    if (!m_document)
        return;
    if (!m_document->isDocumentEdited()) {
        // Saved or back to the saved state: nothing to keep.
        m_timer.stop();
        discard();
        return;
    }
    // Starting an active timer restarts it, so the delay counts from the last change: with 5000
    // ms, changes at 0, 3 and 6 seconds give a copy at 11 seconds.
    if (autosaveEnabled())
        m_timer.start(autosaveDelay);
}

QString DocumentAutosave::folder()
{
    return DirectoryLocations::applicationSupportSubDirectory(FolderName);
}

// Returns true with m_copyPath set when a copy is to be written. Both conditions are checked again
// because the document or the setting may have changed since the timer started; if either fails,
// an existing copy is removed too.
bool DocumentAutosave::prepareCopy()
{
    m_timer.stop();
    if (!m_document || !m_document->isDocumentEdited() || !autosaveEnabled()) {
        discard();
        return false;
    }
    // The path is kept until discard, so later copies of the same edits replace the file instead
    // of adding another.
    if (m_copyPath.isEmpty()) {
        QDir().mkpath(folder());
        m_copyPath = QDir(folder()).filePath(
            QUuid::createUuid().toString(QUuid::WithoutBraces) + Extension);
    }
    return true;
}

// Everything but the text, which the caller adds under RichText or Text to match the Rich flag.
QVariantMap DocumentAutosave::record() const
{
    return {
        { Key::Pid, QCoreApplication::applicationPid() },
        { Key::Program, programPath(QCoreApplication::applicationPid()) },
        { Key::FileName, m_document->fileName() },
        { Key::FileType, m_document->fileType() },
        { Key::DisplayName, m_document->displayName() },
        { Key::Rich, m_document->isRichText() },
        { Key::Encoding, quint64(m_document->encoding()) },
        { Key::LineEndings, m_document->plainTextLineEndings() },
        { Key::Date, QDateTime::currentDateTimeUtc() },
        { Key::LeftOut, m_document->leftOutOfWordFile() },
    };
}

bool DocumentAutosave::autosaveNow()
{
    // Nothing to keep counts as success; false means only that a write failed.
    if (!prepareCopy())
        return true;
    QVariantMap copy = record();
    if (m_document->isRichText())
        copy.insert(Key::RichText, vx::Rtfd::flatten(m_document->text()));
    else
        copy.insert(Key::Text, m_document->plainText());
    vx::Error error;
    if (!vx::PropertyList::writeFile(m_copyPath, copy, vx::PropertyList::Format::Binary, &error)) {
        vx::logLine(QStringLiteral("Autosave of \u201c%1\u201d failed: %2")
                        .arg(m_document->displayName(), error.localizedDescription()));
        return false;
    }
    return true;
}

void DocumentAutosave::autosaveInBackground()
{
    // One copy is written at a time: the next waits for it.
    if (m_writer || m_taking) {
        // Tries again after a full delay, so changes made during the write still reach a copy.
        m_timer.start(autosaveDelay);
        return;
    }
    if (!prepareCopy())
        return;
    // Captured by value because discard clears m_copyPath and raises m_generation while the text
    // is being taken or written.
    const quint64 generation = m_generation;
    const QString path = m_copyPath;
    const QString name = m_document->displayName();
    m_taking = true;
    // The text is taken a piece a turn of the event loop; a rich one is flattened to RTFD by
    // the worker that writes the copy.
    auto write = [this, generation, path, name](
                     QVariantMap copy, std::function<void(QVariantMap &)> complete) {
        // Cleared before the generation check, otherwise an outdated take would block later
        // background copies.
        m_taking = false;
        // Discarded meanwhile: the document was saved, reverted or closed.
        if (generation != m_generation)
            return;
        // Shared by the worker, which fills it, and the finished handler, which reads it after the
        // thread has ended.
        auto failure = std::make_shared<vx::Error>();
        m_writingPath = path;
        m_writer = QThread::create(
            [copy = std::move(copy), complete = std::move(complete), path, failure]() mutable {
                complete(copy);
                vx::PropertyList::writeFile(
                    path, copy, vx::PropertyList::Format::Binary, failure.get());
            });
        connect(m_writer, &QThread::finished, this, [this, generation, path, name, failure] {
            // The finished signal is emitted just before the thread really ends, and a QThread
            // must not be deleted while it still runs.
            m_writer->wait();
            delete m_writer;
            m_writer = nullptr;
            if (*failure)
                vx::logLine(QStringLiteral("Autosave of \u201c%1\u201d failed: %2")
                                .arg(name, failure->localizedDescription()));
            // A copy whose document was saved while it was written goes too.
            if (generation != m_generation)
                QFile::remove(path);
        });
        m_writer->start();
    };
    if (m_document->isRichText()) {
        // The record is made here, on the document's thread; the worker gets only values and the
        // read text, never the document.
        m_document->takeText([write, copy = record()](MyTextDocument::ReadText read) mutable {
            write(std::move(copy), [read = std::move(read)](QVariantMap &copy) {
                copy.insert(Key::RichText, vx::Rtfd::flatten(read->takeText()));
            });
        });
        return;
    }
    m_document->takePlainText([write, copy = record()](QString text) mutable {
        copy.insert(Key::Text, std::move(text));
        // The text is already in the copy, so the worker has nothing to complete.
        write(std::move(copy), [](QVariantMap &) {});
    });
}

void DocumentAutosave::discard()
{
    // Raised even when there is no file yet, since a take or a write may be under way.
    ++m_generation;
    if (!m_copyPath.isEmpty())
        QFile::remove(m_copyPath);
    // The next edit gets a fresh name, so the finished handler of an outdated write, which removes
    // its old path, can't delete a newer copy.
    m_copyPath.clear();
}

// Returns the copies oldest first. Those that can't be read are logged and left on disk, and
// reading a copy doesn't remove it: that takes removeRecord.
QList<DocumentAutosave::Record> DocumentAutosave::orphanedRecords()
{
    QList<std::pair<QDateTime, Record>> found;
    const QDir dir(folder());
    for (const QFileInfo &info :
        dir.entryInfoList({ QStringLiteral("*") + Extension }, QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        vx::Error error;
        const QVariantMap map = vx::PropertyList::read(file.readAll(), &error).toMap();
        if (map.isEmpty()) {
            vx::logLine(QStringLiteral("Autosaved copy %1 cannot be read: %2")
                            .arg(info.filePath(), error.localizedDescription()));
            continue;
        }
        // Copies of another program (a test, a second build) are that program's to offer.
        const QString program = map.value(Key::Program).toString();
        // A copy that names no program passes this test and is judged by its process id.
        if (!program.isEmpty() && program != programPath(QCoreApplication::applicationPid()))
            continue;
        if (ownerRuns(map.value(Key::Pid).toLongLong(), program))
            continue;
        Record record;
        record.path = info.filePath();
        record.fileName = map.value(Key::FileName).toString();
        record.fileType = map.value(Key::FileType).toString();
        record.displayName = map.value(Key::DisplayName).toString();
        record.isRichText = map.value(Key::Rich).toBool();
        record.encoding = StringEncoding(map.value(Key::Encoding).toULongLong());
        record.lineEndings = map.value(Key::LineEndings).toLongLong();
        record.leftOutOfWordFile = map.value(Key::LeftOut).toString();
        if (record.isRichText) {
            std::optional<vx::RichTextDocument> rich
                = vx::Rtfd::readFlat(map.value(Key::RichText).toByteArray(), &error);
            if (!rich) {
                vx::logLine(QStringLiteral("Autosaved copy %1 cannot be read: %2")
                                .arg(info.filePath(), error.localizedDescription()));
                continue;
            }
            record.text = rich->text;
        } else {
            record.text = vx::AttributedString(map.value(Key::Text).toString());
        }
        found.append({ map.value(Key::Date).toDateTime(), record });
    }
    // Copies of the same date keep the file name order of the listing.
    std::stable_sort(found.begin(), found.end(),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Record> records;
    for (const auto &[date, record] : found)
        records.append(record);
    return records;
}

bool DocumentAutosave::removeRecord(const Record &record)
{
    return QFile::remove(record.path);
}
