#pragma once

#include "src/engine/steps/stepaction.h"

// The step that closes the innermost open conditional block. The compiler consumes it; run as a
// step it does nothing.
class UserConditionalEnd : public StepAction
{
public:
    using StepAction::StepAction;

    bool isEndConditional() const override { return true; }
};
