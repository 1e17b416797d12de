#pragma once

#include "src/documents/plaintextcodec.h"

#include "platform/core/attributedstring.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class MyToolbarItem;
class QComboBox;
class QFWordCount;
class QLabel;
class QPagedPaintDevice;
class QTextDocument;
class ScalingScrollView;
class VXEditWindow;
class VXTextView;

// How a file is read; the open panel sets both for the files it opens.
struct DocumentReadOptions {
    // Applied to plain text after a byte-order mark and before any guess; NoStringEncoding
    // leaves the encoding to be found.
    StringEncoding encoding = NoStringEncoding;
    // RTF files are read as plain text: their source shows.
    bool ignoreRichText = false;
};

// One text document: plain text in any listed encoding and line format, RTF, RTFD (a folder)
// or a Word file. The text lives in the document's QTextDocument, which its window's text
// view shows; inside it a plain text always has line feeds, whatever breaks the file has.
class MyTextDocument : public QObject
{
    Q_OBJECT
public:
    using ReadOptions = DocumentReadOptions;

    explicit MyTextDocument(QObject *parent = nullptr);
    ~MyTextDocument() override;

    // The types the documents read, in the order they are tried, and those this document
    // can be saved as.
    static QStringList readableTypes();
    QStringList writableTypes() const;
    // The type of a file as documents see it (a .docx file is a Word file).
    static QString typeForFile(const QString &path);
    // RTF, RTFD and Word types are rich; every other type is plain.
    static bool isRichType(const QString &type);

    // A new, empty document of the type.
    void initWithType(const QString &type);
    // Reads the file by the first rule its type conforms to; on failure the document is
    // unchanged and the error names the file and the reason.
    bool readFromFile(const QString &path, const QString &type, vx::Error *error = nullptr,
        const ReadOptions &options = {});
    // The bytes of the document as the type; RTFD gives its flat form.
    std::optional<QByteArray> dataOfType(const QString &type, vx::Error *error = nullptr) const;
    // Writes the document atomically (RTFD as a folder). On success the document takes the
    // path and type and is no longer edited.
    bool writeToFile(const QString &path, const QString &type, vx::Error *error = nullptr);
    // Reads its file again, dropping every change.
    bool revertToSaved(vx::Error *error = nullptr);

    QTextDocument *textStorage() const { return m_textStorage; }
    vx::AttributedString text() const;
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
    bool showInvisibles() const { return m_showInvisibles; }
    void setShowInvisibles(bool show);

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
    void applyCleaner(const QString &token);

    // The document's window, made on first call.
    VXEditWindow *window();
    VXTextView *textView() const;
    void showWindows();

    // What the window's toolbar items do, by their action word.
    void toolbarAction(MyToolbarItem *item);
    // Prints the text in columns, with margins of 72 points; false when the printer failed.
    bool printDocument(QPagedPaintDevice *printer, int columns = 1);
    // Runs the print dialog and prints.
    void printDocumentInteractively();
    // The counts of the text or selection are in the status text.
    void updateWordCount();
    QString wordCountText() const;
    ScalingScrollView *zoom() const { return m_zoom; }

    // The names of the line formats a plain document can be saved with (0 LF, 1 CR, 2 CRLF).
    static QStringList lineFormatArray();

signals:
    void documentEditedChanged(bool edited);
    void displayNameChanged();
    void richTextChanged(bool rich);
    void plainTextLineEndingsChanged(qint64 format);
    void encodingChanged(StringEncoding encoding);

private:
    void setRichText(bool rich);
    void toggleRichDocument();
    std::optional<vx::AttributedString> readPlainText(
        const QString &path, const ReadOptions &options, vx::Error *error);

    QTextDocument *m_textStorage;
    QPointer<VXEditWindow> m_window;
    QString m_fileName;
    QString m_fileType;
    int m_untitledNumber = 0;
    bool m_isRichText = false;
    StringEncoding m_plainTextEncoding = NoStringEncoding;
    qint64 m_plainTextLineEndings = 0;
    // The byte-order mark the plain file started with, written again when saved.
    QByteArray m_byteOrderMark;
    bool m_showInvisibles = false;
    // The document attributes of an RTF or RTFD file (paper size, margins, ...), kept for
    // saving.
    QVariantMap m_documentAttributes;
    std::unique_ptr<QFWordCount> m_wordCount;
    QPointer<QLabel> m_wordCountResult;
    QPointer<QComboBox> m_zoomPopup;
    ScalingScrollView *m_zoom = nullptr;
};
