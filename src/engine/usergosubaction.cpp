/*
 * Performs the action that PerformAction returns for "#GOSUB:" followed by the subroutine_name
 * parameter.
 */
#include "src/engine/usergosubaction.h"

#include "src/engine/performaction.h"

void UserGosubAction::performAction(vx::AttributedString &text)
{
    PerformAction::actionWithName(
        QStringLiteral("#GOSUB:") + stringParam(QStringLiteral("subroutine_name")))
        ->performAction(text);
}
