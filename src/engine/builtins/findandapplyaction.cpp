/*
 * Runs a named cleaner on separate pieces of a text. One class finds the pieces itself: it
 * searches the text, copies out each match, has the copy cleaned and writes the finished copies
 * back together. The other class has no search and cleans only a piece its caller passes in. Both
 * end in runCleaner, which reads the cleaner's name from the action's dictionary.
 */
#include "src/engine/builtins/findandapplyaction.h"

#include "common/findreplace/regexfindreplacehandler.h"
#include "common/foundation/dictionaryutilities.h"
#include "common/foundation/findtype.h"
#include "common/foundation/stringutilities.h"
#include "platform/core/error.h"
#include "src/engine/core/patternfailurelog.h"
#include "src/engine/core/performaction.h"

#include <memory>
#include <vector>

namespace
{

const QString cleanerNameKey = QStringLiteral("cleaner_name");

// The cleaner is asked for by name on every call, so once for each match.
void runCleaner(const QVariantMap &info, vx::AttributedString &piece)
{
    PerformAction::actionWithName(DictionaryUtilities::stringForKey(info, cleanerNameKey))
        ->performAction(piece);
}

} // namespace

FindAndApplyAction::FindAndApplyAction(const QVariantMap &info, qint64 actionType)
    : m_actionInfo(info)
    , m_actionType(actionType)
{
}

std::shared_ptr<FindAndApplyAction> FindAndApplyAction::findAndApplyCleanerAction(
    const QVariantMap &info)
{
    return std::make_shared<FindAndApplyAction>(info, ApplyCleaner);
}

void FindAndApplyAction::performAction(vx::AttributedString &text)
{
    using namespace DictionaryUtilities;
    const qint64 findType = integerForKey(m_actionInfo, QStringLiteral("type"), 0);
    const bool ignoreCase = boolForKey(m_actionInfo, QStringLiteral("ignore_case"), false);
    const qint64 granularity = integerForKey(m_actionInfo, QStringLiteral("granularity"), 0);
    if (!containsKey(m_actionInfo, QStringLiteral("find")))
        return;
    QString find = stringForKey(m_actionInfo, QStringLiteral("find"));
    if (isPlainTextType(findType))
        find = StringUtilities::stringByProcessingLiteralCharacters(find);
    // Tested after the escape sequences are processed, so that it judges the text really searched
    // for.
    if (find.isEmpty())
        return;

    std::unique_ptr<FindReplaceHandler> finder;
    // An exception while the finder is made or searches is logged and ends the action with the
    // text still unchanged.
    try {
        if (isRegularExpressionType(findType))
            finder = std::make_unique<RegexFindReplaceHandler>(find, QString(""), ignoreCase, 0);
        else
            finder
                = std::make_unique<FindReplaceHandler>(find, QString(""), ignoreCase, granularity);
        finder->calcAllMatchesInString(text.string());
    } catch (const vx::Exception &exception) {
        PatternFailureLog::logException(exception);
        return;
    }

    // The cleaner runs on the last match first; the pieces go back in one pass. When it
    // fails on a match, the matches already handled still change.
    std::vector<vx::AttributedReplacement> pieces(size_t(finder->matchCount()));
    // Index of the earliest finished piece. Starting at the match count means that a failure on
    // the last match leaves nothing to write back.
    qsizetype first = finder->matchCount();
    try {
        for (qsizetype i = finder->matchCount() - 1; i >= 0; --i) {
            // The ranges stay valid through the loop because only the copies change until
            // replaceRanges.
            const vx::Range range = finder->rangeOfMatchedStringAtIndex(i);
            vx::AttributedString piece = text.attributedSubstring(range);
            applyActionToSubText(piece);
            pieces[size_t(i)] = { range, std::move(piece) };
            first = i;
        }
    } catch (const vx::Exception &exception) {
        PatternFailureLog::logException(exception);
    }
    // Slots before first were never filled and must not be written. With five matches and a
    // failure at index 1, first is 2, so slots 0 and 1 go and 2 to 4 are applied.
    pieces.erase(pieces.begin(), pieces.begin() + first);
    text.replaceRanges(pieces);
}

// With another action type the piece stays as it was copied.
void FindAndApplyAction::applyActionToSubText(vx::AttributedString &piece)
{
    if (m_actionType == ApplyCleaner)
        runCleaner(m_actionInfo, piece);
}

FindTaggedTextAction::FindTaggedTextAction(const QVariantMap &info)
    : m_actionInfo(info)
{
}

std::shared_ptr<FindTaggedTextAction> FindTaggedTextAction::findTaggedTextAction(
    const QVariantMap &info)
{
    return std::make_shared<FindTaggedTextAction>(info);
}

void FindTaggedTextAction::applyActionToSubText(vx::AttributedString &piece)
{
    runCleaner(m_actionInfo, piece);
}
