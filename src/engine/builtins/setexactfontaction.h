#pragma once

#include "src/engine/steps/stepaction.h"

// Sets one exact font on every run that has a font: the installed font named "font_name" (with
// "use_fontname"), at "font_size" points (with "use_size", at least 1); what is not in force
// stays as the run has it. A name that no installed font has leaves the text unchanged.
class SetExactFontAction : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;
};
