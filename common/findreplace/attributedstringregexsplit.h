#pragma once

#include "platform/core/attributedstring.h"

#include <QList>
#include <QString>

namespace AttributedStringUtilities
{

// The attributed pieces of the text split by a regular expression (no flags): the plain text
// is split as componentsSeparatedByRegex splits it (the texts of the groups of each match
// follow the piece before it), and each non-empty component is looked up in the text from the
// end of the previous one onward (literal comparison) and taken with its attributes. Empty
// components are left out; so is a component that is not found. A pattern that does not
// compile gives no pieces.
QList<vx::AttributedString> splitWithRegex(const vx::AttributedString &text, const QString &regex);

} // namespace AttributedStringUtilities
