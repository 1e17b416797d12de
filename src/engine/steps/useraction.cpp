#include "src/engine/steps/useraction.h"

#include "model/ccmanager.h"
#include "platform/core/mainthread.h"
#include "platform/core/stringstable.h"
#include "src/engine/core/multiaction.h"
#include "src/engine/steps/stepcompiler.h"

UserAction::UserAction(const QString &name, CCManager &store)
    : m_namedAction(name)
    , m_store(store)
{
}

std::shared_ptr<UserAction> UserAction::actionWithName(const QString &uuid)
{
    return std::make_shared<UserAction>(uuid, CCManager::shared());
}

std::shared_ptr<UserAction> UserAction::testCleanerAction()
{
    return actionWithName(TestCleanerName);
}

void UserAction::performAction(vx::AttributedString &text)
{
    // The store belongs to the main thread, where the editor and imports change its cleaners:
    // a run of another thread has it compile there. This run holds the action meanwhile.
    vx::MainThread::call([this] { compileAction(); });
    runRoutine(vx::localized(QStringLiteral("main")), text);
}

void UserAction::performSubroutine(const QString &name, vx::AttributedString &text)
{
    runRoutine(name, text);
}

void UserAction::runRoutine(const QString &name, vx::AttributedString &text) const
{
    const auto routine = m_compiledRoutines.constFind(name);
    if (routine == m_compiledRoutines.cend())
        return;
    // The steps are held by this run, so a recompilation during it cannot free them.
    MultiAction::actionWithSteps(*routine)->performAction(text);
}

void UserAction::compileAction()
{
    compileActionWithDefinition(
        specialTestCleaner() ? m_store.testCleanerDefinition() : m_store.itemForID(m_namedAction));
}

void UserAction::compileActionWithDefinition(const VXCleanerPtr &cleaner)
{
    m_compiledRoutines.clear();
    if (!cleaner)
        return;
    m_uuid = cleaner->uuid();
    // Routines are kept by name, so of two with one name the later one is the one that runs.
    for (const VXSubroutinePtr &routine : cleaner->allRoutinesArray())
        m_compiledRoutines.insert(routine->name(), compileStepsForSubroutine(*routine));
}

QList<BaseActionPtr> UserAction::compileStepsForSubroutine(const VXSubroutine &routine)
{
    return StepCompiler::compileSteps(
        routine.dictionary().value(QStringLiteral("actions")).toList());
}
