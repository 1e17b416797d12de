#pragma once

#include "src/engine/steps/stepaction.h"

// Turns links into text: every stretch of the text over which all attributes stay the same and
// that carries a link is replaced by "result_pattern", in which "{link}" stands for the link's
// address and then "{text}" for the stretch's own characters. The new characters take the
// attributes of the stretch's first character, the link included. A missing pattern deletes
// the linked text; text without links is left alone.
//
// A link that holds a URL gives its full, encoded address; one that holds a plain string gives
// that string.
class Hyperlinks2TextStep : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;
};
