/*
 * Keeps the list of open documents and takes each through opening, saving, reverting, closing and
 * restoring, asking the user wherever something could be lost. A background opening gets an entry
 * in m_opening under the file's canonical path; a worker reads the file, openingReady takes the
 * result over on the windows' thread, and endOpening undoes what beginOpening set up. Saving goes
 * from saveDocument or saveDocumentAs to writeDocument, after takeTurnToSave has dealt with a save
 * still running. Cleaner files make no document and go to the application's handler or the
 * importer. The menus are built here too, and their actions come back into the same methods.
 */
#include "src/documents/document/documentcontroller.h"

#include "src/documents/codecs/encodingmanager.h"
#include "src/documents/document/documentautosave.h"
#include "src/documents/document/documentdefaults.h"
#include "src/documents/document/documentprefetch.h"
#include "src/documents/find/textfinderpanel.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/cleanmenu.h"
#include "src/documents/window/documenttoolbar.h"
#include "src/documents/window/documentwindowcontroller.h"
#include "src/documents/window/textmenus.h"
#include "src/documents/window/toolbarcustomizationpalette.h"
#include "src/documents/window/vxeditwindow.h"

#include "model/customcleanerstore.h"
#include "model/legacy/vxcleanerimporter.h"
#include "platform/core/atomicfile.h"
#include "platform/core/contenttypes.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/gui/alerts.h"
#include "platform/gui/filepanels.h"
#include "platform/gui/menumnemonics.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QTimer>

namespace ct = vx::ContentTypes;

namespace
{

// The content type constants are plain C strings, while the comparisons and calls below work on
// QString.
QString type(const char *identifier)
{
    return QString::fromLatin1(identifier);
}

// Save-panel filters of the rich types, by type.
struct RichFormat {
    // Also the key by which displayNameForType and the save panel code find the format. The name
    // beside it is kept in English and translated at each use, which lets the table be a
    // compile-time constant.
    const char *type;
    const char *name;
    const char *extension;
};
// The order counts: the save panel lists the formats in this order, and the first one the document
// can write is the fallback when its own type is not offered.
constexpr RichFormat RichFormats[] = {
    { ct::Rtf, "Rich Text Format", "rtf" },
    { ct::Rtfd, "Rich Text Format with Attachments", "rtfd" },
    { ct::WordDoc, "Word 97 Document", "doc" },
};

// The text is more than a label: saveDocumentAs compares the filter the panel answers with against
// this same string to find the format. Untranslated, the first entry gives "Rich Text Format
// (*.rtf)". Both places must build it here, or the choice would no longer be recognised.
QString filterOf(const RichFormat &format)
{
    return QStringLiteral("%1 (*.%2)")
        .arg(
            vx::localized(QString::fromLatin1(format.name)), QString::fromLatin1(format.extension));
}

// Any suffix counts as an extension, whatever it is: "notes" with "txt" becomes "notes.txt", while
// "notes.md" stays as it is.
QString withExtension(const QString &path, const QString &extension)
{
    return QFileInfo(path).suffix().isEmpty() ? path + u'.' + extension : path;
}

// The extensions of the documents' own types, which say what a file holds: a name with one of
// them takes the extension of the type it is saved as instead.
bool isDocumentExtension(const QString &suffix)
{
    // Built once, in lower case, which is why the suffix is lowered before it is looked up.
    static const QStringList extensions { QStringLiteral("rtf"), QStringLiteral("rtfd"),
        QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("txt"),
        QStringLiteral("text") };
    return extensions.contains(suffix.toLower());
}

// The path with the extension of the type it is saved as: added to a name without one, put in
// place of another document type's.
QString withTypeExtension(const QString &path, const QString &extension)
{
    // For "rtf", "notes.RTF" is returned unchanged, "Report.docx" becomes "Report.rtf" and "notes"
    // becomes "notes.rtf". A suffix that is no document extension is taken as part of the name, so
    // "notes.md" keeps it and nothing is added.
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix.compare(extension, Qt::CaseInsensitive) == 0)
        return path;
    // Only the suffix is cut and the dot stays: "Report.docx" has 11 characters and a suffix of 4,
    // so the first 7, "Report.", are kept and the new extension follows.
    if (!suffix.isEmpty() && isDocumentExtension(suffix))
        return path.left(path.size() - suffix.size()) + extension;
    return withExtension(path, extension);
}

// Asks about a document in an alert on its window; answers the button chosen.
int ask(Document *document, const QString &message, const QString &information,
    const QStringList &buttons, vx::Alert::Style style = vx::Alert::Style::Warning)
{
    // Runs the alert and comes back with the answer. Callers compare it with FirstButton and take
    // anything else as a refusal, so the button that goes ahead has to be first in the list.
    // windowFor makes a window for a document that has none yet.
    vx::Alert alert;
    alert.messageText = message;
    alert.informativeText = information;
    alert.buttons = buttons;
    alert.style = style;
    alert.window = DocumentController::sharedDocumentController().windowFor(document);
    return vx::Alerts::shared().run(alert);
}

// A file with a line too long to lay out at each key is shown with that line broken, at spaces
// or anywhere, as the person chooses; or not opened.
DisplayBreaks::Choice askHowToBreakLongLines(const QString &path, qsizetype longest)
{
    // Registered with DocumentPrefetch by the constructor. Only the path is known here, so the
    // alert is given no window. Any answer but the first two buttons declines the file, and the
    // opening methods later turn that refusal into an empty error so that no alert follows it.
    vx::Alert alert;
    alert.messageText
        = vx::localized(QStringLiteral("\u201c%1\u201d has a line of %2 characters."))
              .arg(QFileInfo(path).fileName(), QLocale().toString(qlonglong(longest)));
    alert.informativeText
        = vx::localized(QStringLiteral("A line this long is shown broken into lines of at most "
                                       "%1 characters. The breaks are only shown: saving writes "
                                       "the line as it is in the file."))
              .arg(QLocale().toString(qlonglong(DisplayBreaks::ShownLine)));
    alert.buttons = { vx::localized(QStringLiteral("Break at Spaces")),
        vx::localized(QStringLiteral("Break Anywhere")), vx::localized(QStringLiteral("Cancel")) };
    alert.style = vx::Alert::Style::Informational;
    switch (vx::Alerts::shared().run(alert)) {
    case vx::Alerts::FirstButton:
        return DisplayBreaks::Choice::AtSpaces;
    case vx::Alerts::SecondButton:
        return DisplayBreaks::Choice::Anywhere;
    default:
        return DisplayBreaks::Choice::Declined;
    }
}

// How long an opening runs before its window with Cancel shows.
int openingProgressDelay = 1000;

// The one form in which paths are compared and used as keys: a symbolic link and its target give
// the same string, so a file is not opened twice under two names. canonicalFilePath is empty for a
// file that does not exist; without the absolute path in its place, all missing files would look
// like the same one.
QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

} // namespace

// Made on first use and never deleted, so no destructor of it runs while the program's statics are
// torn down.
DocumentController &DocumentController::sharedDocumentController()
{
    static DocumentController *controller = new DocumentController;
    return *controller;
}

// A file being opened in the background.
struct DocumentController::Opening {
    // Counts up with each opening. A late callback compares it with the entry under its key, and
    // so notices that its own opening is over and another one of the same file has begun.
    quint64 id = 0;
    QString path;
    Document::ReadOptions options;
    // More than one when the same file is asked for again while it is being read; they are called
    // in the order they were added.
    QList<OpenDone> done;
    // The dialog deletes itself when closed, which clears this pointer. It stays null for an
    // opening that ends before the delay is over.
    QPointer<QProgressDialog> progress;
    QTimer progressTimer;
    // Reverting this document to its file, its text view held meanwhile.
    bool revert = false;
    // May turn null while the worker reads, if the document is closed. The revert flag stays set
    // then, so that the result is not taken for a new document to open.
    QPointer<Document> reverting;
    QPointer<VXTextView> heldView;
    // The worker is done and the document being shown.
    bool ready = false;
    // Workers started for it after the first, for a file that changed while they read it.
    int readAgain = 0;
};

namespace
{

// How many times an opening sends a file that keeps changing back to a worker.
constexpr int MostReadingsAgain = 3;

} // namespace

// Runs once, from sharedDocumentController. The question about long lines has to be registered
// before the first file is read.
DocumentController::DocumentController()
{
    DocumentDefaults::defaults();
    DocumentPrefetch::setLongLineQuestion(&askHowToBreakLongLines);
    // Nothing a person saved is cut short by quitting.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { waitForSaves(); });
}

// Counts for openings begun from now on; a timer already running keeps the delay it was started
// with.
void DocumentController::setOpeningProgressDelay(int milliseconds)
{
    openingProgressDelay = milliseconds;
}

// True from beginOpening until endOpening, which includes readings repeated for a changing file
// and the moment between making the window and showing it.
bool DocumentController::isOpening(const QString &path) const
{
    return m_opening.contains(canonical(path));
}

// A file already being opened gets one more callback and no second worker; a document already
// open, or a cleaner file, is dealt with at once; anything else goes to a worker. In the second
// case the callback runs before this method returns, so callers must have their state ready
// beforehand.
void DocumentController::openDocumentInBackground(
    const QString &path, const Document::ReadOptions &options, OpenDone done)
{
    // Without a callback of the caller's, errors are still shown. A null document with an empty
    // error means cancelled, declined or a cleaner file, and stays silent.
    if (!done) {
        done = [this](Document *document, const vx::Error &error) {
            if (!document && error)
                alertError(error, nullptr);
        };
    }
    const QString key = canonical(path);
    if (const auto it = m_opening.constFind(key); it != m_opening.cend()) {
        // The options of this later request are not used: the file is read with those of the
        // request that began the opening.
        it.value()->done.append(std::move(done));
        return;
    }
    if (documentForFile(path) || isCustomCleanerTypeForURL(path)) {
        vx::Error error;
        Document *document = openDocumentWithContentsOfFile(path, true, &error, options);
        done(document, error);
        return;
    }
    beginOpening(path, options, std::move(done), nullptr);
}

// The callback gets the document when its text was replaced and null otherwise. If the file is
// already being read by an opening or another revert, the callback joins that one and gets its
// result.
void DocumentController::revertInBackground(Document *document, OpenDone done)
{
    // What a running save writes is read back, not what the file held before.
    document->waitForSave();
    const QString path = document->fileName();
    if (const auto it = m_opening.constFind(canonical(path)); it != m_opening.cend()) {
        it.value()->done.append(std::move(done));
        return;
    }
    beginOpening(path, document->rereadOptions(), std::move(done), document);
}

// Sets up four things that endOpening takes down again: the entry in m_opening, the held text of a
// reverting document, the busy cursor and the timer of the progress dialog. Each call must be
// matched by exactly one endOpening that finds the entry. Callers check first that the key is not
// in use, since inserting would replace the entry there.
void DocumentController::beginOpening(
    const QString &path, const Document::ReadOptions &options, OpenDone done, Document *reverting)
{
    const QString key = canonical(path);
    auto opening = std::make_shared<Opening>();
    opening->id = ++m_lastOpeningId;
    opening->path = path;
    opening->options = options;
    opening->done.append(std::move(done));
    opening->revert = reverting != nullptr;
    opening->reverting = reverting;
    // Entered before the worker starts, because openingReady ignores a result whose key and id it
    // does not find here.
    m_opening.insert(key, opening);
    if (VXTextView *view = reverting ? reverting->textView() : nullptr) {
        // A cleaning under way was for the text being dropped; the text stays as it is until
        // the file's text takes its place.
        if (view->isCleaning())
            view->cancelCleaning();
        // From here to releaseText in endOpening the text is held. The view is remembered on its
        // own, so that the release does not depend on the document still being there.
        view->holdText();
        opening->heldView = view;
    }
    // Qt keeps these cursors on a stack. Several openings at a time each push one and restore one,
    // and the normal cursor returns with the end of the last.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    opening->progressTimer.setSingleShot(true);
    // Takes the key and the id and not the Opening itself: the timer is a member of the Opening,
    // so a shared pointer held in its connection would keep the two alive for good. The lookup
    // also covers an opening that has ended meanwhile.
    connect(&opening->progressTimer, &QTimer::timeout, this, [this, key, id = opening->id] {
        const std::shared_ptr<Opening> opening = m_opening.value(key);
        if (!opening || opening->id != id)
            return;
        auto *progress
            = new QProgressDialog(vx::localized(QStringLiteral("Opening \u201c%1\u201d\u2026"))
                                      .arg(QFileInfo(opening->path).fileName()),
                vx::localized(QStringLiteral("Cancel")), 0, 0);
        progress->setObjectName(QStringLiteral("openingProgress"));
        progress->setWindowTitle(vx::localized(QStringLiteral("Opening")));
        progress->setAttribute(Qt::WA_DeleteOnClose);
        // The wait is already over when the dialog is made, so it adds none of its own. With
        // closing and resetting switched off, it stays until endOpening closes it or the user
        // cancels. Its range of 0 to 0 shows a busy bar, as the progress is not known.
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        // Closing a QProgressDialog emits canceled as well, so this also runs when endOpening
        // closes the dialog. The entry is gone from m_opening by then, and the check on it keeps a
        // finished opening from being reported as cancelled.
        connect(progress, &QProgressDialog::canceled, this, [this, key, id] {
            const std::shared_ptr<Opening> opening = m_opening.value(key);
            if (!opening || opening->id != id)
                return;
            DocumentPrefetch::cancel(opening->path);
            endOpening(key);
            // The local shared pointer keeps the callbacks alive though endOpening has dropped the
            // entry. They get neither document nor error, which they take as cancelled and not as
            // failed.
            for (const OpenDone &done : std::as_const(opening->done))
                done(nullptr, vx::Error());
        });
        opening->progress = progress;
        progress->show();
    });
    opening->progressTimer.start(openingProgressDelay);
    const QString type = reverting ? reverting->fileType() : QString();
    // The callback carries only key and id, so a result that arrives after a cancel finds no match
    // in openingReady and is dropped.
    DocumentPrefetch::start(
        path, options, true, this, [this, key, id = opening->id] { openingReady(key, id); }, type);
}

// The counterpart of beginOpening. A second call for the same key finds nothing and returns, so
// cursor and text are released once only.
void DocumentController::endOpening(const QString &key)
{
    // Taken out before anything else happens: closing the dialog below emits canceled, whose
    // handler must no longer find the opening. The local pointer keeps the object alive to the end
    // of the method.
    const std::shared_ptr<Opening> opening = m_opening.take(key);
    if (!opening)
        return;
    opening->progressTimer.stop();
    if (opening->progress)
        opening->progress->close();
    // A revert has put the file's text in place before it gets here, so the view becomes editable
    // with the new text, or with the old one if the reading failed.
    if (opening->heldView)
        opening->heldView->releaseText();
    opening->heldView = nullptr;
    QGuiApplication::restoreOverrideCursor();
}

// Called when a worker has finished. A revert ends in this call; a new document is made here and
// shown in the next turn of the event loop. In both cases a file that changed since it was read
// may go back to a worker, and the opening then stays in m_opening and this method is called again
// later.
void DocumentController::openingReady(const QString &key, quint64 id)
{
    const std::shared_ptr<Opening> opening = m_opening.value(key);
    // Cancelled, or a later opening of the same file that this worker is not for.
    if (!opening || opening->id != id || opening->ready)
        return;
    // Stops a second call with the same id from taking the result over twice. It is reset only
    // when the file goes back to a worker.
    opening->ready = true;
    // Only what the worker read is taken here, on the windows' thread: a file that failed there
    // is not read again (its error is the worker's), and one that changed since it was read
    // goes back to a worker.
    const DocumentPrefetch::ReadAheadOnly readAheadOnly;
    // Answers true when a new worker has been started, and the caller must then return without
    // ending the opening or calling back. Only a failure that says the file was not read ahead
    // qualifies. The first reading is not counted: with a limit of 3 there are at most 4 readings,
    // and the failure of the fourth is reported.
    const auto readAgainOnAWorker = [&](const vx::Error &failure) {
        if (!DocumentPrefetch::isNotReadAhead(failure) || opening->readAgain >= MostReadingsAgain)
            return false;
        ++opening->readAgain;
        // Reset before the worker starts, or its call to openingReady would be turned away at the
        // top.
        opening->ready = false;
        const QString type
            = opening->revert && opening->reverting ? opening->reverting->fileType() : QString();
        DocumentPrefetch::start(
            opening->path, opening->options, true, this, [this, key, id] { openingReady(key, id); },
            type);
        return true;
    };
    vx::Error error;
    if (opening->revert) {
        // The worker's document takes the place of the text at once; when the reading failed,
        // the text stays as it was.
        const QPointer<Document> document = opening->reverting;
        // When the document was closed during the reading, nothing is reverted and the error stays
        // empty, so the callbacks get null without an alert.
        const bool reverted = document && document->revertToSaved(&error);
        if (!reverted && readAgainOnAWorker(error))
            return;
        // Refusing the question about long lines is a choice and not a failure; with an empty
        // error the callbacks show nothing.
        if (DocumentPrefetch::isDeclined(error))
            error = vx::Error();
        // Ended before the callbacks run. One of them may show an alert, which should not appear
        // under the busy cursor, or may ask for the same file again, which must then begin a new
        // opening.
        endOpening(key);
        for (const OpenDone &done : std::as_const(opening->done))
            done(reverted ? document.data() : nullptr, reverted ? vx::Error() : error);
        return;
    }
    // The worker's document is taken over here. Its window is made in this turn of the event
    // loop and shown in the next, so that neither turn holds up the windows for long.
    const bool wasOpen = documentForFile(opening->path) != nullptr;
    // Only registered, not shown. If the file was opened some other way while the worker read it,
    // that document comes back instead; wasOpen remembers this, so that cancelling does not close
    // a document the user already had.
    QPointer<Document> document
        = openDocumentWithContentsOfFile(opening->path, false, &error, opening->options);
    if (!document && readAgainOnAWorker(error))
        return;
    // Makes the window controller without showing the window; the next turn finds the same one
    // again.
    if (document)
        windowControllerFor(document);
    // Holds the shared pointer itself, so comparing it with the entry in m_opening tells for
    // certain whether this opening still runs, even if the same file has been asked for again. The
    // busy cursor and the dialog stay until then, and Cancel still works.
    QTimer::singleShot(0, this, [this, key, opening, document, error, wasOpen] {
        if (m_opening.value(key) != opening) {
            // Cancelled in between: the document goes as if it had never come.
            if (document && !wasOpen && !document->isDocumentEdited())
                canCloseDocument(document);
            // Cancelling has already called the callbacks, so they are not called a second time.
            return;
        }
        if (document)
            windowControllerFor(document)->showWindow();
        endOpening(key);
        for (const OpenDone &done : std::as_const(opening->done))
            done(document, document ? vx::Error() : error);
    });
}

// The panel's choices are in m_panelOptions only while openDocument hands its files out. At any
// other time this answers with the default options.
StringEncoding DocumentController::openEncoding()
{
    return sharedDocumentController().m_panelOptions.encoding;
}

bool DocumentController::openIgnoreRTFCommands()
{
    return sharedDocumentController().m_panelOptions.ignoreRichText;
}

// Gives the document of the file, reading it only if none is open; an open one is returned as it
// is, and the options are not looked at. Null does not always mean failure: for a cleaner file,
// and for one the user declined, the error is empty. The error pointer may be null. A new document
// stays in the list until canCloseDocument removes and deletes it.
Document *DocumentController::openDocumentWithContentsOfFile(
    const QString &path, bool display, vx::Error *error, const Document::ReadOptions &options)
{
    // Emptied first, so that a caller passing a used error does not see an old failure after
    // success.
    if (error)
        *error = vx::Error();
    if (Document *open = documentForFile(path)) {
        if (display)
            windowControllerFor(open)->showWindow();
        return open;
    }
    if (isCustomCleanerTypeForURL(path)) {
        openCleanerFile(path);
        return nullptr;
    }
    auto *document = new Document;
    if (!document->readFromFile(path, Document::typeForFile(path), error, options)) {
        delete document;
        // A file the person chose not to open is no failure to tell of.
        if (error && DocumentPrefetch::isDeclined(*error))
            *error = vx::Error();
        return nullptr;
    }
    // Listed before its window is made, so that documentForFile and documentForWindow can find it
    // from then on.
    addDocument(document);
    if (display)
        windowControllerFor(document)->showWindow();
    return document;
}

// Refuses the cleaner types, which have no document, with null and an error if the caller wants
// one. Any other type is accepted, without a check that it is known. The window is shown at once.
Document *DocumentController::openUntitledDocumentOfType(
    const QString &documentType, vx::Error *error)
{
    if (error)
        *error = vx::Error();
    if (!documentClassForType(documentType)) {
        if (error)
            *error = vx::Error(QStringLiteral("NSCocoaErrorDomain"), 256,
                QStringLiteral("A document of the type %1 cannot be made.").arg(documentType));
        return nullptr;
    }
    auto *document = new Document;
    document->initWithType(documentType);
    addDocument(document);
    windowControllerFor(document)->showWindow();
    return document;
}

Document *DocumentController::newDocument()
{
    return DocumentDefaults::defaults().boolForKey(DocumentDefaults::TextFormatKey)
        ? newRichTextDocument()
        : newPlainTextDocument();
}

Document *DocumentController::newRichTextDocument()
{
    return openUntitledDocumentOfType(type(ct::Rtf));
}

Document *DocumentController::newPlainTextDocument()
{
    return openUntitledDocumentOfType(type(ct::PlainText));
}

// Runs the panel and sends each chosen file to a background opening of its own, so one slow or
// broken file does not hold up the others. The method returns while they are still being read.
void DocumentController::openDocument(QWidget *window)
{
    EncodingPopUpButton *encodingPopUp = nullptr;
    QCheckBox *ignoreRichText = nullptr;
    const auto openEncodingSetting = StringEncoding(
        DocumentDefaults::defaults().integerForKey(DocumentDefaults::OpenEncodingKey));
    // Kept until the method ends, because the pop-up and the check box handed out with it are read
    // after the panel has closed.
    std::unique_ptr<QWidget> accessory(EncodingManager::sharedInstance().encodingAccessory(
        openEncodingSetting, true, true, &encodingPopUp, &ignoreRichText));
    ignoreRichText->setTristate(false);
    ignoreRichText->setChecked(false);

    vx::OpenPanelRequest request;
    request.allowsMultipleSelection = true;
    request.accessoryView = accessory.get();
    request.window = window;
    const vx::OpenPanelResult result = vx::FilePanels::shared().runOpenPanel(request);
    if (!result.accepted)
        return;

    // Cleaner files go to the cleaner editor, and then nothing chosen opens as a document.
    QStringList cleanerFiles;
    for (const QString &path : result.paths)
        if (isCustomCleanerTypeForURL(path))
            cleanerFiles.append(path);
    if (!cleanerFiles.isEmpty()) {
        for (const QString &path : std::as_const(cleanerFiles))
            openCleanerFile(path);
        return;
    }

    // Kept in the member as well as passed on, since openEncoding and openIgnoreRTFCommands answer
    // from it. Each background opening copies the options, so the reset after the loop does not
    // reach the workers.
    m_panelOptions.encoding = encodingPopUp->selectedEncoding();
    m_panelOptions.ignoreRichText = ignoreRichText->isChecked();
    // The window may be closed before a file fails; the alert then comes up without one.
    QPointer<QWidget> panelWindow(window);
    for (const QString &path : result.paths) {
        openDocumentInBackground(
            path, m_panelOptions, [this, panelWindow](Document *document, const vx::Error &error) {
                if (!document && error)
                    alertError(error, panelWindow);
            });
    }
    // Back to the defaults, so that a file opened later by another way does not take over this
    // panel's encoding.
    m_panelOptions = Document::ReadOptions();
}

// True means that no save of this document is running any more and the caller may write. With wait
// set, it blocks until the running save ends; without it, the request is dropped with a beep.
bool DocumentController::takeTurnToSave(Document *document, bool wait)
{
    if (!document->isSaving())
        return true;
    if (!wait) {
        // The text cannot change while it is written: a second save would write it again.
        QApplication::beep();
        return false;
    }
    document->waitForSave();
    return true;
}

// What the answer means depends on wait: without it, true says only that the save has started, and
// with it, that the file was written. Either way a failure is shown by the callback, so callers
// need not show it again. False also covers the user cancelling over the pictures.
bool DocumentController::writeDocument(
    Document *document, const QString &path, const QString &saveType, bool wait)
{
    // Pictures that would not reach the file are told of first.
    if (const int lost = document->picturesLeftOutOf(saveType); lost > 0) {
        const QString format = displayNameForType(saveType);
        const QString message = lost == 1
            ? vx::localized(
                QStringLiteral("A picture of \u201c%1\u201d can\u2019t be saved as %2."))
                  .arg(document->displayName(), format)
            : vx::localized(
                QStringLiteral("%1 pictures of \u201c%2\u201d can\u2019t be saved as %3."))
                  .arg(QString::number(lost), document->displayName(), format);
        if (ask(document, message,
                vx::localized(QStringLiteral(
                    "The file leaves out pictures shown from outside the document, and, but in "
                    "Rich Text Format with Attachments, files that are no PNG or JPEG picture.")),
                { vx::localized(QStringLiteral("Save Anyway")),
                    vx::localized(QStringLiteral("Cancel")) })
            != vx::Alerts::FirstButton)
            return false;
    }
    // Shared with the callback, which runs after this method has returned when nobody waits; a
    // plain local variable would be gone by then. The document is held by a QPointer for the same
    // reason.
    auto saved = std::make_shared<bool>(false);
    QPointer<Document> target(document);
    const bool started = document->saveToFile(
        path, saveType, [this, target, saved](bool ok, const vx::Error &error) {
            *saved = ok;
            if (!ok && target)
                alertError(error, windowFor(target));
        });
    if (!started || !wait)
        return started;
    // The flag is read only after the wait, because the callback sets it when the writing ends.
    document->waitForSave();
    return *saved;
}

void DocumentController::waitForSaves()
{
    for (Document *document : documents())
        document->waitForSave();
}

// Saves in place where it can and goes over to saveDocumentAs where it cannot. The order of the
// checks matters: a Word file that lost content when read is caught first, even though its type
// might be writable, then documents without a name or a writable type, and only then is the file
// on disk compared.
bool DocumentController::saveDocument(Document *document, bool wait)
{
    if (!takeTurnToSave(document, wait))
        return false;
    const QString fileType = document->fileType();
    // A plain document of a text type keeps that type, but one that still carries a rich type, as
    // after Make Plain Text, is written as plain text. A rich document keeps its type only if it
    // can be written. If neither holds, this stays empty and the save panel is shown.
    QString saveType;
    if (!document->isRichText() && ct::conformsTo(fileType, type(ct::Text)))
        saveType = Document::isRichType(fileType) ? type(ct::PlainText) : fileType;
    else if (document->writableTypes().contains(fileType))
        saveType = fileType;
    // Saving writes Rich Text under the Word name, without what the reading left out: the
    // Word file stays as it is, and the user picks a new name or format.
    if (document->isLossyWordFile())
        return confirmOverwritingWordFile(document, QString()) && saveDocumentAs(document, wait);
    if (document->fileName().isEmpty() || saveType.isEmpty())
        return saveDocumentAs(document, wait);
    // Asked only when saving to the document's own file. Otherwise the path comes from the save
    // panel, which asks about replacing a file itself.
    if (document->fileChangedOnDisk()
        && ask(document,
               vx::localized(QStringLiteral("The file \u201c%1\u201d has been changed by another "
                                            "application since you opened or saved it."))
                   .arg(document->displayName()),
               vx::localized(QStringLiteral(
                   "Saving this document replaces the other application\u2019s changes.")),
               { vx::localized(QStringLiteral("Save Anyway")),
                   vx::localized(QStringLiteral("Cancel")) })
            != vx::Alerts::FirstButton)
        return false;
    return writeDocument(document, document->fileName(), saveType, wait);
}

// An empty type means that saveDocument asks, and the first button leads on to the save panel.
// With a type, saveDocumentAs asks because the path chosen there is the Word file again, and the
// first button replaces it. Someone who picks the same name in the panel therefore sees both
// forms, one after the other.
bool DocumentController::confirmOverwritingWordFile(Document *document, const QString &saveType)
{
    const bool replacing = !saveType.isEmpty();
    const QString go = replacing ? vx::localized(QStringLiteral("Replace"))
                                 : vx::localized(QStringLiteral("Save As\u2026"));
    // Replacing, the format is chosen already: only another name keeps the Word file.
    const QString information = replacing
        ? vx::localized(QStringLiteral("Its %1 were left out when it was opened, and the "
                                       "document is saved as %2 without them. Save it under a "
                                       "new name to keep the original Word file."))
              .arg(document->leftOutOfWordFile(), displayNameForType(saveType))
        : vx::localized(QStringLiteral("Its %1 were left out when it was opened, and the "
                                       "document is saved as Rich Text. Save it under a new "
                                       "name or as RTF to keep the original Word file."))
              .arg(document->leftOutOfWordFile());
    return ask(document,
               vx::localized(
                   QStringLiteral("The Word document \u201c%1\u201d can\u2019t be saved in "
                                  "place without losing content."))
                   .arg(document->displayName()),
               information, { go, vx::localized(QStringLiteral("Cancel")) })
        == vx::Alerts::FirstButton;
}

// Asks for name and format, and for plain text also the encoding, and then writes. Rich documents
// choose among the formats they can write; plain ones are saved as plain text whichever filter is
// chosen. Cancelling the panel or the Word question gives false and writes nothing.
bool DocumentController::saveDocumentAs(Document *document, bool wait)
{
    if (!takeTurnToSave(document, wait))
        return false;
    vx::SavePanelRequest request;
    request.window = windowFor(document);
    std::unique_ptr<QWidget> accessory;
    EncodingPopUpButton *encodingPopUp = nullptr;
    QString name = document->fileName().isEmpty() ? document->displayName()
                                                  : QFileInfo(document->fileName()).fileName();
    if (!document->fileName().isEmpty())
        request.directory = QFileInfo(document->fileName()).absolutePath();
    // Points into the constant table, so the entries stay valid; only the list itself is local to
    // this call.
    QList<const RichFormat *> formats;
    if (document->isRichText()) {
        const QStringList writable = document->writableTypes();
        const RichFormat *selected = nullptr;
        // Offers only what the document can write. Filters and formats are added in the same
        // order, so the first of each belong together.
        for (const RichFormat &format : RichFormats) {
            if (!writable.contains(type(format.type)))
                continue;
            formats.append(&format);
            request.nameFilters.append(filterOf(format));
            if (ct::conformsTo(document->fileType(), type(format.type)))
                selected = &format;
        }
        // The panel shows the first format when the document's own is not offered (a .docx).
        if (!selected && !formats.isEmpty())
            selected = formats.constFirst();
        // For a document read from "Report.docx", whose type is not offered, the first format is
        // selected; when that is Rich Text, the panel proposes "Report.rtf".
        if (selected) {
            request.selectedNameFilter = filterOf(*selected);
            // The name proposed is of the format proposed.
            name = withTypeExtension(name, QString::fromLatin1(selected->extension));
        }
    } else {
        // Only a plain document gets the encoding accessory. For a rich one the pop-up pointer
        // stays null.
        accessory.reset(EncodingManager::sharedInstance().encodingAccessory(
            document->encoding(), true, false, &encodingPopUp, nullptr));
        request.accessoryView = accessory.get();
        request.nameFilters
            = { vx::localized(QStringLiteral("Plain Text")) + QStringLiteral(" (*.txt)"),
                  vx::localized(QStringLiteral("All Files")) + QStringLiteral(" (*)") };
        // Just for a document that was never saved, and only if the setting is on. A file that
        // already has a name keeps it, with or without an extension.
        if (document->fileName().isEmpty()
            && DocumentDefaults::defaults().boolForKey(
                DocumentDefaults::AddExtensionToNewPlainTextFilesKey))
            name = withExtension(name, QStringLiteral("txt"));
    }
    request.nameFieldValue = name;
    // The format a path saves as: the one chosen in the panel, unless the name typed has the
    // extension of another format offered ("notes.rtf" is Rich Text whatever the pop-up still
    // shows).
    const auto formatFor = [&formats](const QString &path, const QString &nameFilter) {
        // Each step overrides the one before: first format offered, filter chosen, extension
        // typed. With the Rich Text filter, "notes.doc" is saved as a Word 97 document, while
        // "notes.md" matches no format and stays Rich Text. Null comes back only when no format
        // was offered.
        const RichFormat *chosen = formats.isEmpty() ? nullptr : formats.constFirst();
        for (const RichFormat *format : std::as_const(formats))
            if (filterOf(*format) == nameFilter)
                chosen = format;
        const QString suffix = QFileInfo(path).suffix();
        for (const RichFormat *format : std::as_const(formats))
            if (suffix.compare(QLatin1String(format->extension), Qt::CaseInsensitive) == 0)
                chosen = format;
        return chosen;
    };
    // The panel shows the name with the format's extension, and asks about replacing a file
    // of that name, before it is saved to.
    if (document->isRichText()) {
        // The copy of formatFor still refers to the local list of formats, so the panel may call
        // this only while saveDocumentAs is running.
        request.finalPath = [formatFor](const QString &path, const QString &nameFilter) {
            const RichFormat *format = formatFor(path, nameFilter);
            return format ? withTypeExtension(path, QString::fromLatin1(format->extension)) : path;
        };
    }
    const vx::SavePanelResult result = vx::FilePanels::shared().runSavePanel(request);
    if (!result.accepted || result.path.isEmpty())
        return false;

    QString path = result.path;
    QString saveType = type(ct::PlainText);
    if (document->isRichText()) {
        // The same rule that finalPath uses, so the type written agrees with the extension the
        // panel worked out.
        const RichFormat *chosen = formatFor(path, result.selectedNameFilter);
        if (!chosen)
            return false;
        saveType = type(chosen->type);
    } else if (encodingPopUp) {
        // Set only after the panel was accepted, and before writing, so that the save uses the
        // encoding chosen there.
        document->textEncodingChanged(encodingPopUp->selectedEncoding());
    }
    // A Word file read without all its content is replaced only when the user says so.
    if (document->isLossyWordFile() && canonical(path) == canonical(document->fileName())
        && !confirmOverwritingWordFile(document, saveType))
        return false;
    return writeDocument(document, path, saveType, wait);
}

// False when the document has no file, the user refuses, or, with wait set, the text was not
// replaced. Without wait, true says only that the revert has begun. A document without changes is
// read again without a question.
bool DocumentController::revertDocument(Document *document, bool wait)
{
    if (document->fileName().isEmpty())
        return false;
    if (document->isDocumentEdited()) {
        vx::Alert alert;
        alert.messageText = vx::localized(
            QStringLiteral("Do you want to revert to the most recently saved version of the "
                           "document \u201c%1\u201d?"))
                                .arg(document->displayName());
        alert.informativeText = vx::localized(QStringLiteral("Your current changes will be lost."));
        alert.buttons
            = { vx::localized(QStringLiteral("Revert")), vx::localized(QStringLiteral("Cancel")) };
        alert.window = windowFor(document);
        if (vx::Alerts::shared().run(alert) != vx::Alerts::FirstButton)
            return false;
    }
    // The file is read on a worker; the text stays read-only until it takes its place.
    QPointer<Document> target(document);
    // Has three states: no value while the worker runs, then true or false. It is shared because
    // the callback may come after this method has returned.
    auto reverted = std::make_shared<std::optional<bool>>();
    revertInBackground(document, [this, target, reverted](Document *done, const vx::Error &error) {
        *reverted = done != nullptr;
        // A cancelled revert comes with an empty error and shows no alert.
        if (!done && error && target)
            alertError(error, windowFor(target));
    });
    if (!wait)
        return true;
    // The window keeps drawing itself and answering; what a person types waits.
    while (!reverted->has_value())
        QCoreApplication::processEvents(
            QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    // One star is for the shared pointer and one for the optional, which is sure to hold a value
    // once the loop has ended.
    return **reverted;
}

// Does more than answer: when it returns true, the document has been taken off the list and its
// deletion is scheduled, so callers must not go on using it. On false, nothing has been closed. It
// may block, for a running save and for the question.
bool DocumentController::canCloseDocument(Document *document)
{
    // A save under way ends first; once it has written the text there is nothing to ask.
    document->waitForSave();
    // The session is ending: the unsaved text waits in its copy for the next start.
    const bool keptForNextStart = document->autosave()->isKeptForNextStart();
    if (document->isDocumentEdited() && !keptForNextStart) {
        vx::Alert alert;
        alert.messageText
            = vx::localized(QStringLiteral("Do you want to save the changes made to the document "
                                           "\u201c%1\u201d?"))
                  .arg(document->displayName());
        alert.informativeText = vx::localized(
            QStringLiteral("Your changes will be lost if you don\u2019t save them."));
        alert.buttons
            = { vx::localized(QStringLiteral("Save")), vx::localized(QStringLiteral("Cancel")),
                  vx::localized(QStringLiteral("Don\u2019t Save")) };
        alert.window = windowFor(document);
        switch (vx::Alerts::shared().run(alert)) {
        case vx::Alerts::FirstButton:
            // The document stays open when the save fails or the user cancels one of its
            // questions, since closing it then would lose the text.
            if (!saveDocument(document))
                return false;
            break;
        // Don't Save is the third button, because Cancel stands second. Its text is dropped by the
        // discard below.
        case vx::Alerts::ThirdButton:
            break;
        default:
            return false;
        }
    }
    // Closed on purpose: its unsaved text is not offered again at the next start, even if the
    // program ends before the document is deleted.
    if (!keptForNextStart)
        document->autosave()->discard();
    // Off the list first, so that no lookup finds it any more. deleteLater lets the object live
    // until control is back in the event loop, so code further up the call stack can finish with
    // it.
    removeDocument(document);
    document->deleteLater();
    return true;
}

// Goes before closing at the end of a session: canCloseDocument sees that a copy is kept, asks
// nothing and leaves the copy in place. Each view is held only while its copy is made.
void DocumentController::keepUnsavedDocumentsForNextStart()
{
    for (Document *document : documents()) {
        // A long change going in (a cleaning) is finished first: the copy holds a whole text.
        const QPointer<VXTextView> view = document->textView();
        if (view)
            view->holdText();
        document->autosave()->keepForNextStart();
        if (view)
            view->releaseText();
    }
}

// Asks once for all the copies together and gives back the documents it restored, an empty list if
// there were none or the user refused. Either answer removes the records, so the same copies are
// not offered again.
QList<Document *> DocumentController::offerAutosavedDocuments(QWidget *window)
{
    // What a run killed while it wrote a copy left of it.
    vx::removeAtomicWriteLeftoversIn(DocumentAutosave::folder());
    const QList<DocumentAutosave::Record> records = DocumentAutosave::orphanedRecords();
    QList<Document *> restored;
    if (records.isEmpty())
        return restored;
    QStringList names;
    for (const DocumentAutosave::Record &record : records)
        names.append(QStringLiteral("\u201c%1\u201d").arg(record.displayName));
    vx::Alert alert;
    alert.messageText
        = vx::localized(QStringLiteral("Vermilox ended while documents had unsaved changes."));
    alert.informativeText
        = vx::localized(QStringLiteral("Copies of %1 were saved automatically. Do you want to "
                                       "restore them?"))
              .arg(names.join(QStringLiteral(", ")));
    alert.buttons = { vx::localized(QStringLiteral("Restore")),
        vx::localized(QStringLiteral("Don\u2019t Restore")) };
    alert.window = window;
    const bool restore = vx::Alerts::shared().run(alert) == vx::Alerts::FirstButton;
    for (const DocumentAutosave::Record &record : records) {
        if (restore) {
            auto *document = new Document;
            // Fills the document from the record and not from its file, so the unsaved text comes
            // back with its type, encoding, line endings and the note of what a Word file lost.
            document->restoreAutosaved(record.fileName, record.fileType, record.isRichText,
                record.encoding, record.lineEndings, record.leftOutOfWordFile, record.text);
            addDocument(document);
            windowControllerFor(document)->showWindow();
            // The restored document keeps a copy of its own from now on.
            document->autosave()->autosaveNow();
            restored.append(document);
        }
        // Comes last on purpose: the restored document has been told to save a copy of its own
        // before the old one is removed, so the text is not left without a copy if the program
        // ends in between.
        DocumentAutosave::removeRecord(record);
    }
    return restored;
}

// Leaves out documents deleted elsewhere, whose pointers have turned null. The list is a new one,
// so callers can close documents while they walk through it.
QList<Document *> DocumentController::documents() const
{
    QList<Document *> open;
    for (const QPointer<Document> &document : m_documents)
        if (document)
            open.append(document);
    return open;
}

// Compares canonical paths, so a document opened through a link is found by the path of its
// target. Untitled documents are passed over. Each call asks the file system about each named
// document it looks at.
Document *DocumentController::documentForFile(const QString &path) const
{
    const QString wanted = canonical(path);
    for (Document *document : documents())
        if (!document->fileName().isEmpty() && canonical(document->fileName()) == wanted)
            return document;
    return nullptr;
}

bool DocumentController::isCustomCleanerTypeForURL(const QString &path)
{
    const QString fileType = ct::typeForFile(path);
    return ct::conformsTo(fileType, type(ct::Cleaner))
        || ct::conformsTo(fileType, type(ct::Recipack));
}

// The same test as isCustomCleanerTypeForURL, turned round and made on a type instead of a path.
// Types nobody knows answer true.
bool DocumentController::documentClassForType(const QString &documentType)
{
    return !ct::conformsTo(documentType, type(ct::Cleaner))
        && !ct::conformsTo(documentType, type(ct::Recipack));
}

// Compares types for equality and not for conformance, so a subtype of plain text gets no name of
// its own. The result is empty for any type not listed here, and callers put it into their
// messages as it is.
QString DocumentController::displayNameForType(const QString &documentType)
{
    for (const RichFormat &format : RichFormats)
        if (documentType == type(format.type))
            return vx::localized(QString::fromLatin1(format.name));
    if (documentType == type(ct::PlainText) || documentType == type(ct::Text))
        return vx::localized(QStringLiteral("Plain Text"));
    return {};
}

// The application's handler decides about files of any kind. Without one, only cleaner files can
// be dealt with here; others are logged and refused.
bool DocumentController::openApplicationFile(const QString &path)
{
    if (m_applicationFileHandler)
        return m_applicationFileHandler(path);
    if (isCustomCleanerTypeForURL(path))
        return openCleanerFile(path);
    vx::logLine(QStringLiteral("No application handler for the file %1").arg(path));
    return false;
}

bool DocumentController::openCleanerFile(const QString &path)
{
    // The application opens a cleaner file as every other way in does, asking before it
    // replaces or adds beside a cleaner of the person's that holds something else.
    if (m_applicationFileHandler)
        return m_applicationFileHandler(path);
    // Cleaner files of every generation go through the importer, which converts older ones;
    // without the application nobody is asked, and a changed cleaner is kept beside.
    const VXImportResult result = VXCleanerImporter::importFile(path);
    // Counts as failed only if nothing at all was added. The reason goes to the log, and the
    // caller just gets false.
    if (!result.addedAnything()) {
        vx::logLine(
            QStringLiteral("Importing the cleaner file %1 failed: %2").arg(path, result.reason));
        return false;
    }
    // Reached only without an application handler and after an import that added something.
    if (m_cleanerEditorHandler)
        m_cleanerEditorHandler();
    return true;
}

// An empty function takes the handler away again; files then go through the importer here.
void DocumentController::setApplicationFileHandler(std::function<bool(const QString &)> handler)
{
    m_applicationFileHandler = std::move(handler);
}

void DocumentController::setCleanerEditorHandler(std::function<void()> handler)
{
    m_cleanerEditorHandler = std::move(handler);
}

void DocumentController::addDocument(Document *document)
{
    m_documents.append(document);
}

// Clears out the entries of documents deleted elsewhere in the same pass.
void DocumentController::removeDocument(Document *document)
{
    m_documents.removeIf(
        [document](const QPointer<Document> &open) { return !open || open == document; });
}

// Shows an error and waits for the answer. A null window is allowed, and callers pass one when the
// window has gone or never existed.
void DocumentController::alertError(const vx::Error &error, QWidget *window)
{
    vx::Alert alert;
    alert.messageText = error.localizedDescription();
    alert.style = vx::Alert::Style::Critical;
    alert.window = window;
    vx::Alerts::shared().run(alert);
}

// Gives the document's controller and makes one if there is none, without showing it. The new one
// is not kept here; later calls rely on DocumentWindowController::of to find it.
DocumentWindowController *DocumentController::windowControllerFor(Document *document)
{
    if (DocumentWindowController *shown = DocumentWindowController::of(document))
        return shown;
    return new DocumentWindowController(document);
}

// Not a plain lookup: a document without a window gets one, though it is not shown.
VXEditWindow *DocumentController::windowFor(Document *document)
{
    return windowControllerFor(document)->window();
}

void DocumentController::installMenus(QMainWindow *window, Document *document)
{
    if (document)
        installDocumentFindPane(qobject_cast<VXEditWindow *>(window));
    window->setMenuBar(makeMenuBar(window, document));
}

// The installer is called for each menu bar made after this. It is expected to add a menu with the
// object name "fileMenu"; if there is none afterwards, makeMenuBar adds its own File menu.
void DocumentController::setMenuBarInstaller(std::function<void(QMenuBar *)> installer)
{
    m_menuBarInstaller = std::move(installer);
}

// Goes by the top-level window of the text view, so a document whose view is not in that window
// yet is not found.
Document *DocumentController::documentForWindow(const QWidget *window) const
{
    if (!window)
        return nullptr;
    for (const QPointer<Document> &document : m_documents)
        if (document && document->textView() && document->textView()->window() == window)
            return document;
    return nullptr;
}

// Can be called in two ways. While makeMenuBar runs, it finds window and document in the members
// set there; at any other time it works them out from the menu bar the menu sits in. The actions
// hold both as QPointer and check them when chosen, since the menu may outlive the document.
void DocumentController::addFileMenuItems(QMenu *file)
{
    QPointer<QWidget> window = m_menuBarWindow;
    QPointer<Document> target = m_menuBarDocument;
    if (!window) {
        window = file->window();
        if (auto *bar = qobject_cast<QMenuBar *>(file->parentWidget()))
            window = bar->window();
        target = documentForWindow(window);
    }
    TextMenus::addItem(file, "openDocument", vx::localized(QStringLiteral("Open\u2026")),
        QKeySequence::Open, [this, window] { openDocument(window); });
    TextMenus::addItem(file, "performClose", vx::localized(QStringLiteral("Close")),
        QKeySequence::Close, [window] {
            if (window)
                window->close();
        });
    // A window without a document has nothing to print, save or revert, so it gets only Open and
    // Close.
    if (!target)
        return;
    TextMenus::addItem(file, "printDocument", vx::localized(QStringLiteral("Print\u2026")),
        QKeySequence::Print, [this, target] {
            if (target)
                windowControllerFor(target)->printDocumentInteractively();
        });
    TextMenus::addItem(file, "saveDocument", vx::localized(QStringLiteral("Save")),
        QKeySequence::Save, [this, target] {
            // Does not wait, so the window keeps answering while the file is written. A second
            // Save in that time is met with a beep.
            if (target)
                saveDocument(target, false);
        });
    // Named outright: the generic desktop's key bindings have no Save As, and Ctrl+Shift+S is
    // what every Linux desktop uses.
    TextMenus::addItem(file, "saveDocumentAs", vx::localized(QStringLiteral("Save As\u2026")),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this, target] {
            if (target)
                saveDocumentAs(target, false);
        });
    QAction *revert = TextMenus::addItem(file, "revertDocumentToSaved",
        vx::localized(QStringLiteral("Revert to Saved")), QKeySequence(), [this, target] {
            if (target)
                revertDocument(target, false);
        });
    // Checked each time the menu opens, because a first save gives an untitled document a file
    // without the menu being built again. The connection belongs to the action and ends with it.
    connect(file, &QMenu::aboutToShow, revert,
        [revert, target] { revert->setEnabled(target && !target->fileName().isEmpty()); });
}

// The File menu comes from the installer or, failing that, from here; the Edit, Format, View and
// Clean menus follow it only if there is a document. The bar is a child of the given parent.
QMenuBar *DocumentController::makeMenuBar(QWidget *parent, Document *document)
{
    auto *bar = new QMenuBar(parent);
    vx::giveMenuMnemonics(bar);
    const auto add = [](auto &&...arguments) { return TextMenus::addItem(arguments...); };

    QMenu *file = nullptr;
    // The two members are set only around the installer's call, in which addFileMenuItems may be
    // used. They are cleared straight after, so that a later call for another window does not pick
    // up this document.
    if (m_menuBarInstaller) {
        m_menuBarDocument = document;
        m_menuBarWindow = parent;
        m_menuBarInstaller(bar);
        m_menuBarDocument = nullptr;
        m_menuBarWindow = nullptr;
        file = bar->findChild<QMenu *>(QStringLiteral("fileMenu"));
    }
    if (!file) {
        file = bar->addMenu(vx::localized(QStringLiteral("&File")));
        file->setObjectName(QStringLiteral("fileMenu"));
        add(file, "newDocument", vx::localized(QStringLiteral("New")), QKeySequence::New,
            [this] { newDocument(); });
        if (!document) {
            add(file, "openDocument", vx::localized(QStringLiteral("Open\u2026")),
                QKeySequence::Open, [this, parent] { openDocument(parent); });
            // Without a document the fallback bar ends here, with New and Open as its only items.
            return bar;
        }
        m_menuBarDocument = document;
        m_menuBarWindow = parent;
        file->addSeparator();
        addFileMenuItems(file);
        m_menuBarDocument = nullptr;
        m_menuBarWindow = nullptr;
    }
    if (!document)
        return bar;
    QPointer<Document> target = document;
    // The documents' menus follow the File menu.
    TextMenus::MenuBarInserter menus(bar, file);
    TextMenus::addEditMenu(menus, document->textView());

    QMenu *format
        = menus.addMenu(vx::localized(QStringLiteral("F&ormat")), QStringLiteral("formatMenu"));
    // Made without a text, which updateFormatItems fills in before the bar is returned.
    QAction *toggleRich = add(
        format, "toggleRich", QString(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [target] {
            if (target)
                target->toggleRich();
        });
    QAction *invisibles = add(format, "toggleInvisibles",
        vx::localized(QStringLiteral("Show Invisibles")), QKeySequence(), [target] {
            if (target)
                target->toggleInvisibles();
        });
    invisibles->setCheckable(true);
    QAction *wordCount = add(format, "toggleWordCount",
        vx::localized(QStringLiteral("Show Word Count")), QKeySequence(), [target] {
            if (target)
                target->toggleWordCount();
        });
    wordCount->setCheckable(true);
    QAction *textWrap = add(format, "toggleTextWrap",
        vx::localized(QStringLiteral("Disable Text Wrap")), QKeySequence(), [target] {
            if (target)
                target->toggleTextWrap();
        });
    textWrap->setCheckable(true);
    TextMenus::addRulerItem(format, document->textView());
    TextMenus::addFontAndTextMenus(format, document->textView());
    QMenu *lineEndings = format->addMenu(vx::localized(QStringLiteral("Line Endings")));
    lineEndings->setObjectName(QStringLiteral("lineEndingsMenu"));
    auto *lineEndingGroup = new QActionGroup(lineEndings);
    const QStringList names = Document::lineFormatArray();
    // The position in the list is the line ending itself, and 20 is added only for the item's name
    // and data. The second item, with i = 1, is "changeLineEndingFormat21" with data 21; choosing
    // it passes 1 to the document, and the update takes 20 off again to compare.
    for (qsizetype i = 0; i < names.size(); ++i) {
        QAction *item = lineEndings->addAction(names[i]);
        item->setObjectName(QStringLiteral("changeLineEndingFormat%1").arg(20 + i));
        item->setData(int(20 + i));
        item->setCheckable(true);
        lineEndingGroup->addAction(item);
        connect(item, &QAction::triggered, lineEndings, [target, i] {
            if (target)
                target->changeLineEndingFormat(i);
        });
    }
    // Lets the group have no checked item, as a text without line breaks needs. It also means that
    // choosing the checked item takes its mark away, until the next update puts it back.
    lineEndingGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Brings the whole menu in line with the document. setChecked emits toggled but not triggered,
    // so marking a line ending here does not change the document in turn.
    auto updateFormatItems = [target, toggleRich, invisibles, wordCount, textWrap, lineEndings,
                                 lineEndingGroup] {
        if (!target)
            return;
        toggleRich->setText(vx::localized(target->isRichText() ? QStringLiteral("Make Plain Text")
                                                               : QStringLiteral("Make Rich Text")));
        invisibles->setChecked(target->showInvisibles());
        wordCount->setChecked(target->showWordCount());
        // The item is worded as Disable Text Wrap, so its mark means that wrapping is off. It can
        // be used only in plain text, as can the line endings.
        textWrap->setChecked(target->disableTextWrap());
        textWrap->setEnabled(!target->isRichText());
        lineEndings->setEnabled(!target->isRichText());
        // The item of the document's format is checked; none for a text without breaks.
        for (QAction *item : lineEndingGroup->actions())
            item->setChecked(item->data().toInt() - 20 == target->plainTextLineEndings());
    };
    // The action is the context of all these connections, so they end when the menu goes, even if
    // the document lives on. Showing invisibles has no signal connected here; its mark is put
    // right when the menu next opens.
    connect(format, &QMenu::aboutToShow, toggleRich, updateFormatItems);
    connect(document, &Document::richTextChanged, toggleRich, updateFormatItems);
    connect(document, &Document::plainTextLineEndingsChanged, toggleRich, updateFormatItems);
    connect(document, &Document::showWordCountChanged, toggleRich, updateFormatItems);
    connect(document, &Document::disableTextWrapChanged, toggleRich, updateFormatItems);
    // Called once now, so that titles and marks are right before the menu is first opened or a
    // shortcut is used.
    updateFormatItems();

    // Only an edit window has the sidebar and toolbar these items act on; with any other parent
    // the View menu is left out.
    if (auto *editWindow = qobject_cast<VXEditWindow *>(parent)) {
        QMenu *view
            = menus.addMenu(vx::localized(QStringLiteral("&View")), QStringLiteral("viewMenu"));
        editWindow->addSidebarMenuItems(view);
        view->addSeparator();
        ToolbarCustomizationPalette::addMenuItem(view, DocumentToolbar::shared(), editWindow);
    }

    QMenu *clean
        = menus.addMenu(vx::localized(QStringLiteral("&Clean")), QStringLiteral("cleanMenu"));
    new CleanMenu(clean);
    return bar;
}
