#pragma once

#include "src/engine/steps/conditionalbasestep.h"

// A block over the matches of a find ("vermilox.if.match.text" and ".text.line" alike).
// Parameters: "find"; "type" (1 regular expression, anything else plain text whose escape
// sequences are expanded); "ignore_case"; "granularity" (plain finds: 0 anywhere, 1 starts a
// word, 2 whole word, 3 ends a word); "regex_flags"; "capture_group" (the group whose ranges are
// selected; a plain match is group 0).
class UserConditionalFindText : public ConditionalBaseStep
{
public:
    using ConditionalBaseStep::ConditionalBaseStep;

    void calculateConditional(const vx::AttributedString &text) override;
};
