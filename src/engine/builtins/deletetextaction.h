/*
 * A step that empties the text whatever its parameters hold.
 */
#pragma once

#include "src/engine/steps/stepaction.h"

// Deletes the whole text.
class DeleteTextAction : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;
};
