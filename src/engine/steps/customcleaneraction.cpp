#include "src/engine/steps/customcleaneraction.h"

#include "model/customcleanerstore.h"
#include "platform/core/mainthread.h"
#include "platform/core/stringstable.h"
#include "src/engine/core/multiaction.h"
#include "src/engine/steps/stepcompiler.h"

#include <vector>

namespace
{

// The routines each run of a custom cleaner in progress on this thread compiled, innermost
// last. A run works with its own compilation from start to end: a run of the same cleaner on
// another thread compiles afresh meanwhile and must not change the steps under this one.
struct RunningCleaner {
    const CustomCleanerAction *action;
    QHash<QString, QList<BaseActionPtr>> routines;
};

std::vector<RunningCleaner> &runningCleaners()
{
    thread_local std::vector<RunningCleaner> running;
    return running;
}

} // namespace

CustomCleanerAction::CustomCleanerAction(const QString &name, CustomCleanerStore &store)
    : m_namedAction(name)
    , m_store(store)
{
}

std::shared_ptr<CustomCleanerAction> CustomCleanerAction::actionWithName(const QString &uuid)
{
    return std::make_shared<CustomCleanerAction>(uuid, CustomCleanerStore::shared());
}

std::shared_ptr<CustomCleanerAction> CustomCleanerAction::testCleanerAction()
{
    return actionWithName(TestCleanerName);
}

void CustomCleanerAction::performAction(vx::AttributedString &text)
{
    // The store belongs to the main thread, where the editor and imports change its cleaners:
    // a run of another thread has it compile there. This run holds the action meanwhile, and
    // keeps the steps compiled for it.
    QHash<QString, QList<BaseActionPtr>> routines;
    vx::MainThread::call([this, &routines] {
        compileAction();
        routines = m_compiledRoutines;
    });
    std::vector<RunningCleaner> &running = runningCleaners();
    running.push_back({ this, routines });
    struct Done {
        std::vector<RunningCleaner> &running;
        ~Done() { running.pop_back(); }
    } const done { running };
    runRoutine(vx::localized(QStringLiteral("main")), routines, text);
}

void CustomCleanerAction::performSubroutine(const QString &name, vx::AttributedString &text)
{
    const std::vector<RunningCleaner> &running = runningCleaners();
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        if (it->action == this) {
            // A copy: a nested run of this cleaner may end (and pop) while this one goes on.
            const QHash<QString, QList<BaseActionPtr>> routines = it->routines;
            runRoutine(name, routines, text);
            return;
        }
    }
    // Outside a run of this thread: what the last compilation made.
    runRoutine(name, m_compiledRoutines, text);
}

void CustomCleanerAction::runRoutine(const QString &name,
    const QHash<QString, QList<BaseActionPtr>> &routines, vx::AttributedString &text)
{
    const auto routine = routines.constFind(name);
    if (routine == routines.cend())
        return;
    // The steps are held by this run, so a recompilation during it cannot free them.
    MultiAction::actionWithSteps(*routine)->performAction(text);
}

void CustomCleanerAction::compileAction()
{
    compileActionWithDefinition(
        specialTestCleaner() ? m_store.testCleanerDefinition() : m_store.itemForID(m_namedAction));
}

void CustomCleanerAction::compileActionWithDefinition(const VXCleanerPtr &cleaner)
{
    m_compiledRoutines.clear();
    if (!cleaner)
        return;
    m_uuid = cleaner->uuid();
    // Routines are kept by name, so of two with one name the later one is the one that runs.
    for (const VXSubroutinePtr &routine : cleaner->allRoutinesArray())
        m_compiledRoutines.insert(routine->name(), compileStepsForSubroutine(*routine));
}

QList<BaseActionPtr> CustomCleanerAction::compileStepsForSubroutine(const VXSubroutine &routine)
{
    return StepCompiler::compileSteps(
        routine.dictionary().value(QStringLiteral("actions")).toList());
}
