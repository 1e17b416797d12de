/*
 * Turns a template and a list of entries into a series of single finds. For each entry the
 * template is filled in first, then handed with the entry's key to singleFind, which works on the
 * text as the earlier entries left it. The order of the entries therefore matters.
 */
#include "src/engine/builtins/batchfindreplacetemplateaction.h"

#include "common/foundation/dictionaryutilities.h"
#include "common/foundation/findtype.h"
#include "platform/core/log.h"

namespace
{

const QString keyKey = QStringLiteral("key");

} // namespace

void BatchFindReplaceTemplateAction::performAction(vx::AttributedString &text)
{
    vx::log("batch find replace template: %@", params());
    if (!hasParameter(findArrayKey))
        return;
    const QString pattern = stringParam(QStringLiteral("replace"));
    const bool keyIsPattern = isRegularExpressionType(integerParam(QStringLiteral("type"), 0));

    // One map serves all entries: "find" and "replace" are overwritten on each turn, the other
    // parameters stay.
    QVariantMap single = sharedParams();
    for (const QVariantMap &entry : entries()) {
        if (!entry.contains(keyKey))
            continue;
        single.insert(QStringLiteral("find"), entry.value(keyKey));
        single.insert(QStringLiteral("replace"), fillTemplate(pattern, entry, keyIsPattern));
        singleFind(text, single);
    }
}

// Each placeholder is filled in over what the previous ones left, so a value that holds a later
// placeholder has that one filled in too.
QString BatchFindReplaceTemplateAction::fillTemplate(
    const QString &pattern, const QVariantMap &entry, bool keyIsPattern)
{
    QString work = pattern;
    // "{key}={value1}" with key "a" and value1 "b" becomes "a={value1}" here and "a=b" in the
    // loop.
    work.replace(QStringLiteral("{key}"),
        keyIsPattern ? QStringLiteral("$0") : DictionaryUtilities::stringForKey(entry, keyKey));
    for (const char *value : { "value1", "value2", "value3" }) {
        const QString name = QString::fromLatin1(value);
        if (entry.contains(name))
            work.replace(u'{' + name + u'}', DictionaryUtilities::stringForKey(entry, name));
    }
    return work;
}
