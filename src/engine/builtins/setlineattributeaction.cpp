/*
 * Writes or removes a pair of attributes, style and colour, over the full text, under keys that
 * subclasses supply through two virtual methods.
 */
#include "src/engine/builtins/setlineattributeaction.h"

void SetLineAttributeAction::performAction(vx::AttributedString &text)
{
    const QString styleKey = attributeName();
    const QString colorKey = colorAttributeName();
    if (styleKey.isEmpty() || text.isEmpty())
        return;
    const vx::Range whole { 0, text.length() };
    const qint64 lineStyle = integerParam(QStringLiteral("line_style"));
    if (lineStyle == 0) {
        text.removeAttribute(styleKey, whole);
        text.removeAttribute(colorKey, whole);
        return;
    }
    const qint64 pattern = integerParam(QStringLiteral("line_pattern"));
    // Style 1 with pattern 2 gives 1 | 0x200 = 513; a style above 255 would run into the pattern's
    // bits.
    text.addAttribute(styleKey, int(lineStyle | (pattern << 8)), whole);
    text.addAttribute(colorKey,
        QVariant::fromValue(colorParam(QStringLiteral("line_color"), vx::Color::black())), whole);
}
