/*
 * Puts "#GOSUB:" before the subroutine name and performs the action PerformAction returns for it.
 */
#include "src/engine/steps/usergosubaction.h"

#include "src/engine/core/performaction.h"

void UserGosubAction::performAction(vx::AttributedString &text)
{
    PerformAction::actionWithName(
        QStringLiteral("#GOSUB:") + stringParam(QStringLiteral("subroutine_name")))
        ->performAction(text);
}
