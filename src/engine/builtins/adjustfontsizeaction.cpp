/*
 * Moves each font size in a text up or down by a whole number of points.
 */
#include "src/engine/builtins/adjustfontsizeaction.h"

#include "src/engine/conversion/fontconversion.h"
#include "src/engine/conversion/fontruns.h"

void AdjustFontSizeAction::performAction(vx::AttributedString &text)
{
    const qint64 points = integerParam(QStringLiteral("font_size"));
    if (points == 0)
        return;
    FontRuns::changeFonts(text, [&](const vx::Font &font) -> std::optional<vx::Font> {
        // A 12-point run with -12 comes to 0 and is refused, with -11 it becomes 1.
        const double size = font.pointSize + double(points);
        if (!(size > 0))
            return std::nullopt;
        return FontConversion::toSize(font, size);
    });
}
