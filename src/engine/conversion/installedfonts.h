#pragma once

#include "platform/core/attributes.h"

#include <optional>

// The fonts installed on this system, as the system's font configuration lists them. Works
// without a display, so the engine can resolve font names in any process.
namespace InstalledFonts
{

// The installed face a name stands for, tried as a PostScript name ("DejaVuSans-Bold"), then as
// a full name ("DejaVu Sans Bold"), then as a family name (its regular face), all ignoring
// case; none when nothing installed has that name. The font gets the given size.
std::optional<vx::Font> fontNamed(const QString &name, double pointSize);

// The installed family a name stands for, spelled as the system spells it ("dejavu sans" gives
// "DejaVu Sans"); none when no installed face belongs to such a family.
std::optional<QString> familyNamed(const QString &name);

} // namespace InstalledFonts
