#pragma once

#include "platform/core/attributes.h"

// Changes of a font value that keep everything the change does not name. A PostScript name
// names one face of one family, so a change of family or traits drops it rather than keep a
// name that now stands for another face; the family and traits then name the font.
namespace FontConversion
{

vx::Font toFamily(vx::Font font, const QString &family);
vx::Font toSize(vx::Font font, double pointSize);
// Adds the traits asked; false leaves a trait as it is.
vx::Font addingTraits(vx::Font font, bool bold, bool italic);
// Neither bold nor italic.
vx::Font plain(vx::Font font);

} // namespace FontConversion
