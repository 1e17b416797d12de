#pragma once

#include "src/engine/steps/conditionalbasestep.h"

// A block over the runs of one attribute, chosen by "attribute_tag": 100 a foreground colour
// other than black; 101, 250, 350, 500, 600, 700 background, underline or strikethrough colour,
// attachment, link or shadow present; 200 (300) any underline (strikethrough), 201/202/203
// (301/302/303) single, double or thick; 400 super- or subscript, 401 superscript, 402
// subscript. Any other tag selects nothing.
class UserConditionalFindAttribute : public ConditionalBaseStep
{
public:
    using ConditionalBaseStep::ConditionalBaseStep;

    void calculateConditional(const vx::AttributedString &text) override;

    // Whether a run whose attribute has this value is selected by the tag.
    static bool valueSelected(qint64 tag, const QVariant &value);
};
