/*
 * Checks a split view whose first or last pane can collapse: size limits, sharing of room on
 * resizing, animated and immediate collapse, delegates, stored form and divider drawing. Split
 * makes a shown view from a list of pane widths, and finishAnimation jumps a running collapse to
 * its end so that no test waits for the clock. A collapse is reported only when its animation
 * ends, while an expansion counts as soon as it starts. Expected widths add up to the view's width
 * less one point for each thin divider still showing.
 */
#include "platform/core/keyedarchiver.h"
#include "widgets/anchoredbuttonbar.h"
#include "widgets/autoresizing.h"
#include "widgets/collapsiblesplitview.h"

#include "widgettesting.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Shown, so the split view has laid the panes out from their widths once.
struct Split : widgettesting::SplitPanes<CollapsibleSplitView> {
    explicit Split(const QList<int> &widths)
        : SplitPanes(widths, 50)
    {
        view.show();
    }

    // Setting the time to the full duration ends the animation at once. The assertion leaves only
    // this helper, so with no animation running the calling test goes on with its own checks.
    void finishAnimation()
    {
        QVariantAnimation *animation = view.collapseAnimation();
        ASSERT_NE(animation, nullptr);
        animation->setCurrentTime(animation->duration());
    }
};

// Answers the drag limits of every divider.
struct FixedLimits : SplitViewDelegate {
    std::optional<qreal> splitViewConstrainMinCoordinate(SplitView *, qreal, int) override
    {
        return 30;
    }
    // Counts the calls, so a test can tell that a resize was passed on to this delegate.
    int willResize = 0;
    void splitViewWillResizeSubviews(SplitView *) override { ++willResize; }
};

TEST(CollapsibleSplitView, PercentMinimumIsOfTheSharedLength)
{
    Split split({ 100, 100, 198 });
    // 100 + 100 + 198 and two dividers of one point.
    ASSERT_EQ(split.view.width(), 400);
    // Values and units are separate maps keyed by pane index. Pane 0 needs an entry in both to get
    // a percentage; a pane in neither has a minimum of 0 and no maximum.
    split.view.setMinValues({ { 0, 25.0 } });
    split.view.setMinUnits({ { 0, SplitLayout::Percent } });
    EXPECT_EQ(split.view.subviewMinimumSize(0), 100);
    EXPECT_EQ(split.view.subviewMinimumSize(1), 0);
    EXPECT_EQ(split.view.subviewMaximumSize(1), SplitLayout::NoMaximum);
}

TEST(CollapsibleSplitView, ResizingKeepsTheProportions)
{
    Split split({ 100, 100, 100 });
    split.view.resize(102, 50);
    // Without the two dividers 100 points are left for three equal panes, and the point that does
    // not divide goes to the last.
    EXPECT_EQ(split.widths(), (QList<int> { 33, 33, 34 }));
    EXPECT_EQ(split.origins(), (QList<int> { 0, 34, 68 }));
    split.view.resize(302, 50);
    // The shares come from the recorded proportions, not from the rounded widths: 33, 33 and 34
    // scaled up to 300 would give 99, 99 and 102.
    EXPECT_EQ(split.widths(), (QList<int> { 100, 100, 100 }));
}

TEST(CollapsibleSplitView, FixedWidthSubviewsKeepTheirWidth)
{
    Split split({ 50, 100, 100 });
    // A mask that lets only the height change makes this pane's width fixed.
    Autoresizing::setAutoresizingMask(split.panes[0], Autoresizing::HeightSizable);
    // The view was laid out before the mask changed, so its recorded proportions are dropped and
    // the next resize starts from the new mask. Of 402, the dividers take 2 and the fixed pane 50,
    // which leaves 350, or 175 for each of the others.
    split.view.clearPreferredProportionsAndSizes();
    split.view.resize(402, 50);
    EXPECT_EQ(split.widths(), (QList<int> { 50, 175, 175 }));
}

TEST(CollapsibleSplitView, ToggleCollapsesAnimatedAndIgnoresASecondToggleMeanwhile)
{
    Split split({ 100, 100, 100 });
    split.view.setCollapsiblePopupSelection(CollapsibleSplitView::LastSubviewCollapses);
    split.view.setDividerCanCollapse(true);
    QPushButton button;
    split.view.toggleCollapse(&button);
    EXPECT_TRUE(split.view.isAnimating());
    // The state changes only when the animation ends.
    EXPECT_FALSE(split.view.collapsibleSubviewCollapsed());
    EXPECT_EQ(split.view.collapseAnimation()->duration(), 250);
    QVariantAnimation *first = split.view.collapseAnimation();
    split.view.toggleCollapse(&button);
    // The same animation object shows that the second toggle did not start another.
    EXPECT_EQ(split.view.collapseAnimation(), first);

    // The last pane and its divider both go, so 302 - 1 = 301 points are shared as 151 and 150.
    split.finishAnimation();
    EXPECT_FALSE(split.view.isAnimating());
    EXPECT_TRUE(split.view.collapsibleSubviewCollapsed());
    EXPECT_EQ(split.view.toggleCollapseButton(), &button);
    EXPECT_FALSE(button.isChecked());
    // The others share its room and its divider's.
    EXPECT_EQ(split.widths(), (QList<int> { 151, 150, 0 }));
    // The width before the collapse is remembered; expanding gives it back.
    EXPECT_FLOAT_EQ(split.view.uncollapsedSize(), 100);

    // Expanding takes its length back from the last other resizable subview.
    split.view.toggleCollapse();
    // Expanding already counts as not collapsed while the pane is still growing. The button passed
    // to the earlier toggle is remembered, and is checked again at the end though this call names
    // none.
    EXPECT_FALSE(split.view.collapsibleSubviewCollapsed());
    split.finishAnimation();
    EXPECT_TRUE(button.isChecked());
    // The middle pane gives up 100 for the pane and 1 for the returning divider: 150 - 101 = 49.
    // The first pane keeps its 151.
    EXPECT_EQ(split.widths(), (QList<int> { 151, 49, 100 }));
    EXPECT_EQ(split.origins(), (QList<int> { 0, 152, 202 }));
}

TEST(CollapsibleSplitView, MinimumOfTheCollapsibleSubviewIsLiftedWhileItAnimates)
{
    Split split({ 100, 100 });
    split.view.setCollapsiblePopupSelection(CollapsibleSplitView::FirstSubviewCollapses);
    split.view.setMinSizeForCollapsibleSubview(60);
    split.view.toggleCollapse();
    // The pane has to shrink past its minimum of 60 to reach 0, so the limit is out of the map
    // while the animation runs and is put back when it ends.
    EXPECT_FALSE(split.view.minValues().contains(0));
    split.finishAnimation();
    EXPECT_EQ(split.view.minValues().value(0), 60);
    EXPECT_EQ(split.panes[0]->width(), 0);
    EXPECT_TRUE(split.view.collapsibleSubviewIsCollapsed());
}

TEST(CollapsibleSplitView, ShiftMakesTheAnimationLastTwoSeconds)
{
    Split split({ 100, 100 });
    split.view.setCollapsiblePopupSelection(CollapsibleSplitView::LastSubviewCollapses);
    // The key event itself changes the duration, which is in seconds here and in milliseconds on
    // the animation. It must come before the toggle that starts the animation.
    QTest::keyPress(&split.view, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(split.view.animationDuration(), 2.0);
    split.view.toggleCollapse();
    EXPECT_EQ(split.view.collapseAnimation()->duration(), 2000);
    QTest::keyRelease(&split.view, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(split.view.animationDuration(), 0.25);
}

TEST(CollapsibleSplitView, WithoutCollapsibleSubviewNothingCollapses)
{
    Split split({ 100, 100 });
    split.view.toggleCollapse();
    EXPECT_FALSE(split.view.isAnimating());
    EXPECT_EQ(split.view.collapseAnimation(), nullptr);
    // The answer is a definite no, not an empty optional, so it can be read directly.
    EXPECT_FALSE(*split.view.splitViewCanCollapseSubview(&split.view, split.panes[0]));
    EXPECT_FALSE(*split.view.splitViewShouldHideDividerAtIndex(&split.view, 0));
    EXPECT_FALSE(split.view.hasCollapsibleDivider());
    EXPECT_EQ(split.view.collapsibleSubviewIndex(), -1);
}

TEST(CollapsibleSplitView, DoubleClickOnTheCollapsibleDividerCollapsesAtOnce)
{
    Split split({ 100, 100, 100 });
    split.view.setCollapsiblePopupSelection(CollapsibleSplitView::FirstSubviewCollapses);
    // The first pane covers 0 to 99, so x = 100 is on its divider.
    QTest::mouseDClick(&split.view, Qt::LeftButton, {}, QPoint(100, 25));
    EXPECT_TRUE(split.view.collapsibleSubviewCollapsed());
    EXPECT_FALSE(split.view.isAnimating());
    // The split view's own collapse (hiding) is refused.
    EXPECT_FALSE(split.panes[0]->isHidden());
    // The pane stays visible at width 0, which is how this view collapses a pane.
    EXPECT_EQ(split.panes[0]->width(), 0);
    EXPECT_FLOAT_EQ(split.view.uncollapsedSize(), 100);
    // A thin divider collapses with its subview and takes no room.
    EXPECT_TRUE(split.view.dividerCanCollapse());
    EXPECT_EQ(split.panes[1]->x(), 0);
    // Only one divider is left, so the two widths and its single point fill the 302.
    EXPECT_EQ(split.panes[1]->width() + split.panes[2]->width() + 1, 302);
    EXPECT_TRUE(split.view.dividerRect(0).isEmpty());
    // A double click on the other divider does nothing.
    QTest::mouseDClick(&split.view, Qt::LeftButton, {}, QPoint(split.panes[2]->x() - 1, 25));
    EXPECT_FALSE(split.panes[2]->isHidden());
}

TEST(CollapsibleSplitView, DraggingADividerKeepsToTheLimitsAndRecordsNewProportions)
{
    Split split({ 100, 100 });
    // With 200 points to share, the minimums 60 and 40 let the divider go from 60 to 200 - 40 =
    // 160. Drags to 20 and to 190 stop at those ends.
    split.view.setMinValues({ { 0, 60.0 }, { 1, 40.0 } });
    QTest::mousePress(&split.view, Qt::LeftButton, {}, QPoint(100, 25));
    QTest::mouseMove(&split.view, QPoint(20, 25));
    EXPECT_EQ(split.widths(), (QList<int> { 60, 140 }));
    QTest::mouseMove(&split.view, QPoint(190, 25));
    EXPECT_EQ(split.widths(), (QList<int> { 160, 40 }));
    QTest::mouseMove(&split.view, QPoint(150, 25));
    QTest::mouseRelease(&split.view, Qt::LeftButton, {}, QPoint(150, 25));
    EXPECT_EQ(split.widths(), (QList<int> { 150, 50 }));
    split.view.resize(401, 50);
    // The drag left 150 and 50, so the 400 points now available are split three to one and not in
    // halves as at the start.
    EXPECT_EQ(split.widths(), (QList<int> { 300, 100 }));
}

TEST(CollapsibleSplitView, SecondaryDelegateIsAskedFirstUnlessItIsAButtonBar)
{
    Split split({ 100, 100 });
    FixedLimits limits;
    split.view.setDelegate(&limits);
    // The split view stays its own delegate; the object passed in becomes the secondary one, which
    // it consults.
    EXPECT_EQ(split.view.delegate(), &split.view);
    EXPECT_EQ(split.view.secondaryDelegate(), &limits);
    EXPECT_EQ(*split.view.splitViewConstrainMinCoordinate(&split.view, 0, 0), 30);
    split.view.resize(300, 50);
    EXPECT_GT(limits.willResize, 0);

    AnchoredButtonBar bar;
    split.view.setDelegate(&bar);
    split.view.setMinValues({ { 0, 70.0 } });
    // The bar is not asked first, so the view's own minimum decides: pane 0 starts at 0, hence 70.
    EXPECT_EQ(*split.view.splitViewConstrainMinCoordinate(&split.view, 0, 0), 70);
    // Setting the split view itself clears the secondary delegate.
    split.view.setDelegate(&split.view);
    EXPECT_EQ(split.view.secondaryDelegate(), nullptr);
}

TEST(CollapsibleSplitView, StoredFormUsesItsKeys)
{
    CollapsibleSplitView view;
    view.setColor(Qt::red);
    view.setColorIsEnabled(true);
    view.setMinValues({ { 0, 25.0 } });
    view.setMinUnits({ { 0, SplitLayout::Percent } });
    view.setMaxValues({ { 1, 300.0 } });
    view.setCollapsiblePopupSelection(CollapsibleSplitView::LastSubviewCollapses);
    view.setDividerCanCollapse(true);
    vx::KeyedArchiver archiver;
    view.encode(archiver);
    // BWSVMaxUnits is looked for although no maximum unit was set: an empty map is stored too.
    const QVariantMap top = archiver.propertyList().value("$top").toMap();
    for (const char *key :
        { "BWSVColor", "BWSVColorIsEnabled", "BWSVMinValues", "BWSVMaxValues", "BWSVMinUnits",
            "BWSVMaxUnits", "BWSVCollapsiblePopupSelection", "BWSVDividerCanCollapse" })
        EXPECT_TRUE(top.contains(QLatin1String(key))) << key;

    vx::KeyedUnarchiver unarchiver(archiver.propertyList());
    CollapsibleSplitView copy;
    copy.decode(unarchiver);
    EXPECT_EQ(copy.color(), QColor(Qt::red));
    EXPECT_TRUE(copy.colorIsEnabled());
    EXPECT_EQ(copy.minValues(), (QMap<int, qreal> { { 0, 25.0 } }));
    EXPECT_EQ(copy.minUnits(), (QMap<int, int> { { 0, SplitLayout::Percent } }));
    EXPECT_EQ(copy.maxValues(), (QMap<int, qreal> { { 1, 300.0 } }));
    EXPECT_EQ(copy.collapsiblePopupSelection(), CollapsibleSplitView::LastSubviewCollapses);
    EXPECT_TRUE(copy.dividerCanCollapse());
    // Without a stored colour the flat divider is black.
    EXPECT_EQ(CollapsibleSplitView().color(), QColor(Qt::black));
}

TEST(CollapsibleSplitView, DividersDrawOnWholePixelsAtEitherRatio)
{
    for (qreal ratio : { 1.0, 2.0 }) {
        CollapsibleSplitView view;
        view.setDividerStyle(SplitView::PaneSplitter);
        auto *left = new QWidget;
        auto *right = new QWidget;
        view.addSubview(left);
        view.addSubview(right);
        // The panes leave a gap from 50 to 60, which is the divider.
        left->setGeometry(0, 0, 50, 40);
        right->setGeometry(60, 0, 50, 40);
        view.resize(110, 40);
        const QImage image = widgettesting::render(view, ratio, Qt::magenta);
        const int y = int(5 * ratio);
        const QColor border(165, 165, 165);
        // Each border is one device pixel wide at either ratio: the first and last columns of the
        // divider are grey, and the column just inside is already the light fill. The column
        // before it stays magenta, so nothing is painted outside the divider.
        EXPECT_EQ(image.pixelColor(int(50 * ratio), y), border) << ratio;
        EXPECT_EQ(image.pixelColor(int(60 * ratio) - 1, y), border) << ratio;
        EXPECT_TRUE(
            widgettesting::near(image.pixelColor(int(50 * ratio) + 1, y), QColor(253, 253, 253), 3))
            << ratio;
        EXPECT_EQ(image.pixelColor(int(50 * ratio) - 1, y), QColor(Qt::magenta)) << ratio;
        // The dimple darkens the middle.
        const QColor middle = image.pixelColor(int(55 * ratio), int(20 * ratio));
        EXPECT_LT(middle.red(), 200) << ratio;
    }
    // A thin divider in its flat colour.
    Split split({ 20, 20 });
    split.view.setColor(Qt::blue);
    // The flat colour is used only while it is enabled, so both setters are needed. The first pane
    // is 20 wide, so the divider is the column at x = 20.
    split.view.setColorIsEnabled(true);
    EXPECT_EQ(widgettesting::render(split.view).pixelColor(20, 10), QColor(Qt::blue));
}

} // namespace
