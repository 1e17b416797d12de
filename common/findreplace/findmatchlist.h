#pragma once

#include "platform/core/range.h"

#include <QList>
#include <QVarLengthArray>

#include <algorithm>
#include <memory>
#include <vector>

// The matches of one find: per match, the ranges of the whole match and of each capture group
// (a plain find has only the whole match). Every match has the same number of ranges; a group
// that took no part has the range {vx::NotFound, 0}. Kept compactly in fixed blocks, so a find
// over a large text neither allocates per match nor copies what it holds as it grows. Ranges
// must lie below 2^32 - 1, as they do in any text the regular-expression layer accepts.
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
            *m_next++ = pack(ranges[i]);
        ++m_count;
    }

    qsizetype count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    qsizetype rangesPerMatch() const { return m_rangesPerMatch; }

    // The range of one capture of one match; {vx::NotFound, 0} when either index is out of
    // the list.
    vx::Range range(qsizetype index, qsizetype capture) const;
    // The ranges of one capture, in match order; empty when the capture is out of the list.
    QList<vx::Range> rangesForCapture(qsizetype capture) const;

    // Calls f with the ranges of each match (rangesPerMatch() of them, contiguous), from the
    // last match to the first.
    template <typename F> void forEachBackwards(F &&f) const
    {
        QVarLengthArray<vx::Range, 16> ranges(m_rangesPerMatch);
        for (qsizetype b = qsizetype(m_blocks.size()) - 1; b >= 0; --b) {
            const Packed *block = m_blocks[size_t(b)].get();
            const qsizetype matches = std::min(m_matchesPerBlock, m_count - b * m_matchesPerBlock);
            for (qsizetype m = matches - 1; m >= 0; --m) {
                const Packed *packed = block + m * m_rangesPerMatch;
                for (qsizetype i = 0; i < m_rangesPerMatch; ++i)
                    ranges[i] = unpack(packed[i]);
                f(ranges.constData());
            }
        }
    }

private:
    // Half the size of a vx::Range: a large find keeps millions of them.
    struct Packed {
        quint32 location; // NotLocated for a group that took no part
        quint32 length;
    };
    static constexpr quint32 NotLocated = 0xFFFFFFFFu;
    static Packed pack(const vx::Range &r)
    {
        return { r.isNotFound() ? NotLocated : quint32(r.location), quint32(r.length) };
    }
    static vx::Range unpack(const Packed &p)
    {
        return { p.location == NotLocated ? vx::NotFound : qsizetype(p.location),
            qsizetype(p.length) };
    }

    void addBlock();
    const Packed *packedMatch(qsizetype index) const
    {
        return m_blocks[size_t(index / m_matchesPerBlock)].get()
            + (index % m_matchesPerBlock) * m_rangesPerMatch;
    }

    struct FreeBlock {
        void operator()(Packed *block) const { ::operator delete(block); }
    };
    using Block = std::unique_ptr<Packed, FreeBlock>;
    std::vector<Block> m_blocks;
    qsizetype m_rangesPerMatch = 1;
    qsizetype m_matchesPerBlock = 1;
    qsizetype m_count = 0;
    Packed *m_next = nullptr; // the next free slot of the last block
    Packed *m_blockEnd = nullptr;
};
