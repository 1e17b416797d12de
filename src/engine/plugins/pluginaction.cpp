#include "src/engine/plugins/pluginaction.h"

#include "src/engine/plugins/enginepluginmanager.h"

#include <mutex>

PluginAction::PluginAction(const QString &identifier, const QVariantMap &parameters)
    : m_identifier(identifier)
    , m_parameters(parameters)
{
}

std::shared_ptr<PluginAction> PluginAction::actionWithIdentifier(
    const QString &identifier, const QVariantMap &parameters)
{
    return std::make_shared<PluginAction>(identifier, parameters);
}

void PluginAction::performAction(vx::AttributedString &text)
{
    // Held for the call, so reloading the plug-ins meanwhile cannot delete the object in use.
    const std::shared_ptr<VXActionPlugin> plugin
        = EnginePluginManager::shared().pluginActionForIdentifier(m_identifier);
    if (!plugin)
        return;
    // A plug-in is written for one call at a time: runs of several threads take turns in
    // plug-in code only. Recursive, as a plug-in may run a cleaner that calls a plug-in.
    static std::recursive_mutex pluginCalls;
    const std::lock_guard lock(pluginCalls);
    plugin->performAction(text, m_parameters);
}
