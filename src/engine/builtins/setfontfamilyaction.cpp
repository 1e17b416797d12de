/*
 * Reads the step's parameters once, then has FontRuns::changeFonts pass fonts through one callback
 * that applies up to three FontConversion steps in turn: family, size, typeface.
 */
#include "src/engine/builtins/setfontfamilyaction.h"

#include "src/engine/conversion/fontconversion.h"
#include "src/engine/conversion/fontruns.h"
#include "src/engine/conversion/installedfonts.h"

void SetFontFamilyAction::performAction(vx::AttributedString &text)
{
    const bool useFamily = boolParam(QStringLiteral("use_family"));
    const QString family = stringParam(QStringLiteral("font_family"));
    // With "use_size" off the size becomes 0, so the single test for a size above 0 covers both a
    // switched-off and an unusable value.
    const qint64 size
        = boolParam(QStringLiteral("use_size")) ? integerParam(QStringLiteral("font_size"), 12) : 0;
    const bool useTypeface = boolParam(QStringLiteral("use_typeface"));
    const bool plain = boolParam(QStringLiteral("font_plain"));
    const bool bold = boolParam(QStringLiteral("font_bold"));
    const bool italic = boolParam(QStringLiteral("font_italic"));

    // As a font manager would, only a family that is installed replaces the runs' own.
    const std::optional<QString> installedFamily
        = useFamily ? InstalledFonts::familyNamed(family) : std::nullopt;

    FontRuns::changeFonts(text, [&](vx::Font font) -> std::optional<vx::Font> {
        // Each conversion starts from the result of the one before, so bold is added to the new
        // family at the new size, not to the run's old font.
        if (installedFamily)
            font = FontConversion::toFamily(font, *installedFamily);
        if (size > 0)
            font = FontConversion::toSize(font, double(size));
        if (useTypeface)
            font = plain ? FontConversion::plain(font)
                         : FontConversion::addingTraits(font, bold, italic);
        return font;
    });
}
