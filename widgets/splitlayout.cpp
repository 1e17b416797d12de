/*
 * Computes split view lengths and divider limits from plain numbers. recalculate records shares
 * and fixed lengths, isValid tells whether that record still matches the subviews,
 * correctForCollapsible adapts it to a collapse, and sizes turns it into lengths for a given
 * space. Inside sizes, distribute hands out a length by share and clampWalk then enforces the
 * limits. No state is kept between calls: the caller holds the Preferred record and passes it in.
 */
#include "widgets/splitlayout.h"

#include <cmath>
#include <functional>

namespace SplitLayout
{

namespace
{

    using Shares = std::function<float(int)>;

    // Gives each index its share of `length`: share / total of it, or an equal part when the
    // shares add up to nothing; the last index takes what rounding leaves.
    void distribute(QMap<int, float> &sizes, const QList<int> &indices, const Shares &share,
        float total, float length)
    {
        if (indices.isEmpty())
            return;
        float assigned = 0;
        for (int index : indices) {
            // With a length of 100 and three equal parts, each rounds to 33 and the last then
            // receives the missing 1, so the sum stays exactly 100.
            const float size = total > 0 ? std::roundf(share(index) / total * length)
                                         : std::roundf(length / float(indices.size()));
            sizes[index] = size;
            assigned += size;
        }
        sizes[indices.last()] += length - assigned;
    }

    // Holds each size outside its limits at the limit and shares the rest again among the
    // others, until every size is within its limits. Answers the length left to those not held.
    float clampWalk(QMap<int, float> &sizes, QList<int> &remaining, const Shares &share,
        float length, const QList<Subview> &subviews)
    {
        // The shares passed in are fractions of 1, so the total starts at 1 and drops by the share
        // of each subview that is held.
        float total = 1;
        bool changed = true;
        while (changed) {
            changed = false;
            for (qsizetype k = 0; k < remaining.size(); ++k) {
                const int index = remaining[k];
                const float size = sizes.value(index);
                const Subview &subview = subviews[index];
                float limit = size;
                if (size < subview.minimum)
                    limit = subview.minimum;
                else if (size > subview.maximum)
                    limit = subview.maximum;
                else
                    continue;
                // With length 300, shares 0.5, 0.25 and 0.25 and a minimum of 100 on the second,
                // the sizes start as 150, 75 and 75. The second is held at 100, and the other two
                // share 200 out of a total of 0.75, giving 133 and 67.
                sizes[index] = limit;
                remaining.removeAt(k);
                total -= share(index);
                length -= limit;
                distribute(sizes, remaining, share, total, length);
                changed = true;
                // The new sizes may break limits that were met before, so the scan starts over.
                // Each round takes one index out of remaining, so the loop ends.
                break;
            }
        }
        return length;
    }

} // namespace

float limitInPoints(
    float value, int unit, float splitLength, float dividerThickness, int subviewCount)
{
    if (unit != Percent)
        return value;
    // For 25 percent of a split view 809 long with two subviews and a divider of 9, the result is
    // 25 percent of 800, which is 200.
    return std::roundf(value / 100.0f * (splitLength - dividerThickness * float(subviewCount - 1)));
}

float constrainMaxCoordinate(
    float proposed, const Subview &before, const Subview *after, float dividerThickness)
{
    // Both start at the proposal, so a missing limit has no effect and the result never exceeds
    // the proposal. If the second subview ends at 800, has a minimum of 200 and the divider is 9,
    // the divider may start no later than 591.
    float fromBefore = proposed;
    float fromAfter = proposed;
    if (before.maximum != NoMaximum)
        fromBefore = before.origin + before.maximum;
    if (after && after->minimum != 0)
        fromAfter = after->origin + after->length - after->minimum - dividerThickness;
    return std::min(proposed, std::min(fromBefore, fromAfter));
}

float constrainMinCoordinate(
    float proposed, const Subview &before, const Subview *after, float dividerThickness)
{
    // The mirror case, where the largest candidate wins. If the second subview ends at 800, has a
    // maximum of 600 and the divider is 9, the divider may start no earlier than 191.
    float fromBefore = proposed;
    float fromAfter = proposed;
    if (before.minimum != 0)
        fromBefore = before.origin + before.minimum;
    if (after && after->maximum != NoMaximum)
        fromAfter = after->origin + after->length - after->maximum - dividerThickness;
    return std::max(proposed, std::max(fromBefore, fromAfter));
}

Preferred recalculate(const QList<Subview> &subviews)
{
    Preferred preferred;
    float total = 0;
    for (const Subview &subview : subviews)
        if (subview.resizable)
            total += subview.length;
    for (int i = 0; i < subviews.size(); ++i) {
        const Subview &subview = subviews[i];
        // Resizable lengths of 300 and 100 give 0.75 and 0.25, whatever the fixed ones measure. If
        // the resizable lengths add up to 0, each share is 0.
        if (subview.resizable)
            preferred.proportions[i] = total != 0 ? subview.length / total : 0;
        else
            preferred.fixedSizes[i] = subview.length;
        preferred.resizableState.append(subview.resizable);
    }
    return preferred;
}

bool isValid(const std::optional<Preferred> &preferred, const QList<Subview> &subviews)
{
    if (!preferred || preferred->resizableState.size() != subviews.size())
        return false;
    // Only the count and the resizable flags are compared; changed lengths don't make the record
    // stale.
    for (int i = 0; i < subviews.size(); ++i)
        if (preferred->resizableState[i] != subviews[i].resizable)
            return false;
    return true;
}

void correctForCollapsible(std::optional<Preferred> &preferred, const QList<Subview> &subviews,
    int collapsibleIndex, bool collapsed)
{
    if (collapsibleIndex < 0 || collapsibleIndex >= subviews.size())
        return;
    if (!collapsed) {
        preferred = recalculate(subviews);
        return;
    }
    if (!preferred)
        return;
    if (subviews[collapsibleIndex].resizable) {
        if (!preferred->proportions.contains(collapsibleIndex))
            return;
        // Taking out 0.5 from shares of 0.5, 0.25 and 0.25 leaves two of 0.5, so they add up to 1
        // again as sizes expects. resizableState is left alone, so isValid still accepts the
        // record.
        const float share = preferred->proportions.take(collapsibleIndex);
        if (1 - share > 0)
            for (float &proportion : preferred->proportions)
                proportion /= 1 - share;
    } else {
        preferred->fixedSizes.remove(collapsibleIndex);
    }
}

QList<float> sizes(const Preferred &preferred, const QList<Subview> &subviews, const Space &space)
{
    const int count = int(subviews.size());
    QMap<int, float> sizes;
    // This 0 stands only while the collapsed index is in neither map, because a recorded entry
    // would overwrite it below. correctForCollapsible takes that entry out.
    if (space.collapsedIndex >= 0 && space.collapsedIndex < count)
        sizes[space.collapsedIndex] = 0;
    float fixedTotal = 0;
    QList<int> fixed;
    for (auto it = preferred.fixedSizes.cbegin(); it != preferred.fixedSizes.cend(); ++it) {
        if (it.key() < 0 || it.key() >= count)
            continue;
        sizes[it.key()] = it.value();
        fixedTotal += it.value();
        fixed.append(it.key());
    }
    const float dividers = float(space.visibleDividers) * space.dividerThickness;
    // A length of 600 with a fixed 200 and two dividers of 10 leaves 380. The result can be
    // negative when the fixed subviews don't fit.
    float resizableLength = space.length - fixedTotal - dividers;

    QList<int> resizable;
    for (auto it = preferred.proportions.cbegin(); it != preferred.proportions.cend(); ++it)
        if (it.key() >= 0 && it.key() < count)
            resizable.append(it.key());
    const Shares proportion = [&](int index) { return preferred.proportions.value(index); };
    distribute(sizes, resizable, proportion, 1, resizableLength);
    resizableLength = clampWalk(sizes, resizable, proportion, resizableLength, subviews);

    // Reached when there was no resizable subview or each one is held at a limit; resizableLength
    // is then the surplus, or the shortage if negative.
    if (resizable.isEmpty() && resizableLength != 0) {
        // Nothing resizable can take the change: the other subviews share it.
        float left = fixedTotal + resizableLength;
        if (!fixed.isEmpty() && fixedTotal != 0) {
            // Fixed lengths become fractions of their sum, so the same two helpers can treat them
            // like shares. A shortage of 50 on a fixed total of 200 leaves 150 for them to divide.
            const Shares part
                = [&](int index) { return preferred.fixedSizes.value(index) / fixedTotal; };
            distribute(sizes, fixed, part, 1, left);
            left = clampWalk(sizes, fixed, part, left, subviews);
        }
        float sum = 0;
        for (float size : sizes)
            sum += size;
        // If the fixed subviews took up the change, the sum already matches the target and whole
        // sizes stay as they are. Otherwise filling the space wins over the limits: two subviews
        // held at a maximum of 100 with a target of 300 become 150 each.
        if (left != 0 && sum != 0) {
            // Everything scaled to fill the split view; the rounding remainder goes to the
            // last subview that has a length, so a collapsed one stays at 0.
            const float target = space.length - dividers;
            float assigned = 0;
            int last = -1;
            for (auto it = sizes.begin(); it != sizes.end(); ++it) {
                it.value() = std::roundf(it.value() / sum * target);
                assigned += it.value();
                if (it.value() > 0)
                    last = it.key();
            }
            if (last >= 0)
                sizes[last] += target - assigned;
        }
    }

    QList<float> result;
    // An index without an entry gets 0, so the result has one length per subview, in order.
    for (int i = 0; i < count; ++i)
        result.append(sizes.value(i));
    return result;
}

} // namespace SplitLayout
