/*
 * Keeps a process-wide table from names to shared transformers; lookup and registration hold the
 * same mutex, so calls from different threads take turns.
 */
#include "extras/automator/valuetransformer.h"

#include <QHash>

#include <mutex>

namespace
{

std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, std::shared_ptr<VXValueTransformer>> &registry()
{
    static QHash<QString, std::shared_ptr<VXValueTransformer>> transformers;
    return transformers;
}

} // namespace

std::shared_ptr<VXValueTransformer> VXValueTransformer::valueTransformerForName(const QString &name)
{
    std::lock_guard lock(registryMutex());
    return registry().value(name);
}

void VXValueTransformer::setValueTransformer(
    std::shared_ptr<VXValueTransformer> transformer, const QString &name)
{
    std::lock_guard lock(registryMutex());
    // A null transformer is never stored, so a null lookup result means that the name is not
    // registered.
    if (transformer)
        registry().insert(name, std::move(transformer));
    else
        registry().remove(name);
}
