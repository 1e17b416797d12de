#include "src/engine/builtins/lineaction.h"

#include "common/foundation/arrayutilities.h"
#include "common/foundation/attributedstringutilities.h"
#include "common/foundation/dictionaryutilities.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace
{

const QString identifierKey = QStringLiteral("identifier");
const QString textValueKey = QStringLiteral("text_value");
const QString directionKey = QStringLiteral("direction");

enum class LineOperation {
    None,
    Sort,
    SortAscending,
    SortDescending,
    Randomize,
    AddPrefix,
    RemovePrefix,
    AddSuffix,
    RemoveSuffix
};

LineOperation operationNamed(const QString &identifier)
{
    static const QHash<QString, LineOperation> operations {
        { QStringLiteral("vermilox.line.sort"), LineOperation::Sort },
        { QStringLiteral("vermilox.line.prefix.add"), LineOperation::AddPrefix },
        { QStringLiteral("vermilox.line.prefix.remove"), LineOperation::RemovePrefix },
        { QStringLiteral("vermilox.line.suffix.add"), LineOperation::AddSuffix },
        { QStringLiteral("vermilox.line.suffix.remove"), LineOperation::RemoveSuffix },
        { QStringLiteral("LINE_RANDOMIZE"), LineOperation::Randomize },
        { QStringLiteral("LINE_SORT_ASCENDING"), LineOperation::SortAscending },
        { QStringLiteral("LINE_SORT_DESCENDING"), LineOperation::SortDescending },
    };
    return operations.value(identifier, LineOperation::None);
}

// The option's value, or the step parameter of the same key when the options lack it.
QString optionOrParameter(
    const QVariantMap &options, const UserBaseAction &step, const QString &key)
{
    if (options.contains(key))
        return DictionaryUtilities::stringForKey(options, key);
    return step.stringParam(key);
}

} // namespace

std::shared_ptr<LineAction> LineAction::actionWithIdentifier(
    const QString &identifier, const QVariantMap &params)
{
    QVariantMap withIdentifier = params;
    withIdentifier.insert(identifierKey, identifier);
    return actionWithParams<LineAction>(withIdentifier);
}

void LineAction::performAction(vx::AttributedString &text)
{
    performActionWithOptions(text, params());
}

void LineAction::performActionWithOptions(vx::AttributedString &text, const QVariantMap &options)
{
    const QVariantMap &effective = options.isEmpty() ? params() : options;
    if (effective.isEmpty())
        return;

    const LineOperation operation
        = operationNamed(optionOrParameter(effective, *this, identifierKey));
    if (operation == LineOperation::None)
        return;
    const QString value = optionOrParameter(effective, *this, textValueKey);

    QList<vx::AttributedString> lines = AttributedStringUtilities::mutableLineArray(text);
    switch (operation) {
    case LineOperation::Sort:
        sortLines(lines, DictionaryUtilities::integerForKey(effective, directionKey) == 0);
        break;
    case LineOperation::SortAscending:
        sortLines(lines, true);
        break;
    case LineOperation::SortDescending:
        sortLines(lines, false);
        break;
    case LineOperation::Randomize:
        randomize(lines);
        break;
    case LineOperation::AddPrefix:
        addPrefix(value, lines);
        break;
    case LineOperation::RemovePrefix:
        removePrefix(value, lines);
        break;
    case LineOperation::AddSuffix:
        addSuffix(value, lines);
        break;
    case LineOperation::RemoveSuffix:
        removeSuffix(value, lines);
        break;
    case LineOperation::None:
        break;
    }
    text = combineLineArray(lines);
}

void LineAction::addPrefix(const QString &prefix, QList<vx::AttributedString> &lines)
{
    // An insertion at the start takes the attributes of the line's first character.
    for (vx::AttributedString &line : lines)
        line.replaceCharacters({ 0, 0 }, prefix);
}

void LineAction::removePrefix(const QString &prefix, QList<vx::AttributedString> &lines)
{
    for (vx::AttributedString &line : lines) {
        if (line.string().startsWith(prefix))
            line.deleteCharacters({ 0, prefix.size() });
    }
}

void LineAction::addSuffix(const QString &suffix, QList<vx::AttributedString> &lines)
{
    for (vx::AttributedString &line : lines)
        line.replaceCharacters({ line.length(), 0 }, suffix);
}

void LineAction::removeSuffix(const QString &suffix, QList<vx::AttributedString> &lines)
{
    for (vx::AttributedString &line : lines) {
        if (line.string().endsWith(suffix))
            line.deleteCharacters({ line.length() - suffix.size(), suffix.size() });
    }
}

void LineAction::sortLines(QList<vx::AttributedString> &lines, bool ascending)
{
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(lines.begin(), lines.end(),
        [&](const vx::AttributedString &a, const vx::AttributedString &b) {
            return ascending ? collator.compare(a.string(), b.string()) < 0
                             : collator.compare(b.string(), a.string()) < 0;
        });
}

void LineAction::randomize(QList<vx::AttributedString> &lines)
{
    ArrayUtilities::randomize(lines);
}

vx::AttributedString LineAction::combineLineArray(const QList<vx::AttributedString> &lines)
{
    return AttributedStringUtilities::attributedStringByJoiningArray(lines, QStringLiteral("\n"));
}
