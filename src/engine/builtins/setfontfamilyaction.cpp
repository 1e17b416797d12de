#include "src/engine/builtins/setfontfamilyaction.h"

#include "src/engine/conversion/fontconversion.h"
#include "src/engine/conversion/fontruns.h"

void SetFontFamilyAction::performAction(vx::AttributedString &text)
{
    const bool useFamily = boolParam(QStringLiteral("use_family"));
    const QString family = stringParam(QStringLiteral("font_family"));
    const qint64 size
        = boolParam(QStringLiteral("use_size")) ? integerParam(QStringLiteral("font_size"), 12) : 0;
    const bool useTypeface = boolParam(QStringLiteral("use_typeface"));
    const bool plain = boolParam(QStringLiteral("font_plain"));
    const bool bold = boolParam(QStringLiteral("font_bold"));
    const bool italic = boolParam(QStringLiteral("font_italic"));

    FontRuns::changeFonts(text, [&](vx::Font font) -> std::optional<vx::Font> {
        if (useFamily)
            font = FontConversion::toFamily(font, family);
        if (size > 0)
            font = FontConversion::toSize(font, double(size));
        if (useTypeface)
            font = plain ? FontConversion::plain(font)
                         : FontConversion::addingTraits(font, bold, italic);
        return font;
    });
}
