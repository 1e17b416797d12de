/*
 * Builds a page from a template, a style sheet and the converted Markdown, and shows it above its
 * own source. setHTMLString and chooseStyleSheet both lead to updateWithTemplateURL, which fills
 * in the template and keeps the result in m_page; loadPage then gives it to the view in use: a
 * helper process, a web view in this process or a plain text browser. The window is built on first
 * need, and the view is picked then. When the web view or the helper fails, the plain browser
 * takes its place and is filled from m_page.
 */
#include "src/markdownpreview/markdownpreviewwindowcontroller.h"

#include "src/markdownpreview/htmlsourcecoloring.h"
#include "src/markdownpreview/markdownwebview.h"
#include "src/markdownpreview/previewprocess.h"
#include "src/markdownpreview/webenginestartup.h"

#include "common/foundation/supportfolder.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/gui/htmlcodec.h"
#include "platform/gui/windowframe.h"
#include "platform/gui/windowkeys.h"

#include <QAction>
#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

const QString WindowAutoSaveName = QStringLiteral("MarkdownPreviewWindow");
const QString CSSFolder = QStringLiteral("CSSTemplates");
const QString DefaultCSS = QStringLiteral("Default");
const QString CSSPlaceholder = QStringLiteral("{markdown_csstemplate}");
const QString ResultsPlaceholder = QStringLiteral("{markdown_results}");
// Read while the window is being built, so a change has no effect on a window that already exists.
bool rendersInHelperProcess = true;

// Names are compared by QCollator's locale rules, not by character code, with upper and lower case
// treated alike.
void sortByName(QStringList &names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(),
        [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}

// The template's text in the encoding it declares by a byte-order mark, else UTF-8 when it
// reads as UTF-8, else Latin-1.
QString decodeTemplate(const QByteArray &bytes)
{
    if (std::optional<QStringConverter::Encoding> encoding
        = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    // hasError() is meaningful only after the whole text was decoded. Latin-1 maps each byte to
    // one character, so the fallback cannot fail.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

MarkdownPreviewWindowController &MarkdownPreviewWindowController::shared()
{
    // Allocated and not deleted here, so that no static destructor touches widgets after the
    // application object is gone. The window itself is deleted on aboutToQuit.
    static MarkdownPreviewWindowController *controller = new MarkdownPreviewWindowController;
    return *controller;
}

MarkdownPreviewWindowController::MarkdownPreviewWindowController(QObject *parent)
    : QObject(parent)
{
}

MarkdownPreviewWindowController::~MarkdownPreviewWindowController()
{
    // The helper's window lies inside this one: the helper goes first.
    if (m_previewProcess)
        m_previewProcess->finish();
    // Null when no window was built, and then the delete does nothing.
    delete m_window;
}

void MarkdownPreviewWindowController::setRendersInHelperProcess(bool allowed)
{
    rendersInHelperProcess = allowed;
}

// Further calls reuse the same window and replace its page.
void MarkdownPreviewWindowController::showPreviewWithHTMLString(const QString &html)
{
    MarkdownPreviewWindowController &controller = shared();
    QMainWindow *shown = controller.window();
    shown->show();
    shown->raise();
    shown->activateWindow();
    controller.setHTMLString(html);
}

QMainWindow *MarkdownPreviewWindowController::window()
{
    if (!m_window)
        windowDidLoad();
    return m_window;
}

QWidget *MarkdownPreviewWindowController::preview()
{
    // Called for its effect, which is to build the window and its views. The result can still be
    // null, as m_preview is set only when the web view runs in this process.
    window();
    return m_preview;
}

QTextBrowser *MarkdownPreviewWindowController::plainPreview()
{
    // Null after this as well, unless showPlainPreview has run.
    window();
    return m_plainPreview;
}

QLabel *MarkdownPreviewWindowController::plainPreviewNotice()
{
    window();
    return m_plainNotice;
}

QTextEdit *MarkdownPreviewWindowController::sourceTextView()
{
    window();
    return m_sourceTextView;
}

void MarkdownPreviewWindowController::windowDidLoad()
{
    // Set before anything else, so that window() called during the rest of the build returns this
    // window and does not start a second build.
    m_window = new QMainWindow;
    m_window->setObjectName(QStringLiteral("MarkdownPreview"));
    m_window->setWindowTitle(vx::localized(QStringLiteral("Markdown Preview")));
    m_window->resize(760, 720);
    // Comes after resize(), so that a stored frame takes precedence over the default size.
    vx::WindowFrame::restore(m_window, WindowAutoSaveName);
    vx::closeOnEscapeAndCloseKey(m_window);

    auto *splitter = new QSplitter(Qt::Vertical, m_window);
    m_splitter = splitter;
    WebEngineStartup::prepare();
    // An empty reason means the web engine can be used. The helper is preferred; functions() is
    // asked only without one, and gets the reason's address so that it can report why there is no
    // web view. A reason set by either call brings up the plain preview at the end.
    QString unavailable = WebEngineStartup::unavailableReason();
    const bool inHelper
        = unavailable.isEmpty() && rendersInHelperProcess && PreviewProcess::available();
    const MarkdownWebView::Functions *webView
        = unavailable.isEmpty() && !inHelper ? MarkdownWebView::functions(&unavailable) : nullptr;
    if (inHelper) {
        startPreviewProcess();
    } else if (webView) {
        // The callbacks can run after this controller is gone, so they test a QPointer, which
        // becomes null with it.
        const QPointer<MarkdownPreviewWindowController> self(this);
        m_preview = webView->make(
            splitter,
            [self](bool ok) {
                if (self)
                    emit self->pageLoaded(ok);
            },
            [self](int code) {
                vx::log("Markdown preview: the page process ended (status %@)", code);
                // Not from inside the web view's own signal, which goes with the view.
                if (self)
                    QTimer::singleShot(0, self, [self] {
                        self->showPlainPreview(QStringLiteral("its page process ended"));
                    });
            });
    }
    m_sourceTextView = new QTextEdit(splitter);
    m_sourceTextView->setObjectName(QStringLiteral("sourceTextView"));
    m_sourceTextView->setReadOnly(true);
    m_sourceTextView->setAcceptRichText(false);
    m_sourceTextView->setLineWrapMode(QTextEdit::WidgetWidth);
    // The document's own font, not a format of its text: a page of many kilobytes is shown
    // without a pass over all of it.
    QFont courier(QStringLiteral("Courier"));
    courier.setPointSizeF(14);
    m_sourceTextView->document()->setDefaultFont(courier);
    if (m_preview)
        splitter->addWidget(m_preview);
    else if (m_embeddedPane)
        splitter->addWidget(m_embeddedPane);
    // The source view joined the splitter when it was created as its child. Adding it again moves
    // it last, so that a preview added above has index 0 and the source index 1, as the stretch
    // factors and sizes below expect.
    splitter->addWidget(m_sourceTextView);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 480, 200 });
    m_window->setCentralWidget(splitter);

    // The style sheets on offer; the one chosen stays for the previews that follow.
    auto *bar = new QToolBar(m_window);
    bar->setMovable(false);
    m_templatePopupButton = new QToolButton(bar);
    m_templatePopupButton->setObjectName(QStringLiteral("templatePopupButton"));
    m_templatePopupButton->setText(DefaultCSS);
    m_templatePopupButton->setPopupMode(QToolButton::InstantPopup);
    m_templateMenu = new QMenu(m_templatePopupButton);
    connect(m_templateMenu, &QMenu::aboutToShow, this,
        &MarkdownPreviewWindowController::menuNeedsUpdate);
    m_templatePopupButton->setMenu(m_templateMenu);
    bar->addWidget(m_templatePopupButton);
    m_window->addToolBar(bar);
    // With no pane to replace, putInPreviewPlace inserts the plain one at index 0, in front of the
    // source view.
    if (!unavailable.isEmpty())
        showPlainPreview(unavailable);

    // At quit the frame is kept for the next launch, and the window with its page goes before
    // the web profile the page uses (and after the helper whose window lies inside it).
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_window,
        [this, window = m_window.data()] {
            // The window is the context of this connection, so the connection ends with it and the
            // captured pointer cannot outlive its window.
            vx::WindowFrame::save(window, WindowAutoSaveName);
            if (m_previewProcess)
                m_previewProcess->finish();
            delete window;
        });
}

void MarkdownPreviewWindowController::startPreviewProcess()
{
    // The splitter takes it where it belongs.
    auto *loading = new QLabel(vx::localized(QStringLiteral("Loading preview\u2026")));
    loading->setObjectName(QStringLiteral("previewLoading"));
    loading->setAlignment(Qt::AlignCenter);
    // In place of the helper's view when one was lost, and with it the helper.
    if (QWidget *lost = m_embeddedPane) {
        putInPreviewPlace(loading, lost);
        lost->deleteLater();
    }
    // Not a plain delete: this can run from the old helper's own viewLost signal, with one of its
    // functions still on the stack.
    if (m_previewProcess)
        m_previewProcess->deleteLater();
    // The label holds the place of the helper's view until embedPreview swaps in the real one.
    m_embeddedPane = loading;
    m_previewProcess = new PreviewProcess(this);
    // A closed window loses the helper's view: a new helper shows the page from then on.
    connect(m_previewProcess, &PreviewProcess::viewLost, this, [this] {
        vx::log("Markdown preview: the window of the helper's view went; starting another");
        startPreviewProcess();
        // m_page outlives the helper, so the new one gets the same page. It is empty when no page
        // has been set yet.
        if (!m_page.isEmpty())
            loadPage();
    });
    // The page has the keyboard while focused, in the helper: its closing keys come from there.
    connect(m_previewProcess, &PreviewProcess::closeKeyPressed, this, [this] {
        if (m_window)
            m_window->close();
    });
    connect(m_previewProcess, &PreviewProcess::windowReady, this,
        &MarkdownPreviewWindowController::embedPreview);
    connect(m_previewProcess, &PreviewProcess::pageLoaded, this,
        &MarkdownPreviewWindowController::pageLoaded);
    connect(m_previewProcess, &PreviewProcess::failed, this,
        &MarkdownPreviewWindowController::showPlainPreview);
    // Comes after the connections, so that even a signal sent during start() reaches its slot.
    m_previewProcess->start();
}

void MarkdownPreviewWindowController::embedPreview()
{
    // Once: a view the helper makes again comes in the same window.
    QWindow *held = m_previewProcess ? m_previewProcess->takeViewWindow() : nullptr;
    if (!held)
        return;
    // From here on the container controls the geometry and visibility of the helper's window.
    QWidget *container = QWidget::createWindowContainer(held);
    container->setObjectName(QStringLiteral("preview"));
    container->setFocusPolicy(Qt::StrongFocus);
    // Remembered before m_embeddedPane changes, as putInPreviewPlace finds the position by the old
    // pane.
    QWidget *placeholder = m_embeddedPane;
    putInPreviewPlace(container, placeholder);
    m_embeddedPane = container;
    if (placeholder)
        placeholder->deleteLater();
}

void MarkdownPreviewWindowController::putInPreviewPlace(QWidget *pane, QWidget *before)
{
    const int at = before ? m_splitter->indexOf(before) : -1;
    // Either there is no former pane or it is not in the splitter, for which indexOf gives -1. The
    // new pane then goes to the front, with the same 480 to 200 split as a new window.
    if (at < 0) {
        m_splitter->insertWidget(0, pane);
        m_splitter->setStretchFactor(0, 3);
        m_splitter->setSizes({ 480, 200 });
        return;
    }
    // The panes keep their sizes: the new one appears just where the one before was.
    const QList<int> sizes = m_splitter->sizes();
    m_splitter->replaceWidget(at, pane);
    m_splitter->setStretchFactor(at, 3);
    m_splitter->setSizes(sizes);
    // replaceWidget leaves the old pane without a parent. It is only hidden here; deleting it is
    // up to the caller.
    before->hide();
}

void MarkdownPreviewWindowController::showPlainPreview(const QString &reason)
{
    vx::log("Markdown preview: showing the plain preview, as the web engine cannot be used: %@",
        reason);
    // The pane is built once. A later call renews the notice and loads the page again.
    if (!m_plainPane) {
        m_plainPane = new QWidget;
        auto *layout = new QVBoxLayout(m_plainPane);
        layout->setContentsMargins(0, 0, 0, 0);
        m_plainNotice = new QLabel(m_plainPane);
        m_plainNotice->setObjectName(QStringLiteral("plainPreviewNotice"));
        m_plainNotice->setWordWrap(true);
        m_plainNotice->setMargin(6);
        // A reason that contains markup is shown literally.
        m_plainNotice->setTextFormat(Qt::PlainText);
        m_plainPreview = new QTextBrowser(m_plainPane);
        m_plainPreview->setObjectName(QStringLiteral("plainPreview"));
        // The browser must not follow links itself, as that would replace the preview;
        // anchorClicked passes them to openOutside.
        m_plainPreview->setOpenLinks(false);
        m_plainPreview->setContextMenuPolicy(Qt::NoContextMenu);
        connect(m_plainPreview, &QTextBrowser::anchorClicked, this, &MarkdownWebView::openOutside);
        layout->addWidget(m_plainNotice);
        layout->addWidget(m_plainPreview, 1);
        // Done while the old pane is still in the splitter, so that the plain one takes over its
        // index and size. The old pane is removed below.
        putInPreviewPlace(m_plainPane, m_preview ? m_preview.data() : m_embeddedPane.data());
    }
    m_plainNotice->setText(vx::localized(
        QStringLiteral(
            "The preview is shown in a simple view, as the web engine cannot be used: %1."))
                               .arg(reason));
    if (m_preview) {
        m_preview->hide();
        m_preview->deleteLater();
        // Cleared by hand, because deleteLater leaves the object, and so the pointer, in place
        // until the event loop runs.
        m_preview = nullptr;
    }
    if (m_previewProcess) {
        m_previewProcess->stop();
        m_previewProcess->deleteLater();
    }
    if (m_embeddedPane) {
        m_embeddedPane->hide();
        m_embeddedPane->deleteLater();
        m_embeddedPane = nullptr;
    }
    // The view just put in has shown nothing yet. While the window is built before any page is
    // set, there is nothing to load.
    if (!m_page.isEmpty())
        loadPage();
}

void MarkdownPreviewWindowController::setHTMLString(const QString &html)
{
    // Kept apart from the finished page, so that chooseStyleSheet can build the page again with
    // another style sheet.
    m_markdownHTML = html;
    updateWithTemplateURL(templatePath(), cssTemplateURL());
}

bool MarkdownPreviewWindowController::chooseStyleSheet(const QString &name)
{
    // Built-in names come without their suffix and user names are whole file names, so "Plain" and
    // "Plain.css" are two different choices. If a name is in both lists, the built-in one wins. An
    // unknown name changes nothing.
    const bool builtIn = arrayOfBuiltInCSS().contains(name);
    if (!builtIn && !arrayOfUserCSS().contains(name))
        return false;
    // The default is stored as an empty name, for which cssTemplateURL returns an empty URL and
    // updateWithTemplateURL takes the default style sheet.
    m_chosenCSS = name == DefaultCSS ? QString() : name;
    m_chosenIsUsers = !builtIn;
    if (m_templatePopupButton)
        m_templatePopupButton->setText(name);
    return updateWithTemplateURL(templatePath(), cssTemplateURL());
}

QUrl MarkdownPreviewWindowController::cssTemplateURL() const
{
    if (m_chosenCSS.isEmpty())
        return {};
    if (m_chosenIsUsers)
        return QUrl::fromLocalFile(DirectoryLocations::applicationSupportDirectory() + u'/'
            + CSSFolder + u'/' + m_chosenCSS);
    return QUrl::fromLocalFile(
        vx::Bundle::main().pathForResource(m_chosenCSS, QStringLiteral("css"), CSSFolder));
}

QString MarkdownPreviewWindowController::templatePath()
{
    return vx::Bundle::main().pathForResource(
        QStringLiteral("markdown_preview"), QStringLiteral("html"));
}

QString MarkdownPreviewWindowController::defaultCSSPath()
{
    return vx::Bundle::main().pathForResource(DefaultCSS, QStringLiteral("css"), CSSFolder);
}

bool MarkdownPreviewWindowController::updateWithTemplateURL(
    const QString &path, const QUrl &cssTemplateURL)
{
    QFile file(path);
    // On failure the former page, base URL and source text stay as they are.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        vx::log("Error loading template: %@",
            path.isEmpty() ? QStringLiteral("The page template is missing.") : file.errorString());
        return false;
    }
    QString page = decodeTemplate(file.readAll());
    if (cssTemplateURL.isEmpty()) {
        const QString css = defaultCSSPath();
        // The base is the style sheet's own path, so the bare file name put into the page resolves
        // to the folder it lies in.
        m_baseURL = QUrl::fromLocalFile(css);
        page.replace(CSSPlaceholder, QFileInfo(css).fileName());
    } else {
        // A whole URL, which does not depend on the base. Encoding turns a space in the file name
        // into %20.
        page.replace(CSSPlaceholder, cssTemplateURL.toString(QUrl::FullyEncoded));
        m_baseURL = QUrl::fromLocalFile(DirectoryLocations::applicationSupportDirectory() + u'/');
    }
    // The Markdown goes in last, so that a style sheet placeholder written in the user's own text
    // is left alone.
    page.replace(ResultsPlaceholder, m_markdownHTML);
    m_page = page;
    loadPage();
    sourceTextView()->setPlainText(page);
    // Must follow setPlainText, since the colours are worked out from the text the view holds.
    updateFormattingColoring();
    return true;
}

void MarkdownPreviewWindowController::loadPage()
{
    // Tested first, because a helper given up by showPlainPreview can still be set until its
    // deferred deletion.
    if (m_plainPreview) {
        m_plainPreview->document()->setBaseUrl(m_baseURL);
        // Markdown nests as deep as its source (a line of a thousand '>' is as many quotes).
        m_plainPreview->setHtml(vx::Html::withBoundedNesting(m_page));
        // setHtml has finished by now, but the signal is sent from the event loop, so that the
        // caller returns before it arrives.
        QTimer::singleShot(0, this, [this] { emit pageLoaded(true); });
        return;
    }
    // This may build the window only now. If that ends in the plain preview, showPlainPreview has
    // already loaded m_page and neither branch below applies.
    window();
    if (m_previewProcess)
        m_previewProcess->showPage(m_page, m_baseURL);
    else if (m_preview)
        MarkdownWebView::functions()->showPage(m_preview, m_page, m_baseURL);
}

void MarkdownPreviewWindowController::updateFormattingColoring()
{
    // The runs are found in the text read back from the view, not in m_page: their positions must
    // fit the document, which holds a CR LF pair as one line break.
    QTextEdit *view = sourceTextView();
    // The colours are drawn over the text, never stored in it.
    HtmlSourceColoring::paint(*view->document(), HtmlSourceColoring::runs(view->toPlainText()));
}

QStringList MarkdownPreviewWindowController::arrayOfBuiltInCSS()
{
    QStringList names;
    const QDir folder(QFileInfo(defaultCSSPath()).absolutePath());
    // Without a default style sheet there is no folder to go by, and the list stays empty.
    if (!defaultCSSPath().isEmpty()) {
        for (const QFileInfo &entry :
            folder.entryInfoList({ QStringLiteral("*.css") }, QDir::Files))
            names.append(entry.completeBaseName());
    }
    // The default is taken out, the rest sorted and the default put back in front: Alpha, Beta,
    // Default becomes Default, Alpha, Beta.
    const bool hasDefault = names.removeAll(DefaultCSS) > 0;
    sortByName(names);
    if (hasDefault)
        names.prepend(DefaultCSS);
    return names;
}

QStringList MarkdownPreviewWindowController::arrayOfUserCSS()
{
    const QString path = DirectoryLocations::applicationSupportDirectory() + u'/' + CSSFolder;
    const QDir folder(path);
    if (!folder.exists()) {
        vx::log(
            "Error: %@", QStringLiteral("The folder \u201c%1\u201d doesn\u2019t exist.").arg(path));
        return {};
    }
    // Whole names with their suffix, since cssTemplateURL appends them unchanged to the folder's
    // path.
    QStringList names = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    sortByName(names);
    return names;
}

QList<QAction *> MarkdownPreviewWindowController::menuItemArrayForCSS(QObject *parent)
{
    QList<QAction *> items;
    // An empty choice stands for the default, which then gets the check mark.
    const QString chosen = m_chosenCSS.isEmpty() ? DefaultCSS : m_chosenCSS;
    auto item = [this, parent, &chosen](const QString &name) {
        auto *action = new QAction(name, parent);
        action->setData(name);
        action->setCheckable(true);
        action->setChecked(name == chosen);
        // The name is captured by copy, as the caller's string may be gone when the item is
        // triggered.
        connect(action, &QAction::triggered, this, [this, name] { chooseStyleSheet(name); });
        return action;
    };
    for (const QString &name : arrayOfBuiltInCSS())
        items.append(item(name));
    const QStringList user = arrayOfUserCSS();
    if (!user.isEmpty()) {
        auto *separator = new QAction(parent);
        separator->setSeparator(true);
        items.append(separator);
    }
    for (const QString &name : user)
        items.append(item(name));
    return items;
}

void MarkdownPreviewWindowController::menuNeedsUpdate()
{
    // Filled anew each time the menu opens, so that style sheets added or removed meanwhile are
    // reflected. clear() also deletes the old actions, which the menu owns as their parent.
    m_templateMenu->clear();
    m_templateMenu->addActions(menuItemArrayForCSS(m_templateMenu));
}
