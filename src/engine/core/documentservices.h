#pragma once

#include <QString>

#include <memory>

// What the engine asks of the documents window. The documents window implements it and installs
// it at launch; until then installed() is null and there is no window to show anything in.
class VXDocumentServices
{
public:
    virtual ~VXDocumentServices() = default;

    // Shows the shared Markdown preview window with this HTML. Reports no failure.
    virtual void showMarkdownPreview(const QString &html) = 0;

    static void install(std::shared_ptr<VXDocumentServices> services);
    static std::shared_ptr<VXDocumentServices> installed();
};

// The Markdown preview window as the engine reaches it.
namespace MarkdownPreviewController
{

// Shows the preview window with the HTML. Without a documents window (an agent or a
// command-line process) it logs that there is nowhere to show it and does nothing else.
void showPreviewWithHTMLString(const QString &html);

} // namespace MarkdownPreviewController
