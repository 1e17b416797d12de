/*
 * Turns a step identifier into a step object in two lookups: commandMap gives the class name for
 * an identifier, and createStep builds an object from that class name and the step's parameters.
 * The identifier rows come in two groups, which commandMap merges, while extendedStepMap hands out
 * the second group alone. Each table is built on first use and then shared, so callers hold
 * references and no copies.
 */
#include "src/engine/steptable.h"

#include "src/engine/userapplycleaner.h"
#include "src/engine/userconditionalend.h"
#include "src/engine/userconditionalfindattribute.h"
#include "src/engine/userconditionalfindfont.h"
#include "src/engine/userconditionalfindtext.h"
#include "src/engine/userconditionalmodifier.h"
#include "src/engine/userextractaction.h"

#include <functional>

namespace
{

QHash<QString, QString> firstRows()
{
    return {
        { QStringLiteral("vermilox.applycleaner"), QStringLiteral("UserApplyCleaner") },
        { QStringLiteral("vermilox.applycleaner.static"), QStringLiteral("UserApplyCleaner") },
        { QStringLiteral("vermilox.if.match.text"), QStringLiteral("UserConditionalFindText") },
        { QStringLiteral("vermilox.if.end"), QStringLiteral("UserConditionalEnd") },
    };
}

QHash<QString, QString> extendedRows()
{
    return {
        { QStringLiteral("vermilox.text.extract"), QStringLiteral("UserExtractAction") },
        { QStringLiteral("vermilox.if.match.text.line"),
            QStringLiteral("UserConditionalFindText") },
        { QStringLiteral("vermilox.if.match.font"), QStringLiteral("UserConditionalFindFont") },
        { QStringLiteral("vermilox.if.match.attribute"),
            QStringLiteral("UserConditionalFindAttribute") },
        { QStringLiteral("vermilox.modify.results.invert"),
            QStringLiteral("UserConditionalModifier") },
        { QStringLiteral("vermilox.modify.results.limit"),
            QStringLiteral("UserConditionalModifier") },
        { QStringLiteral("vermilox.modify.results.skip"),
            QStringLiteral("UserConditionalModifier") },
    };
}

using StepFactory = std::function<UserBaseActionPtr(const QVariantMap &)>;

// Gives every step type the same call signature, so that constructors of different types fit into
// one hash.
template <typename Step> StepFactory factory()
{
    return [](const QVariantMap &params) { return UserBaseAction::actionWithParams<Step>(params); };
}

// The keys must match the class names in the rows letter for letter, or createStep returns null
// for that row. One entry can serve several identifiers, as UserConditionalModifier does for its
// three.
const QHash<QString, StepFactory> &stepClasses()
{
    static const QHash<QString, StepFactory> classes {
        { QStringLiteral("UserApplyCleaner"), factory<UserApplyCleaner>() },
        { QStringLiteral("UserExtractAction"), factory<UserExtractAction>() },
        { QStringLiteral("UserConditionalFindText"), factory<UserConditionalFindText>() },
        { QStringLiteral("UserConditionalFindFont"), factory<UserConditionalFindFont>() },
        { QStringLiteral("UserConditionalFindAttribute"), factory<UserConditionalFindAttribute>() },
        { QStringLiteral("UserConditionalEnd"), factory<UserConditionalEnd>() },
        { QStringLiteral("UserConditionalModifier"), factory<UserConditionalModifier>() },
    };
    return classes;
}

} // namespace

namespace StepTable
{

const QHash<QString, QString> &extendedStepMap()
{
    static const QHash<QString, QString> rows = extendedRows();
    return rows;
}

const QHash<QString, QString> &commandMap()
{
    static const QHash<QString, QString> rows = [] {
        QHash<QString, QString> merged = firstRows();
        // On equal keys insert() replaces the value, so an extended row would win over a first
        // row.
        merged.insert(extendedStepMap());
        return merged;
    }();
    return rows;
}

UserBaseActionPtr createStep(const QString &className, const QVariantMap &params)
{
    // For an unknown class name value() gives an empty std::function, which tests false; calling
    // it would throw.
    const StepFactory make = stepClasses().value(className);
    return make ? make(params) : nullptr;
}

} // namespace StepTable
