/*
 * Tests fading, window levels, dragging, shaping and focus on real windows. The fade tests do not
 * wait for the timer but call the step functions themselves, so that opacity and state can be
 * checked after each step. They follow a fade to its end, its replacement by another, a level
 * change made of a fade out and a fade in, and the deletion of a window while it fades.
 */
#include "widgets/windows.h"

#include "widgets/attachedwindow.h"

#include <QPointer>
#include <QTimer>

#include "widgettesting.h"

#include <gtest/gtest.h>

namespace
{

// Runs the steps of a running fade-in to its end (20 at most); answers how many it took.
int stepsToFinishFadeIn(QWidget &window)
{
    // The bound keeps a fade that does not finish from hanging the test.
    int steps = 0;
    while (UKFade::isFading(&window) && steps < 20) {
        UKFade::fadeInOneStep(&window);
        ++steps;
    }
    return steps;
}

TEST(WindowFade, QuarterSecondFadeInTakesThreeSteps)
{
    QWidget window;
    UKFade::fadeInWithDuration(&window, 0.25);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowOpacity(), 0.0);
    ASSERT_TRUE(UKFade::isFading(&window));
    // One step is the 0.1 s interval divided by the duration: 0.1 / 0.25 = 0.4. The third step
    // would reach 1.2 and is held at 1.0.
    EXPECT_DOUBLE_EQ(UKFade::stepSize(&window), 0.4);
    ASSERT_NE(UKFade::fadeTimer(&window), nullptr);
    EXPECT_EQ(UKFade::fadeTimer(&window)->interval(), 100);
    const double expected[] = { 0.4, 0.8, 1.0 };
    for (double alpha : expected) {
        UKFade::fadeInOneStep(&window);
        // Qt keeps a widget's opacity in 255 levels of about 0.004 each, hence the tolerance.
        EXPECT_NEAR(window.windowOpacity(), alpha, 0.005);
    }
    EXPECT_FALSE(UKFade::isFading(&window));
}

TEST(WindowFade, OneSecondTakesTenSteps)
{
    QWidget window;
    UKFade::fadeInWithDuration(&window, 1.0);
    // 0.1 has no exact binary form, yet the rounding must not lead to an eleventh step.
    EXPECT_EQ(stepsToFinishFadeIn(window), 10);
    EXPECT_EQ(window.windowOpacity(), 1.0);
}

TEST(WindowFade, FadedOutWindowIsHiddenAndOpaqueAgain)
{
    QWidget window;
    window.show();
    UKFade::fadeOutWithDuration(&window, 0.25);
    UKFade::fadeOutOneStep(&window);
    EXPECT_NEAR(window.windowOpacity(), 0.6, 0.005);
    // The opacity goes from 0.6 to 0.2, and the next step reaches the end and hides the window.
    // Opacity is then put back to 1, or a later plain show() would bring up an invisible window.
    UKFade::fadeOutOneStep(&window);
    UKFade::fadeOutOneStep(&window);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowOpacity(), 1.0);
    EXPECT_FALSE(UKFade::isFading(&window));
    window.show();
    EXPECT_EQ(window.windowOpacity(), 1.0);
}

TEST(WindowFade, FadeOutTakesOverFromARunningFadeIn)
{
    QWidget window;
    UKFade::fadeInWithDuration(&window, 1.0);
    // A QPointer turns null if the timer is deleted, so the check below accepts a timer that is
    // either deleted or stopped.
    QPointer<QTimer> fadeIn = UKFade::fadeTimer(&window);
    UKFade::fadeInOneStep(&window);
    UKFade::fadeOutWithDuration(&window, 0.5);
    EXPECT_NE(UKFade::fadeTimer(&window), fadeIn);
    EXPECT_TRUE(!fadeIn || !fadeIn->isActive());
    EXPECT_DOUBLE_EQ(UKFade::stepSize(&window), 0.2);
    UKFade::fadeOutOneStep(&window);
    // The fade-out counts from full opacity, 1.0 - 0.2, and not from the 0.1 that the fade-in had
    // reached.
    EXPECT_NEAR(window.windowOpacity(), 0.8, 0.005);
}

TEST(WindowFade, LevelChangeHappensAtOpacityZeroHalfway)
{
    QWidget window;
    window.show();
    // Each half gets 1 s, so a step is 0.1 / 1.0 and the window is clear after ten. After nine the
    // level must still be the old one.
    UKFade::fadeToLevel(&window, WindowLevel::Floating, 2.0);
    EXPECT_DOUBLE_EQ(UKFade::stepSize(&window), 0.1);
    for (int step = 0; step < 9; ++step)
        UKFade::fadeOutOneStep(&window);
    EXPECT_EQ(WindowLevel::windowLevel(&window), WindowLevel::Normal);
    UKFade::fadeOutOneStep(&window);
    EXPECT_EQ(WindowLevel::windowLevel(&window), WindowLevel::Floating);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a widget when its window flags are set, so this checks that the window is showing
    // after the change.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowOpacity(), 0.0);
    ASSERT_TRUE(UKFade::isFading(&window));
    EXPECT_EQ(stepsToFinishFadeIn(window), 10);
    EXPECT_EQ(window.windowOpacity(), 1.0);
}

TEST(WindowFade, DestroyedWindowLeavesNoState)
{
    auto *window = new QWidget;
    UKFade::fadeInWithDuration(window, 1.0);
    // No object is behind this address after the deletion, so the query must work from the pointer
    // value alone.
    const QWidget *address = window;
    delete window;
    EXPECT_FALSE(UKFade::isFading(address));
}

TEST(TransparentWindow, DragStopsBelowTheTopOfTheAvailableArea)
{
    // The origin is the mouse position less the grab offset. In the second call 30 - 20 = 10 lies
    // above the top limit and becomes 24.
    EXPECT_EQ(
        TransparentWindow::draggedOrigin(QPointF(300, 200), QPointF(10, 20), 24), QPoint(290, 180));
    EXPECT_EQ(
        TransparentWindow::draggedOrigin(QPointF(300, 30), QPointF(10, 20), 24), QPoint(290, 24));
    TransparentWindow window;
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(WindowLevel::windowLevel(&window), WindowLevel::Status);
}

// Without a compositor the heads-up window is shaped to its rounded body, so the clear corners
// are not drawn black; with one it is left clear.
TEST(TransparentWindow, IsShapedToItsBodyWhereNoCompositorShowsTheClearParts)
{
    TransparentWindow window;
    auto *body = new RoundedView(&window);
    window.resize(200, 120);
    body->setGeometry(0, 0, 200, 120);
    window.show();
    const QRegion mask = window.mask();
    // The environment decides which half of the test runs; with a compositor there must be no mask
    // at all.
    if (AttachedWindow::clearBackgroundShowsThrough()) {
        EXPECT_TRUE(mask.isEmpty());
        return;
    }
    // Outside the rounded corners is not the window; the middle and the edges' middles are.
    for (const QPoint corner : { QPoint(0, 0), QPoint(199, 0), QPoint(0, 119), QPoint(199, 119) })
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    EXPECT_TRUE(mask.contains(QPoint(100, 60)));
    EXPECT_TRUE(mask.contains(QPoint(100, 1)));
    // The shape follows the body when it grows with the window.
    window.resize(300, 160);
    // (250, 80) lies outside the former 200 by 120 shape, so it passes only if the mask was
    // rebuilt.
    body->setGeometry(0, 0, 300, 160);
    EXPECT_TRUE(window.mask().contains(QPoint(250, 80)));
    EXPECT_FALSE(window.mask().contains(QPoint(299, 159)));
}

TEST(NonActivatingPanel, NeverTakesTheFocus)
{
    NonActivatingPanel panel;
    // The flag concerns focus given by the window system; the attribute keeps show() from
    // activating the panel.
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(panel.canBecomeKeyWindow());
}

} // namespace
