#pragma once

#include "src/engine/steps/userbaseaction.h"

// The step that closes the innermost open conditional block. The compiler consumes it; run as a
// step it does nothing.
class UserConditionalEnd : public UserBaseAction
{
public:
    using UserBaseAction::UserBaseAction;

    bool isEndConditional() const override { return true; }
};
