#pragma once

#include "platform/core/attributedstring.h"

#include <QString>

#include <optional>

// HTML import and export for the conversion actions. Both need the GUI text system, which
// only a GUI application has: elsewhere they log why and answer nothing, so the text stays as
// it was.
namespace HtmlConversion
{

// The styled text an HTML source reads as. Any text reads: what is not markup is kept.
std::optional<vx::AttributedString> styledTextFromHtml(const QString &html);
// The HTML source of a styled text, without font elements; none when the export is no valid
// UTF-8.
std::optional<QString> htmlFromStyledText(const vx::AttributedString &text);

} // namespace HtmlConversion
