/*
 * Filters the lines in one pass against a set of the texts already met, then rebuilds the text
 * from those kept.
 */
#include "src/engine/builtins/removeduplicatelinesaction.h"

#include "common/foundation/attributedstringutilities.h"

#include <QSet>

std::shared_ptr<RemoveDuplicateLinesAction> RemoveDuplicateLinesAction::action()
{
    return std::make_shared<RemoveDuplicateLinesAction>();
}

void RemoveDuplicateLinesAction::performAction(vx::AttributedString &text)
{
    QList<vx::AttributedString> kept;
    QSet<QString> seen;
    for (vx::AttributedString &line : AttributedStringUtilities::mutableLineArray(text)) {
        // Empty lines bypass the set: "a", "", "a", "" keeps "a", "", "".
        if (!line.isEmpty()) {
            if (seen.contains(line.string()))
                continue;
            // Must come before the move below, which may leave the line without its text.
            seen.insert(line.string());
        }
        kept.append(std::move(line));
    }
    text = AttributedStringUtilities::attributedStringByJoiningArray(kept, QStringLiteral("\n"));
}
