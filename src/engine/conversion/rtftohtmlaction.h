#pragma once

#include "src/engine/core/baseaction.h"

// Writes the styled text as HTML source: the source, as plain text, replaces it.
class RTFtoHTMLAction : public BaseAction
{
public:
    static std::shared_ptr<RTFtoHTMLAction> action();
    void performAction(vx::AttributedString &text) override;
};
