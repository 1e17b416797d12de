#pragma once

#include "src/engine/core/baseaction.h"

#include <QList>
#include <QStringList>

// Runs a fixed list of actions, in order, on the same text.
class MultiAction : public BaseAction
{
public:
    explicit MultiAction(QList<BaseActionPtr> actions);

    static std::shared_ptr<MultiAction> actionWithSteps(QList<BaseActionPtr> actions);
    // One PerformAction per cleaner token or name.
    static std::shared_ptr<MultiAction> actionWithPerformNames(const QStringList &names);

    void performAction(vx::AttributedString &text) override;

    const QList<BaseActionPtr> &multiActions() const { return m_multiActions; }

private:
    const QList<BaseActionPtr> m_multiActions;
};
