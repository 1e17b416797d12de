/*
 * Shows a page of HTML in a web engine held to local content. showPage hands the page over from
 * memory or through a file, the interceptor on the shared profile then judges the requests the
 * page makes, and acceptNavigationRequest and createWindow judge its links. Logging, opening links
 * and writing the file go through MarkdownWebView::host(), so the host must be set before a page
 * is used.
 */
#include "src/markdownpreview/webview/previewpage.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

namespace
{

// The largest page handed to the web view from memory (its limit is 2 MB once encoded).
constexpr qsizetype InlinePageLimit = 512 * 1024;

// Stands in for the new window a link asks for: its first navigation goes to the browser and
// the page goes away.
class ExternalLinkPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        // deleteLater acts only once control is back in the event loop, so another navigation can
        // still arrive; the flag keeps the browser from being opened twice. An empty address
        // leaves the page waiting for the real one.
        if (!m_opened && !url.isEmpty()) {
            m_opened = true;
            MarkdownWebView::host().openOutside(url);
            deleteLater();
        }
        return false;
    }

private:
    bool m_opened = false;
};

void lockDown(QWebEngineSettings *settings)
{
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
}

} // namespace

bool LocalOnlyRequestInterceptor::isLocal(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("data")
        || scheme == QLatin1String("about") || scheme == QLatin1String("qrc")
        || scheme == QLatin1String("blob");
}

void LocalOnlyRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (isLocal(info.requestUrl()))
        return;
    MarkdownWebView::host().logLine(
        QStringLiteral("Markdown preview: not loading %1").arg(info.requestUrl().toString()));
    info.block(true);
}

QWebEngineProfile *MarkdownPreviewPage::localProfile()
{
    // Made on the first call and shared from then on. The application object owns it, so that
    // object must exist by then. A profile made without a storage name is off the record.
    static QWebEngineProfile *profile = [] {
        auto *made = new QWebEngineProfile(QCoreApplication::instance());
        made->setUrlRequestInterceptor(new LocalOnlyRequestInterceptor(made));
        made->setHttpCacheType(QWebEngineProfile::NoCache);
        made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        lockDown(made->settings());
        return made;
    }();
    return profile;
}

MarkdownPreviewPage::MarkdownPreviewPage(QObject *parent)
    : QWebEnginePage(localProfile(), parent)
{
    lockDown(settings());
}

// Defined here because the header only declares QTemporaryDir, and the unique_ptr needs the whole
// type to delete it. The folder and its file go with the page.
MarkdownPreviewPage::~MarkdownPreviewPage() = default;

void MarkdownPreviewPage::showPage(const QString &html, const QUrl &baseURL)
{
    // A page set from memory travels as a percent-encoded data address, which the web view
    // refuses past 2 MB: a larger page is written to a private file and loaded from there,
    // its relative links still resolved against the same base.
    const QByteArray bytes = html.toUtf8();
    // Counted in UTF-8 bytes, not characters. Percent-encoding turns a byte into three at the
    // most, so 524288 bytes become at most 1572864, still below the limit.
    if (bytes.size() <= InlinePageLimit) {
        setHtml(html, baseURL);
        return;
    }
    // One folder serves the later large pages too, each replacing the file before it; a folder
    // that could not be made is tried again.
    if (!m_pageFolder || !m_pageFolder->isValid())
        m_pageFolder = std::make_unique<QTemporaryDir>();
    const QString file = m_pageFolder->filePath(QStringLiteral("preview.html"));
    const QByteArray base
        = "<base href=\"" + baseURL.toString(QUrl::FullyEncoded).toHtmlEscaped().toUtf8() + "\">";
    // Matches <head> and <head lang="en">, but not <header>, since a space or the closing bracket
    // must follow the name.
    const QRegularExpressionMatch head = QRegularExpression(
        QStringLiteral("<head(\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption)
                                             .match(html);
    // The match counts UTF-16 units while the insertion counts bytes: in "é<head>" the tag ends at
    // 7, but at byte 8. Without a head the base goes in front of everything.
    const qsizetype at = head.hasMatch() ? html.left(head.capturedEnd()).toUtf8().size() : 0;
    QString problem;
    if (m_pageFolder->isValid()
        && MarkdownWebView::host().writeFileAtomically(
            file, bytes.left(at) + base + bytes.mid(at), &problem)) {
        load(QUrl::fromLocalFile(file));
        return;
    }
    MarkdownWebView::host().logLine(
        QStringLiteral("The preview cannot be shown: %1")
            .arg(problem.isEmpty() ? m_pageFolder->errorString() : problem));
    // An empty page takes the place of the previous one, which would otherwise pass for the new
    // text.
    setHtml(QString(), baseURL);
}

bool MarkdownPreviewPage::acceptNavigationRequest(
    const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame)
    if (type != NavigationTypeLinkClicked)
        return true;
    if (url.isLocalFile())
        return true;
    MarkdownWebView::host().openOutside(url);
    return false;
}

QWebEnginePage *MarkdownPreviewPage::createWindow(WebWindowType)
{
    // As a child of this page it is deleted with it even if no navigation ever arrives.
    auto *page = new ExternalLinkPage(localProfile(), this);
    lockDown(page->settings());
    return page;
}
