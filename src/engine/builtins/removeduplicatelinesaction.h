#pragma once

#include "src/engine/core/baseaction.h"

// Keeps the first of equal lines (exact comparison: case and blanks count) with its attributes
// and every empty line; the kept lines are joined with a line feed after each, the last one
// included. An empty text stays empty.
class RemoveDuplicateLinesAction : public BaseAction
{
public:
    static std::shared_ptr<RemoveDuplicateLinesAction> action();

    void performAction(vx::AttributedString &text) override;
};
