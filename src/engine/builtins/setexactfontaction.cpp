#include "src/engine/builtins/setexactfontaction.h"

#include "src/engine/conversion/fontconversion.h"
#include "src/engine/conversion/fontruns.h"
#include "src/engine/conversion/installedfonts.h"

void SetExactFontAction::performAction(vx::AttributedString &text)
{
    const QString nameKey = QStringLiteral("font_name");
    const bool useName = boolParam(QStringLiteral("use_fontname")) && hasParameter(nameKey);
    const qint64 size
        = boolParam(QStringLiteral("use_size")) ? integerParam(QStringLiteral("font_size")) : 0;
    const bool useSize = size >= 1;
    if (!useName && !useSize)
        return;

    // The size is set on each run, so the named font is looked up once, at any size.
    std::optional<vx::Font> named;
    if (useName) {
        named = InstalledFonts::fontNamed(stringParam(nameKey), 12.0);
        if (!named)
            return;
    }
    // Without a name the run keeps its own font, installed here or not: only its size changes.
    FontRuns::changeFonts(text, [&](const vx::Font &font) -> std::optional<vx::Font> {
        const vx::Font base = named ? *named : font;
        return FontConversion::toSize(base, useSize ? double(size) : font.pointSize);
    });
}
