// The entry point of the web view's library (src/markdownpreview/markdownwebview.h).

#include "src/markdownpreview/markdownwebview.h"
#include "src/markdownpreview/webview/previewpage.h"

#include <QWebEngineView>

namespace
{

// Borrowed from the program, not copied: the host must live as long as the views are used.
const MarkdownWebView::Host *theHost = nullptr;

QWidget *make(
    QWidget *parent, std::function<void(bool)> loaded, std::function<void(int)> pageProcessEnded)
{
    auto *view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("preview"));
    view->setPage(new MarkdownPreviewPage(view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    // The view is also the context object, so the callbacks end with it.
    QObject::connect(view, &QWebEngineView::loadFinished, view, std::move(loaded));
    QObject::connect(view, &QWebEngineView::renderProcessTerminated, view,
        [ended = std::move(pageProcessEnded)](
            QWebEnginePage::RenderProcessTerminationStatus status, int code) {
            // A normal end of the page process is no failure and is not reported.
            if (status != QWebEnginePage::NormalTerminationStatus)
                ended(code);
        });
    return view;
}

void showPage(QWidget *view, const QString &html, const QUrl &baseURL)
{
    // The static cast relies on the widget coming from make(); a view with another kind of page is
    // left as it is.
    if (auto *page
        = qobject_cast<MarkdownPreviewPage *>(static_cast<QWebEngineView *>(view)->page()))
        page->showPage(html, baseURL);
}

const MarkdownWebView::Functions TheFunctions { make, showPage };

} // namespace

const MarkdownWebView::Host &MarkdownWebView::host()
{
    return *theHost;
}

// C linkage keeps the exported name unmangled, so it can be looked up by that name. Must be called
// before host() is used, which dereferences the stored pointer.
extern "C" Q_DECL_EXPORT const MarkdownWebView::Functions *vxMarkdownWebViewFunctions(
    const MarkdownWebView::Host *host)
{
    theHost = host;
    return &TheFunctions;
}
