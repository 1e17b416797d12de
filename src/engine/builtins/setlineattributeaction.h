#pragma once

#include "src/engine/steps/stepaction.h"

// Draws a line through or under the whole text: the style value is "line_style" in the low
// byte with "line_pattern" above it, the line's colour "line_color" (black by default).
// "line_style" 0 takes the line and its colour away. Which line is the subclass's answer;
// this class names none and does nothing.
class SetLineAttributeAction : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;

protected:
    virtual QString attributeName() const { return {}; }
    virtual QString colorAttributeName() const { return {}; }
};

class SetUnderlineAction : public SetLineAttributeAction
{
public:
    using SetLineAttributeAction::SetLineAttributeAction;

protected:
    QString attributeName() const override { return vx::UnderlineStyleAttributeName; }
    QString colorAttributeName() const override { return vx::UnderlineColorAttributeName; }
};

class SetStrikeThroughAction : public SetLineAttributeAction
{
public:
    using SetLineAttributeAction::SetLineAttributeAction;

protected:
    QString attributeName() const override { return vx::StrikethroughStyleAttributeName; }
    QString colorAttributeName() const override { return vx::StrikethroughColorAttributeName; }
};
