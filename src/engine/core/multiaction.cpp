/*
 * Chains several actions into one: every step edits the text as the step before left it, so the
 * list order decides the result.
 */
#include "src/engine/core/multiaction.h"

#include "src/engine/core/performaction.h"

MultiAction::MultiAction(QList<BaseActionPtr> actions)
    : m_multiActions(std::move(actions))
{
}

std::shared_ptr<MultiAction> MultiAction::actionWithSteps(QList<BaseActionPtr> actions)
{
    return std::make_shared<MultiAction>(std::move(actions));
}

std::shared_ptr<MultiAction> MultiAction::actionWithPerformNames(const QStringList &names)
{
    QList<BaseActionPtr> actions;
    actions.reserve(names.size());
    // Only names are stored here; no cleaner is looked up until the sequence runs.
    for (const QString &name : names)
        actions.append(PerformAction::actionWithName(name));
    return actionWithSteps(std::move(actions));
}

void MultiAction::performAction(vx::AttributedString &text)
{
    for (const BaseActionPtr &action : m_multiActions)
        action->performAction(text);
}
