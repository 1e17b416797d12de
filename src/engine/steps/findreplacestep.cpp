/*
 * Picks one of three handlers from the parameters, then runs it through their common base. The two
 * pattern-based handlers must pass the compile check first; the literal one has no pattern to
 * check.
 */
#include "src/engine/steps/findreplacestep.h"

#include "common/findreplace/findreplacehandler.h"
#include "common/findreplace/regexfindreplacehandler.h"
#include "common/findreplace/repeatingfindreplacehandler.h"
#include "common/foundation/findtype.h"
#include "src/engine/core/patternfailurelog.h"

#include <climits>
#include <memory>

void FindReplaceStep::performAction(vx::AttributedString &text)
{
    const QString find = stringParam(QStringLiteral("find"));
    if (find.isEmpty())
        return;
    const QString replace = stringParam(QStringLiteral("replace"));
    const bool ignoreCase = boolParam(QStringLiteral("ignore_case"), false);
    const qint64 occurrences = integerParam(QStringLiteral("occurrences"), 0);

    std::unique_ptr<RegexFindReplaceHandler> pattern;
    // The regular-expression type wins, and "occurrences" is then ignored. A run search in turn
    // ignores "ignore_case" and "granularity", and its count is capped at INT_MAX. With find "-",
    // replace "+" and occurrences 3, "a--b---c" becomes "a--b+c"; a count of 0 or 1 falls through
    // to the literal search.
    if (isRegularExpressionType(integerParam(QStringLiteral("type"), 0)))
        pattern = std::make_unique<RegexFindReplaceHandler>(
            find, replace, ignoreCase, quint64(integerParam(QStringLiteral("regex_flags"), 0)));
    else if (occurrences > 1)
        pattern = std::make_unique<RepeatingFindReplaceHandler>(
            find, replace, qMin<qint64>(occurrences, INT_MAX));

    // The pattern keeps its derived type until here because checkPattern takes it; afterwards
    // ownership moves to the base pointer.
    std::unique_ptr<FindReplaceHandler> handler;
    if (pattern) {
        if (!PatternFailureLog::checkPattern(*pattern))
            return;
        handler = std::move(pattern);
    } else {
        handler = std::make_unique<FindReplaceHandler>(
            find, replace, ignoreCase, integerParam(QStringLiteral("granularity"), 0));
    }

    // The regular-expression handlers fail (a time-out, say) before they change the text.
    try {
        handler->replaceAll(text);
    } catch (const vx::Exception &exception) {
        PatternFailureLog::logException(exception);
    }
}
