#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class PreviewProcess;

class QAction;
class QMainWindow;
class QMenu;
class QLabel;
class QSplitter;
class QTextBrowser;
class QTextEdit;
class QToolButton;

// The Markdown preview: the HTML of the Markdown actions shown inside the page template
// ("markdown_preview.html" among the resources) with the style sheet chosen from
// "CSSTemplates" (the default one until another is chosen), and the composed page as
// colour-coded source below it. One window for the
// process; each preview replaces the one before. Links open in the user's browser, and
// nothing in the text runs or loads from the network.
//
// Where windows of another process can be embedded (X11), the web view runs in a helper process
// of its own, embedded in the window, and the window says "Loading preview…" until the helper
// has started its web engine: starting the engine takes long, and would freeze the application
// that asks for the preview. Closing the window takes the helper's view with it, so another
// helper is started then, with the last page. Elsewhere the web view runs in this process.
//
// Where the web engine cannot start, or its page process (or helper) dies, the page is shown in a
// plain text browser under a notice instead: nothing a viewer does may end the application that
// holds the user's text.
//
// Main thread only.
class MarkdownPreviewWindowController : public QObject
{
    Q_OBJECT
public:
    static MarkdownPreviewWindowController &shared();
    explicit MarkdownPreviewWindowController(QObject *parent = nullptr);
    ~MarkdownPreviewWindowController() override;

    // Shows the shared window (made on first use) with the fragment.
    static void showPreviewWithHTMLString(const QString &html);
    // Whether windows made after this call may render in a helper process where one can be
    // embedded (the default); the preview program itself renders in its own.
    static void setRendersInHelperProcess(bool allowed);

    // The window, made on first use.
    QMainWindow *window();
    // The web view (a QWebEngineView) in this process, or null when the helper process renders
    // the page or the plain preview is shown instead.
    QWidget *preview();
    // The plain preview and its notice, or null while the web view shows the page.
    QTextBrowser *plainPreview();
    QLabel *plainPreviewNotice();
    QTextEdit *sourceTextView();

    // Keeps the fragment and shows it in the bundle's template with the chosen style sheet.
    void setHTMLString(const QString &html);
    // Chooses a style sheet of the menu by its name (a built-in name, or a user's file name
    // in the support folder's "CSSTemplates") and shows the fragment with it; "Default" goes
    // back to the default one. False, changing nothing, for a name that is not offered.
    bool chooseStyleSheet(const QString &name);
    QString chosenStyleSheet() const { return m_chosenCSS; }
    QString markdownHTML() const { return m_markdownHTML; }
    // Composes the page from the template file: with no style sheet the bundle's default one
    // (resolved against its folder), else the style sheet's address (resolved against the
    // Application Support folder). An unreadable template changes nothing and is logged
    // ("Error loading template: …"). False then.
    bool updateWithTemplateURL(const QString &templatePath, const QUrl &cssTemplateURL = {});
    // The page last composed and the address its relative links resolve against.
    QString composedPage() const { return m_page; }
    QUrl baseURL() const { return m_baseURL; }
    // Colours the tags and quoted values of the source view.
    void updateFormattingColoring();

    // The style sheets offered: the bundle's, "Default" first, then the user's own from the
    // "CSSTemplates" folder in the Application Support folder (extensions kept).
    static QStringList arrayOfBuiltInCSS();
    static QStringList arrayOfUserCSS();
    // The items of the style-sheet menu: built-in names, a separator when there are user
    // names, the user names. Each item has its name as data, is checked when it is the
    // chosen one and chooses it when triggered.
    QList<QAction *> menuItemArrayForCSS(QObject *parent);

    static QString templatePath();
    static QString defaultCSSPath();

signals:
    // The page finished loading in the preview (ok false when it failed).
    void pageLoaded(bool ok);

private:
    void windowDidLoad();
    // Shows the composed page in the web view.
    void loadPage();
    void menuNeedsUpdate();
    // Replaces the web view by the plain preview, telling why.
    void showPlainPreview(const QString &reason);
    // Starts the helper process, with a placeholder in the web view's place until its view is
    // embedded there.
    void startPreviewProcess();
    void embedPreview();
    // Puts the pane in the place of the web view, the one before there (if any) taken out of
    // the window with the sizes of the panes kept.
    void putInPreviewPlace(QWidget *pane, QWidget *before);

    QPointer<QMainWindow> m_window;
    QPointer<QSplitter> m_splitter;
    QPointer<QWidget> m_preview;
    QPointer<PreviewProcess> m_previewProcess;
    // The helper's embedded view, or the placeholder until it is there.
    QPointer<QWidget> m_embeddedPane;
    QPointer<QWidget> m_plainPane;
    QPointer<QTextBrowser> m_plainPreview;
    QPointer<QLabel> m_plainNotice;
    QPointer<QTextEdit> m_sourceTextView;
    QPointer<QToolButton> m_templatePopupButton;
    QPointer<QMenu> m_templateMenu;
    // The address of the chosen style sheet, empty for the default one.
    QUrl cssTemplateURL() const;

    QString m_markdownHTML;
    QString m_chosenCSS;
    // Whether the chosen name is one of the user's files rather than a built-in sheet.
    bool m_chosenIsUsers = false;
    QString m_page;
    QUrl m_baseURL;
};
