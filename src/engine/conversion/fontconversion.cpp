/*
 * Edits copies of a font value, clearing the PostScript name when the family or traits change.
 */
#include "src/engine/conversion/fontconversion.h"

namespace FontConversion
{

vx::Font toFamily(vx::Font font, const QString &family)
{
    // Returning early keeps the PostScript name, and with it the exact face.
    if (font.family == family)
        return font;
    font.family = family;
    font.postScriptName.clear();
    return font;
}

vx::Font toSize(vx::Font font, double pointSize)
{
    // Size does not choose the face, so the PostScript name stays.
    font.pointSize = pointSize;
    return font;
}

vx::Font addingTraits(vx::Font font, bool bold, bool italic)
{
    // Asking bold of a bold font changes nothing; asking italic of it goes on and drops the name.
    if ((!bold || font.bold) && (!italic || font.italic))
        return font;
    font.bold = font.bold || bold;
    font.italic = font.italic || italic;
    font.postScriptName.clear();
    return font;
}

vx::Font plain(vx::Font font)
{
    if (!font.bold && !font.italic)
        return font;
    font.bold = false;
    font.italic = false;
    font.postScriptName.clear();
    return font;
}

} // namespace FontConversion
