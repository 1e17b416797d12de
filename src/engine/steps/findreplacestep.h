#pragma once

#include "src/engine/steps/stepaction.h"

// The custom-cleaner step that replaces every match of "find" by "replace".
//
// "type" 1 makes "find" a regular expression (with "regex_flags") and "replace" a template;
// otherwise "find" is literal text, matched with "ignore_case" and "granularity", unless
// "occurrences" is above 1: then it finds runs of the first character of "find" at least that
// long. An empty "find" does nothing; a pattern that does not compile or fails while matching
// is logged and leaves the text as it was.
class FindReplaceStep : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;
};
