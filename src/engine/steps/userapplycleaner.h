#pragma once

#include "src/engine/steps/stepaction.h"

// The step that runs another cleaner, named by token or name in "cleaner_name", through the
// dispatcher (so its recursion guard stops a cleaner that applies itself). Without a name it
// does nothing. No options are passed on.
class UserApplyCleaner : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;
};
