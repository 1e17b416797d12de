/*
 * Carries out one operation on the lines of an attributed text, chosen by an identifier string
 * that is looked up in a table. performAction passes the step's own parameters to
 * performActionWithOptions, which settles the operation before it touches the text. The sorts go
 * to sortText, which orders ranges of the text through LineSort. The other operations cut the text
 * into a list of lines, change that list in place and join it again through combineLineArray.
 */
#include "src/engine/builtins/lineaction.h"

#include "common/foundation/arrayutilities.h"
#include "common/foundation/attributedstringutilities.h"
#include "common/foundation/dictionaryutilities.h"
#include "model/attributedstringpasteboard.h"
#include "src/engine/builtins/linesort.h"

#include <algorithm>

namespace
{

const QString identifierKey = QStringLiteral("identifier");
const QString textValueKey = QStringLiteral("text_value");
const QString directionKey = QStringLiteral("direction");

// Sort takes its order from the "direction" option, while SortAscending and SortDescending have
// theirs fixed by the identifier. None is the answer for an identifier the table lacks.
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
QString optionOrParameter(const QVariantMap &options, const StepAction &step, const QString &key)
{
    // The presence of the key decides, not its value: an empty string in the options still wins
    // over the step parameter.
    if (options.contains(key))
        return DictionaryUtilities::stringForKey(options, key);
    return step.stringParam(key);
}

} // namespace

std::shared_ptr<LineAction> LineAction::actionWithIdentifier(
    const QString &identifier, const QVariantMap &params)
{
    QVariantMap withIdentifier = params;
    // The insertion replaces an entry of the same key, so the argument wins over an "identifier"
    // already in params.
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
    // The sorts return from here because sortText finds the lines itself, and a plain text need
    // not be cut into attributed lines for it.
    switch (operation) {
    case LineOperation::Sort:
        sortText(text, DictionaryUtilities::integerForKey(effective, directionKey) == 0);
        return;
    case LineOperation::SortAscending:
        sortText(text, true);
        return;
    case LineOperation::SortDescending:
        sortText(text, false);
        return;
    default:
        break;
    }
    const QString value = optionOrParameter(effective, *this, textValueKey);

    QList<vx::AttributedString> lines = AttributedStringUtilities::mutableLineArray(text);
    switch (operation) {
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
    default:
        break;
    }
    // The joined result takes the place of the whole text: with the prefix "> ", the text "a\nb"
    // becomes "> a\n> b\n".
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
    // The comparison is case-sensitive and one prefix at most goes from each line: with "> ", the
    // line "> > a" becomes "> a".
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
        // A line that ends with the suffix is at least as long as it, so the start of the range
        // cannot be negative. For "abc;" and ";" the range is { 3, 1 }.
        if (line.string().endsWith(suffix))
            line.deleteCharacters({ line.length() - suffix.size(), suffix.size() });
    }
}

void LineAction::sortLines(QList<vx::AttributedString> &lines, bool ascending)
{
    // sortedOrder wants one text with ranges into it, so the lines are strung together without
    // separators. The size of the joined text before a line is added is that line's start: "b" and
    // "A" give "bA" with the ranges { 0, 1 } and { 1, 1 }, and the ascending order is 1, 0.
    QString joined;
    std::vector<vx::Range> ranges;
    ranges.reserve(size_t(lines.size()));
    for (const vx::AttributedString &line : lines) {
        ranges.push_back({ joined.size(), line.length() });
        joined += line.string();
    }
    QList<vx::AttributedString> sorted;
    sorted.reserve(lines.size());
    // Each index occurs once in the order, so no line is moved from twice. The emptied list is
    // then replaced as a whole.
    for (const std::size_t index : LineSort::sortedOrder(joined, ranges, ascending))
        sorted.append(std::move(lines[qsizetype(index)]));
    lines = std::move(sorted);
}

// The lines are sorted where they lie in the text; only a text with attributes is cut into
// attributed lines, and a plain one is put together again as plain text.
void LineAction::sortText(vx::AttributedString &text, bool ascending)
{
    // This refers to the text's own string, and the ranges index into it, so the text may be
    // assigned only after the last line has been copied out.
    const QString &string = text.string();
    const std::vector<vx::Range> lines = AttributedStringUtilities::lineRanges(string);
    const std::vector<std::size_t> order = LineSort::sortedOrder(string, lines, ascending);
    if (lines.empty() || VXAttributedStringPasteboard::hasAttributes(text)) {
        QList<vx::AttributedString> sorted;
        sorted.reserve(qsizetype(order.size()));
        for (const std::size_t index : order)
            sorted.append(text.attributedSubstring(lines[index]));
        text = combineLineArray(sorted);
        return;
    }
    // Room for every line and its line feed, so that the appends below need not reallocate. "b\na"
    // has two lines of length 1 and needs 4 units for "a\nb\n".
    qsizetype length = 0;
    for (const vx::Range &line : lines)
        length += line.length + 1;
    QString sorted;
    sorted.reserve(length);
    for (const std::size_t index : order) {
        sorted.append(QStringView(string).mid(lines[index].location, lines[index].length));
        sorted.append(u'\n');
    }
    text = vx::AttributedString(sorted);
}

void LineAction::randomize(QList<vx::AttributedString> &lines)
{
    ArrayUtilities::randomize(lines);
}

vx::AttributedString LineAction::combineLineArray(const QList<vx::AttributedString> &lines)
{
    return AttributedStringUtilities::attributedStringByJoiningArray(lines, QStringLiteral("\n"));
}
