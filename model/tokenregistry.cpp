/*
 * Holds the one installed token registry in a function-local static; installing again replaces it,
 * and callers of installed() share ownership.
 */
#include "model/tokenregistry.h"

namespace
{

std::shared_ptr<VXTokenRegistry> &registrySlot()
{
    static std::shared_ptr<VXTokenRegistry> registry;
    return registry;
}

} // namespace

void VXTokenRegistry::install(std::shared_ptr<VXTokenRegistry> registry)
{
    registrySlot() = std::move(registry);
}

std::shared_ptr<VXTokenRegistry> VXTokenRegistry::installed()
{
    return registrySlot();
}
