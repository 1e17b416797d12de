/*
 * Checks the button bar that sits at the foot of a split view's pane: its styles, its stored form,
 * the dragging of dividers and the pixels it paints. Panes builds a split view of three panes and
 * addBar puts a bar in one of them. The bars link themselves behind the split view as a chain of
 * delegates, which is read here after the view is shown. Whether the last bar set up was a
 * bordered one is state of the class, shared by all bars and read by buttons, so the order of
 * style changes matters.
 */
#include "platform/core/keyedarchiver.h"
#include "widgets/anchoredbuttonbar.h"
#include "widgets/collapsiblesplitview.h"

#include "widgettesting.h"

#include <QTest>

#include <gtest/gtest.h>

namespace
{

// A vertical split view of three panes, 100 points each, with thin dividers.
struct Panes {
    CollapsibleSplitView view;
    QList<QWidget *> panes;

    explicit Panes(bool vertical = true)
    {
        view.setVertical(vertical);
        view.setDividerStyle(SplitView::ThinDivider);
        for (int i = 0; i < 3; ++i) {
            auto *pane = new QWidget;
            view.addSubview(pane);
            // Each pane starts 101 after the one before, 100 for the pane and 1 for the thin
            // divider. The third starts at 202 and ends at 302, the length given to the view
            // below.
            pane->setGeometry(vertical ? QRect(i * 101, 0, 100, 200) : QRect(0, i * 101, 300, 100));
            panes.append(pane);
        }
        view.resize(vertical ? QSize(302, 200) : QSize(300, 302));
    }

    AnchoredButtonBar *addBar(int pane)
    {
        auto *bar = new AnchoredButtonBar(panes[pane]);
        // The bar fills the lowest 23 points of its pane. In the side by side layout that puts its
        // top at 200 - 23 = 177, the y of the drag areas expected further down.
        bar->setGeometry(0, panes[pane]->height() - 23, panes[pane]->width(), 23);
        return bar;
    }
};

TEST(AnchoredButtonBar, StylesSetHeightAndResizability)
{
    AnchoredButtonBar bar;
    EXPECT_TRUE(bar.isResizable());
    EXPECT_TRUE(bar.isAtBottom());
    EXPECT_EQ(bar.height(), 23);
    struct Case {
        int index;
        bool atBottom;
        bool resizable;
        int height;
    };
    // The 24-point style comes first, so the later cases also show the height going back to 23.
    // Index 7 has no style of its own: it is kept as the selected index, but the bar behaves as
    // with index 0.
    const Case cases[] = { { 2, false, false, 24 }, { 1, true, false, 23 }, { 0, true, true, 23 },
        { 7, true, true, 23 } };
    for (const Case &c : cases) {
        bar.setSelectedIndex(c.index);
        EXPECT_EQ(bar.selectedIndex(), c.index);
        EXPECT_EQ(bar.isAtBottom(), c.atBottom) << c.index;
        EXPECT_EQ(bar.isResizable(), c.resizable) << c.index;
        EXPECT_EQ(bar.height(), c.height) << c.index;
    }
    // Moving the bar off the bottom is enough to set the class-wide flag, without choosing the
    // bordered style. A button made without any bar takes its inset from that flag: none after a
    // bordered bar, one point each way otherwise.
    bar.setIsAtBottom(false);
    EXPECT_TRUE(AnchoredButtonBar::wasBorderedBar());
    EXPECT_EQ(AnchoredButton().topAndLeftInset(), QPoint(0, 0));
    bar.setIsAtBottom(true);
    EXPECT_FALSE(AnchoredButtonBar::wasBorderedBar());
    EXPECT_EQ(AnchoredButton().topAndLeftInset(), QPoint(1, 1));
}

// The stored form: a bordered bar in the last pane comes back as it was, through the setters
// (a bordered bar is 24 points high and the class remembers it).
TEST(AnchoredButtonBar, StoredFormUsesItsKeys)
{
    AnchoredButtonBar bar;
    bar.setSelectedIndex(AnchoredButtonBar::BorderedBar);
    bar.setHandleIsRightAligned(true);
    vx::KeyedArchiver archiver;
    bar.encode(archiver);
    const QVariantMap top = archiver.propertyList().value("$top").toMap();
    for (const char *key : { "BWABBIsResizable", "BWABBIsAtBottom", "BWABBHandleIsRightAligned",
             "BWABBSelectedIndex" })
        EXPECT_TRUE(top.contains(QLatin1String(key))) << key;

    vx::KeyedUnarchiver unarchiver(archiver.propertyList());
    // A new bar is resizable, at the bottom and 23 high, so the opposite values checked below can
    // only come from decoding.
    AnchoredButtonBar copy;
    copy.decode(unarchiver);
    EXPECT_FALSE(copy.isResizable());
    EXPECT_FALSE(copy.isAtBottom());
    EXPECT_TRUE(copy.handleIsRightAligned());
    EXPECT_EQ(copy.selectedIndex(), AnchoredButtonBar::BorderedBar);
    EXPECT_EQ(copy.height(), 24);
    EXPECT_TRUE(AnchoredButtonBar::wasBorderedBar());
}

TEST(AnchoredButtonBar, ResizableBarsInAVerticalSplitViewFormADelegateChain)
{
    Panes panes;
    AnchoredButtonBar *first = panes.addBar(0);
    AnchoredButtonBar *second = panes.addBar(2);
    panes.view.show();
    // The chain runs from the split view to the first bar, then to the second, and ends there. The
    // last pane has no divider on its right, so its bar serves divider 1 on its left, and its
    // alignment flag is set.
    EXPECT_EQ(panes.view.secondaryDelegate(), first);
    EXPECT_EQ(first->splitViewDelegate(), second);
    EXPECT_EQ(second->splitViewDelegate(), nullptr);
    EXPECT_FALSE(first->handleIsRightAligned());
    EXPECT_TRUE(second->handleIsRightAligned());
    EXPECT_EQ(first->dividerIndexNearestToHandle(), 0);
    EXPECT_EQ(second->dividerIndexNearestToHandle(), 1);

    // Each bar answers the drag area of its own divider; the rest goes down the chain.
    EXPECT_EQ(*first->splitViewAdditionalEffectiveRectOfDividerAtIndex(&panes.view, 0),
        QRectF(85, 177, 15, 23));
    // The first bar does not serve divider 1, so this is the second bar's answer, starting at the
    // last pane's left edge, 202. The area for divider 0 ends at its pane's right edge instead: 85
    // + 15 = 100.
    EXPECT_EQ(*first->splitViewAdditionalEffectiveRectOfDividerAtIndex(&panes.view, 1),
        QRectF(202, 177, 15, 23));
    // Both points lie several points away from the dividers at 100 and 201, so they are hits only
    // through the bars' extra areas. The point at 150 is in the middle pane, which has no bar.
    EXPECT_EQ(panes.view.dividerIndexAt(QPointF(90, 190)), 0);
    EXPECT_EQ(panes.view.dividerIndexAt(QPointF(205, 190)), 1);
    EXPECT_EQ(panes.view.dividerIndexAt(QPointF(150, 190)), -1);

    // A bar that goes away leaves the chain; the first one leaves the split view without one.
    delete second;
    EXPECT_EQ(first->splitViewDelegate(), nullptr);
    // Deleting a widget also takes it out of its parent, so the pane does not delete the bar a
    // second time.
    delete first;
    EXPECT_EQ(panes.view.secondaryDelegate(), nullptr);
}

TEST(AnchoredButtonBar, HorizontalSplitViewsAndFixedBarsStayOutOfTheChain)
{
    Panes horizontal(false);
    AnchoredButtonBar *bar = horizontal.addBar(0);
    horizontal.view.show();
    EXPECT_EQ(horizontal.view.secondaryDelegate(), nullptr);
    // It still draws its grip.
    const QImage image = widgettesting::render(*bar);
    // Looks down the whole column 11 points from the right edge for one dark pixel, so the test
    // does not depend on the exact rows of the grip's lines.
    bool grip = false;
    for (int y = 0; y < 23; ++y)
        grip = grip || image.pixelColor(bar->width() - 11, y).red() < 180;
    EXPECT_TRUE(grip);

    Panes vertical;
    // The middle pane has a divider on either side, so it is the fixed style alone that keeps this
    // bar out of the chain.
    AnchoredButtonBar *fixed = vertical.addBar(1);
    fixed->setSelectedIndex(AnchoredButtonBar::FixedBottomBar);
    vertical.view.show();
    EXPECT_EQ(vertical.view.secondaryDelegate(), nullptr);
}

TEST(AnchoredButtonBar, DraggingTheGripMovesTheNearestDivider)
{
    Panes panes;
    AnchoredButtonBar *bar = panes.addBar(0);
    panes.view.show();
    // The press is in the bar's coordinates: (95, 10) there is (95, 187) in the split view. The
    // moves then go to the split view, which carries on the drag. From 95 to 135 is 40 points, so
    // the pane grows from 100 to 140 and its neighbour starts at 141, after the divider.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(95, 10));
    QTest::mouseMove(&panes.view, QPoint(135, 187));
    QTest::mouseRelease(&panes.view, Qt::LeftButton, {}, QPoint(135, 187));
    EXPECT_EQ(panes.panes[0]->width(), 140);
    EXPECT_EQ(panes.panes[1]->x(), 141);
}

TEST(AnchoredButtonBar, DrawsItsLinesGripAndLastButtonHighlight)
{
    for (qreal ratio : { 1.0, 2.0 }) {
        AnchoredButtonBar bar;
        bar.resize(100, 23);
        // Magenta lies under the bar, so a gap in its painting would stand out from the greys.
        const QImage plain = widgettesting::render(bar, ratio, Qt::magenta);
        // Top line in the bottom bar's grey, then the light top of the gradient.
        EXPECT_EQ(plain.pixelColor(int(50 * ratio), 0), QColor(202, 202, 202)) << ratio;
        // No gap between the line and the fill at either ratio.
        EXPECT_TRUE(
            widgettesting::near(plain.pixelColor(int(50 * ratio), 1), QColor(253, 253, 253), 3))
            << ratio << " " << plain.pixelColor(int(50 * ratio), 1).name().toStdString();
        // The last row is counted in device pixels: 22 at ratio 1, 45 at ratio 2.
        EXPECT_EQ(plain.pixelColor(int(50 * ratio), plain.height() - 1), QColor(230, 230, 230))
            << ratio;
        // The grip's first line: dark over the fill.
        EXPECT_LT(plain.pixelColor(int(89 * ratio), int(12 * ratio)).red(), 150) << ratio;
        // No buttons, no highlight.
        EXPECT_EQ(plain.pixelColor(int(60 * ratio), int(15 * ratio)),
            plain.pixelColor(int(40 * ratio), int(15 * ratio)));

        auto *button = new AnchoredButton(&bar);
        button->setGeometry(0, 0, 30, 23);
        const QImage lit = widgettesting::render(bar, ratio, Qt::magenta);
        // A light line just right of the last button.
        EXPECT_GT(lit.pixelColor(int(30 * ratio), int(15 * ratio)).red(),
            plain.pixelColor(int(30 * ratio), int(15 * ratio)).red() + 5)
            << ratio;
        EXPECT_TRUE(button->isAtLeftEdgeOfBar());
        EXPECT_FALSE(button->isAtRightEdgeOfBar());
        // The frame is one point taller than the button's own height of 23.
        EXPECT_EQ(button->frame().height(), 24);

        // A bordered bar has side and bottom lines.
        delete button;
        bar.setSelectedIndex(AnchoredButtonBar::BorderedBar);
        bar.resize(100, 24);
        const QImage bordered = widgettesting::render(bar, ratio, Qt::magenta);
        EXPECT_EQ(
            bordered.pixelColor(int(50 * ratio), bordered.height() - 1), QColor(170, 170, 170))
            << ratio;
        // Row 12 is well away from the corners, so these two pixels test the side lines alone.
        EXPECT_EQ(bordered.pixelColor(0, int(12 * ratio)), QColor(170, 170, 170)) << ratio;
        EXPECT_EQ(bordered.pixelColor(bordered.width() - 1, int(12 * ratio)), QColor(170, 170, 170))
            << ratio;
    }
}

} // namespace
