#pragma once

#include "src/engine/steps/stepaction.h"

// Adds "font_size" points to the size of every run's font (a negative number shrinks). A run
// whose size would not stay above 0 keeps its font, since no font has such a size.
class AdjustFontSizeAction : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;
};
