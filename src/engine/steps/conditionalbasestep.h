#pragma once

#include "platform/core/range.h"
#include "src/engine/steps/stepaction.h"

#include <QList>

// A conditional block of a custom cleaner: it selects ranges of the text (the subclass says
// which), lets its leading modifier steps change that selection, and then runs its steps on
// each selected range as if the range were the whole text, putting each result back in place.
// The compiler gives it its steps between the start and the end step; blocks nest.
class ConditionalBaseStep : public StepAction
{
public:
    using StepAction::StepAction;

    bool isStartConditional() const override { return true; }

    void addSubAction(BaseActionPtr step) { m_subActions.append(std::move(step)); }
    const QList<BaseActionPtr> &subActions() const { return m_subActions; }

    void performAction(vx::AttributedString &text) override;

    // Fills the selection from the text; selects nothing here.
    virtual void calculateConditional(const vx::AttributedString &text);
    void addRange(vx::Range range) { m_foundMatches.append(range); }
    const QList<vx::Range> &foundMatches() const { return m_foundMatches; }
    // Passes the selection through the modifiers that lead the block's steps, in order; a
    // modifier after the first ordinary step has no effect on the selection.
    void modifySelectionForText(const vx::AttributedString &text);

private:
    // Runs the steps on each selected range, from the last range to the first.
    void applySteps(vx::AttributedString &text, const QList<vx::Range> &selection) const;

    QList<vx::Range> m_foundMatches;
    QList<BaseActionPtr> m_subActions;
};
