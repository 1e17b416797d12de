#include "src/engine/builtins/setsuperscriptaction.h"

#include "platform/core/rtfdocument.h"

void SetSuperscriptAction::performAction(vx::AttributedString &text)
{
    const qint64 type = integerParam(QStringLiteral("script_type"));
    if (type < 0 || type > 2 || text.isEmpty())
        return;
    const vx::Range whole { 0, text.length() };
    // Back on the baseline: neither a script level nor a raised or lowered baseline.
    text.removeAttribute(vx::SuperscriptAttributeName, whole);
    text.removeAttribute(vx::RtfBaselineOffsetAttributeName, whole);
    if (type != 0)
        text.addAttribute(vx::SuperscriptAttributeName, type == 1 ? 1 : -1, whole);
}
