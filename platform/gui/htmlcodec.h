#pragma once

#include "platform/core/attributedstring.h"

#include <QByteArray>
#include <QStringList>

namespace vx::Html
{

// Reads HTML given as UTF-8 (whatever the page itself declares) into an attributed string.
// Any text reads; markup Qt does not know is left out and its text kept. Images are taken
// only from inline data URLs: nothing is loaded from files or the network.
AttributedString importHtml(const QByteArray &utf8);

// Writes the text as an HTML page in UTF-8, leaving out the tags of the excluded elements
// (their content stays).
QByteArray exportHtml(
    const AttributedString &text, const QStringList &excludedElements = { QStringLiteral("font") });

} // namespace vx::Html
