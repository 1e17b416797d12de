#pragma once

#include "src/engine/steps/stepaction.h"

// Changes the font of every run that has one, each run on its own: the family ("use_family",
// "font_family"), the size ("use_size", "font_size", only a size above 0) and the typeface
// ("use_typeface": "font_plain" takes bold and italic away, else "font_bold" and "font_italic"
// add those traits). What is not asked for stays as the run had it.
class SetFontFamilyAction : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;
};
