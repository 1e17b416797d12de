#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class Document;
class DocumentToolbarItem;
class QComboBox;
class QLabel;
class QPagedPaintDevice;
class ScalingScrollView;
class VXEditWindow;
class VXTextView;
class WordCount;

// The window of one text document: makes it (at the size the last one had, with its sidebar,
// menus, toolbar and a bottom bar of counts, left-out notice and zoom), keeps it showing what
// the document says of itself, does what its toolbar and Print ask, and asks the document
// controller before it closes. The document controller makes it as the document's child: it
// lives as long as the document, and its window goes while the document is still whole.
class DocumentWindowController : public QObject
{
    Q_OBJECT
public:
    explicit DocumentWindowController(Document *document);
    ~DocumentWindowController() override;

    // The controller of the document's window; null while the document has none.
    static DocumentWindowController *of(const Document *document);
    // The zoom a new window starts with, by "NewDocDefaultZoom".
    static double startZoom();

    Document *document() const { return m_document; }
    VXEditWindow *window() const { return m_window; }
    VXTextView *textView() const;
    ScalingScrollView *zoom() const { return m_zoom; }
    void showWindow();

    // What the window's toolbar items do, by their command word.
    void toolbarAction(DocumentToolbarItem *item);
    // Runs a cleaner over the text or its selection.
    void applyCleaner(const QString &token);
    // Prints the text in columns, with margins of 72 points; false when the printer failed.
    bool printDocument(QPagedPaintDevice *printer, int columns = 1);
    // Runs the print dialog and prints.
    void printDocumentInteractively();
    // The status text of the counts of the text or its selection; empty while off.
    QString wordCountText() const;

private:
    void setUpView();
    void setUpBottomBar();
    void updateTitle();
    void updateWordCount();
    void showWordCount(bool show);
    // Shows what the reading of the document's file left out, if anything.
    void updateLeftOutNotice();
    // Long lines of a plain document run on past the window's edge when the document says so.
    void applyTextWrap();
    // While a long cleaning goes in, the text changes every turn and no copy of it can be
    // taken: the unsaved text goes to its autosaved copy first, and the cleaned text waits.
    void autosaveBeforeCleaning();

    QPointer<Document> m_document;
    QPointer<VXEditWindow> m_window;
    std::unique_ptr<WordCount> m_wordCount;
    QPointer<QLabel> m_wordCountResult;
    QPointer<QLabel> m_leftOutNotice;
    QPointer<QComboBox> m_zoomPopup;
    ScalingScrollView *m_zoom = nullptr;
};
