#pragma once

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace vx
{

// "Not found" as a location or an index, as the text APIs answer it.
inline constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();

// A span of UTF-16 units: a start and a count.
struct Range {
    qsizetype location = 0;
    qsizetype length = 0;

    constexpr qsizetype end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }
    constexpr bool isNotFound() const { return location == NotFound; }

    // True when index lies inside [location, end()).
    constexpr bool contains(qsizetype index) const { return index >= location && index < end(); }
    // True when other lies wholly inside this range (an empty range at end() counts).
    constexpr bool contains(Range other) const
    {
        return other.location >= location && other.end() <= end();
    }

    // The overlap of two ranges. Ranges that do not even touch give {0, 0}; ranges that
    // touch give an empty range at the touching point.
    constexpr Range intersection(Range other) const
    {
        if (end() < other.location || other.end() < location)
            return {};
        const qsizetype start = std::max(location, other.location);
        return { start, std::min(end(), other.end()) - start };
    }
    constexpr bool intersects(Range other) const { return intersection(other).length > 0; }

    // The smallest range that covers both.
    constexpr Range united(Range other) const
    {
        const qsizetype start = std::min(location, other.location);
        return { start, std::max(end(), other.end()) - start };
    }

    static constexpr Range fromBounds(qsizetype start, qsizetype end)
    {
        return { start, end - start };
    }

    friend constexpr bool operator==(Range, Range) = default;
};

} // namespace vx
