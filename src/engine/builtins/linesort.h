#pragma once

#include "platform/core/range.h"

#include <QStringView>

#include <vector>

// The order in which Sort Lines puts lines: by their text compared without regard to case in
// the user's language (QCollator of the default locale, case-insensitive), Z to A when not
// ascending; equal lines keep their order. The answer holds indexes into `lines` (ranges of
// `text`), in the sorted order.
//
// Lists of at least `parallelFrom` lines are sorted on up to `threads` threads (0: one per
// processor, at most eight); the order is the same whatever the number of threads.
namespace LineSort
{

constexpr std::size_t DefaultParallelFrom = 8192;

std::vector<std::size_t> sortedOrder(QStringView text, const std::vector<vx::Range> &lines,
    bool ascending, std::size_t parallelFrom = DefaultParallelFrom, unsigned threads = 0);

} // namespace LineSort
