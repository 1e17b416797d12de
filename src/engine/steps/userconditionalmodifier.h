#pragma once

#include "platform/core/range.h"
#include "src/engine/steps/stepaction.h"

#include <QList>

// A step that changes the selection of the block it leads, by its "identifier":
// "vermilox.modify.results.invert" selects the gaps between the ranges, ".limit" keeps the
// first "count" ranges and ".skip" drops the first "count" ranges. Run as a step it does
// nothing.
class UserConditionalModifier : public StepAction
{
public:
    using StepAction::StepAction;

    bool isConditionalModifier() const override { return true; }

    QList<vx::Range> modifyMatches(
        const QList<vx::Range> &matches, const vx::AttributedString &text) const;
};
