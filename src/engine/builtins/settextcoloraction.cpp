/*
 * Adds one colour attribute over the full text, its key and fallback colour coming from virtual
 * methods that a subclass can override.
 */
#include "src/engine/builtins/settextcoloraction.h"

void SetTextColorAction::performAction(vx::AttributedString &text)
{
    if (!boolParam(QStringLiteral("use_color")) || text.isEmpty())
        return;
    const vx::Color color = colorParam(QStringLiteral("color"), defaultColor());
    text.addAttribute(attributeName(), QVariant::fromValue(color), { 0, text.length() });
}
