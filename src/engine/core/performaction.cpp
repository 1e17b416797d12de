/*
 * Keeps a cleaner's name and passes it to ActionEngine::doAction at each run; construction does
 * not check the name.
 */
#include "src/engine/core/performaction.h"

#include "src/engine/core/actionengine.h"

PerformAction::PerformAction(const QString &name)
    : m_namedAction(name)
{
}

std::shared_ptr<PerformAction> PerformAction::actionWithName(const QString &name)
{
    return std::make_shared<PerformAction>(name);
}

void PerformAction::performAction(vx::AttributedString &text)
{
    ActionEngine::doAction(m_namedAction, text);
}
