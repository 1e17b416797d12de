/*
 * Handles one entry by running a temporary UserAssignHyperLink made from that entry's parameters,
 * so its matching and address rules apply.
 */
#include "src/engine/steps/userbatchassignlinksaction.h"

#include "src/engine/steps/userassignhyperlink.h"

void UserBatchAssignLinksAction::singleFind(vx::AttributedString &text, const QVariantMap &params)
{
    UserBaseAction::actionWithParams<UserAssignHyperLink>(params)->performAction(text);
}
