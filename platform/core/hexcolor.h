#pragma once

#include "platform/core/color.h"

#include <QString>

namespace vx
{

// "#RRGGBB": the calibrated RGB components times 255, rounded, two upper-case hex digits each.
QString hexColor(const Color &color);

// Reads "#rrggbb" in either case (the first character is not examined) as an opaque
// calibrated RGB colour. A string whose length is not 7 is logged as
// "Could not create color with: <string>" and gives black.
Color colorWithHexString(const QString &string);

} // namespace vx
