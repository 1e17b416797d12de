/*
 * Converts Markdown to HTML with the vxmd library and hands the result on by action type: it
 * replaces the text, follows it after a blank line, or goes to the preview window. The factories
 * fix the type, and performAction runs the plain string through processTextWithMarkdown. When that
 * gives nothing, performAction returns before it touches the text or the preview.
 */
#include "src/engine/conversion/markdownaction.h"

#include "markdown/markdown.h"
#include "platform/core/log.h"
#include "src/engine/conversion/fixedpitchtext.h"
#include "src/engine/core/documentservices.h"

#include <QStringDecoder>

#include <cstdlib>
#include <memory>

namespace
{
// Typographic punctuation and notes, written as HTML.
constexpr uint32_t markdownExtensions = vxmd::ext_smart | vxmd::ext_notes;

// The converter's buffer is released with free; the default deleter of unique_ptr would use delete
// on it.
struct FreeDeleter {
    void operator()(char *text) const { std::free(text); }
};
} // namespace

std::shared_ptr<MarkdownAction> MarkdownAction::replaceAction()
{
    return std::make_shared<MarkdownAction>(Replace);
}

std::shared_ptr<MarkdownAction> MarkdownAction::appendAction()
{
    return std::make_shared<MarkdownAction>(Append);
}

std::shared_ptr<MarkdownAction> MarkdownAction::previewAction()
{
    return std::make_shared<MarkdownAction>(Preview);
}

std::optional<QString> MarkdownAction::transformText(const QString &markdown)
{
    return processTextWithMarkdown(markdown);
}

std::optional<QString> MarkdownAction::processTextWithMarkdown(const QString &markdown)
{
    const QByteArray source = markdown.toUtf8();
    // Empty input counts as converted: the result is an empty string, not nullopt, so
    // performAction goes on with it.
    if (source.isEmpty())
        return QString();
    // The text goes in with its length, so a NUL inside it is read as U+FFFD and never cuts
    // the rest of the user's text off.
    const std::unique_ptr<char, FreeDeleter> html(
        vxmd::markdown_convert_text(std::string_view(source.constData(), size_t(source.size())),
            markdownExtensions, vxmd::format_html));
    // Stateless makes a sequence cut off at the end an error. Decoding is lazy and runs when the
    // result is stored in a QString, so hasError() must come after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(QByteArrayView(html.get()));
    if (decoder.hasError()) {
        vx::logLine(QStringLiteral("Markdown: the converted text is no valid UTF-8"));
        return std::nullopt;
    }
    return result;
}

void MarkdownAction::performAction(vx::AttributedString &text)
{
    // The constructor takes any int; a value outside the enum ends here with the text unchanged.
    if (m_type < Replace || m_type > Preview)
        return;
    const std::optional<QString> html = processTextWithMarkdown(text.string());
    if (!html)
        return;
    if (m_type == Preview) {
        MarkdownPreviewController::showPreviewWithHTMLString(*html);
        return;
    }
    const QString result
        = m_type == Append ? text.string() + QStringLiteral("\n\n") + *html : *html;
    FixedPitchText::replaceText(text, result, 12);
}
