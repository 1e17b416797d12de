#include "src/documents/document/document.h"

#include "src/documents/codecs/wordcodec.h"
#include "src/documents/document/documentautosave.h"
#include "src/documents/document/documentdefaults.h"
#include "src/documents/document/documentprefetch.h"
#include "src/documents/document/namedundohistory.h"
#include "src/documents/document/offthreaddocument.h"
#include "src/documents/textview/displaybreaks.h"
#include "src/documents/textview/plaintextlayout.h"
#include "src/documents/textview/scalingscrollview.h"
#include "src/documents/textview/vxtextview.h"

#include "common/foundation/lineconverter.h"
#include "common/foundation/supportfolder.h"
#include "platform/core/atomicfile.h"
#include "platform/core/attributes.h"
#include "platform/core/contenttypes.h"
#include "platform/core/imagesize.h"
#include "platform/core/log.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/alerts.h"
#include "platform/gui/textdocumentbridge.h"

#include <QAbstractTextDocumentLayout>
#include <QAbstractUndoItem>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>

namespace ct = vx::ContentTypes;

namespace
{

const QString TemplateFileName = QStringLiteral("vermilox7_template_doc.rtf");
const QString DocxType = QStringLiteral("org.openxmlformats.wordprocessingml.document");
const QString ErrorDomain = QStringLiteral("NSCocoaErrorDomain");
// The platform's file-domain codes.
constexpr qint64 FileWriteUnknownError = 512;

QString type(const char *identifier)
{
    return QString::fromLatin1(identifier);
}

bool conforms(const QString &fileType, const char *parent)
{
    return ct::conformsTo(fileType, type(parent));
}

vx::Error fileError(qint64 code, const QString &path, const QString &description)
{
    return vx::Error(ErrorDomain, code,
        QVariantMap { { QString::fromLatin1(vx::LocalizedDescriptionKey), description },
            { QString::fromLatin1(vx::FilePathErrorKey), path } });
}

void setError(vx::Error *error, const vx::Error &value)
{
    if (error)
        *error = value;
}

QString quotedName(const QString &path)
{
    return QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName());
}

QFont fontFromDefaults(const QString &nameKey, const QString &sizeKey)
{
    vx::UserDefaults &defaults = DocumentDefaults::defaults();
    const QString family = defaults.stringForKey(nameKey);
    const double size = defaults.doubleForKey(sizeKey);
    // A font that cannot be made from the settings falls back to Courier 12.
    QFont font(family.isEmpty() ? QStringLiteral("Courier") : family);
    font.setPointSizeF(family.isEmpty() || size <= 0.0 ? 12.0 : size);
    return font;
}

bool debugLogs()
{
    return DocumentDefaults::defaults().boolForKey(DocumentDefaults::DebugShowLogsKey);
}

// Attachments stand in the text as one character each, in the document as in its text, with a
// format that holds them: a picture's, or one whose attributes riding along hold an attachment.
// The formats are few and the characters many (copied out whole, fifty megabytes hold the window
// for a tenth of a second): only the pieces of text in such a format are looked at.
bool hasAttachments(const QTextDocument &document)
{
    const QString attachment = QString::fromLatin1(vx::AttachmentAttributeName);
    std::vector<int> holding;
    const QList<QTextFormat> formats = document.allFormats();
    for (int i = 0; i < formats.size(); ++i) {
        if (formats[i].isImageFormat()
            || formats[i]
                   .property(vx::TextDocumentBridge::ExactAttributesProperty)
                   .toMap()
                   .contains(attachment))
            holding.push_back(i);
    }
    if (holding.empty())
        return false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (std::find(holding.cbegin(), holding.cend(), fragment.charFormatIndex())
                    != holding.cend()
                && fragment.text().contains(QChar(vx::AttachmentCharacter)))
                return true;
        }
    }
    return false;
}

int untitledCounter = 0;

// A change of the document's settings (not its text) as a step of the text's undo history.
class SettingUndoItem : public QAbstractUndoItem
{
public:
    SettingUndoItem(std::function<void()> undo, std::function<void()> redo)
        : m_undo(std::move(undo))
        , m_redo(std::move(redo))
    {
    }
    void undo() override { m_undo(); }
    void redo() override { m_redo(); }

private:
    std::function<void()> m_undo;
    std::function<void()> m_redo;
};

} // namespace

// The characters of a plain document, copied a piece a turn into a buffer that a worker made
// ready first: a buffer of tens of megabytes costs more to take from the system the first time
// it is touched than a window may stall.
struct PlainTextTake {
    QString text;
    qsizetype length = 0;
    // How far the copy has come: characters copied, the document position to go on from, and
    // the revision of the document it copies (a change starts it again).
    qsizetype copied = 0;
    int from = 0;
    int revision = -1;
    // The document it copies: Revert to Saved puts another in its place.
    QPointer<const QTextDocument> document;
    // The character formats, by index, of the paragraph breaks that are only shown.
    std::vector<int> shownBreakFormats;
    QThread *thread = nullptr;
    std::function<void(QString)> taken;

    void prepareBuffer()
    {
        text = QString(length, Qt::Uninitialized);
        std::fill_n(text.data(), length, QChar());
    }
};

// The attributed text of a document, read a piece a turn of the event loop.
struct RichTextTake {
    Document::ReadText reader;
    int revision = -1;
    // The document read: Revert to Saved puts another in its place.
    QPointer<const QTextDocument> document;
    std::function<void(Document::ReadText)> taken;
};

// What a save writes, taken from the document on its thread; encoding and writing it may run
// on any thread, since it shares nothing with the document.
struct DocumentSaveJob {
    enum class Kind { Plain, Rtf, Rtfd, Word };
    Kind kind = Kind::Plain;
    QString path;
    QString type;
    // A plain text: its characters with line feeds, and how they go to disk.
    QString plainText;
    StringEncoding encoding = UTF8StringEncoding;
    qint64 lineEndings = LineFormatLF;
    QByteArray byteOrderMark;
    QString fileName;
    // A rich text, or what was read of it until the worker puts it together.
    vx::AttributedString text;
    Document::ReadText read;
    QVariantMap documentAttributes;

    // The outcome, set by write().
    bool saved = false;
    vx::Error error;

    // The document's side: what it looked like when the text was taken, and what to restore.
    int revision = 0;
    int undoSteps = 0;
    QPointer<VXTextView> view;
    // The worker of the current step, and which step it is.
    QThread *thread = nullptr;
    int step = 0;
    // The characters of a plain text are still to be taken (takePlainText).
    bool textToTake = false;
    Document::SaveDone done;

    std::optional<QByteArray> data(vx::Error *failure)
    {
        switch (kind) {
        case Kind::Word:
            return WordCodec::write(text, failure);
        case Kind::Rtf:
            return vx::RtfWriter().write(text, documentAttributes);
        case Kind::Rtfd:
            return vx::Rtfd::flatten(text, documentAttributes);
        case Kind::Plain:
            break;
        }
        // The text is this job's own: its breaks are converted in place, without a copy.
        QString string = std::move(plainText);
        plainText.clear();
        if (lineEndings != LineFormatLF)
            LineConverter::convertPlainToExternalNewLine(string, lineEndings);
        return PlainTextCodec::encode(string, encoding, byteOrderMark, fileName, failure);
    }

    void write()
    {
        if (read) {
            text = read->takeText();
            read.reset();
        }
        if (kind == Kind::Rtfd) {
            saved = vx::Rtfd::writeFolder(path, text, documentAttributes, &error);
            return;
        }
        std::optional<QByteArray> bytes = data(&error);
        if (!bytes)
            return;
        // What an earlier save that was killed left beside the file goes now.
        vx::removeAtomicWriteLeftovers(path);
        vx::Error failure;
        if (!vx::writeFileAtomically(path, *bytes, &failure)) {
            // The old file is untouched; the caller hears why the new one is not there.
            error = fileError(failure.code, path,
                QStringLiteral("The document %1 couldn\u2019t be saved. %2")
                    .arg(quotedName(path),
                        failure.userInfo.value(QStringLiteral("NSDebugDescription")).toString()));
            return;
        }
        saved = true;
    }
};

Document::Document(QObject *parent)
    : QObject(parent)
{
    adoptTextStorage(std::make_unique<QTextDocument>());
    m_autosave = new DocumentAutosave(this);
}

Document::~Document()
{
    // A save under way ends first: its file is never left half done.
    if (m_saving && m_saving->thread) {
        m_saving->thread->wait();
        delete m_saving->thread;
        m_saving->thread = nullptr;
    }
    for (const std::shared_ptr<PlainTextTake> &take : m_takes) {
        if (take->thread) {
            take->thread->wait();
            delete take->thread;
            take->thread = nullptr;
        }
    }
    emit aboutToBeDestroyed();
}

void Document::adoptTextStorage(std::unique_ptr<QTextDocument> storage)
{
    // The old text goes once nothing shows it any more.
    std::unique_ptr<QTextDocument> old(m_textStorage);
    const bool wasEdited = old && old->isModified();
    if (old)
        old->disconnect(this);
    m_textStorage = storage.release();
    m_textStorage->setParent(this);
    // A document from a worker has this font and its layout already, and measured its
    // paragraphs there; otherwise the font comes before the layout, which then measures once.
    if (m_textStorage->defaultFont() != defaultFont())
        m_textStorage->setDefaultFont(defaultFont());
    useLayoutForMode();
    connect(
        m_textStorage, &QTextDocument::modificationChanged, this, &Document::documentEditedChanged);
    connect(m_textStorage, &QTextDocument::contentsChanged, this, &Document::textContentsChanged);
    // A new history: no step of it was saved.
    m_savedStep = -1;
    connect(m_textStorage, &QTextDocument::undoCommandAdded, this, &Document::savedStepDropped);
    connect(m_textStorage, &QTextDocument::contentsChanged, this, &Document::followSavedStep);
    if (VXTextView *view = textView()) {
        // A rich text read on a worker has no layout yet: given the width it is shown at
        // before the view takes it, nothing that hears of the new text (the ruler) asks for
        // the size of all of it, which would lay it all out at once.
        if (old
            && !m_textStorage->findChild<QAbstractTextDocumentLayout *>(
                QString(), Qt::FindDirectChildrenOnly))
            m_textStorage->setPageSize(old->pageSize());
        const double scale = ViewScaling::scale(view);
        view->setDocument(m_textStorage);
        // The zoom lives in the layout's paint device: the new layout takes it over.
        if (scale != 1.0)
            ViewScaling::setScale(view, scale);
        view->setCurrentFont(defaultFont());
    }
    if (!old)
        return;
    OffThreadDocument::dispose(std::move(old));
    if (wasEdited != m_textStorage->isModified())
        emit documentEditedChanged(m_textStorage->isModified());
    emit textContentsChanged();
}

QStringList Document::readableTypes()
{
    return { type(ct::Data), type(ct::Text), type(ct::PlainText), type(ct::Xml), type(ct::Rtf),
        type(ct::Rtfd), type(ct::WordDoc) };
}

QStringList Document::writableTypes() const
{
    if (!m_isRichText)
        return { type(ct::Text), type(ct::PlainText) };
    if (hasAttachments(*m_textStorage))
        return { type(ct::Rtfd), type(ct::WordDoc) };
    return { type(ct::Rtf), type(ct::Rtfd), type(ct::WordDoc) };
}

int Document::picturesLeftOutOf(const QString &fileType) const
{
    if (!m_isRichText || !hasAttachments(*m_textStorage))
        return 0;
    const vx::TextDocumentBridge::DocumentAttachments found
        = vx::TextDocumentBridge::attachments(*m_textStorage);
    int lost = found.unheld;
    // RTFD keeps every file; RTF and Word 97 keep PNG and JPEG pictures only.
    if (!conforms(fileType, ct::Rtfd)) {
        for (const vx::TextAttachment &attachment : found.attachments)
            if (vx::imageKind(attachment.data) == vx::ImageKind::None
                || !vx::imageHeaderSize(attachment.data))
                ++lost;
    }
    return lost;
}

QString Document::typeForFile(const QString &path)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("docx"), Qt::CaseInsensitive) == 0)
        return DocxType;
    return ct::typeForFile(path);
}

bool Document::isRichType(const QString &fileType)
{
    return conforms(fileType, ct::Rtfd) || conforms(fileType, ct::Rtf) || isWordType(fileType);
}

bool Document::isWordType(const QString &fileType)
{
    return fileType == DocxType || conforms(fileType, ct::WordDoc);
}

bool Document::readsAsPlainText(const QString &fileType, const ReadOptions &options)
{
    if (conforms(fileType, ct::Rtfd) || isWordType(fileType)
        || (conforms(fileType, ct::Rtf) && !options.ignoreRichText))
        return false;
    return conforms(fileType, ct::PlainText) || conforms(fileType, ct::Xml)
        || conforms(fileType, ct::Text);
}

void Document::initWithType(const QString &fileType)
{
    m_fileType = fileType;
    m_isRichText = isRichType(fileType);
    useLayoutForMode();
    m_plainTextLineEndings = LineFormatLF;
    m_plainTextEncoding = NoStringEncoding;
    m_untitledNumber = ++untitledCounter;
    m_textStorage->setDefaultFont(defaultFont());
    setText({});
    // A new rich document starts from the user's template when there is one.
    if (!m_isRichText)
        return;
    QFile templateFile(DirectoryLocations::fileInApplicationSupportDirectory(TemplateFileName));
    if (!templateFile.exists() || !templateFile.open(QIODevice::ReadOnly))
        return;
    if (std::optional<vx::RichTextDocument> document
        = vx::RtfReader().read(templateFile.readAll())) {
        m_documentAttributes = document->documentAttributes;
        setText(document->text);
    }
}

bool Document::readFromFile(
    const QString &path, const QString &fileType, vx::Error *error, const ReadOptions &options)
{
    setError(error, vx::Error());
    const QFont font = DocumentPrefetch::fontFor(fileType, options);
    // A file handed to the application, chosen in the open panel, dropped, or reverted to may
    // have been read, and made a document, on a worker while it waited.
    vx::Error taken;
    std::optional<DocumentPrefetch::Read> read
        = DocumentPrefetch::take(path, fileType, options, font, &taken);
    // The person said not to open it, or it could not be read there (damaged, or too long in
    // reading): it is not read again, which would hold up the windows for the same outcome.
    if (!read && taken) {
        setError(error, taken);
        return false;
    }
    // Read here, the text of a document without a window yet still comes as a document of
    // its own, which it takes over whole.
    if (!read)
        read = DocumentPrefetch::readFile(
            path, fileType, options, font, m_textView ? nullptr : thread(), error);
    if (!read)
        return false;
    takeRead(path, fileType, std::move(*read));
    return true;
}

void Document::takeRead(const QString &path, const QString &fileType, DocumentPrefetch::Read read)
{
    m_fileName = path;
    m_fileType = fileType;
    m_documentAttributes = read.documentAttributes;
    m_diskStamp = diskStampOf(path);
    m_leftOutOfWordFile = read.leftOut.join(QStringLiteral(", "));
    m_picturesLeftOut = read.leftOutPictures;
    emit leftOutChanged();
    if (read.rich) {
        m_byteOrderMark.clear();
    } else {
        m_plainTextEncoding = read.encoding;
        m_byteOrderMark = read.byteOrderMark;
        m_longLines = read.longLines;
        emit encodingChanged(m_plainTextEncoding);
        setPlainTextLineEndings(read.lineFormat);
    }
    if (read.document) {
        // The document read comes with the font and layout of its mode: the mode switches
        // after it is in, so that the text it replaces is not laid out again first.
        const bool wasRich = m_isRichText;
        m_isRichText = read.rich;
        adoptTextStorage(std::move(read.document));
        m_isRichText = wasRich;
        setRichText(read.rich);
    } else {
        setRichText(read.rich);
        m_textStorage->setDefaultFont(defaultFont());
        setText(read.text);
        DisplayBreaks::mark(m_textStorage, read.displayBreaks);
    }
    DisplayBreaks::setChoice(m_textStorage, read.longLines);
    emit displayNameChanged();
}

std::shared_ptr<DocumentSaveJob> Document::saveJobFor(
    const QString &path, const QString &fileType, vx::Error *error, bool deferText) const
{
    auto job = std::make_shared<DocumentSaveJob>();
    job->path = path;
    job->type = fileType;
    job->documentAttributes = m_documentAttributes;
    using Kind = DocumentSaveJob::Kind;
    if (isWordType(fileType)) {
        job->kind = Kind::Word;
    } else if (conforms(fileType, ct::Rtf)) {
        job->kind = Kind::Rtf;
    } else if (conforms(fileType, ct::Rtfd)) {
        job->kind = Kind::Rtfd;
    } else if (conforms(fileType, ct::PlainText) || conforms(fileType, ct::Text)
        || conforms(fileType, ct::Data)) {
        job->kind = Kind::Plain;
        if (deferText)
            job->textToTake = true;
        else
            job->plainText = plainText();
        StringEncoding encoding = m_plainTextEncoding;
        if (encoding == NoStringEncoding) {
            encoding = StringEncoding(
                DocumentDefaults::defaults().integerForKey(DocumentDefaults::AutomaticEncodingKey));
            if (encoding == 0)
                encoding = UTF8StringEncoding;
        }
        job->encoding = encoding;
        job->lineEndings = m_plainTextLineEndings;
        job->byteOrderMark = m_byteOrderMark;
        job->fileName = m_fileName;
        if (debugLogs())
            vx::log("save plain text with data encoding: %lu", qulonglong(encoding));
        return job;
    } else {
        if (debugLogs())
            vx::log("save plain text with type: %@", fileType);
        setError(error,
            fileError(FileWriteUnknownError, m_fileName,
                QStringLiteral("The document \u201c%1\u201d couldn\u2019t be saved as %2.")
                    .arg(displayName(), fileType)));
        return nullptr;
    }
    if (deferText)
        job->textToTake = true;
    else
        job->text = text();
    return job;
}

bool Document::hasOnlyPlainParagraphs() const
{
    // Paragraphs that all end in a line feed, without tables, frames or pictures.
    using namespace vx::TextDocumentBridge;
    if (m_isRichText || !m_textStorage->rootFrame()->childFrames().isEmpty())
        return false;
    const QList<QTextFormat> formats = m_textStorage->allFormats();
    return std::none_of(formats.cbegin(), formats.cend(), [](const QTextFormat &format) {
        return format.hasProperty(ParagraphSeparatorProperty)
            || format.hasProperty(BlockBreakProperty)
            || format.hasProperty(BlockWithoutTextProperty)
            || format.objectType() != QTextFormat::NoObject;
    });
}

bool Document::copyCharacters(PlainTextTake &take) const
{
    // A paragraph at a time; each paragraph reuses the memory of the one before. Some
    // megabytes a turn keep a turn well under what a window may stall.
    constexpr qsizetype Piece = 2 * 1024 * 1024;
    if (m_textStorage->revision() != take.revision || take.document != m_textStorage) {
        take.revision = m_textStorage->revision();
        take.document = m_textStorage;
        take.from = 0;
        take.copied = 0;
        take.text.resize(m_textStorage->characterCount() - 1);
        take.shownBreakFormats.clear();
        const QList<QTextFormat> formats = m_textStorage->allFormats();
        for (int i = 0; i < formats.size(); ++i) {
            if (formats[i].hasProperty(vx::TextDocumentBridge::DisplayBreakProperty))
                take.shownBreakFormats.push_back(i);
        }
    }
    QChar *const start = take.text.data();
    QChar *out = start + take.copied;
    qsizetype left = Piece;
    QTextBlock block = m_textStorage->findBlock(take.from);
    for (; block.isValid() && left > 0; block = block.next()) {
        // A break that is only shown is no character of the text.
        if (block.position() > 0
            && (take.shownBreakFormats.empty()
                || std::find(take.shownBreakFormats.cbegin(), take.shownBreakFormats.cend(),
                       block.charFormatIndex())
                    == take.shownBreakFormats.cend()))
            *out++ = u'\n';
        const QString paragraph = block.text();
        out = std::copy(paragraph.cbegin(), paragraph.cend(), out);
        left -= paragraph.size() + 1;
    }
    take.copied = out - start;
    if (block.isValid()) {
        take.from = block.position();
        return false;
    }
    take.text.truncate(take.copied);
    return true;
}

void Document::takePlainText(std::function<void(QString)> taken)
{
    if (!hasOnlyPlainParagraphs()) {
        takeText([taken = std::move(taken)](ReadText read) { taken(read->takeText().string()); });
        return;
    }
    auto take = std::make_shared<PlainTextTake>();
    take->length = m_textStorage->characterCount() - 1;
    take->taken = std::move(taken);
    take->thread = QThread::create([take] { take->prepareBuffer(); });
    connect(take->thread, &QThread::finished, this, [this, take] {
        take->thread->wait();
        delete take->thread;
        take->thread = nullptr;
        copyTurn(take);
    });
    m_takes.push_back(take);
    take->thread->start();
}

void Document::takeText(std::function<void(ReadText)> taken)
{
    auto take = std::make_shared<RichTextTake>();
    take->taken = std::move(taken);
    readTurn(take);
}

void Document::readTurn(const std::shared_ptr<RichTextTake> &take)
{
    // A change of the text since the last turn starts the reading again.
    if (!take->reader || take->revision != m_textStorage->revision()
        || take->document != m_textStorage) {
        take->revision = m_textStorage->revision();
        take->document = m_textStorage;
        take->reader = std::make_shared<vx::TextDocumentBridge::DocumentTextReader>(*m_textStorage);
    }
    if (!take->reader->readFor(VXTextView::cleaningSliceDuration())) {
        QTimer::singleShot(0, this, [this, take] { readTurn(take); });
        return;
    }
    take->taken(std::move(take->reader));
}

void Document::copyTurn(const std::shared_ptr<PlainTextTake> &take)
{
    if (!copyCharacters(*take)) {
        QTimer::singleShot(0, this, [this, take] { copyTurn(take); });
        return;
    }
    std::erase(m_takes, take);
    take->taken(std::move(take->text));
}

QString Document::plainText() const
{
    if (!hasOnlyPlainParagraphs())
        return text().string();
    PlainTextTake take;
    while (!copyCharacters(take)) { }
    return take.text;
}

std::optional<QByteArray> Document::dataOfType(const QString &fileType, vx::Error *error) const
{
    setError(error, vx::Error());
    const std::shared_ptr<DocumentSaveJob> job = saveJobFor(m_fileName, fileType, error);
    if (!job)
        return std::nullopt;
    return job->data(error);
}

bool Document::writeToFile(const QString &path, const QString &fileType, vx::Error *error)
{
    setError(error, vx::Error());
    waitForSave();
    bool saved = false;
    vx::Error failure;
    saveToFile(path, fileType, [&saved, &failure](bool ok, const vx::Error &why) {
        saved = ok;
        failure = why;
    });
    waitForSave();
    setError(error, failure);
    return saved;
}

bool Document::saveToFile(const QString &path, const QString &fileType, SaveDone done)
{
    if (m_saving)
        return false;
    // What is being written stays as it is until it is written; a long change going in or
    // back is first finished, so that what is written is a whole text.
    QPointer<VXTextView> view = textView();
    if (view)
        view->holdText();
    vx::Error error;
    const std::shared_ptr<DocumentSaveJob> job = saveJobFor(path, fileType, &error, true);
    if (!job) {
        if (view)
            view->releaseText();
        if (done)
            done(false, error);
        return true;
    }
    job->done = std::move(done);
    job->revision = m_textStorage->revision();
    job->undoSteps = m_textStorage->availableUndoSteps();
    job->view = view;
    m_saving = job;
    if (!job->textToTake) {
        startSaveStep(job, [job] { job->write(); });
        return true;
    }
    // The text view is read-only meanwhile: the text is the one the save began with.
    // A save given up meanwhile writes nothing.
    const auto write = [this, job] {
        if (m_saving != job)
            return;
        job->textToTake = false;
        startSaveStep(job, [job] { job->write(); });
    };
    if (job->kind == DocumentSaveJob::Kind::Plain)
        takePlainText([job, write](QString characters) {
            job->plainText = std::move(characters);
            write();
        });
    else
        takeText([job, write](ReadText read) {
            job->read = std::move(read);
            write();
        });
    return true;
}

void Document::startSaveStep(
    const std::shared_ptr<DocumentSaveJob> &job, std::function<void()> work)
{
    const int step = ++job->step;
    job->thread = QThread::create(std::move(work));
    job->thread->setObjectName(QStringLiteral("DocumentSave"));
    connect(job->thread, &QThread::finished, this, [this, job, step] {
        if (job->step == step)
            advanceSave(job);
    });
    job->thread->start();
}

void Document::advanceSave(const std::shared_ptr<DocumentSaveJob> &job)
{
    if (m_saving != job || !job->thread)
        return;
    job->thread->wait();
    delete job->thread;
    job->thread = nullptr;
    finishSave(job);
}

void Document::waitForSave()
{
    const std::shared_ptr<DocumentSaveJob> job = m_saving;
    if (!job)
        return;
    // The window keeps drawing itself and answering; what a person types waits.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    while (m_saving == job) {
        if (QThread *thread = job->thread) {
            QEventLoop loop;
            connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
            if (!thread->isFinished())
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            // The step may have moved on while the loop ran.
            if (job->thread == thread)
                advanceSave(job);
        } else {
            // Its characters are being taken, a piece a turn.
            QCoreApplication::processEvents(
                QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        }
    }
    QGuiApplication::restoreOverrideCursor();
}

void Document::finishSave(const std::shared_ptr<DocumentSaveJob> &job)
{
    m_saving.reset();
    // The text stays held until the saved step is known: releasing it does the Undo and Redo
    // asked for meanwhile, which move the text away from what was written.
    if (job->saved) {
        const bool renamed = job->path != m_fileName;
        m_fileName = job->path;
        m_fileType = job->type;
        m_diskStamp = diskStampOf(job->path);
        // What is on disk now is what this document wrote: nothing of it was left out.
        m_leftOutOfWordFile.clear();
        m_picturesLeftOut.clear();
        emit leftOutChanged();
        // A change made while it was written (a setting: the text was read-only) is not in
        // the file, and the document stays edited; undoing that change comes back to the
        // text written.
        markSavedAtStep(job->undoSteps,
            m_textStorage->revision() == job->revision
                && m_textStorage->availableUndoSteps() == job->undoSteps);
        if (renamed)
            emit displayNameChanged();
    }
    if (job->view)
        job->view->releaseText();
    if (job->done)
        job->done(job->saved, job->error);
}

void Document::markSavedAtStep(int step, bool atStepNow)
{
    if (atStepNow) {
        m_savedStep = -1;
        m_textStorage->setModified(false);
        return;
    }
    // Qt's unedited step (the opened text, or an earlier save) is no longer the saved one.
    // When the text stands at the same step but is not what was written, no step holds it.
    const bool sameStep = m_textStorage->availableUndoSteps() == step;
    m_savedStep = sameStep ? -1 : step;
    // Qt forgets its unedited step only when told the text is edited while it thinks it is
    // not; no one hears of the moment in between.
    const bool wasEdited = m_textStorage->isModified();
    {
        const QSignalBlocker quiet(m_textStorage);
        m_textStorage->setModified(false);
        m_textStorage->setModified(true);
    }
    if (!wasEdited)
        emit documentEditedChanged(true);
}

void Document::savedStepDropped()
{
    // A new step after the saved one's place drops it with the steps that could be redone.
    if (m_savedStep >= 0 && m_textStorage->availableUndoSteps() <= m_savedStep)
        m_savedStep = -1;
}

void Document::followSavedStep()
{
    // Arrived at the saved step by Undo or Redo: from here on Qt knows it as the unedited one
    // (and no longer merges typing into it).
    if (m_savedStep < 0 || m_textStorage->availableUndoSteps() != m_savedStep)
        return;
    m_savedStep = -1;
    m_textStorage->setModified(false);
}

void Document::restoreAutosaved(const QString &fileName, const QString &fileType, bool rich,
    StringEncoding encoding, qint64 lineEndings, const QString &leftOutOfWordFile,
    const vx::AttributedString &text)
{
    m_fileName = fileName;
    m_fileType = fileType.isEmpty() ? type(rich ? ct::Rtf : ct::PlainText) : fileType;
    if (m_fileName.isEmpty())
        m_untitledNumber = ++untitledCounter;
    // The file may have changed since; saving over it asks.
    m_diskStamp = DiskStamp { true };
    m_leftOutOfWordFile = leftOutOfWordFile;
    setRichText(rich);
    setEncoding(encoding);
    setPlainTextLineEndings(lineEndings);
    m_textStorage->setDefaultFont(defaultFont());
    setText(text);
    m_textStorage->setModified(true);
    emit displayNameChanged();
}

Document::DiskStamp Document::diskStampOf(const QString &path)
{
    DiskStamp stamp;
    struct stat status {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(status.st_size);
    stamp.modifiedNanoseconds
        = qint64(status.st_mtim.tv_sec) * 1000000000 + qint64(status.st_mtim.tv_nsec);
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
    return stamp;
}

bool Document::fileChangedOnDisk() const
{
    if (m_fileName.isEmpty() || !m_diskStamp.exists)
        return false;
    const DiskStamp now = diskStampOf(m_fileName);
    return now.exists && !(now == m_diskStamp);
}

bool Document::revertToSaved(vx::Error *error)
{
    if (m_fileName.isEmpty())
        return false;
    // What a running save writes is read back, not what the file held before.
    waitForSave();
    return readFromFile(m_fileName, m_fileType, error, rereadOptions());
}

Document::ReadOptions Document::rereadOptions() const
{
    ReadOptions options;
    options.encoding = m_isRichText ? NoStringEncoding : m_plainTextEncoding;
    options.ignoreRichText = !m_isRichText && conforms(m_fileType, ct::Rtf);
    options.longLines = m_isRichText ? DisplayBreaks::Choice::Ask : m_longLines;
    return options;
}

vx::AttributedString Document::text() const
{
    return vx::TextDocumentBridge::fromDocument(*m_textStorage);
}

void Document::setText(const vx::AttributedString &text)
{
    // Replacing the whole text is not a step to undo: the history starts here.
    m_textStorage->setUndoRedoEnabled(false);
    vx::TextDocumentBridge::toDocument(text, m_textStorage);
    m_textStorage->setUndoRedoEnabled(true);
    m_savedStep = -1;
    m_textStorage->setModified(false);
}

QString Document::displayName() const
{
    if (!m_fileName.isEmpty())
        return QFileInfo(m_fileName).fileName();
    const QString untitled = vx::localized(QStringLiteral("Untitled"));
    return m_untitledNumber > 1 ? QStringLiteral("%1 %2").arg(untitled).arg(m_untitledNumber)
                                : untitled;
}

bool Document::isDocumentEdited() const
{
    return m_textStorage->isModified();
}

void Document::setEncoding(StringEncoding encoding)
{
    if (encoding == m_plainTextEncoding)
        return;
    m_plainTextEncoding = encoding;
    emit encodingChanged(encoding);
}

void Document::setPlainTextLineEndings(qint64 format)
{
    if (format == m_plainTextLineEndings)
        return;
    m_plainTextLineEndings = format;
    emit plainTextLineEndingsChanged(format);
}

void Document::changeAsUndoStep(
    const QString &name, const std::function<void()> &undo, const std::function<void()> &redo)
{
    redo();
    NamedUndoHistory *history = NamedUndoHistory::of(m_textStorage);
    history->setPendingName(name);
    // Appended inside an edit block, the step marks the text edited the way a typed one does:
    // as one step past the saved state, so that undoing it makes the document unedited again
    // (forcing the edited flag instead would keep it edited whatever is undone).
    QTextCursor step(m_textStorage);
    step.beginEditBlock();
    m_textStorage->appendUndoItem(new SettingUndoItem(undo, redo));
    step.endEditBlock();
    history->setPendingName(QString());
}

void Document::changeLineEndingFormat(qint64 format)
{
    if (format != m_plainTextLineEndings)
        changeSettingAsUndoStep(vx::localized(QStringLiteral("Line Endings")),
            &Document::setPlainTextLineEndings, m_plainTextLineEndings, format);
}

void Document::textEncodingChanged(StringEncoding encoding)
{
    if (encoding != m_plainTextEncoding)
        changeSettingAsUndoStep(vx::localized(QStringLiteral("Text Encoding")),
            &Document::setEncoding, m_plainTextEncoding, encoding);
}

void Document::setShowWordCount(bool show)
{
    if (show == m_showWordCount)
        return;
    m_showWordCount = show;
    emit showWordCountChanged(show);
}

void Document::setDisableTextWrap(bool disable)
{
    // A rich document keeps the choice made while it was plain; it wraps all the same.
    if (!disable && m_isRichText)
        return;
    if (disable == m_disableTextWrap)
        return;
    m_disableTextWrap = disable;
    emit disableTextWrapChanged(disable);
}

void Document::setShowInvisibles(bool show)
{
    m_showInvisibles = show;
    emit showInvisiblesChanged(show);
}

QFont Document::defaultFont() const
{
    return m_isRichText ? richFont() : plainFont();
}

QFont Document::plainFont()
{
    return fontFromDefaults(DocumentDefaults::PlainFontKey, DocumentDefaults::PlainFontSizeKey);
}

QFont Document::richFont()
{
    return fontFromDefaults(DocumentDefaults::RichFontKey, DocumentDefaults::RichFontSizeKey);
}

void Document::setRichText(bool rich)
{
    if (VXTextView *view = textView()) {
        view->setRichText(rich);
        view->setUsesRuler(rich);
    }
    if (rich == m_isRichText)
        return;
    m_isRichText = rich;
    useLayoutForMode();
    emit richTextChanged(rich);
}

void Document::useLayoutForMode()
{
    // Plain text of any size is laid out paragraph by paragraph as it comes into view, so that
    // a key typed into a long text costs the same as one typed into a short one. Rich text
    // keeps Qt's own layout, which knows tables, pictures and paragraph margins.
    PlainTextLayout *plain
        = m_textStorage->findChild<PlainTextLayout *>(QString(), Qt::FindDirectChildrenOnly);
    if (!m_isRichText && !plain)
        m_textStorage->setDocumentLayout(new PlainTextLayout(m_textStorage));
    else if (m_isRichText && plain)
        m_textStorage->setDocumentLayout(nullptr);
    else
        return;
    // The zoom lives in the layout's paint device: the new layout takes it over.
    if (VXTextView *view = textView(); view && ViewScaling::scale(view) != 1.0)
        ViewScaling::setScale(view, ViewScaling::scale(view));
}

void Document::toggleRich()
{
    if (m_isRichText)
        convertToPlainText();
    else
        convertToRichText();
}

void Document::convertToRichText()
{
    setPlainTextLineEndings(LineFormatLF);
    toggleRichDocument();
}

bool Document::convertToPlainText()
{
    if (!DocumentDefaults::defaults().boolForKey(
            DocumentDefaults::DontWarnWhenSwitchingToPlainTextKey)) {
        vx::Alert alert;
        alert.messageText = vx::localized(QStringLiteral("Convert to Plain Text?"));
        alert.informativeText = vx::localized(
            QStringLiteral("Converting to plain text will remove all formatting and any images "
                           "or attachments in your text. Continue?"));
        alert.buttons = { vx::localized(QStringLiteral("Make Plain Text")),
            vx::localized(QStringLiteral("Cancel")) };
        alert.window = m_textView ? m_textView->window() : nullptr;
        if (vx::Alerts::shared().run(alert) != vx::Alerts::FirstButton)
            return false;
    }
    toggleRichDocument();
    return true;
}

void Document::toggleRichDocument()
{
    // The switch is a step of the text's undo history, kept by the view that edits it.
    if (!m_textView)
        return;
    QPointer<Document> self(this);
    m_textView->toggleRichTextModeAsUndoStep(plainFont(), [self](bool rich) {
        if (self)
            self->setRichText(rich);
    });
    m_textStorage->setDefaultFont(defaultFont());
}

VXTextView *Document::textView() const
{
    return m_textView;
}

void Document::setTextView(VXTextView *view)
{
    m_textView = view;
}

QStringList Document::lineFormatArray()
{
    return { vx::localized(QStringLiteral("Unix (LF)")), vx::localized(QStringLiteral("Mac (CR)")),
        vx::localized(QStringLiteral("Win (CRLF)")) };
}
