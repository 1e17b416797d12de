/*
 * Holds the process's one documents-window service in a function-local static and sends Markdown
 * previews to it, or a line to the log when none is installed.
 */
#include "src/engine/core/documentservices.h"

#include "platform/core/log.h"

namespace
{
std::shared_ptr<VXDocumentServices> &installedServices()
{
    static std::shared_ptr<VXDocumentServices> services;
    return services;
}
} // namespace

void VXDocumentServices::install(std::shared_ptr<VXDocumentServices> services)
{
    installedServices() = std::move(services);
}

std::shared_ptr<VXDocumentServices> VXDocumentServices::installed()
{
    return installedServices();
}

namespace MarkdownPreviewController
{

void showPreviewWithHTMLString(const QString &html)
{
    // The local shared_ptr keeps the service alive through the call, even if install() replaces it
    // meanwhile.
    if (const std::shared_ptr<VXDocumentServices> services = VXDocumentServices::installed()) {
        services->showMarkdownPreview(html);
        return;
    }
    vx::logLine(QStringLiteral("Markdown preview: no documents window to show it in"));
}

} // namespace MarkdownPreviewController
