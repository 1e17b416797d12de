#pragma once

#include "src/documents/window/wordcount.h"

#include "platform/core/attributedstring.h"
#include "platform/core/error.h"
#include "platform/core/pasteboard.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class DocumentToolbarItem;
class QComboBox;
class QLabel;
class QMenu;
class QPagedPaintDevice;
class QPrinter;
class QToolButton;
class QWidget;
class GradientView;
class ScalingScrollView;
class VXEditWindow;
class VXTextView;

// A standing window that edits the clipboard as if it were a document. At start-up it loads
// the clipboard into its text view (rich text for a rich workspace, plain text for a plain
// one); the user cleans and edits it with the toolbar, the Clean menu and the sidebar; at quit
// the whole text goes back to the clipboard in the line format the clipboard gave it. It saves
// (RTF, RTFD when the text holds images, or UTF-8 text), prints, zooms and switches between
// rich and plain text itself: it is not a document.
//
// One per process (shared()); tests may make their own. Main thread only.
class ClipboardWorkspace : public QObject
{
    Q_OBJECT
public:
    static ClipboardWorkspace &shared();
    explicit ClipboardWorkspace(QObject *parent = nullptr);
    ~ClipboardWorkspace() override;

    // At launch, while "ClipWorkspaceEnabled" is set: loads the window (reading the clipboard)
    // and brings it to the front. Later calls only bring the window forward.
    void startup();
    // At quit: the text goes back to the clipboard (an empty text leaves it alone) and the
    // window's settings are kept. A workspace that still holds just what it took from the
    // clipboard gives that back as it was, in every form it came in (and the forms of its own
    // it lacked). Nothing when the workspace was never started.
    void shutdown();
    bool isStarted() const { return m_started; }

    // The window, set up on first use.
    VXEditWindow *window();
    VXTextView *textView() const;

    // Reads the general pasteboard into the text view in place of the selection.
    void retrieveClipboardContents();

    void applyCleaner(const QString &token);
    // Converts to plain text when rich (asking first), else to rich text.
    void toggleRich();
    void convertToRichText();
    // False when the user kept the text rich.
    bool convertToPlainText();
    // Switches the mode as one undo step named after it; undoing it switches back.
    void toggleRichDocument();
    // The line format the text goes back to the clipboard with (0 LF, 1 CR, 2 CRLF).
    void changeLineEndingFormat(qint64 format);
    void toggleInvisibles() { setShowInvisibles(!m_showInvisibles); }
    // The sidebar's tabs: the cleaner list (0), the search (1), the regular-expression
    // builder (2). openFindBar opens the search with the focus in its field; jumpBack puts the
    // focus in the open tab's search field.
    void toggleCleanerList() { toggleSidebarTab(0); }
    void toggleFindBar() { toggleSidebarTab(1); }
    void toggleRegexBuilder() { toggleSidebarTab(2); }
    void openFindBar();
    void jumpBack();
    int currentSidebarTab() const;
    void toggleWordCount() { setShowWordCount(!m_showWordCount); }

    // Runs the save panel and saves. False when cancelled or the file could not be written.
    bool saveDocument();
    // A rich text as RTF, or as an RTFD folder when it holds attachments; a plain text as
    // UTF-8 with the workspace's line breaks. Written atomically; a failure is logged
    // ("could not save: …") with a beep. Neither the clipboard nor the workspace changes.
    bool saveToPath(const QString &path, vx::Error *error = nullptr);
    // The extension a save gets: "rtf", "rtfd" or "txt".
    QString saveExtension() const;
    // Runs the print panel and prints.
    void printDocument();
    // Prints two empty lines and the whole text, fitted to the page width.
    bool printToDevice(QPagedPaintDevice *printer);

    // The plain-text font: "NewDocPlainFont" at "NewDocPlainFontSize".
    static QFont defaultFont();
    // The names of the line endings, LF, CR, CRLF.
    static QStringList lineFormatArray();

    qint64 lineFormat() const { return m_lineFormat; }
    void setLineFormat(qint64 format);
    bool isRichText() const { return m_isRichText; }
    void setIsRichText(bool rich);
    quint64 textEncoding() const { return m_textEncoding; }
    void setTextEncoding(quint64 encoding) { m_textEncoding = encoding; }
    bool showInvisibles() const { return m_showInvisibles; }
    void setShowInvisibles(bool show);
    bool showWordCount() const { return m_showWordCount; }
    void setShowWordCount(bool show);

    // What the toolbar's items do, by their command word.
    void toolbarAction(DocumentToolbarItem *item);
    // Takes the skin of "ClipWorkspaceBorder"; other values keep the colours the frame has.
    void skinChanged();
    // The colour the text is framed in.
    QColor frameColor() const;
    double scaleFactor() const;
    QString wordCountText() const;
    // Shows the plain/rich pop-up and the ruler for the current mode and line format.
    void updateBBarStatus();

signals:
    void lineFormatChanged(qint64 format);
    void richTextChanged(bool rich);
    void showInvisiblesChanged(bool show);
    void showWordCountChanged(bool show);

private:
    void windowDidLoad();
    void toggleSidebarTab(int index);
    void buildMenus();
    void buildStatusBar();
    void scaleChanged(double oldScale, double newScale);
    void setRichMode(bool rich);
    void updateWordCount();

    QPointer<VXEditWindow> m_window;
    QPointer<GradientView> m_textViewContainer;
    QPointer<QWidget> m_editorContainer;
    QPointer<QWidget> m_sbListContainer;
    QPointer<QWidget> m_sbContentsContainer;
    QPointer<QLabel> m_wordCountResult;
    QPointer<QToolButton> m_showWordCountButton;
    QPointer<QToolButton> m_showInvisiblesButton;
    QPointer<QToolButton> m_plainRichPopup;
    QPointer<QMenu> m_plainMenu;
    QPointer<QMenu> m_richMenu;
    QPointer<QComboBox> m_zoomPopup;
    ScalingScrollView *m_zoomableView = nullptr;
    std::unique_ptr<WordCount> m_wordCountObj;

    // What the clipboard held when the workspace took it, and the workspace's text and line
    // format just after; no items when the workspace held more than the clipboard's text.
    struct Taken {
        QList<vx::PasteboardItem> items;
        vx::AttributedString text;
        qint64 lineFormat = 0;
    } m_taken;

    qint64 m_lineFormat = 0;
    bool m_isRichText = true;
    quint64 m_textEncoding = 0;
    bool m_showInvisibles = false;
    bool m_showWordCount = false;
    bool m_started = false;
    bool m_shutDown = false;
    quint64 m_skinObserver = 0;
};
