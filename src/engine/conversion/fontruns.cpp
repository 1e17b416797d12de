/*
 * Applies a caller's change to the fonts of a text. changeFonts walks the font attribute, fontOf
 * filters out values that are no font, and the callback decides each new font.
 */
#include "src/engine/conversion/fontruns.h"

namespace FontRuns
{

std::optional<vx::Font> fontOf(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<vx::Font>())
        return std::nullopt;
    return value.value<vx::Font>();
}

void changeFonts(vx::AttributedString &text, const FontChange &change)
{
    const QString key = vx::FontAttributeName;
    text.enumerateAttribute(
        key, { 0, text.length() },
        [&](const QVariant &value, vx::Range range, bool *) {
            const std::optional<vx::Font> font = fontOf(value);
            if (!font)
                return;
            // An equal answer writes nothing, and an edit covers just the run being visited.
            if (const std::optional<vx::Font> changed = change(*font); changed && changed != font)
                text.addAttribute(key, QVariant::fromValue(*changed), range);
        },
        vx::AttributedString::EnumerationOption::Reverse);
}

} // namespace FontRuns
