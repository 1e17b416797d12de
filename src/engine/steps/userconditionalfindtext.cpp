/*
 * Reads the step's parameters, builds a finder from them, runs it over the whole string and passes
 * the ranges of the chosen capture group to addRange. An empty find or a missing finder ends the
 * run early, with no range added.
 */
#include "src/engine/steps/userconditionalfindtext.h"

#include "common/findreplace/findreplacehandler.h"
#include "common/foundation/findtype.h"
#include "common/foundation/stringutilities.h"
#include "src/engine/core/patternfailurelog.h"

#include <memory>

void UserConditionalFindText::calculateConditional(const vx::AttributedString &text)
{
    const qint64 type = integerParam(QStringLiteral("type"), 0);
    QString find = stringParam(QStringLiteral("find"));
    // Escapes are expanded before the emptiness test, so that the test sees the text actually
    // searched for; other types keep the find as written.
    if (isPlainTextType(type))
        find = StringUtilities::stringByProcessingLiteralCharacters(find);
    if (find.isEmpty())
        return;
    const bool ignoreCase = boolParam(QStringLiteral("ignore_case"), false);
    const qint64 captureGroup = integerParam(QStringLiteral("capture_group"), 0);

    const std::unique_ptr<FindReplaceHandler> finder = makeFinder(find, ignoreCase,
        isRegularExpressionType(type), quint64(integerParam(QStringLiteral("regex_flags"), 0)));
    if (!finder)
        return;
    finder->setCaptureGroup(captureGroup);

    try {
        finder->calcAllMatchesInString(text.string());
    } catch (const vx::Exception &exception) {
        // The matches found before the failure stay selected.
        PatternFailureLog::logException(exception);
    }
    // A group that took no part in a match selects nothing there.
    for (const vx::Range &range : finder->matchArrayForCapture(captureGroup)) {
        if (!range.isNotFound())
            addRange(range);
    }
}
