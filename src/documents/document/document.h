#pragma once

#include "src/documents/codecs/plaintextcodec.h"
#include "src/documents/document/documentprefetch.h"

#include "platform/core/attributedstring.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DocumentAutosave;
struct DocumentSaveJob;
struct PlainTextTake;
struct RichTextTake;
class QTextDocument;
class VXTextView;

namespace vx::TextDocumentBridge
{
class DocumentTextReader;
}

// One text document: plain text in any listed encoding and line format, RTF, RTFD (a folder)
// or a Word file. The text lives in the document's QTextDocument, which its window's text
// view shows; inside it a plain text always has line feeds, whatever breaks the file has.
// The document has no window of its own: DocumentWindowController shows it, and hands it the
// text view through which its text is edited (see setTextView).
class Document : public QObject
{
    Q_OBJECT
public:
    using ReadOptions = DocumentReadOptions;

    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    // The types the documents read, in the order they are tried, and those this document
    // can be saved as.
    static QStringList readableTypes();
    QStringList writableTypes() const;
    // How many pictures the text shows that a file of the type would leave out: images shown
    // from elsewhere, which the text does not hold, and, but in RTFD, attachments that are no
    // PNG or JPEG picture.
    int picturesLeftOutOf(const QString &type) const;
    // The type of a file as documents see it (a .docx file is a Word file).
    static QString typeForFile(const QString &path);
    // RTF, RTFD and Word types are rich; every other type is plain.
    static bool isRichType(const QString &type);
    // Word 97 and Word (.docx) files.
    static bool isWordType(const QString &type);
    // Whether a file of the type is read as plain text (an RTF file is, when its rich text is
    // ignored).
    static bool readsAsPlainText(const QString &type, const ReadOptions &options);

    // A new, empty document of the type.
    void initWithType(const QString &type);
    // Reads the file by the first rule its type conforms to; on failure the document is
    // unchanged and the error names the file and the reason.
    bool readFromFile(const QString &path, const QString &type, vx::Error *error = nullptr,
        const ReadOptions &options = {});
    // The bytes of the document as the type; RTFD gives its flat form.
    std::optional<QByteArray> dataOfType(const QString &type, vx::Error *error = nullptr) const;
    // Writes the document atomically (RTFD as a folder). On success the document takes the
    // path and type and is no longer edited; on failure the file on disk and the document
    // stay as they were, edited. Waits for the writing (see saveToFile).
    bool writeToFile(const QString &path, const QString &type, vx::Error *error = nullptr);
    // What a save ended with, heard on the document's thread.
    using SaveDone = std::function<void(bool saved, const vx::Error &error)>;
    // Writes the document as writeToFile does, without holding up the window: its text is
    // taken now and encoded and written on a worker, while the text view is read-only. `done`
    // hears the outcome once the document has taken it (path, type and edited mark); a change
    // made meanwhile (a setting) keeps the document edited. False, without starting, while
    // another save of the document runs.
    bool saveToFile(const QString &path, const QString &type, SaveDone done = {});
    bool isSaving() const { return m_saving != nullptr; }
    // Returns once a running save has ended and its outcome is taken; the window is drawn
    // meanwhile but takes no input.
    void waitForSave();
    // Whether another program changed the document's file (its size, modification time or
    // identity differ from when it was last read or written). A file that is gone is not.
    bool fileChangedOnDisk() const;
    // A Word file whose reading left content out (pictures, notes, tables' layout, ...):
    // saving over it would lose that content, so it is never written in place. The text
    // says what the reading kept and what it could not.
    bool isLossyWordFile() const { return !m_leftOutOfWordFile.isEmpty(); }
    QString leftOutOfWordFile() const { return m_leftOutOfWordFile; }
    // The pictures the file referred to that its text left out, by name (any rich file).
    QStringList picturesLeftOut() const { return m_picturesLeftOut; }
    // Reads its file again, dropping every change; a reading of it started on a worker
    // (DocumentPrefetch, with rereadOptions and its type) is taken over.
    bool revertToSaved(vx::Error *error = nullptr);
    // How its file is read again: in its encoding when plain, an RTF file as its source when
    // it was opened so.
    ReadOptions rereadOptions() const;
    // Takes the text and settings of a copy autosaved by a program that ended without
    // closing the document; the document is edited, with the file (if any) it had.
    void restoreAutosaved(const QString &fileName, const QString &fileType, bool rich,
        StringEncoding encoding, qint64 lineEndings, const QString &leftOutOfWordFile,
        const vx::AttributedString &text);
    DocumentAutosave *autosave() const { return m_autosave; }

    QTextDocument *textStorage() const { return m_textStorage; }
    vx::AttributedString text() const;
    // The characters of text(), taken far faster from a document of plain paragraphs.
    QString plainText() const;
    // The same without holding up the window: a worker makes a buffer ready and the
    // characters are copied into it a few megabytes a turn of the event loop (a change of the
    // text meanwhile starts the copy again). `taken` gets them on this thread, never once the
    // document is gone.
    void takePlainText(std::function<void(QString)> taken);
    // text() the same way: read a few paragraphs a turn of the event loop, for about as long
    // as a turn of a long cleaning (a change of the text meanwhile starts it again). `taken`
    // gets the reader once it has read the whole text: putting the text together takes a long
    // one tens of milliseconds, which a worker spends better than the window's thread.
    using ReadText = std::shared_ptr<vx::TextDocumentBridge::DocumentTextReader>;
    void takeText(std::function<void(ReadText)> taken);
    // Replaces the whole text; the undo history starts afresh.
    void setText(const vx::AttributedString &text);

    QString fileName() const { return m_fileName; }
    QString fileType() const { return m_fileType; }
    QString displayName() const;
    bool isDocumentEdited() const;

    bool isRichText() const { return m_isRichText; }
    StringEncoding encoding() const { return m_plainTextEncoding; }
    void setEncoding(StringEncoding encoding);
    qint64 plainTextLineEndings() const { return m_plainTextLineEndings; }
    void setPlainTextLineEndings(qint64 format);
    // The user's choices of line format and encoding: they change the file that would be
    // saved, so each marks the document edited and is one step of its undo history.
    void changeLineEndingFormat(qint64 format);
    void textEncodingChanged(StringEncoding encoding);
    bool showInvisibles() const { return m_showInvisibles; }
    void setShowInvisibles(bool show);
    // The word count of the bottom bar; off, it shows nothing and costs nothing.
    bool showWordCount() const { return m_showWordCount; }
    void setShowWordCount(bool show);
    void toggleWordCount() { setShowWordCount(!m_showWordCount); }
    // Long lines of a plain document run on past the window's edge (with a horizontal
    // scroller) instead of wrapping. A rich document always wraps.
    bool disableTextWrap() const { return m_disableTextWrap; }
    void setDisableTextWrap(bool disable);
    void toggleTextWrap() { setDisableTextWrap(!m_disableTextWrap); }
    // The font of new text: the plain or the rich font of the settings.
    QFont defaultFont() const;
    static QFont plainFont();
    static QFont richFont();

    // Switches rich to plain (asking first, unless "AppDontWarnWhenSwitchingToPlainText")
    // or plain to rich, as one undo step.
    void toggleRich();
    void convertToRichText();
    // False when the user kept the document rich.
    bool convertToPlainText();
    void toggleInvisibles() { setShowInvisibles(!m_showInvisibles); }

    // The view through which the text is edited, set by the window that shows the document;
    // null while there is none. The document goes through it for what must hold the text
    // still or change it as one step of its undo history: a save holds it, switching between
    // rich and plain is a step of it, and a new text storage or layout is shown in it.
    VXTextView *textView() const;
    void setTextView(VXTextView *view);

    // The names of the line formats a plain document can be saved with (0 LF, 1 CR, 2 CRLF).
    static QStringList lineFormatArray();

signals:
    void documentEditedChanged(bool edited);
    void displayNameChanged();
    void richTextChanged(bool rich);
    void plainTextLineEndingsChanged(qint64 format);
    void encodingChanged(StringEncoding encoding);
    void showWordCountChanged(bool show);
    void disableTextWrapChanged(bool disable);
    void showInvisiblesChanged(bool show);
    // What the reading of the file left out changed (read, or saved: nothing left out).
    void leftOutChanged();
    // The text changed (whichever QTextDocument holds it).
    void textContentsChanged();
    // The document is going, still whole: whatever shows its text lets go of it here.
    void aboutToBeDestroyed();

private:
    // What the file looked like when last read or written, to tell when another program
    // changed it.
    struct DiskStamp {
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedNanoseconds = 0;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const DiskStamp &) const = default;
    };
    static DiskStamp diskStampOf(const QString &path);
    // Does `redo` now, as a step of the undo history named `name` that `undo` takes back.
    void changeAsUndoStep(
        const QString &name, const std::function<void()> &undo, const std::function<void()> &redo);
    // A setting going from `old` to `now` through its setter, as such a step.
    template <typename Value>
    void changeSettingAsUndoStep(
        const QString &name, void (Document::*setter)(Value), Value old, Value now)
    {
        QPointer<Document> self(this);
        changeAsUndoStep(
            name,
            [self, setter, old] {
                if (self)
                    (self.data()->*setter)(old);
            },
            [self, setter, now] {
                if (self)
                    (self.data()->*setter)(now);
            });
    }
    void setRichText(bool rich);
    // Gives the text the layout of its mode: plain or rich.
    void useLayoutForMode();
    void toggleRichDocument();
    // Takes what was read from the file as its text, its mode and its settings.
    void takeRead(const QString &path, const QString &type, DocumentPrefetch::Read read);
    // Makes the document the one that holds the text, with the font and layout of this
    // document's mode; the window, when there is one, shows it from now on.
    void adoptTextStorage(std::unique_ptr<QTextDocument> storage);
    // What saving as the type writes, taken from the document now.
    // With `deferText`, the text is taken later (takePlainText, takeText).
    std::shared_ptr<DocumentSaveJob> saveJobFor(
        const QString &path, const QString &type, vx::Error *error, bool deferText = false) const;
    // Whether the document holds nothing but paragraphs ending in line feeds: its characters
    // are then its text, far faster to take than the attributed text.
    bool hasOnlyPlainParagraphs() const;
    // Copies the next piece of such a document's characters, with line feeds; true once all
    // are there.
    bool copyCharacters(PlainTextTake &take) const;
    void copyTurn(const std::shared_ptr<PlainTextTake> &take);
    void readTurn(const std::shared_ptr<RichTextTake> &take);
    // A save writes on a worker, once its text is taken.
    void startSaveStep(const std::shared_ptr<DocumentSaveJob> &job, std::function<void()> work);
    void advanceSave(const std::shared_ptr<DocumentSaveJob> &job);
    void finishSave(const std::shared_ptr<DocumentSaveJob> &job);
    // The document is saved at the step of its undo history whose text was written: at that
    // step it is unedited, at every other one (the opened text included) edited.
    void markSavedAtStep(int step, bool atStepNow);
    // Undo and Redo, and new steps, as they meet the saved step (see markSavedAtStep).
    void followSavedStep();
    void savedStepDropped();

    QTextDocument *m_textStorage = nullptr;
    QPointer<VXTextView> m_textView;
    QString m_fileName;
    QString m_fileType;
    int m_untitledNumber = 0;
    bool m_isRichText = false;
    StringEncoding m_plainTextEncoding = NoStringEncoding;
    qint64 m_plainTextLineEndings = 0;
    // The byte-order mark the plain file started with, written again when saved.
    QByteArray m_byteOrderMark;
    // How the file's lines too long to lay out at each key were shown broken (Ask: none were).
    DisplayBreaks::Choice m_longLines = DisplayBreaks::Choice::Ask;
    bool m_showInvisibles = false;
    bool m_showWordCount = false;
    bool m_disableTextWrap = false;
    DiskStamp m_diskStamp;
    QString m_leftOutOfWordFile;
    // The pictures the file referred to that its text left out, by name (any rich file).
    QStringList m_picturesLeftOut;
    DocumentAutosave *m_autosave = nullptr;
    // The document attributes of an RTF or RTFD file (paper size, margins, ...), kept for
    // saving.
    QVariantMap m_documentAttributes;
    std::shared_ptr<DocumentSaveJob> m_saving;
    // The step of the undo history that a save wrote while the text stood at another step
    // (Qt knows only one unedited step, the one where it was last told so); -1 when none.
    int m_savedStep = -1;
    std::vector<std::shared_ptr<PlainTextTake>> m_takes;
};
