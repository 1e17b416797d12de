#pragma once

#include "src/markdownpreview/markdownwebview.h"

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

#include <memory>

class QTemporaryDir;
class QWebEngineProfile;

// Lets the preview load only what lies on this machine: files, inline data and the engine's
// own pages. Every request for another scheme (web addresses above all) is blocked, so a
// previewed text cannot reach the network, not even for an image.
class LocalOnlyRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    static bool isLocal(const QUrl &url);
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

// The page of the Markdown preview: scripts never run, a clicked link to a file opens inside
// the preview, and a clicked link to anything else, or a link that asks for a new window,
// opens in the user's browser while the preview stays on its page.
class MarkdownPreviewPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // A private profile (nothing kept on disk) that loads local content only.
    static QWebEngineProfile *localProfile();
    explicit MarkdownPreviewPage(QObject *parent = nullptr);
    ~MarkdownPreviewPage() override;
    // Shows a whole page whose relative addresses resolve against the base, however large.
    void showPage(const QString &html, const QUrl &baseURL);

    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    // Where pages too large to be handed over from memory are written.
    std::unique_ptr<QTemporaryDir> m_pageFolder;
};

namespace MarkdownWebView
{
// The program that loaded the library (given to its entry point).
const Host &host();
} // namespace MarkdownWebView
