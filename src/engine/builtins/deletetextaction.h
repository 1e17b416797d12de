#pragma once

#include "src/engine/steps/userbaseaction.h"

// Deletes the whole text.
class DeleteTextAction : public UserBaseAction
{
public:
    using UserBaseAction::UserBaseAction;

    void performAction(vx::AttributedString &text) override;
};
