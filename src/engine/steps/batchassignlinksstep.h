#pragma once

#include "src/engine/steps/batchfindreplacestep.h"

// Links, for each entry of "find_array", what its "find" matches to the address in its
// "replace"; the text itself is not changed.
class BatchAssignLinksStep : public BatchFindReplaceStep
{
public:
    using BatchFindReplaceStep::BatchFindReplaceStep;

    void singleFind(vx::AttributedString &text, const QVariantMap &params) override;
};
