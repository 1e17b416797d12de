#pragma once

#include "platform/core/range.h"

#include <QList>

#include <vector>

// The matches of one find: per match, the ranges of the whole match and of each capture group
// (a plain find has only the whole match). Every match has the same number of ranges; a group
// that took no part has the range {vx::NotFound, 0}. Kept flat, so a find over a large text
// costs one allocation, not one per match.
class FindMatchList
{
public:
    // Empties the list; every match appended next has rangesPerMatch ranges.
    void reset(qsizetype rangesPerMatch)
    {
        m_ranges.clear();
        m_rangesPerMatch = rangesPerMatch;
    }
    void append(const vx::Range *ranges)
    {
        m_ranges.insert(m_ranges.end(), ranges, ranges + m_rangesPerMatch);
    }
    void reserve(qsizetype matches) { m_ranges.reserve(size_t(matches * m_rangesPerMatch)); }

    qsizetype count() const
    {
        return m_rangesPerMatch > 0 ? qsizetype(m_ranges.size()) / m_rangesPerMatch : 0;
    }
    bool isEmpty() const { return m_ranges.empty(); }
    qsizetype rangesPerMatch() const { return m_rangesPerMatch; }
    // The ranges of match `index` (0 <= index < count()).
    const vx::Range *match(qsizetype index) const
    {
        return m_ranges.data() + index * m_rangesPerMatch;
    }

    // The range of one capture of one match; {vx::NotFound, 0} when either index is out of
    // the list.
    vx::Range range(qsizetype index, qsizetype capture) const
    {
        if (index < 0 || index >= count() || capture < 0 || capture >= m_rangesPerMatch)
            return { vx::NotFound, 0 };
        return match(index)[capture];
    }

    // The ranges of one capture, in match order; empty when the capture is out of the list.
    QList<vx::Range> rangesForCapture(qsizetype capture) const
    {
        QList<vx::Range> ranges;
        if (capture < 0 || capture >= m_rangesPerMatch)
            return ranges;
        ranges.reserve(count());
        for (qsizetype i = 0; i < count(); ++i)
            ranges.append(match(i)[capture]);
        return ranges;
    }

private:
    std::vector<vx::Range> m_ranges;
    qsizetype m_rangesPerMatch = 1;
};
