#pragma once

#include "platform/core/range.h"

#include <QList>

#include <algorithm>
#include <memory>
#include <vector>

// The matches of one find: per match, the ranges of the whole match and of each capture group
// (a plain find has only the whole match). Every match has the same number of ranges; a group
// that took no part has the range {vx::NotFound, 0}. Kept in fixed blocks, so a find over a
// large text neither allocates per match nor copies what it holds as it grows.
class FindMatchList
{
public:
    // Empties the list; every match appended next has rangesPerMatch ranges (at least one).
    void reset(qsizetype rangesPerMatch);
    void append(const vx::Range *ranges)
    {
        if (m_next == m_blockEnd)
            addBlock();
        for (qsizetype i = 0; i < m_rangesPerMatch; ++i)
            *m_next++ = ranges[i];
        ++m_count;
    }

    qsizetype count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    qsizetype rangesPerMatch() const { return m_rangesPerMatch; }
    // The ranges of match `index` (0 <= index < count()), contiguous.
    const vx::Range *match(qsizetype index) const
    {
        return m_blocks[size_t(index / m_matchesPerBlock)].get()
            + (index % m_matchesPerBlock) * m_rangesPerMatch;
    }

    // Calls f with the ranges of each match, from the last match to the first.
    template <typename F> void forEachBackwards(F &&f) const
    {
        for (qsizetype b = qsizetype(m_blocks.size()) - 1; b >= 0; --b) {
            const vx::Range *block = m_blocks[size_t(b)].get();
            const qsizetype matches = std::min(m_matchesPerBlock, m_count - b * m_matchesPerBlock);
            for (const vx::Range *ranges = block + (matches - 1) * m_rangesPerMatch;
                 ranges >= block; ranges -= m_rangesPerMatch)
                f(ranges);
        }
    }

    // The range of one capture of one match; {vx::NotFound, 0} when either index is out of
    // the list.
    vx::Range range(qsizetype index, qsizetype capture) const;
    // The ranges of one capture, in match order; empty when the capture is out of the list.
    QList<vx::Range> rangesForCapture(qsizetype capture) const;

private:
    void addBlock();

    struct FreeBlock {
        void operator()(vx::Range *block) const { ::operator delete(block); }
    };
    using Block = std::unique_ptr<vx::Range, FreeBlock>;
    std::vector<Block> m_blocks;
    qsizetype m_rangesPerMatch = 1;
    qsizetype m_matchesPerBlock = 1;
    qsizetype m_count = 0;
    vx::Range *m_next = nullptr; // the next free slot of the last block
    vx::Range *m_blockEnd = nullptr;
};
