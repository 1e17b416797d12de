#pragma once

#include "src/engine/steps/stepaction.h"

#include <optional>

// Keeps part of the text, with its attributes, and drops the rest: by "cmd", the first
// "count" characters (0), the last "count" (1), or "count" characters from "start_pos"
// counted from 0 (2); any other "cmd" keeps everything. A count past the text keeps what
// there is; a negative count keeps nothing. A negative start counts as 0, and a start past
// the end leaves nothing to keep.
class SubstringStep : public StepAction
{
public:
    enum Command : qint64 { Left = 0, Right = 1, Middle = 2 };

    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;

private:
    // The part of a text of that length that the step keeps; null for a "cmd" it does not know.
    std::optional<vx::Range> keptRange(qsizetype length) const;
};
