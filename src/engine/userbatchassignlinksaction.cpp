/*
 * Carries out one find by building a temporary UserAssignHyperLink from its parameters and running
 * it.
 */
#include "src/engine/userbatchassignlinksaction.h"

#include "src/engine/userassignhyperlink.h"

void UserBatchAssignLinksAction::singleFind(vx::AttributedString &text, const QVariantMap &params)
{
    UserBaseAction::actionWithParams<UserAssignHyperLink>(params)->performAction(text);
}
