#pragma once

#include <QStringList>
#include <QVariantMap>

#include <memory>

// What the group manager needs of the engine's action registry: the tokens offered to users
// and their display texts. The model does not link the engine, so the engine installs its
// registry here at start-up, before the group manager is first used.
class VXTokenRegistry
{
public:
    virtual ~VXTokenRegistry() = default;

    // Every token offered to users, in order: the built-ins with their "#LABEL:" and "#SPACER"
    // tokens, then the custom cleaners' label and uuids.
    virtual QStringList actionNameList() const = 0;
    // token -> {"name", "description"} for every token of actionNameList().
    virtual QVariantMap tokenDictionary() const = 0;
    // lower-cased display name -> token.
    virtual QVariantMap reverseTokenDictionary() const = 0;
    // Rebuilds the custom cleaners' entries from the custom-cleaner store.
    virtual void resetActions() = 0;

    static void install(std::shared_ptr<VXTokenRegistry> registry);
    // Null until the engine installed its registry.
    static std::shared_ptr<VXTokenRegistry> installed();
};
