#pragma once

#include "src/engine/steps/stepaction.h"

// Calls the sub-routine "subroutine_name" of the running custom cleaner through the
// dispatcher, so its recursion guard stops a sub-routine that calls itself. A missing name is
// the empty name; a name the cleaner has no sub-routine for does nothing.
class GosubStep : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;
};
