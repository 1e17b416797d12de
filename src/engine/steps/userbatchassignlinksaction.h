#pragma once

#include "src/engine/steps/userbatchfindreplaceaction.h"

// Links, for each entry of "find_array", what its "find" matches to the address in its
// "replace"; the text itself is not changed.
class UserBatchAssignLinksAction : public UserBatchFindReplaceAction
{
public:
    using UserBatchFindReplaceAction::UserBatchFindReplaceAction;

    void singleFind(vx::AttributedString &text, const QVariantMap &params) override;
};
