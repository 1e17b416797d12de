/*
 * Forwards the group manager's registry calls to the shared ActionEngine and stores nothing, so a
 * list fetched after a rebuild already shows the new tables.
 */
#include "src/engine/core/enginetokenregistry.h"

#include "src/engine/core/actionengine.h"

QStringList EngineTokenRegistry::actionNameList() const
{
    return ActionEngine::shared().actionNameList();
}

QVariantMap EngineTokenRegistry::tokenDictionary() const
{
    return ActionEngine::shared().tokenDictionary();
}

QVariantMap EngineTokenRegistry::reverseTokenDictionary() const
{
    return ActionEngine::shared().reverseTokenDictionary();
}

void EngineTokenRegistry::resetActions()
{
    ActionEngine::shared().resetActions();
}
