#pragma once

#include "src/engine/core/baseaction.h"

// Runs a cleaner, named by token or name, through the dispatcher when it is performed, so
// the cleaner is looked up at run time and the recursion guard applies. No options are passed.
class PerformAction : public BaseAction
{
public:
    explicit PerformAction(const QString &name);

    static std::shared_ptr<PerformAction> actionWithName(const QString &name);

    void performAction(vx::AttributedString &text) override;

    const QString &namedAction() const { return m_namedAction; }

private:
    const QString m_namedAction;
};
