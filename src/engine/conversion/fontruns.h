#pragma once

#include "platform/core/attributedstring.h"

#include <functional>
#include <optional>

// Font edits run by run, so that runs with different fonts keep their differences: each run
// that carries a font is offered to the change, from the last run to the first; runs without a
// font are left alone. A change that answers no font leaves its run unchanged.
namespace FontRuns
{

using FontChange = std::function<std::optional<vx::Font>(const vx::Font &)>;

// The font a run's font attribute holds; none when the value is absent or not a font.
std::optional<vx::Font> fontOf(const QVariant &value);

void changeFonts(vx::AttributedString &text, const FontChange &change);

} // namespace FontRuns
