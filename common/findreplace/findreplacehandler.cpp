/*
 * Runs the literal find in two separate ways. Replace-all decodes the find and replacement texts,
 * collects candidates in ascending order, drops those that fail the word test and hands the rest
 * to ReplaceAllEdits, which changes the text in one go. Listing scans the string with
 * QString::indexOf and fills the match list that the range getters read. Both share passesWordTest
 * but take their words from different finders.
 */
#include "common/findreplace/findreplacehandler.h"

#include "common/findreplace/backwardeditwordfinder.h"
#include "common/findreplace/replacealledits.h"
#include "common/foundation/canonicalsearch.h"
#include "common/foundation/stringutilities.h"
#include "common/foundation/textfinderparams.h"
#include "common/foundation/textfinding.h"
#include "platform/core/error.h"

#include <limits>

namespace
{

bool isKnownGranularity(qint64 granularity)
{
    // Relies on the granularities being consecutive, 0 to 3.
    return granularity >= TextFinderGranularityAnywhere
        && granularity <= TextFinderGranularityEndsWord;
}

// Whether a candidate counts, given the word that holds its first character.
bool passesWordTest(qint64 granularity, vx::Range candidate, vx::Range word)
{
    // For the word {4, 5}, the candidate {4, 3} only starts it, {6, 3} only ends it, and {4, 5}
    // passes all the tests.
    switch (granularity) {
    case TextFinderGranularityAnywhere:
        return true;
    case TextFinderGranularityStartsWord:
        return candidate.location == word.location;
    case TextFinderGranularityWholeWord:
        return candidate.location == word.location && candidate.length == word.length;
    case TextFinderGranularityEndsWord:
        return candidate.end() == word.end();
    default:
        return false;
    }
}

} // namespace

FindReplaceHandler::FindReplaceHandler(
    const QString &find, const QString &replace, bool ignoreCase, qint64 granularity)
    : m_findString(find)
    , m_replaceString(replace.isNull() ? QStringLiteral("") : replace)
    , m_granularity(granularity)
    , m_ignoreCase(ignoreCase)
{
}

FindReplaceHandler::~FindReplaceHandler() = default;

void FindReplaceHandler::replaceAll(vx::AttributedString &text)
{
    replaceAllStandard(text);
}

void FindReplaceHandler::replaceAllText(QString &text)
{
    vx::AttributedString attributed(text);
    // A virtual call, so a derived handler's replacement also serves plain text.
    replaceAll(attributed);
    text = attributed.string();
}

void FindReplaceHandler::replaceAllStandard(vx::AttributedString &text)
{
    // Cleared first, so an unknown granularity reports 0 and not the previous run's count.
    m_replacedCount = 0;
    if (!isKnownGranularity(m_granularity))
        return;
    const QString find = StringUtilities::stringByProcessingLiteralCharacters(m_findString);
    const QString replacement
        = StringUtilities::stringByProcessingLiteralCharacters(m_replaceString);
    // Held apart from `text`, which replaceRanges rebuilds.
    QString source = text.string();
    std::vector<vx::Range> candidates;
    if (find.isEmpty())
        candidates.push_back({ 0, source.size() });
    else
        candidates = CanonicalSearch::backwardOccurrences(source, find, m_ignoreCase);

    ReplaceAllEdits edits(text);
    if (m_granularity == TextFinderGranularityAnywhere) {
        for (const vx::Range &candidate : candidates)
            edits.add(candidate, replacement);
    } else {
        // Each candidate's word is judged on the text with every later accepted candidate
        // already replaced, as a replace-all going from the end of the text sees it.
        BackwardEditWordFinder words(source);
        std::vector<vx::Range> accepted;
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            if (!passesWordTest(m_granularity, *it, words.wordAt(it->location)))
                continue;
            // Later candidates see this edit. Replacing "a" by a space at word ends in "aa"
            // accepts {1, 1}, which leaves "a" as a word of its own, so {0, 1} passes too.
            words.replace(*it, replacement);
            accepted.push_back(*it);
        }
        // Accepted ranges were gathered last to first; reversing them gives the ascending order
        // used in the other branch.
        for (auto it = accepted.rbegin(); it != accepted.rend(); ++it)
            edits.add(*it, replacement);
    }
    // The text's characters are shared no more, so the edits may be made in their buffer.
    source.clear();
    m_replacedCount = edits.count();
    edits.apply();
}

bool FindReplaceHandler::calcAllMatchesInString(const QString &string)
{
    // Emptied before the early return, so a refused search leaves no old matches behind.
    m_matches.reset(1);
    const QString find = StringUtilities::stringByProcessingLiteralCharacters(m_findString);
    if (find.isEmpty() || string.isEmpty() || !isKnownGranularity(m_granularity))
        return false;
    // The same limit as the regular-expression layer's, which the match list relies on.
    if (string.size() >= std::numeric_limits<int32_t>::max())
        throw vx::Exception(vx::RangeException, QStringLiteral("String length exceeds INT_MAX."));
    const Qt::CaseSensitivity cs = m_ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The scan resumes behind each occurrence, accepted or not, so matches never overlap: "aa" in
    // "aaa" is tried at 0 only.
    for (qsizetype at = string.indexOf(find, 0, cs); at >= 0;
         at = string.indexOf(find, at + find.size(), cs)) {
        const vx::Range candidate { at, find.size() };
        // Anywhere needs no word, so the lookup is skipped and the candidate stands in.
        const vx::Range word = m_granularity == TextFinderGranularityAnywhere
            ? candidate
            : TextFinding::doubleClickAtIndex(string, at);
        if (passesWordTest(m_granularity, candidate, word))
            m_matches.append(&candidate);
    }
    return !m_matches.isEmpty();
}
