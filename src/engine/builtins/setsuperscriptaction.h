#pragma once

#include "src/engine/steps/stepaction.h"

// Puts the whole text back on the baseline ("script_type" 0), or there and then one step up
// (1, superscript) or down (2, subscript). Any other type does nothing.
class SetSuperscriptAction : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;
};
