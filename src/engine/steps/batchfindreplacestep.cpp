/*
 * Turns one step with a list into a series of single finds. The loop writes each entry's pattern
 * and replacement into one working map and hands it to the virtual singleFind, so a subclass swaps
 * the step that runs and keeps the loop.
 */
#include "src/engine/steps/batchfindreplacestep.h"

#include "src/engine/steps/findreplacestep.h"

void BatchFindReplaceStep::performAction(vx::AttributedString &text)
{
    if (!hasParameter(findArrayKey))
        return;
    QVariantMap single = sharedParams();
    const QString findKey = QStringLiteral("find");
    const QString replaceKey = QStringLiteral("replace");
    for (const QVariantMap &entry : entries()) {
        if (!entry.contains(findKey))
            continue;
        single.insert(findKey, entry.value(findKey));
        // Written for every entry because the map is reused: without the empty default, an entry
        // lacking "replace" would take over the previous entry's. With literal finds, {a, b} then
        // {c} turn "ac" into "bc", then "b".
        single.insert(replaceKey, entry.value(replaceKey, QString("")));
        singleFind(text, single);
    }
}

void BatchFindReplaceStep::singleFind(vx::AttributedString &text, const QVariantMap &params)
{
    StepAction::actionWithParams<FindReplaceStep>(params)->performAction(text);
}

QVariantMap BatchFindReplaceStep::sharedParams() const
{
    QVariantMap shared = params();
    shared.remove(findArrayKey);
    return shared;
}

QList<QVariantMap> BatchFindReplaceStep::entries() const
{
    QList<QVariantMap> result;
    const QVariantList list = rawParam(findArrayKey).toList();
    for (const QVariant &entry : list) {
        if (entry.metaType().id() == QMetaType::QVariantMap)
            result.append(entry.toMap());
    }
    return result;
}
