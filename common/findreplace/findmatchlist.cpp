/*
 * Stores matches as packed ranges in equal blocks: reset fixes the layout, append fills the last
 * block, and readers locate a match by division.
 */
#include "common/findreplace/findmatchlist.h"

namespace
{

// About 64 KB of ranges per block.
constexpr qsizetype kRangesPerBlock = 8192;

} // namespace

void FindMatchList::reset(qsizetype rangesPerMatch)
{
    m_blocks.clear();
    m_count = 0;
    // Equal pointers make the next append call addBlock.
    m_next = m_blockEnd = nullptr;
    m_rangesPerMatch = std::max<qsizetype>(1, rangesPerMatch);
    // Rounded down so that no match straddles two blocks: 3 ranges per match give 2730 matches in
    // 8190 slots. Beyond 8192 ranges, a block holds one match.
    m_matchesPerBlock = std::max<qsizetype>(1, kRangesPerBlock / m_rangesPerMatch);
}

void FindMatchList::addBlock()
{
    // Left uninitialised: every slot is written before it is read.
    const qsizetype size = m_matchesPerBlock * m_rangesPerMatch;
    m_blocks.push_back(Block(static_cast<Packed *>(::operator new(size_t(size) * sizeof(Packed)))));
    m_next = m_blocks.back().get();
    m_blockEnd = m_next + size;
}

vx::Range FindMatchList::range(qsizetype index, qsizetype capture) const
{
    if (index < 0 || index >= m_count || capture < 0 || capture >= m_rangesPerMatch)
        return { vx::NotFound, 0 };
    return unpack(packedMatch(index)[capture]);
}

QList<vx::Range> FindMatchList::rangesForCapture(qsizetype capture) const
{
    QList<vx::Range> ranges;
    if (capture < 0 || capture >= m_rangesPerMatch)
        return ranges;
    ranges.reserve(m_count);
    for (qsizetype i = 0; i < m_count; ++i)
        ranges.append(unpack(packedMatch(i)[capture]));
    return ranges;
}
