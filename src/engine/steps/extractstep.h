#pragma once

#include "src/engine/steps/stepaction.h"

// The step that keeps only what a regular expression finds: the text of group "capture_group"
// of every match, each followed by a line feed, either in place of the whole text or, with
// "append_result", appended after a separator line. Other parameters: "find", "ignore_case",
// and "granularity", which is passed on as the pattern's option bits.
//
// Nothing changes when there is no pattern, when it does not compile (logged) or when matching
// fails (logged); a pattern that simply finds nothing leaves an empty result.
class ExtractStep : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;
};
