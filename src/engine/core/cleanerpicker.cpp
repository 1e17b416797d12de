/*
 * Keeps one process-wide factory in a function-local static, empty until setFactory fills it;
 * create() calls it for each picker.
 */
#include "src/engine/core/cleanerpicker.h"

namespace
{

CleanerPicker::Factory &installedFactory()
{
    static CleanerPicker::Factory factory;
    return factory;
}

} // namespace

void CleanerPicker::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<CleanerPicker> CleanerPicker::create()
{
    const Factory &factory = installedFactory();
    return factory ? factory() : nullptr;
}
