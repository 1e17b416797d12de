#include "src/documents/document/documentautosave.h"

#include "src/documents/document/document.h"
#include "src/documents/document/documentdefaults.h"
#include "src/documents/textview/vxtextview.h"

#include "common/foundation/supportfolder.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/rtfd.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/alerts.h"
#include "platform/gui/textdocumentbridge.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace
{

const QString FolderName = QStringLiteral("Autosave");
const QString Extension = QStringLiteral(".vxautosave");
int autosaveDelay = 5000;

namespace Key
{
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

QString programPath(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// Whether a program like this one still runs as that process (and so still owns its copy).
bool ownerRuns(qint64 pid, const QString &program)
{
    if (pid == QCoreApplication::applicationPid())
        return true;
    if (pid <= 0 || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
        return false;
    const QString running = programPath(pid);
    return running.isEmpty() || running == program;
}

} // namespace

DocumentAutosave::DocumentAutosave(Document *document)
    : QObject(document)
    , m_document(document)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { autosaveInBackground(); });
    connect(document, &Document::textContentsChanged, this, &DocumentAutosave::changed);
    connect(document, &Document::documentEditedChanged, this, &DocumentAutosave::changed);
}

DocumentAutosave::~DocumentAutosave()
{
    // A copy kept for the next start outlives the document; any other goes with it. One being
    // written is waited for first.
    if (!m_keptForNextStart)
        discard();
    finishWriter();
    tellWritten();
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
    // The program goes on (a logout was cancelled): the copy is an ordinary one again.
    m_keptForNextStart = false;
    if (!m_document->isDocumentEdited()) {
        // Saved or back to the saved state: nothing to keep.
        m_timer.stop();
        discard();
        return;
    }
    if (autosaveEnabled())
        m_timer.start(autosaveDelay);
}

QString DocumentAutosave::folder()
{
    return DirectoryLocations::applicationSupportSubDirectory(FolderName);
}

bool DocumentAutosave::prepareCopy()
{
    m_timer.stop();
    if (!m_document || !m_document->isDocumentEdited() || !autosaveEnabled()) {
        discard();
        return false;
    }
    return true;
}

bool DocumentAutosave::makeCopyPath()
{
    if (!m_copyPath.isEmpty())
        return true;
    // Without its folder (it cannot be made, or a file stands in its place) there is no place
    // for the copy: never the current folder.
    const QString copies = folder();
    if (copies.isEmpty())
        return false;
    m_copyPath
        = QDir(copies).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + Extension);
    return true;
}

void DocumentAutosave::copyWritten(const vx::Error &failure)
{
    if (!failure) {
        // The next failure is told again: the changes were safe in between.
        m_failureTold = false;
        return;
    }
    const QString name = m_document ? m_document->displayName() : QString();
    vx::logLine(QStringLiteral("Autosave of \u201c%1\u201d failed: %2")
                    .arg(name, failure.localizedDescription()));
    // Once for this document, not at every try: the person learns that the changes are not
    // kept anywhere but in the window, and why.
    if (m_failureTold || !m_document)
        return;
    m_failureTold = true;
    vx::Alert alert;
    alert.messageText
        = vx::localized(QStringLiteral("The changes to \u201c%1\u201d cannot be kept for you."))
              .arg(name);
    alert.informativeText
        = vx::localized(QStringLiteral("Their autosaved copy could not be written (%1). Should the "
                                       "application end, the changes not saved are lost: save "
                                       "the document to keep them."))
              .arg(failure.localizedDescription());
    if (VXTextView *view = m_document->textView())
        alert.window = view->window();
    // After the turn that was writing, so that nothing waits on the answer.
    QTimer::singleShot(0, this, [alert] { vx::Alerts::shared().run(alert); });
}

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
    // A copy a worker is writing holds an older text: it lands first.
    finishWriter();
    if (!prepareCopy())
        return true;
    const vx::Error failure = writeNow();
    copyWritten(failure);
    return !failure;
}

vx::Error DocumentAutosave::writeNow()
{
    if (!makeCopyPath())
        return noFolder();
    QVariantMap copy = record();
    if (m_document->isRichText())
        copy.insert(Key::RichText, vx::Rtfd::flatten(m_document->text()));
    else
        copy.insert(Key::Text, m_document->plainText());
    vx::Error error;
    vx::PropertyList::writeFile(m_copyPath, copy, vx::PropertyList::Format::Binary, &error);
    return error;
}

vx::Error DocumentAutosave::noFolder()
{
    return vx::Error(QStringLiteral("NSCocoaErrorDomain"), 642,
        vx::localized(
            QStringLiteral("the folder \u201c%1\u201d for autosaved copies cannot be made"))
            .arg(FolderName));
}

bool DocumentAutosave::keepForNextStart()
{
    m_timer.stop();
    finishWriter();
    bool written = true;
    if (m_document && m_document->isDocumentEdited()) {
        // The program is ending: the failure is logged, as nobody is left to tell.
        const vx::Error failure = writeNow();
        if (failure)
            vx::logLine(QStringLiteral("The unsaved text of \u201c%1\u201d could not be kept: %2")
                            .arg(m_document->displayName(), failure.localizedDescription()));
        written = !failure;
        m_keptForNextStart = written;
    }
    m_written.append(std::exchange(m_writtenNext, {}));
    m_writeAgain = false;
    tellWritten();
    return written;
}

void DocumentAutosave::autosaveInBackground()
{
    autosaveInBackground({});
}

void DocumentAutosave::autosaveInBackground(std::function<void()> written)
{
    // One copy is written at a time: the next, with the text as it is then, follows it.
    if (m_writer || m_taking) {
        if (written)
            m_writtenNext.append(std::move(written));
        m_writeAgain = true;
        return;
    }
    if (written)
        m_written.append(std::move(written));
    if (!prepareCopy()) {
        tellWritten();
        return;
    }
    if (!makeCopyPath()) {
        copyWritten(noFolder());
        tellWritten();
        return;
    }
    const quint64 generation = m_generation;
    const QString path = m_copyPath;
    m_taking = true;
    // The text is taken a piece a turn of the event loop; a rich one is flattened to RTFD by
    // the worker that writes the copy.
    auto write = [this, generation, path](
                     QVariantMap copy, std::function<void(QVariantMap &)> complete) {
        m_taking = false;
        // Discarded meanwhile: the document was saved, reverted or closed.
        if (generation != m_generation) {
            writerDone();
            return;
        }
        auto failure = std::make_shared<vx::Error>();
        m_writingPath = path;
        m_writerGeneration = generation;
        QThread *writer = QThread::create(
            [copy = std::move(copy), complete = std::move(complete), path, failure]() mutable {
                complete(copy);
                vx::PropertyList::writeFile(
                    path, copy, vx::PropertyList::Format::Binary, failure.get());
            });
        m_writer = writer;
        connect(writer, &QThread::finished, this, [this, writer, generation, failure] {
            // Ended already, by a copy written at once.
            if (m_writer != writer)
                return;
            finishWriter();
            // A copy discarded meanwhile (saved, closed) matters no more.
            if (generation == m_generation)
                copyWritten(*failure);
            writerDone();
        });
        writer->start();
    };
    if (m_document->isRichText()) {
        m_document->takeText([write, copy = record()](Document::ReadText read) mutable {
            write(std::move(copy), [read = std::move(read)](QVariantMap &copy) {
                copy.insert(Key::RichText, vx::Rtfd::flatten(read->takeText()));
            });
        });
        return;
    }
    m_document->takePlainText([write, copy = record()](QString text) mutable {
        copy.insert(Key::Text, std::move(text));
        write(std::move(copy), [](QVariantMap &) {});
    });
}

void DocumentAutosave::finishWriter()
{
    QThread *writer = std::exchange(m_writer, nullptr);
    if (!writer)
        return;
    writer->wait();
    delete writer;
    // A copy whose document was saved while it was written goes too.
    if (m_writerGeneration != m_generation)
        QFile::remove(m_writingPath);
}

void DocumentAutosave::writerDone()
{
    tellWritten();
    if (!m_writeAgain)
        return;
    m_writeAgain = false;
    m_written = std::exchange(m_writtenNext, {});
    autosaveInBackground();
}

void DocumentAutosave::tellWritten()
{
    const QList<std::function<void()>> told = std::exchange(m_written, {});
    for (const std::function<void()> &written : told)
        written();
}

void DocumentAutosave::discard()
{
    ++m_generation;
    if (!m_copyPath.isEmpty())
        QFile::remove(m_copyPath);
    m_copyPath.clear();
}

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
    std::stable_sort(
        found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Record> records;
    for (const auto &[date, record] : found)
        records.append(record);
    return records;
}

bool DocumentAutosave::removeRecord(const Record &record)
{
    return QFile::remove(record.path);
}
