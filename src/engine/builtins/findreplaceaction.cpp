/*
 * Holds the settings of one find and replace and picks the handler that carries it out. The
 * factories all lead to the same constructor, and the choice between a plain and a repeating
 * handler waits until the action is performed.
 */
#include "src/engine/builtins/findreplaceaction.h"

#include "common/findreplace/findreplacehandler.h"
#include "common/findreplace/repeatingfindreplacehandler.h"

FindReplaceAction::FindReplaceAction(const QString &find, const QString &replace, bool noCase,
    qint64 matchOptions, quint64 occurrences)
    : m_find(find)
    , m_replace(replace)
    , m_ignoreCase(noCase)
    , m_matchOptions(matchOptions)
    , m_occurrences(occurrences)
{
}

std::unique_ptr<FindReplaceHandler> FindReplaceAction::makeHandler() const
{
    // Counts of 0 and 1 both give a plain find. The repeating handler takes only the two strings
    // and the count, which is capped before it turns signed: 5000000000 becomes 2147483647.
    if (m_occurrences > 1)
        return std::make_unique<RepeatingFindReplaceHandler>(
            m_find, m_replace, qint64(qMin<quint64>(m_occurrences, quint64(INT_MAX))));
    return std::make_unique<FindReplaceHandler>(m_find, m_replace, m_ignoreCase, m_matchOptions);
}

FindReplaceAction::~FindReplaceAction() = default;

std::shared_ptr<FindReplaceAction> FindReplaceAction::actionWithFindReplace(
    const QString &find, const QString &replace)
{
    return actionWithFindReplace(find, replace, false, 0, 1);
}

std::shared_ptr<FindReplaceAction> FindReplaceAction::actionWithFindReplace(const QString &find,
    const QString &replace, bool noCase, qint64 matchOptions, quint64 occurrences)
{
    return std::make_shared<FindReplaceAction>(find, replace, noCase, matchOptions, occurrences);
}

std::shared_ptr<FindReplaceAction> FindReplaceAction::actionWithRemove(const QString &find)
{
    // An empty replacement deletes each match; the find respects case.
    return actionWithFindReplace(find, QString(""));
}

// Repeating runs or a plain find, as the action was made.
void FindReplaceAction::performAction(vx::AttributedString &text)
{
    makeHandler()->replaceAll(text);
}
