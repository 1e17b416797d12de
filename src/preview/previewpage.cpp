#include "src/preview/previewpage.h"

#include "platform/core/log.h"
#include "platform/dbus/workspace.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

namespace
{

// Stands in for the new window a link asks for: its first navigation goes to the browser and
// the page goes away.
class ExternalLinkPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        // The page lives on until the event loop deletes it, so the flag stops a second navigation
        // from opening the link again.
        if (!m_opened && !url.isEmpty()) {
            m_opened = true;
            MarkdownPreviewPage::openOutside(url);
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

// A failure is only logged: the callers refuse the navigation either way, so the preview stays on
// its page.
void MarkdownPreviewPage::openOutside(const QUrl &url)
{
    vx::Error error;
    if (!vx::Workspace::openURL(url, &error))
        vx::log("The link %@ could not be opened: %@", url.toString(), error);
}

// An address without a scheme matches none of these and counts as not local.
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
    vx::logLine(QStringLiteral("Markdown preview: not loading %1").arg(info.requestUrl().toString()));
    info.block(true);
}

QWebEngineProfile *MarkdownPreviewPage::localProfile()
{
    static QWebEngineProfile *profile = [] {
        // Owned by the application object, which must exist at the first call. Without a storage
        // name the profile is off the record.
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
    // The page has settings of its own on top of the profile's, so the same switches are set on
    // both.
    lockDown(settings());
}

bool MarkdownPreviewPage::acceptNavigationRequest(
    const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame)
    if (type != NavigationTypeLinkClicked)
        return true;
    // Reached for clicked links only; loads started by the program or by a reload were let through
    // above.
    if (url.isLocalFile())
        return true;
    openOutside(url);
    return false;
}

QWebEnginePage *MarkdownPreviewPage::createWindow(WebWindowType)
{
    // Uses the shared profile, so the interceptor covers it too, and is a child of this page in
    // case no navigation comes to delete it.
    auto *page = new ExternalLinkPage(localProfile(), this);
    lockDown(page->settings());
    return page;
}
