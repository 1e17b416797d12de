/*
 * Dispatches by prefixed name: the sub-routine "tidy" runs as "#GOSUB:tidy" on the same text.
 */
#include "src/engine/steps/gosubstep.h"

#include "src/engine/core/performaction.h"

void GosubStep::performAction(vx::AttributedString &text)
{
    PerformAction::actionWithName(
        QStringLiteral("#GOSUB:") + stringParam(QStringLiteral("subroutine_name")))
        ->performAction(text);
}
