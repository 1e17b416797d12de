#pragma once

#include "src/engine/core/baseaction.h"

// Reads the text as HTML source: the styled text it stands for replaces it.
class HTMLtoRTFAction : public BaseAction
{
public:
    static std::shared_ptr<HTMLtoRTFAction> action();
    void performAction(vx::AttributedString &text) override;
};
