#pragma once

#include "src/engine/core/baseaction.h"

#include <optional>

// Converts Markdown text to HTML: in place of the text, below it, or into the preview window.
class MarkdownAction : public BaseAction
{
public:
    enum Type : int {
        Replace = 0,
        Append = 1,
        Preview = 2,
    };

    explicit MarkdownAction(int type)
        : m_type(type)
    {
    }

    static std::shared_ptr<MarkdownAction> action() { return replaceAction(); }
    static std::shared_ptr<MarkdownAction> replaceAction();
    static std::shared_ptr<MarkdownAction> appendAction();
    static std::shared_ptr<MarkdownAction> previewAction();

    int type() const { return m_type; }

    void performAction(vx::AttributedString &text) override;

    // The HTML of the Markdown text; none when the processor's output is no valid UTF-8.
    static std::optional<QString> transformText(const QString &markdown);
    static std::optional<QString> processTextWithMarkdown(const QString &markdown);

private:
    int m_type;
};
