#pragma once

#include "common/foundation/textchecker.h"
#include "platform/core/attributedstring.h"

#include <QLocale>
#include <QVariantList>

// The text checker applied to attributed strings in place. All replacements of one call are
// made in one pass, as if made from the last to the first, so none moves a range still to be
// handled; replaced text takes the attributes of the first character it replaces, and
// attributes elsewhere stay untouched.
// The checker works in the default locale (QLocale()).
namespace RQTextCheck
{

// Straight quotes become the locale's typographic ones.
void smartenQuotes(vx::AttributedString &text);
// Every link found gets the link attribute with its address (a QUrl).
void createHyperlinks(vx::AttributedString &text);
// Every date found is rewritten in the style, without a time. DateStyle::None changes nothing:
// it has no text to write, and deleting the user's dates would lose them.
void standardizeWithDateStyle(vx::AttributedString &text, DateStyle style);
// Removes the link attribute from the whole text.
void removeHyperlinks(vx::AttributedString &text);

// The link values, attribute run by attribute run in text order: a link over two runs (half of
// it bold) is listed twice.
QVariantList extractedURLs(const vx::AttributedString &text);
// The ranges of those runs, in text order.
QList<vx::Range> rangesOfURLs(const vx::AttributedString &text);

} // namespace RQTextCheck
