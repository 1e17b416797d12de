/*
 * Builds the window of one document and wires the two together with signals. Construction goes
 * from the text view to the menus, toolbar and bottom bar, and then to the connections, because
 * the later steps use what the earlier ones made. After that, changes in the document reach the
 * title, word count, left-out notice and wrapping through small update methods that read the
 * current state afresh. Toolbar commands go the other way, to the text view or to printing. The
 * window and its labels are held by QPointer, so several methods check for null before they touch
 * them.
 */
#include "src/documents/window/documentwindowcontroller.h"

#include "src/documents/checking/textcheckingoptions.h"
#include "src/documents/document/document.h"
#include "src/documents/document/documentautosave.h"
#include "src/documents/document/documentcontroller.h"
#include "src/documents/document/documentdefaults.h"
#include "src/documents/sidebar/vxsidebar.h"
#include "src/documents/textview/scalingscrollview.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/documenttoolbar.h"
#include "src/documents/window/printview.h"
#include "src/documents/window/texttoolbaractions.h"
#include "src/documents/window/vxeditwindow.h"
#include "src/documents/window/wordcount.h"

#include "platform/core/rtfdocument.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "widgets/windowplacement.h"

#include <QComboBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>

// Being a QObject child of the document is what lets of() find the controller again.
DocumentWindowController::DocumentWindowController(Document *document)
    : QObject(document)
    , m_document(document)
{
    m_window = new VXEditWindow;
    m_window->setObjectName(QStringLiteral("MyTextDocument"));
    // Every document window opens at the size the last one had, wholly on the screen, clear of
    // the windows shown where there is room.
    WindowPlacement::keep(m_window, QStringLiteral("DocumentWindow"), WindowPlacement::Kept::Size);
    // The view gets the document's text before the menus and toolbar are made, since menu code may
    // connect to view->document() and has to find the final one there.
    setUpView();
    updateTitle();
    // The window is the context object of these connections, so they end with it and no update
    // runs for a deleted window.
    connect(document, &Document::displayNameChanged, m_window, [this] { updateTitle(); });
    connect(document, &Document::documentEditedChanged, m_window, [this] { updateTitle(); });
    m_window->setupSidebar();
    DocumentController::sharedDocumentController().installMenus(m_window, document);
    DocumentToolbar::shared().setupToolbar(
        m_window, [this](DocumentToolbarItem *item) { toolbarAction(item); },
        QStringLiteral("TextToolbar3"), true);
    m_window->sidebar()->openTabAtIndexWithNoAnimation(0);
    setUpBottomBar();

    VXTextView *view = m_window->mainTextView();
    connect(view, &QTextEdit::textChanged, m_window, [this] { updateWordCount(); });
    connect(view, &QTextEdit::selectionChanged, m_window, [this] { updateWordCount(); });
    // Connected after setUpBottomBar() because showWordCount() uses m_wordCount unchecked, and
    // before setShowWordCount() below so that a change made there reaches the window.
    connect(document, &Document::showWordCountChanged, m_window,
        [this](bool show) { showWordCount(show); });
    connect(document, &Document::leftOutChanged, m_window, [this] { updateLeftOutNotice(); });
    connect(document, &Document::richTextChanged, m_window, [this] { applyTextWrap(); });
    connect(document, &Document::disableTextWrapChanged, m_window, [this] { applyTextWrap(); });
    connect(
        document, &Document::showInvisiblesChanged, view, &VXTextView::setShowsInvisibleCharacters);
    applyTextWrap();
    document->setShowWordCount(
        DocumentDefaults::defaults().boolForKey(DocumentDefaults::ShowWordCountKey));
    // Fills the label once from the present text; otherwise it would wait for the first edit,
    // selection or switch.
    updateWordCount();
    connect(view, &VXTextView::cleaningStarted, this, [this] { autosaveBeforeCleaning(); });
    // The window closes freely once the document is gone; until then the document controller
    // decides.
    m_window->setCloseHandler([this] {
        return !m_document
            || DocumentController::sharedDocumentController().canCloseDocument(m_document);
    });
    document->setShowInvisibles(
        DocumentDefaults::defaults().boolForKey(DocumentDefaults::ShowInvisiblesKey));
    // The window goes while the document is still whole: its view shows the document's text.
    connect(document, &Document::aboutToBeDestroyed, this, [this] { delete m_window; });
}

DocumentWindowController::~DocumentWindowController()
{
    // The window has no parent, so it is deleted here. If aboutToBeDestroyed has already deleted
    // it, the QPointer is null and this does nothing.
    delete m_window;
}

DocumentWindowController *DocumentWindowController::of(const Document *document)
{
    // The empty name matches a child of whatever name, and only direct children are searched, so a
    // controller deeper in the tree is not taken for this document's.
    return document
        ? document->findChild<DocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly)
        : nullptr;
}

void DocumentWindowController::setUpView()
{
    VXTextView *view = m_window->mainTextView();
    // This replaces the view's QTextDocument, so whatever connects to view->document() must do so
    // afterwards.
    view->setDocument(m_document->textStorage());
    view->setRichText(m_document->isRichText());
    // The ruler is there for rich text only; a rich document shows it when the settings say.
    view->setUsesRuler(m_document->isRichText());
    view->setRulerVisible(DocumentDefaults::defaults().boolForKey(DocumentDefaults::ShowRulerKey));
    view->setCurrentFont(m_document->defaultFont());
    view->setShowsInvisibleCharacters(m_document->showInvisibles());
    view->setTextCheckingOptions(TextCheckingOptions::fromDefaults(
        DocumentDefaults::defaults(), DocumentDefaults::TextCheckingPrefix));
    // The document edits its text through the view from now on (the menus built next too).
    m_document->setTextView(view);
}

void DocumentWindowController::setUpBottomBar()
{
    // The counts of the text (off until the settings or the user turn them on) and the zoom.
    m_wordCount = std::make_unique<WordCount>();
    m_wordCount->setShowNoSpaceCharCount(
        vx::UserDefaults::standard().boolForKey(QStringLiteral("EditorShowNospaceCount")));
    // The counter and its label both start from the document's setting; showWordCount() later
    // switches them together.
    m_wordCount->setEnabled(m_document->showWordCount());
    m_wordCountResult = new QLabel(m_window);
    m_wordCountResult->setObjectName(QStringLiteral("wordCountResult"));
    m_wordCountResult->setVisible(m_document->showWordCount());
    // The stretch of 1 gives the counts the spare width, which puts the notice at their far end.
    m_window->statusBar()->addWidget(m_wordCountResult, 1);
    // What the reading of a Word file left out is said as the file opens, not only when
    // Save would lose it.
    m_leftOutNotice = new QLabel(m_window);
    m_leftOutNotice->setObjectName(QStringLiteral("leftOutNotice"));
    m_window->statusBar()->addWidget(m_leftOutNotice);
    updateLeftOutNotice();
    m_zoomPopup = new QComboBox(m_window);
    m_zoomPopup->setObjectName(QStringLiteral("zoomPopup"));
    m_window->statusBar()->addPermanentWidget(m_zoomPopup);
    m_zoom = new ScalingScrollView(m_window->mainTextView(), m_window);
    m_zoom->setupPopupButton(m_zoomPopup);
    // A scale asked for through the delegate is applied to the view and then selected in the
    // popup, so the two agree.
    m_zoom->setScaleDelegate([this](double, double newScale) {
        m_zoom->setScaleFactor(newScale);
        ScalingScrollView::selectItemForScale(m_zoomPopup, newScale);
    });
    m_zoom->setScaleFactor(startZoom(), true);
}

double DocumentWindowController::startZoom()
{
    static constexpr double Steps[] = { 1.0, 1.25, 1.5, 2.0, 4.0, 8.0 };
    const qint64 index
        = DocumentDefaults::defaults().integerForKey(DocumentDefaults::DefaultZoomKey);
    // The setting is an index into Steps, not a factor: 2 gives 1.5 and 5 gives 8.0, while -1 or 6
    // falls back to 1.0.
    return index >= 0 && index < qint64(std::size(Steps)) ? Steps[index] : 1.0;
}

VXTextView *DocumentWindowController::textView() const
{
    return m_window ? m_window->mainTextView() : nullptr;
}

void DocumentWindowController::showWindow()
{
    // Raising and activating matter when the window is already shown behind others, where show()
    // alone changes nothing.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void DocumentWindowController::updateTitle()
{
    if (!m_document || !m_window)
        return;
    // Qt shows the "[*]" as a modified mark while setWindowModified() is true and hides it
    // otherwise, so the placeholder has to stay in the title.
    m_window->setWindowTitle(m_document->displayName() + QStringLiteral("[*]"));
    m_window->setWindowFilePath(m_document->fileName());
    m_window->setWindowModified(m_document->isDocumentEdited());
}

void DocumentWindowController::showWordCount(bool show)
{
    m_wordCount->setEnabled(show);
    if (m_wordCountResult)
        m_wordCountResult->setVisible(show);
    // Refreshes the text at once, as switching the counter changes neither text nor selection and
    // so would trigger no update by itself.
    updateWordCount();
}

void DocumentWindowController::updateWordCount()
{
    if (!m_wordCount || !m_window || !m_wordCountResult)
        return;
    m_wordCountResult->setText(m_wordCount->statusTextFor(m_window->mainTextView()));
}

QString DocumentWindowController::wordCountText() const
{
    return m_wordCountResult ? m_wordCountResult->text() : QString();
}

void DocumentWindowController::updateLeftOutNotice()
{
    if (!m_leftOutNotice || !m_document)
        return;
    // Collects up to two parts, the Word file's and the pictures', and joins them into one
    // sentence: parts A and B give "Left out when opened: A, B." in the untranslated text. With
    // neither, the text is empty and the label is hidden.
    QStringList leftOut;
    if (!m_document->leftOutOfWordFile().isEmpty())
        leftOut.append(m_document->leftOutOfWordFile());
    if (!m_document->picturesLeftOut().isEmpty())
        leftOut.append(vx::picturesLeftOutText(m_document->picturesLeftOut()));
    const QString text = leftOut.isEmpty()
        ? QString()
        : vx::localized(QStringLiteral("Left out when opened: %1."))
              .arg(leftOut.join(QStringLiteral(", ")));
    m_leftOutNotice->setText(text);
    m_leftOutNotice->setToolTip(text);
    m_leftOutNotice->setAccessibleName(text);
    m_leftOutNotice->setVisible(!text.isEmpty());
}

void DocumentWindowController::applyTextWrap()
{
    VXTextView *view = textView();
    if (!view || !m_document)
        return;
    // Rich text wraps whatever the setting says; only plain text with disableTextWrap() set runs
    // on, and only then can a horizontal scroll bar appear.
    const bool wrap = m_document->isRichText() || !m_document->disableTextWrap();
    view->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    view->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void DocumentWindowController::autosaveBeforeCleaning()
{
    // The callback may come after the window has closed, so it holds the view by QPointer and
    // checks it before releasing.
    QPointer<VXTextView> cleaned = textView();
    if (!cleaned || !m_document || !m_document->isDocumentEdited())
        return;
    // The hold starts before the autosave and is ended here only by the callback, so the cleaned
    // text waits until the autosave calls back.
    cleaned->holdText();
    m_document->autosave()->autosaveInBackground([cleaned] {
        if (cleaned)
            cleaned->releaseText();
    });
}

void DocumentWindowController::applyCleaner(const QString &token)
{
    if (VXTextView *view = textView())
        view->applyCleaner(token);
}

void DocumentWindowController::toolbarAction(DocumentToolbarItem *item)
{
    // The text actions get the item first; a true result means it is dealt with, and only the
    // remaining commands are compared below.
    if (TextToolbarActions::perform(item, textView()))
        return;
    if (item->command() == QLatin1String("print"))
        printDocumentInteractively();
    else if (item->command() == QLatin1String("clean"))
        applyCleaner(item->myArgument());
}

bool DocumentWindowController::printDocument(QPagedPaintDevice *printer, int columns)
{
    // The margins must be set before PrintView is made, because its constructor reads the
    // printable area and lays the columns out to fit it.
    printer->setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
    PrintView printView(m_document->textStorage(), printer, columns);
    return printView.print();
}

void DocumentWindowController::printDocumentInteractively()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_document->displayName());
    // The dialog writes the user's choices into this same printer, which is then printed on;
    // cancelling prints nothing.
    QPrintDialog dialog(&printer, m_window);
    if (dialog.exec() == QDialog::Accepted)
        printDocument(&printer);
}
