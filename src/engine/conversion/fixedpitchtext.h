#pragma once

#include "platform/core/attributedstring.h"
#include "platform/core/attributes.h"

// Whole-text conversions hand back plain text set in the user's fixed-pitch font in black, so
// the result reads as source text whatever the styles of the text it replaced.
namespace FixedPitchText
{

// The user's fixed-pitch font: the face the font configuration chooses for "monospace".
vx::Font userFixedPitchFont(double pointSize);

// Replaces the whole text with the string, in that font of the size, in black.
void replaceText(vx::AttributedString &text, const QString &string, double pointSize);

} // namespace FixedPitchText
