#pragma once

#include <cstddef>
#include <vector>

namespace vx
{

// The last few distinct values met, kept so that a value met again is found rather than made
// again: a long text goes in and out of a handful of formats, and what is worked out for one of
// them (its attributes, its state as words) is worked out once. Finding compares with each kept
// value in turn, so the few it keeps are enough and a text of many formats pays little.
template <typename Value, size_t Capacity = 8> class RecentValues
{
public:
    // The kept value that `matches` accepts, or else the one `make` makes, kept from now on.
    template <typename Matches, typename Make> const Value &find(Matches matches, Make make)
    {
        for (const Value &recent : m_values) {
            if (matches(recent))
                return recent;
        }
        if (m_values.size() == Capacity)
            m_values.erase(m_values.begin());
        m_values.push_back(make());
        return m_values.back();
    }

    // A kept value equal to `value`, or `value`, kept from now on. Values that share their data
    // (Qt's implicitly shared ones) then share it with every equal value handed out before.
    Value shared(const Value &value)
    {
        return find([&](const Value &recent) { return recent == value; }, [&] { return value; });
    }

private:
    std::vector<Value> m_values;
};

} // namespace vx
