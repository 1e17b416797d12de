/*
 * Derives a new list of ranges from a block's matches, choosing the operation by the identifier
 * parameter. An identifier it does not know gives the matches back unchanged.
 */
#include "src/engine/steps/userconditionalmodifier.h"

#include "common/foundation/utilities.h"

QList<vx::Range> UserConditionalModifier::modifyMatches(
    const QList<vx::Range> &matches, const vx::AttributedString &text) const
{
    const QString identifier = stringParam(QStringLiteral("identifier"));
    const qint64 count = integerParam(QStringLiteral("count"), 0);
    if (identifier == QLatin1String("vermilox.modify.results.invert"))
        return Utilities::invertedRangeArray(matches, text.length());
    if (identifier == QLatin1String("vermilox.modify.results.limit")) {
        // Of 5 matches a count of 2 keeps the first two; 0, -1 or 5 keep all five.
        if (count > 0 && count < matches.size())
            return matches.first(count);
        return matches;
    }
    if (identifier == QLatin1String("vermilox.modify.results.skip")) {
        if (count <= 0)
            return matches;
        if (count < matches.size())
            return matches.sliced(count);
        return {};
    }
    return matches;
}
