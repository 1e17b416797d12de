/*
 * Tests the arithmetic of a split view on plain numbers, with no widgets involved. recalculate
 * records a proportion for each resizable subview and a length for each fixed one, and sizes turns
 * that record into lengths for a new total, less the dividers. Limits, collapsed subviews and zero
 * lengths are then brought in one at a time. The last tests cover when a record still fits its
 * subviews and how far a divider may be dragged.
 */
#include "widgets/splitlayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using SplitLayout::NoMaximum;
using SplitLayout::Subview;

// Lays out subviews end to end with a divider of one point between them and no effective limits.
// Lengths of 100, 100 and 100 start at 0, 101 and 202.
QList<Subview> resizable(std::initializer_list<float> lengths)
{
    QList<Subview> subviews;
    float origin = 0;
    for (float length : lengths) {
        subviews.append({ origin, length, true, 0, NoMaximum });
        origin += length + 1;
    }
    return subviews;
}

// Describes a total length with dividers one point thick. A collapsed index of -1 means that no
// subview is collapsed.
SplitLayout::Space space(float length, int dividers, int collapsed = -1)
{
    return { length, 1, dividers, collapsed };
}

TEST(SplitLayout, PercentLimitsAreOfTheLengthTheSubviewsShare)
{
    EXPECT_EQ(SplitLayout::limitInPoints(25, SplitLayout::Percent, 400, 1, 3), 100);
    EXPECT_EQ(SplitLayout::limitInPoints(25, SplitLayout::Points, 400, 1, 3), 25);
    // An unknown unit is treated as points.
    EXPECT_EQ(SplitLayout::limitInPoints(25, 7, 400, 1, 3), 25);
}

TEST(SplitLayout, ResizableSubviewsKeepTheirSharesAndTheLastTakesTheRemainder)
{
    struct Case {
        const char *name;
        QList<Subview> subviews;
        float length;
        QList<float> expected;
    };
    // Shares are rounded and the last subview takes what is left. In the first case 102 less two
    // dividers is 100, giving 33, 33 and 34. In the second 301 is shared: 150.5 becomes 151, 90.3
    // becomes 90, and 60 remains.
    const Case cases[] = {
        { "thirds", resizable({ 100, 100, 100 }), 102, { 33, 33, 34 } },
        { "half, 0.3, 0.2", resizable({ 50, 30, 20 }), 303, { 151, 90, 60 } },
        { "grown", resizable({ 10, 30 }), 81, { 20, 60 } },
    };
    for (const Case &c : cases) {
        const SplitLayout::Preferred preferred = SplitLayout::recalculate(c.subviews);
        const QList<float> sizes = SplitLayout::sizes(
            preferred, c.subviews, space(c.length, int(c.subviews.size()) - 1));
        EXPECT_EQ(sizes, c.expected) << c.name;
        float sum = 0;
        for (float size : sizes)
            sum += size;
        // Despite the rounding, the lengths must fill the space between the dividers exactly.
        EXPECT_EQ(sum, c.length - float(c.subviews.size() - 1)) << c.name;
    }
}

TEST(SplitLayout, SubviewsOutsideTheirLimitsAreHeldAndTheRestSharedAgain)
{
    QList<Subview> subviews = resizable({ 100, 100, 100 });
    subviews[0].minimum = 120;
    subviews[2].maximum = 50;
    // Holding the first at 120 leaves 180, or 90 for each of the others. That is above the last
    // one's maximum of 50, so it is held too and the middle takes 130.
    const SplitLayout::Preferred preferred = SplitLayout::recalculate(subviews);
    // 300 to share: 100 each, then 120 for the first, then 50 for the last, 130 for the middle.
    EXPECT_EQ(
        SplitLayout::sizes(preferred, subviews, space(302, 2)), (QList<float> { 120, 130, 50 }));
    // No maximum never holds anything back.
    QList<Subview> open = resizable({ 1, 1 });
    EXPECT_EQ(SplitLayout::sizes(SplitLayout::recalculate(open), open, space(1e6f + 1, 1)),
        (QList<float> { 5e5f, 5e5f }));
}

TEST(SplitLayout, FixedSubviewsTakeWhatNoResizableSubviewCan)
{
    QList<Subview> subviews = resizable({ 100, 50 });
    subviews[0].maximum = 100;
    subviews[1].resizable = false;
    const SplitLayout::Preferred preferred = SplitLayout::recalculate(subviews);
    EXPECT_EQ(preferred.fixedSizes.value(1), 50);
    // Of the 150 shared, the fixed subview keeps its 50 and the resizable one gets 100.
    EXPECT_EQ(SplitLayout::sizes(preferred, subviews, space(151, 1)), (QList<float> { 100, 50 }));
    // Of the 300 shared, 250 would fall to the first subview, but it stops at 100. The fixed one
    // therefore grows to 200 so that no gap is left.
    EXPECT_EQ(SplitLayout::sizes(preferred, subviews, space(301, 1)), (QList<float> { 100, 200 }));
}

TEST(SplitLayout, EmptySumsNeverGiveNaN)
{
    QList<Subview> subviews = resizable({ 0, 0 });
    subviews[0].resizable = false;
    subviews[1].maximum = 0;
    const SplitLayout::Preferred preferred = SplitLayout::recalculate(subviews);
    // The resizable lengths add up to 0, so the proportion is set to 0 rather than worked out as 0
    // / 0.
    EXPECT_EQ(preferred.proportions.value(1), 0);
    const QList<float> sizes = SplitLayout::sizes(preferred, subviews, space(101, 1));
    ASSERT_EQ(sizes.size(), 2);
    for (float size : sizes)
        EXPECT_TRUE(std::isfinite(size));
    // One subview is capped at 0 and the other has no length to scale from, so the 100 points stay
    // unused.
    EXPECT_EQ(sizes, (QList<float> { 0, 0 }));
}

TEST(SplitLayout, CollapsedSubviewGivesItsShareToTheOthers)
{
    const QList<Subview> subviews = resizable({ 100, 50, 50 });
    std::optional<SplitLayout::Preferred> preferred = SplitLayout::recalculate(subviews);
    SplitLayout::correctForCollapsible(preferred, subviews, 0, true);
    ASSERT_TRUE(preferred);
    // The collapsed subview held 0.5 of the length. The remaining shares of 0.25 each are scaled
    // up to 0.5, so that they add up to 1 again.
    EXPECT_FALSE(preferred->proportions.contains(0));
    EXPECT_FLOAT_EQ(preferred->proportions.value(1), 0.5f);
    EXPECT_FLOAT_EQ(preferred->proportions.value(2), 0.5f);
    // Its divider collapses with it: one divider left.
    EXPECT_EQ(
        SplitLayout::sizes(*preferred, subviews, space(201, 1, 0)), (QList<float> { 0, 100, 100 }));
    // Expanded, the shares are recorded afresh from the lengths.
    SplitLayout::correctForCollapsible(preferred, subviews, 0, false);
    // The subview list still holds the length of 100 out of 200, so the old share of 0.5 returns.
    EXPECT_FLOAT_EQ(preferred->proportions.value(0), 0.5f);
}

TEST(SplitLayout, RecordedSharesHoldOnlyWhileResizabilityIsUnchanged)
{
    QList<Subview> subviews = resizable({ 10, 20 });
    const std::optional<SplitLayout::Preferred> preferred = SplitLayout::recalculate(subviews);
    EXPECT_TRUE(SplitLayout::isValid(preferred, subviews));
    EXPECT_FALSE(SplitLayout::isValid(std::nullopt, subviews));
    // The record holds a proportion for this subview, but a fixed one needs a recorded length.
    subviews[1].resizable = false;
    EXPECT_FALSE(SplitLayout::isValid(preferred, subviews));
    subviews.append(subviews[0]);
    EXPECT_FALSE(SplitLayout::isValid(preferred, subviews));
}

TEST(SplitLayout, DividerDragsStopAtTheNeighboursLimits)
{
    // The fields are origin, length, resizable, minimum and maximum. The pair covers 0 to 201,
    // with the divider at 100.
    Subview before { 0, 100, true, 40, 150 };
    Subview after { 101, 100, true, 30, 80 };
    // Before may grow to 150, after may shrink to 30: 0 + 150 and 201 - 30 - 1.
    EXPECT_EQ(SplitLayout::constrainMaxCoordinate(200, before, &after, 1), 150);
    // A proposed position below the limit is returned unchanged.
    EXPECT_EQ(SplitLayout::constrainMaxCoordinate(120, before, &after, 1), 120);
    // Before may shrink to 40, after may grow to 80: 0 + 40 and 201 - 80 - 1.
    EXPECT_EQ(SplitLayout::constrainMinCoordinate(0, before, &after, 1), 120);
    before.maximum = NoMaximum;
    after.minimum = 0;
    after.maximum = NoMaximum;
    // With no maximum before it and a minimum of 0 after it, the divider may go as far as 201 - 0
    // - 1 = 200.
    EXPECT_EQ(SplitLayout::constrainMaxCoordinate(200, before, &after, 1), 200);
    // The following subview no longer has a maximum, so only the minimum of 40 before the divider
    // counts.
    EXPECT_EQ(SplitLayout::constrainMinCoordinate(0, before, &after, 1), 40);
    // Without a following subview, only the limits of the one before apply.
    EXPECT_EQ(SplitLayout::constrainMaxCoordinate(200, before, nullptr, 1), 200);
}

} // namespace
