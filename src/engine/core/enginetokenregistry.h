#pragma once

#include "model/tokenregistry.h"

// The action registry as the group manager sees it: the tokens offered to users with their
// display texts, and the rebuild of the custom cleaners' entries.
class EngineTokenRegistry : public VXTokenRegistry
{
public:
    QStringList actionNameList() const override;
    QVariantMap tokenDictionary() const override;
    QVariantMap reverseTokenDictionary() const override;
    void resetActions() override;
};
