#pragma once

#include "src/engine/steps/stepaction.h"

// Colours the whole text with "color" (the class's default colour when the step has none); with
// "use_color" off nothing happens. The foreground colour here; SetBackColorAction sets the
// background.
class SetTextColorAction : public StepAction
{
public:
    using StepAction::StepAction;

    void performAction(vx::AttributedString &text) override;

protected:
    virtual QString attributeName() const { return vx::ForegroundColorAttributeName; }
    virtual vx::Color defaultColor() const { return vx::Color::black(); }
};

class SetBackColorAction : public SetTextColorAction
{
public:
    using SetTextColorAction::SetTextColorAction;

protected:
    QString attributeName() const override { return vx::BackgroundColorAttributeName; }
    vx::Color defaultColor() const override { return vx::Color::white(); }
};
