/*
 * Compiles a list of stored step dictionaries in one pass. compileStep makes each object, and
 * RoutineBuilder files it in the routine or in the innermost open conditional block. A block joins
 * its parent only when its end arrives, so the order of place calls decides the nesting, and
 * finish must come last to collect the blocks still open.
 */
#include "src/engine/steps/stepcompiler.h"

#include "common/foundation/dictionaryutilities.h"
#include "platform/core/log.h"
#include "src/engine/plugins/pluginaction.h"
#include "src/engine/steps/conditionalbasestep.h"
#include "src/engine/steps/steptable.h"

#include <memory>

namespace
{

const QString identifierKey = QStringLiteral("identifier");
const QString parametersKey = QStringLiteral("parameters");
const QString enabledKey = QStringLiteral("enabled");

using Block = std::shared_ptr<ConditionalBaseStep>;

// The routine being built and the blocks still open, innermost last.
class RoutineBuilder
{
public:
    void place(const BaseActionPtr &step)
    {
        const auto *userStep = dynamic_cast<const StepAction *>(step.get());
        if (userStep && userStep->isStartConditional()) {
            // A step that calls itself a start but is not a ConditionalBaseStep cannot be opened
            // as a block, so it falls through and is placed as an ordinary step.
            if (Block block = std::dynamic_pointer_cast<ConditionalBaseStep>(step)) {
                m_open.append(std::move(block));
                return;
            }
        }
        if (userStep && userStep->isEndConditional()) {
            closeBlock();
            return;
        }
        if (!m_open.isEmpty())
            m_open.last()->addSubAction(step);
        else
            m_routine.append(step);
    }

    QList<BaseActionPtr> finish()
    {
        // Open blocks have not been added to their parents yet, so with B opened inside A the two
        // land side by side, A then B.
        for (const Block &block : std::as_const(m_open))
            m_routine.append(block);
        m_open.clear();
        return m_routine;
    }

private:
    void closeBlock()
    {
        if (m_open.isEmpty()) {
            vx::log("WARNING: Encountered an End Block Statement w/o a corresponding Apply Block!");
            return;
        }
        // Taken off first, so that the last open block is now the parent: with A and B open, an
        // end moves B into A and leaves A open.
        const Block block = m_open.takeLast();
        if (m_open.isEmpty())
            m_routine.append(block);
        else
            m_open.last()->addSubAction(block);
    }

    QList<BaseActionPtr> m_routine;
    QList<Block> m_open;
};

// The object for one stored step; null when the step is not run.
BaseActionPtr compileStep(const QVariantMap &step)
{
    const QString identifier = DictionaryUtilities::stringForKey(step, identifierKey);
    QVariantMap parameters = step.value(parametersKey).toMap();
    // Inserted after the copy, so the step's own identifier replaces any value the parameters hold
    // under that key.
    parameters.insert(identifierKey, identifier);
    if (!DictionaryUtilities::boolForKey(step, enabledKey, false))
        return nullptr;

    const QString className = StepTable::commandMap().value(identifier);
    if (className.isEmpty()) {
        vx::log("Cannot process: %@ with params:%@", identifier, parameters);
        return PluginAction::actionWithIdentifier(identifier, parameters);
    }
    BaseActionPtr object = StepTable::createStep(className, parameters);
    if (!object)
        vx::log("Unable to find class: %@\n\nMake sure className matches", className);
    return object;
}

} // namespace

QList<BaseActionPtr> StepCompiler::compileSteps(const QVariantList &steps)
{
    RoutineBuilder builder;
    for (const QVariant &step : steps) {
        // Null stands for a disabled step or a class that could not be made. An entry that is not
        // a map reads as an empty one and so counts as disabled.
        if (const BaseActionPtr object = compileStep(step.toMap()))
            builder.place(object);
    }
    return builder.finish();
}
