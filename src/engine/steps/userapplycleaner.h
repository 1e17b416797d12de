#pragma once

#include "src/engine/steps/userbaseaction.h"

// The step that runs another cleaner, named by token or name in "cleaner_name", through the
// dispatcher (so its recursion guard stops a cleaner that applies itself). Without a name it
// does nothing. No options are passed on.
class UserApplyCleaner : public UserBaseAction
{
public:
    using UserBaseAction::UserBaseAction;

    void performAction(vx::AttributedString &text) override;
};
