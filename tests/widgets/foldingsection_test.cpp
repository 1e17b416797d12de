/*
 * Folds and unfolds sections of a window and checks what a user or calling code would notice:
 * size, child visibility and order, keyboard focus, log lines, archived values and painted pixels.
 * The views are driven directly through their hide, show and toggle calls, and the result is read
 * back after each step. A view remembers its full height, its children and its resizing mask
 * across a fold, so most tests run a hide and show pair and compare both ends. Each test builds
 * its own views, and the children belong to them.
 */
#include "platform/core/keyedarchiver.h"
#include "platform/core/log.h"
#include "widgets/autoresizing.h"
#include "widgets/foldingsection.h"

#include "widgettesting.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace
{

// QObject keeps children in stacking order, lowest first, and appends a newly parented widget at
// the end. The list therefore shows the order in which children were put back. The cast drops
// children that are not widgets, such as layouts.
QList<QWidget *> childWidgets(QWidget *parent)
{
    QList<QWidget *> widgets;
    for (QObject *child : parent->children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            widgets.append(widget);
    return widgets;
}

TEST(DisclosableView, ToggleTwiceBringsTheSameChildrenBackInReverseStacking)
{
    CollapsibleView view(QRect(0, 0, 200, 120));
    QWidget *a = new QWidget(&view);
    QWidget *b = new QWidget(&view);
    QWidget *hiddenBefore = new QWidget(&view);
    // An explicit hide() has to survive the round trip, while a and b become visible just by being
    // shown with their parent.
    hiddenBefore->hide();
    view.show();

    view.toggleDisclosure();
    EXPECT_FALSE(view.isShown());
    // No hidden height was set, so the folded view shrinks to 0.
    EXPECT_EQ(view.height(), 0);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(view.sizeBeforeHidden(), QSize(200, 120));

    view.toggleDisclosure();
    EXPECT_TRUE(view.isShown());
    EXPECT_EQ(view.height(), 120);
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(hiddenBefore->isVisible());
    // The children were created as a, b, hiddenBefore, so one round trip reverses the list.
    EXPECT_EQ(childWidgets(&view), (QList<QWidget *> { hiddenBefore, b, a }));
}

TEST(DisclosableView, HidingOrShowingTwiceChangesNothing)
{
    CollapsibleView view(QRect(0, 0, 100, 80));
    view.setHiddenHeight(20);
    view.setIsShown(false);
    // A repeated hide must not take the folded height of 20 for the full one, or showing would
    // stop at 20 instead of 80.
    view.setIsShown(false);
    EXPECT_EQ(view.height(), 20);
    view.setIsShown(true);
    view.setIsShown(true);
    EXPECT_EQ(view.height(), 80);
    // Resizing the shown section leaves the full height as it was.
    view.resize(100, 90);
    view.setIsShown(false);
    // Folding subtracts a difference instead of setting the hidden height: 80 - 20 = 60 is taken
    // away, and 90 - 60 leaves 30.
    EXPECT_EQ(view.height(), 30);
    EXPECT_EQ(view.originalHeight(), 80);
}

TEST(DisclosableView, MisusedSubviewHandlingIsLoggedAndChangesNothing)
{
    FoldingSection view(QRect(0, 0, 100, 50));
    QWidget *child = new QWidget(&view);
    view.show();
    vx::LogCapture capture;
    // Nothing has been hidden yet, so there is no list of children to restore from.
    view.restoreSubviews();
    EXPECT_TRUE(
        capture.contains("-[SNDisclosableView restoreSubviews]: hiddenSubviews array is nil"));
    EXPECT_TRUE(child->isVisible());
    view.hideContents();
    view.removeSubviews();
    EXPECT_TRUE(capture.contains(
        "-[SNDisclosableView removeSubviews]: should have no hidden subviews yet"));
    // The refused second removal must leave the stored list alone, otherwise the child could not
    // come back here.
    view.showContents();
    EXPECT_TRUE(child->isVisible());
    // The plain view leaves its height to whoever handles the change.
    EXPECT_EQ(view.height(), 50);
}

TEST(DisclosableView, TabGoesAroundTheFoldedSection)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *section = new FoldingSection(&window);
    auto *inside = new QLineEdit(section);
    auto *after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(section);
    layout->addWidget(after);
    window.show();
    // Keyboard focus is given only inside the active window, so activation has to come before
    // setFocus().
    QApplication::setActiveWindow(&window);
    before->setFocus();
    ASSERT_TRUE(before->hasFocus());

    section->hideContents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    // Focus sits on the last field after the first Tab, so it goes back to the start before the
    // same step is tried with the section open.
    before->setFocus();
    section->showContents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(inside->hasFocus());
}

TEST(DisclosableView, ChildrenFitTheWidthTheSectionHasWhenShownAgain)
{
    CollapsibleView view(QRect(0, 0, 100, 60));
    QWidget *fill = new QWidget(&view);
    fill->setGeometry(10, 10, 80, 40);
    QWidget *fixed = new QWidget(&view);
    fixed->setGeometry(0, 0, 10, 10);
    Autoresizing::setAutoresizingMask(fixed, Autoresizing::MinXMargin);
    view.hideContents();
    // Widening the view while it is folded must not touch the children; they catch up with the new
    // width when they are put back.
    view.resize(200, view.height());
    EXPECT_EQ(fill->geometry(), QRect(10, 10, 80, 40));
    view.showContents();
    // The view grew by 100. Without a mask of its own, fill takes that as width, 80 + 100 = 180,
    // while the flexible left margin moves fixed from x 0 to 100.
    EXPECT_EQ(fill->geometry(), QRect(10, 10, 180, 40));
    EXPECT_EQ(fixed->geometry(), QRect(100, 0, 10, 10));
}

TEST(DisclosableView, HideableViewStopsFollowingItsContainerWhileHidden)
{
    HideableView view;
    Autoresizing::setAutoresizingMask(&view, Autoresizing::WidthSizable);
    view.setOriginalHeight(40);
    view.hideContents();
    // With an empty mask a resize of the container cannot stretch the folded view. The earlier
    // mask must be kept aside for showContents().
    EXPECT_EQ(Autoresizing::autoresizingMask(&view), 0u);
    view.showContents();
    EXPECT_EQ(Autoresizing::autoresizingMask(&view), unsigned(Autoresizing::WidthSizable));
}

TEST(DisclosableView, DecodedViewStartsShownWithItsArchivedHiddenHeight)
{
    FoldingSection original(QRect(0, 0, 50, 70));
    original.setHiddenHeight(12.5);
    vx::KeyedArchiver archiver;
    original.encode(archiver);
    vx::KeyedUnarchiver unarchiver(archiver.propertyList());

    FoldingSection view(QRect(0, 0, 50, 90));
    view.resize(50, 70);
    view.decode(unarchiver);
    EXPECT_TRUE(view.isShown());
    EXPECT_EQ(view.hiddenHeight(), 12.5);
    // The view was built 90 high, yet after the resize and decode its full height is 70.
    EXPECT_EQ(view.originalHeight(), 70);
}

TEST(DisclosableView, CollapsableBackgroundIsAGradientBetweenBorderLines)
{
    CollapsibleView view(QRect(0, 0, 30, 30));
    GradientBackground look = view.background();
    look.topBorderColor = Qt::red;
    look.bottomBorderColor = Qt::blue;
    view.setBackground(look);
    for (qreal ratio : { 1.0, 2.0 }) {
        const QImage image = widgettesting::render(view, ratio);
        const int x = image.width() / 2;
        EXPECT_EQ(image.pixelColor(x, 0), QColor(Qt::red));
        // Border lines are one logical pixel thick, so at ratio 2 both device rows 0 and 1 must be
        // red.
        EXPECT_EQ(image.pixelColor(x, int(ratio) - 1), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(x, image.height() - 1), QColor(Qt::blue));
        // Samples just inside the border: row 2 at ratio 1, row 4 at ratio 2, and the mirrored row
        // at the bottom.
        const QColor top = image.pixelColor(x, int(2 * ratio));
        const QColor bottom = image.pixelColor(x, image.height() - int(2 * ratio) - 1);
        EXPECT_GT(top.red(), bottom.red());
        EXPECT_TRUE(widgettesting::near(top, QColor(0xf7, 0xf7, 0xf7), 12))
            << top.name().toStdString();
    }
    look.useGradient = false;
    look.startColor = Qt::green;
    view.setBackground(look);
    const QImage flat = widgettesting::render(view);
    // Without the gradient the start colour covers the border row as well.
    EXPECT_EQ(flat.pixelColor(15, 0), QColor(Qt::green));
}

} // namespace
