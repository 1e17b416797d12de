#pragma once

#include "src/engine/steps/stepaction.h"

// Takes one attribute away, chosen by "attribute_tag", from the runs that the same tag selects
// in an attribute block ("if the text has this attribute"): tag 202 removes the underline only
// where it is double, tag 100 the foreground colour only where it is not black.
class RemoveCharAttributeAction : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;
};
