/*
 * Places views in containers and checks their frames, stacking order and visibility, then resizes
 * the containers to see the views follow. The resizing arithmetic is also tested directly on plain
 * rectangles, without widgets. The remaining tests cover a view that offers its keys to a
 * controller before its parent gets them, a toolbar that signals when it is hidden, and the text
 * logged for rectangles and sizes.
 */
#include "platform/core/log.h"
#include "widgets/autoresizing.h"
#include "widgets/notifyingtoolbar.h"
#include "widgets/viewplacement.h"

#include <QKeyEvent>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include "widgettesting.h"

#include <gtest/gtest.h>

namespace
{

// Lists the child widgets from bottom to top, the order in which Qt keeps a parent's children. The
// cast drops children that are not widgets.
QList<QWidget *> stacking(QWidget *container)
{
    QList<QWidget *> widgets;
    for (QObject *child : container->children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            widgets.append(widget);
    return widgets;
}

TEST(ViewPlacement, VariantsGiveTheirFrames)
{
    struct Case {
        const char *name;
        // One common signature hides that placeInView takes the view first while the other
        // functions take the container first.
        std::function<void(QWidget *, QWidget *)> place;
        QRect frame;
    };
    // Adjust type 1 fills the width, 2 the height and 3 both; a direction that is not filled
    // becomes 0 instead of keeping the view's 20. The adjust flag of this placeView does not widen
    // the frame, unlike that of PaneController::placeView.
    const Case cases[] = {
        { "placeView", [](QWidget *c, QWidget *v) { placeView(c, v); }, QRect(0, 0, 300, 200) },
        { "placeView adjust", [](QWidget *c, QWidget *v) { placeView(c, v, true); },
            QRect(0, 0, 300, 200) },
        { "placeInView", [](QWidget *c, QWidget *v) { placeInView(v, c); }, QRect(0, 0, 300, 200) },
        { "adjust type 0", [](QWidget *c, QWidget *v) { placeViewAdjustType(c, v, 0); },
            QRect(0, 0, 0, 0) },
        { "adjust type 1", [](QWidget *c, QWidget *v) { placeViewAdjustType(c, v, 1); },
            QRect(0, 0, 300, 0) },
        { "adjust type 2", [](QWidget *c, QWidget *v) { placeViewAdjustType(c, v, 2); },
            QRect(0, 0, 0, 200) },
        { "adjust type 3", [](QWidget *c, QWidget *v) { placeViewAdjustType(c, v, 3); },
            QRect(0, 0, 300, 200) },
    };
    for (const Case &c : cases) {
        QWidget container;
        container.resize(300, 200);
        // Shown before the placing, because Qt does not show a child that is added to an already
        // visible parent. The visibility check below therefore depends on the placing function.
        container.show();
        QWidget *view = new QWidget;
        // This frame matches none of the expected ones, so a call that left the geometry alone
        // would fail.
        view->setGeometry(7, 7, 20, 20);
        c.place(&container, view);
        EXPECT_EQ(view->parentWidget(), &container) << c.name;
        EXPECT_EQ(view->geometry(), c.frame) << c.name;
        EXPECT_TRUE(view->isVisible()) << c.name;
    }
}

TEST(ViewPlacement, PlacedPanesFollowTheirContainer)
{
    QWidget container;
    container.resize(300, 200);
    container.show();
    QWidget *pane = new QWidget;
    placeView(&container, pane);
    QWidget *corner = new QWidget;
    Autoresizing::setAutoresizingMask(corner, Autoresizing::MinXMargin | Autoresizing::MinYMargin);
    placeViewAdjustType(&container, corner, 0);
    // Set after the placing, which with type 0 leaves an empty frame. Only the left and top
    // margins are flexible, so they take all the growth: 280 + 100 = 380 and 180 + 50 = 230.
    corner->setGeometry(280, 180, 20, 20);
    container.resize(400, 250);
    EXPECT_EQ(pane->geometry(), QRect(0, 0, 400, 250));
    EXPECT_EQ(corner->geometry(), QRect(380, 230, 20, 20));
    // A container resized while hidden brings its panes along when it is shown.
    container.hide();
    container.resize(200, 100);
    container.show();
    EXPECT_EQ(pane->geometry(), QRect(0, 0, 200, 100));
    // An explicitly hidden pane stays hidden when placed.
    QWidget *hidden = new QWidget;
    hidden->hide();
    placeView(&container, hidden);
    EXPECT_FALSE(hidden->isVisible());
}

TEST(ViewPlacement, PositionedAboveOrBelowASibling)
{
    QWidget container;
    container.resize(100, 100);
    QWidget *a = new QWidget(&container);
    QWidget *b = new QWidget(&container);
    QWidget *above = new QWidget;
    placeViewPositioned(&container, above, PlacementOrder::Above, a);
    // Above means directly above the named sibling, not on top of everything, so b stays last.
    EXPECT_EQ(stacking(&container), (QList<QWidget *> { a, above, b }));
    QWidget *below = new QWidget;
    placeViewPositioned(&container, below, PlacementOrder::Below, a);
    EXPECT_EQ(stacking(&container), (QList<QWidget *> { below, a, above, b }));
    QWidget *top = new QWidget;
    placeViewPositioned(&container, top, PlacementOrder::Above, b);
    EXPECT_EQ(stacking(&container).last(), top);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 100, 100));
}

TEST(Autoresizing, FlexiblePartsShareTheChangeByTheirLengths)
{
    using namespace Autoresizing;
    const QSizeF from(100, 100), to(200, 160);
    // Only the size is flexible here, so it takes the whole change: 80 + 100 = 180 wide and 80 +
    // 60 = 140 high.
    EXPECT_EQ(resizedFrame(QRectF(10, 10, 80, 80), from, to, WidthSizable | HeightSizable),
        QRectF(10, 10, 180, 140));
    EXPECT_EQ(resizedFrame(QRectF(10, 10, 80, 80), from, to, NotSizable), QRectF(10, 10, 80, 80));
    // The two margins of 25 split the extra 100 evenly, moving the frame to 25 + 50 = 75. No
    // vertical flag is set, so the height stays 100.
    EXPECT_EQ(resizedFrame(QRectF(25, 0, 50, 100), from, to, MinXMargin | MaxXMargin),
        QRectF(75, 0, 50, 100));
    // The parts are 20, 60 and 20 long and receive 20, 60 and 20 of the extra 100, which gives a
    // left margin of 40 and a width of 120.
    EXPECT_EQ(
        resizedFrame(QRectF(20, 0, 60, 100), from, to, MinXMargin | WidthSizable | MaxXMargin),
        QRectF(40, 0, 120, 100));
    // Flexible parts that are all empty share equally.
    EXPECT_EQ(resizedFrame(QRectF(0, 0, 0, 100), from, to, MinXMargin | WidthSizable),
        QRectF(50, 0, 50, 100));
}

// A controller that takes Return and leaves every other key.
class ReturnController : public QObject
{
public:
    int returns = 0;

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return) {
            ++returns;
            // True marks the key as handled, which keeps it from the parent. For other keys the
            // base class returns false.
            return true;
        }
        return QObject::event(event);
    }
};

class KeyCountingParent : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

TEST(ControlledView, ControllerHandlesKeysBeforeTheParent)
{
    KeyCountingParent parent;
    ControlledView *view = new ControlledView(&parent);
    ReturnController controller;
    view->setViewController(&controller);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_A);
    EXPECT_EQ(controller.returns, 1);
    // Only A arrived here; Return ended at the controller.
    EXPECT_EQ(parent.keys, 1);
    view->setViewController(nullptr);
    QTest::keyClick(view, Qt::Key_Return);
    // With no controller set, Return goes to the parent as well.
    EXPECT_EQ(parent.keys, 2);
}

TEST(NotifyingToolbar, TellsWhenShownOrHidden)
{
    QMainWindow window;
    auto *toolbar = new NotifyingToolbar(&window);
    window.addToolBar(toolbar);
    window.show();
    // Created after the window is shown, so that the first appearance of the toolbar is not
    // counted.
    QSignalSpy spy(toolbar, &NotifyingToolbar::didChangeVisibleState);
    toolbar->toggleViewAction()->trigger();
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_EQ(spy.count(), 1);
}

TEST(Diagnostics, RectanglesAndSizesLogHeightBeforeWidth)
{
    // Has to exist before the calls whose output it collects.
    vx::LogCapture capture;
    RQLogRect(QRectF(1, 2, 30, 40), "frame");
    RQLogSize(QSizeF(30, 40));
    EXPECT_TRUE(capture.contains("frame : (x=1.000000,y=2.000000)(h=40.000000,w=30.000000)"));
    EXPECT_TRUE(capture.contains("(h=40.000000,w=30.000000)"));
}

} // namespace
