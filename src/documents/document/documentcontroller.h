#pragma once

#include "src/documents/codecs/plaintextcodec.h"
#include "src/documents/document/document.h"

#include "platform/core/error.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class DocumentWindowController;
class QMainWindow;
class QMenu;
class QMenuBar;
class VXEditWindow;

// The application's document controller: opens files as documents (the open panel offers an
// encoding and an ignore-rich-text choice for the files of that run), makes new documents,
// keeps the open ones, sends cleaner files to the cleaner editor instead, and makes the
// windows of documents (DocumentWindowController) and builds their menus.
class DocumentController : public QObject
{
    Q_OBJECT
public:
    static DocumentController &sharedDocumentController();

    // The options in force for the files of the open panel run that is opening them;
    // automatic and off at any other time.
    static StringEncoding openEncoding();
    static bool openIgnoreRTFCommands();

    // Opens a file as a document (or shows it when it is open already) and shows its window
    // when asked. A cleaner file is imported instead (see openCleanerFile) and gives null
    // without an error. Null with the error when the file cannot be read.
    Document *openDocumentWithContentsOfFile(const QString &path, bool display,
        vx::Error *error = nullptr, const Document::ReadOptions &options = Document::ReadOptions());
    // What opening a file in the background ends with: the document, or null with the error
    // when it could not be read (null without one when it was cancelled or handed on).
    using OpenDone = std::function<void(Document *document, const vx::Error &error)>;
    // Opens a file and shows its window as openDocumentWithContentsOfFile does, without holding
    // up the windows: a plain text is read, decoded and made a document on a worker, and its
    // window shows once that is done; so is a rich text (RTF, RTFD, Word). Meanwhile the cursor
    // is busy and, past a second, a small window tells of the opening and offers Cancel. A
    // file open already is shown, and a cleaner file imported, at once. `done` hears
    // the outcome; without it a failure is alerted.
    void openDocumentInBackground(const QString &path,
        const Document::ReadOptions &options = Document::ReadOptions(), OpenDone done = {});
    // Whether the file is being opened in the background.
    bool isOpening(const QString &path) const;
    // How long an opening goes on before its window with Cancel shows (milliseconds).
    static void setOpeningProgressDelay(int milliseconds);

    // A new empty document of the type, with its window shown.
    Document *openUntitledDocumentOfType(const QString &type, vx::Error *error = nullptr);
    // A new document: rich when "NewDocTextFormat" is set, else plain.
    Document *newDocument();
    Document *newRichTextDocument();
    Document *newPlainTextDocument();

    // Runs the open panel and opens what was chosen; alerts tell of files that failed.
    void openDocument(QWidget *window = nullptr);

    // Saves the document where it is, or through the save panel when it has no file yet or
    // its type cannot be written back. The text is written on a worker; failures are alerted
    // once it is done. Waiting, the answer is whether it was saved (the window is drawn
    // meanwhile but takes no input); not waiting, whether the save began. A save asked for
    // while one of the document runs waits for it, or, not waiting, is refused with a beep.
    bool saveDocument(Document *document, bool wait = true);
    bool saveDocumentAs(Document *document, bool wait = true);
    // Returns once no document is being saved; quitting waits for this.
    void waitForSaves();
    // Reads the file again after asking, when there are changes to lose. The file is read on
    // a worker as openDocumentInBackground reads one, the text view read-only meanwhile; its
    // text then takes the place of the document's at once. A failure leaves the document as it
    // was and is alerted. Waiting, the answer is whether it was reverted (the window is drawn
    // meanwhile but takes no input); not waiting, whether the reading began.
    bool revertDocument(Document *document, bool wait = true);
    // Reads the document's file again on a worker, as revertDocument does, without asking
    // or alerting; `done` hears the document when it was reverted, else null with the error
    // (none when cancelled).
    void revertInBackground(Document *document, OpenDone done);
    // Asks to save a document with changes; false keeps it open. A closed document is
    // removed and deleted later. A document whose copy is kept for the next start (below)
    // closes without asking, its copy kept.
    bool canCloseDocument(Document *document);
    // The program ends without anyone to answer (a signal, the end of the session): the
    // unsaved text of every document is written to its autosaved copy, which the next start
    // offers, and no document asks to be saved any more until its text changes again.
    void keepUnsavedDocumentsForNextStart();

    // Offers the documents autosaved by a run that ended without closing them (a crash,
    // kill -9): Restore opens each again, edited; Don't Restore removes the copies. Answers
    // the documents restored.
    QList<Document *> offerAutosavedDocuments(QWidget *window = nullptr);

    QList<Document *> documents() const;
    Document *documentForFile(const QString &path) const;

    // Types of cleaner files: these never become text documents.
    static bool isCustomCleanerTypeForURL(const QString &path);
    static bool documentClassForType(const QString &type);
    static QString displayNameForType(const QString &type);

    // A cleaner file (or another file the application opens itself, such as a workflow).
    // With a handler installed by the application it goes there; otherwise cleaner files are
    // imported into the custom-cleaner store and shown with the cleaner-editor handler when
    // there is one. False when nothing took it.
    bool openApplicationFile(const QString &path);
    // A cleaner file chosen in the open panel: the application's handler opens it the way
    // every other way in does (asking before a changed cleaner of the person's is replaced);
    // without one it is imported as above.
    bool openCleanerFile(const QString &path);
    void setApplicationFileHandler(std::function<bool(const QString &)> handler);
    void setCleanerEditorHandler(std::function<void()> handler);

    // The window of a document, made on first call: document windows are made here only.
    DocumentWindowController *windowControllerFor(Document *document);
    VXEditWindow *windowFor(Document *document);

    // The menus of a document window (File, Edit, Format); with a null document, the File
    // menu's New and Open only, for the application's other windows.
    void installMenus(QMainWindow *window, Document *document);
    QMenuBar *makeMenuBar(QWidget *parent, Document *document);
    // The application's own menus: with an installer, a document window's bar is the
    // application's bar (which adds the document commands to its File menu through
    // addFileMenuItems) with the documents' Edit, Format and Clean menus after its File menu.
    void setMenuBarInstaller(std::function<void(QMenuBar *)> installer);
    // Open…, and for a document window Close, Save, Save As… and Revert to Saved. The
    // document is the one whose menu bar is being built, else the one of the menu's window.
    void addFileMenuItems(QMenu *fileMenu);
    Document *documentForWindow(const QWidget *window) const;

private:
    DocumentController();
    void addDocument(Document *document);
    void removeDocument(Document *document);
    void alertError(const vx::Error &error, QWidget *window);
    // Says what saving over a Word file read without all its content would lose; true when
    // the user goes on: to the save panel, or, with the type chosen in it, to replace the file.
    bool confirmOverwritingWordFile(Document *document, const QString &saveType);
    bool writeDocument(Document *document, const QString &path, const QString &type, bool wait);
    // A save of the document runs: waits for it, or, when not waiting, refuses with a beep.
    bool takeTurnToSave(Document *document, bool wait);
    struct Opening;
    void beginOpening(const QString &path, const Document::ReadOptions &options, OpenDone done,
        Document *reverting);
    void openingReady(const QString &key, quint64 id);
    void endOpening(const QString &key);

    QList<QPointer<Document>> m_documents;
    std::function<bool(const QString &)> m_applicationFileHandler;
    std::function<void()> m_cleanerEditorHandler;
    std::function<void(QMenuBar *)> m_menuBarInstaller;
    // While an installer builds a document window's bar: its document and window.
    QPointer<Document> m_menuBarDocument;
    QPointer<QWidget> m_menuBarWindow;
    // The options of the open panel run that is opening its files.
    Document::ReadOptions m_panelOptions;
    // The files being opened in the background, by their canonical path.
    QHash<QString, std::shared_ptr<Opening>> m_opening;
    quint64 m_lastOpeningId = 0;
};
