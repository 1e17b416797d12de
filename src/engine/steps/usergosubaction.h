#pragma once

#include "src/engine/steps/userbaseaction.h"

// Calls the sub-routine "subroutine_name" of the running custom cleaner through the
// dispatcher, so its recursion guard stops a sub-routine that calls itself. A missing name is
// the empty name; a name the cleaner has no sub-routine for does nothing.
class UserGosubAction : public UserBaseAction
{
public:
    using UserBaseAction::UserBaseAction;

    void performAction(vx::AttributedString &text) override;
};
