#include "src/engine/plugins/pluginaction.h"

#include "src/engine/plugins/enginepluginmanager.h"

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
    if (plugin)
        plugin->performAction(text, m_parameters);
}
