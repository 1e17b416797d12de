#pragma once

#include "src/engine/core/baseaction.h"

#include <memory>

class FindReplaceHandler;

// A literal find and replace over the whole text. With an occurrences count above 1 it finds
// runs of the find text's first character repeated at least that often, and the case and word
// options play no part.
class FindReplaceAction : public BaseAction
{
public:
    // matchOptions: the word granularity (0 anywhere, 1 starts a word, 2 whole word, 3 ends a
    // word).
    FindReplaceAction(const QString &find, const QString &replace, bool noCase, qint64 matchOptions,
        quint64 occurrences);
    ~FindReplaceAction() override;

    // Case-sensitive, anywhere, every occurrence.
    static std::shared_ptr<FindReplaceAction> actionWithFindReplace(
        const QString &find, const QString &replace);
    static std::shared_ptr<FindReplaceAction> actionWithFindReplace(const QString &find,
        const QString &replace, bool noCase, qint64 matchOptions, quint64 occurrences);
    // Deletes every occurrence.
    static std::shared_ptr<FindReplaceAction> actionWithRemove(const QString &find);

    void performAction(vx::AttributedString &text) override;

    const QString &findString() const { return m_find; }
    const QString &replaceString() const { return m_replace; }
    bool ignoreCase() const { return m_ignoreCase; }
    qint64 matchOptions() const { return m_matchOptions; }
    quint64 occurrences() const { return m_occurrences; }

private:
    QString m_find;
    QString m_replace;
    bool m_ignoreCase = false;
    qint64 m_matchOptions = 0;
    quint64 m_occurrences = 1;
    // A handler keeps the matches of the run it serves: each run makes its own, so that runs
    // of several threads never share one.
    std::unique_ptr<FindReplaceHandler> makeHandler() const;
};
