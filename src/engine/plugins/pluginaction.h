#pragma once

#include "src/engine/core/baseaction.h"

#include <QString>
#include <QVariantMap>

// A cleaner step whose identifier has no step class of its own: it runs the action plug-in
// registered under that identifier, looked up when the step runs. Without such a plug-in the
// step leaves the text as it is.
class PluginAction : public BaseAction
{
public:
    PluginAction(const QString &identifier, const QVariantMap &parameters);

    static std::shared_ptr<PluginAction> actionWithIdentifier(
        const QString &identifier, const QVariantMap &parameters);

    void performAction(vx::AttributedString &text) override;

    const QString &identifier() const { return m_identifier; }
    // The step's own copy, which the plug-in may change from run to run.
    const QVariantMap &parameters() const { return m_parameters; }

private:
    const QString m_identifier;
    QVariantMap m_parameters;
};
