/*
 * Runs a fresh link-assigning step, built from the merged parameters, for each entry the inherited
 * loop passes in.
 */
#include "src/engine/steps/batchassignlinksstep.h"

#include "src/engine/steps/userassignhyperlink.h"

void BatchAssignLinksStep::singleFind(vx::AttributedString &text, const QVariantMap &params)
{
    StepAction::actionWithParams<UserAssignHyperLink>(params)->performAction(text);
}
