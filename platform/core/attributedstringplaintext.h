#pragma once

#include "platform/core/attributedstring.h"

namespace vx
{

// The text as a user expects it when it becomes plain text: each table row is a line with its
// cells separated by tabs, list items are lines that begin with their markers (a tab for each
// level of nesting), and footnotes leave a mark ("[1]", endnotes "[i]") in the text, their notes
// following the text in that order. Other text stays as it is.
QString plainTextRendering(const AttributedString &text);

} // namespace vx
