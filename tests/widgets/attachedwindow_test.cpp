#include "widgets/attachedwindow.h"

#include "widgettesting.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace attachedwindow_cases
{

namespace
{

    using namespace AttachedWindowLayout;

    TEST(AttachedWindowLayout, SideBelowAtAPoint)
    {
        const Metrics metrics; // margin 2, arrow height 16
        EXPECT_EQ(windowFrame(Below, QPointF(500, 500), QSizeF(100, 50), 0, metrics),
            QRectF(448, 430, 104, 70));
        EXPECT_EQ(viewFrame(Below, QSizeF(100, 50), metrics), QRectF(2, 2, 100, 50));
        // The arrow's room lies on the arrow's side; the view moves out of it.
        EXPECT_EQ(windowSize(Right, QSizeF(100, 50), metrics), QSizeF(120, 54));
        EXPECT_EQ(viewFrame(Right, QSizeF(100, 50), metrics), QRectF(18, 2, 100, 50));
        EXPECT_EQ(viewFrame(Above, QSizeF(100, 50), metrics), QRectF(2, 18, 100, 50));
        // End-placed arrows sit the arrow inset (half the base plus the corner) from the end.
        EXPECT_EQ(arrowInset(metrics), 18);
        EXPECT_EQ(windowOrigin(BelowExtendingRight, QPointF(500, 500), QSizeF(104, 70), 5, metrics),
            QPointF(482, 425));
        EXPECT_EQ(windowOrigin(LeftExtendingDown, QPointF(500, 500), QSizeF(120, 54), 5, metrics),
            QPointF(375, 464));
    }

    TEST(AttachedWindowLayout, AutomaticSideKeepsTheWindowOnTheScreen)
    {
        const Metrics metrics;
        const QRectF screen(0, 0, 1000, 800);
        const QSizeF view(100, 50);
        struct Case {
            QPointF point;
            int side;
        };
        const Case cases[] = {
            { { 500, 400 }, Below },
            { { 500, 30 }, Right },
            // Near the right edge too: left of the point.
            { { 950, 30 }, Left },
            // No room anywhere: below.
            { { 500, 30 }, Below },
            { { 20, 400 }, BelowExtendingRight },
            { { 990, 400 }, BelowExtendingLeft },
            { { 500, 790 }, Below },
        };
        for (size_t i = 0; i < std::size(cases); ++i) {
            const QRectF visible = i == 3 ? QRectF(450, 0, 100, 60) : screen;
            const int side = bestSide(cases[i].point, view, 0, visible, std::nullopt, metrics);
            EXPECT_EQ(side, cases[i].side) << i;
            EXPECT_GE(side, 0);
            EXPECT_LT(side, int(Automatic));
        }
    }

    // A window asked for on one side of its point goes to the other side when only that keeps it
    // on the screen, and is shifted along the screen's edges when neither side holds it whole.
    TEST(AttachedWindowLayout, FlipsOrShiftsOntoTheVisibleArea)
    {
        const Metrics metrics; // a 100 x 50 view makes a 104 x 70 window below or above
        const QRectF screen(0, 0, 1000, 800); // y grows upwards
        const QSizeF view(100, 50);
        struct Case {
            const char *name;
            int side;
            QPointF point;
            int expectedSide;
            QRectF expected;
        };
        const Case cases[] = {
            { "fits where asked", Below, { 500, 400 }, Below, QRectF(448, 310, 104, 70) },
            { "no room below: above", Below, { 500, 40 }, Above, QRectF(448, 60, 104, 70) },
            { "no room above: below", Above, { 500, 780 }, Below, QRectF(448, 690, 104, 70) },
            { "no room right: left", Right, { 980, 400 }, Left, QRectF(840, 373, 120, 54) },
            { "below, pushed in from the left edge", Below, { 10, 400 }, Below,
                QRectF(0, 310, 104, 70) },
            { "below, pushed in from the right edge", Below, { 995, 400 }, Below,
                QRectF(896, 310, 104, 70) },
        };
        for (const Case &c : cases) {
            int side = c.side;
            const QRectF frame = frameOnVisibleArea(side, c.point, view, 20, screen, metrics);
            EXPECT_EQ(side, c.expectedSide) << c.name;
            EXPECT_EQ(frame, c.expected) << c.name;
            EXPECT_TRUE(screen.contains(frame)) << c.name;
        }
        // Taller than the screen: its top edge stays on it.
        int side = Below;
        const QRectF tall
            = frameOnVisibleArea(side, QPointF(500, 400), QSizeF(100, 900), 20, screen, metrics);
        EXPECT_EQ(tall.y() + tall.height(), 800);
    }

    // The outline's point farthest out on the arrow's edge: the arrow's tip.
    QPointF arrowTip(const QPainterPath &path, Edge edge)
    {
        QPointF tip = path.elementAt(0);
        for (int i = 1; i < path.elementCount(); ++i) {
            const QPointF p = path.elementAt(i);
            const bool further = edge == Edge::Top ? p.y() > tip.y()
                : edge == Edge::Bottom             ? p.y() < tip.y()
                : edge == Edge::Right              ? p.x() > tip.x()
                                                   : p.x() < tip.x();
            if (further)
                tip = p;
        }
        return tip;
    }

    // A window shifted along the screen's edge still points at its point, as far as the straight
    // part of its edge lets the arrow go.
    TEST(AttachedWindowLayout, AShiftedWindowKeepsItsArrowOnThePoint)
    {
        const Metrics metrics; // corner 8, arrow base 20
        const QRectF screen(0, 0, 1000, 800);
        const QSizeF view(100, 50);
        struct Case {
            const char *name;
            int side;
            QPointF point;
            QPointF tip; // on the screen
        };
        const Case cases[] = {
            { "not shifted", Below, { 500, 400 }, { 500, 400 } },
            { "shifted right", Below, { 40, 400 }, { 40, 400 } },
            { "shifted left", Above, { 980, 400 }, { 980, 400 } },
            { "shifted up", Left, { 980, 20 }, { 980, 20 } },
            { "shifted down", Right, { 20, 775 }, { 20, 775 } },
            // Past the corner the arrow stops where the corner's curve begins: 8 + 20 / 2.
            { "at the corner", Below, { 4, 400 }, { 18, 400 } },
        };
        for (const Case &c : cases) {
            int side = c.side;
            const QRectF frame = frameOnVisibleArea(side, c.point, view, 0, screen, metrics);
            const QRectF unshifted = windowFrame(side, c.point, view, 0, metrics);
            const Edge edge = arrowEdge(side);
            const qreal shift = edge == Edge::Top || edge == Edge::Bottom
                ? unshifted.x() - frame.x()
                : unshifted.y() - frame.y();
            const QPointF tip = arrowTip(
                backgroundPath(side, viewFrame(side, view, metrics), metrics, shift), edge);
            EXPECT_EQ(frame.topLeft() + tip, c.tip) << c.name;
        }
    }

    // A window whose point is at the bottom of the screen, asked to open below it, opens above
    // it and wholly on the screen.
    TEST(AttachedWindow, StaysOnTheAvailableScreen)
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        const QRect available = screen->availableGeometry();
        auto *view = new QWidget;
        view->resize(300, available.height() / 2);
        const QPointF point(available.right() - 20, available.bottom() - 10);
        std::unique_ptr<AttachedWindow> window(
            AttachedWindow::attachedWindow(view, point, nullptr, Below, 20));
        window->show();
        EXPECT_EQ(window->side(), Above);
        EXPECT_TRUE(available.contains(window->geometry()));
        // Its content follows the side it went to: the arrow is at the bottom.
        EXPECT_EQ(view->geometry().y(), 2);
    }

    // Opened near the right edge of the screen, the window is shifted onto it and its arrow still
    // points at the spot it was opened for.
    TEST(AttachedWindow, PointsAtItsSpotWhenShiftedOntoTheScreen)
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        const QRect available = screen->availableGeometry();
        auto *view = new QWidget;
        view->resize(100, 50);
        const QPointF point(available.right() + 1 - 30, available.center().y());
        std::unique_ptr<AttachedWindow> window(
            AttachedWindow::attachedWindow(view, point, nullptr, Below, 0));
        window->show();
        ASSERT_TRUE(available.contains(window->geometry()));
        // In the window's own coordinates y grows downwards: the tip is the outline's top.
        const QPointF tip = arrowTip(window->backgroundPath(), Edge::Bottom);
        EXPECT_EQ(QPointF(window->geometry().topLeft()) + tip, point);
    }

    TEST(AttachedWindowLayout, OutlineCarriesTheArrowOnlyWhenAsked)
    {
        Metrics metrics;
        const QRectF view = viewFrame(Below, QSizeF(100, 50), metrics);
        const QPainterPath withArrow = backgroundPath(Below, view, metrics);
        // The tip reaches the top of the window, in the middle.
        EXPECT_EQ(withArrow.boundingRect(), QRectF(0, 0, 104, 70));
        metrics.hasArrow = false;
        const QPainterPath plain = backgroundPath(Below, view, metrics);
        EXPECT_EQ(plain.boundingRect(), QRectF(0, 0, 104, 54));
        EXPECT_EQ(windowSize(Below, QSizeF(100, 50), metrics), QSizeF(104, 70));
    }

    TEST(AttachedWindow, NullViewGivesNoWindow)
    {
        EXPECT_EQ(AttachedWindow::attachedWindow(nullptr, QPointF(10, 10)), nullptr);
    }

    TEST(AttachedWindow, SettersKeepTheirLimits)
    {
        auto *view = new QWidget;
        view->resize(100, 50);
        std::unique_ptr<AttachedWindow> window(
            AttachedWindow::attachedWindow(view, QPointF(300, 300), nullptr, Below));
        ASSERT_TRUE(window);
        window->setBorderWidth(10);
        EXPECT_EQ(window->borderWidth(), 2);
        window->setCornerRadius(-3);
        EXPECT_EQ(window->cornerRadius(), 0);
        // Half of what the shorter side and the margins leave beside the arrow: (4 + 50 - 20) / 2.
        window->setCornerRadius(100);
        EXPECT_EQ(window->cornerRadius(), 17);
        window->setViewMargin(-5);
        EXPECT_EQ(window->viewMargin(), 0);
        window->setHasArrow(0.7);
        EXPECT_EQ(window->hasArrow(), 0.0);
        window->setDrawsRoundCornerBesideArrow(2.5);
        EXPECT_EQ(window->drawsRoundCornerBesideArrow(), 1.0);
    }

    TEST(AttachedWindow, SnapsBackToItsPlaceWhenResized)
    {
        auto *view = new QWidget;
        view->resize(100, 50);
        const QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        const QPointF point = QRectF(screen->availableGeometry()).center();
        std::unique_ptr<AttachedWindow> window(AttachedWindow::attachedWindow(view, point));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->side(), Below);
        window->show();
        // Below the point, the arrow's tip on it: the window's top edge at the point.
        const QRect expected(int(point.x()) - 52, int(point.y()), 104, 70);
        EXPECT_EQ(window->geometry(), expected);
        EXPECT_EQ(view->parentWidget(), window.get());
        EXPECT_EQ(view->geometry(), QRect(2, 18, 100, 50));
        window->resize(300, 300);
        EXPECT_EQ(window->geometry(), expected);
    }

    TEST(AttachedWindow, DrawsItsFillBorderAndArrow)
    {
        auto *view = new QWidget;
        view->resize(100, 50);
        std::unique_ptr<AttachedWindow> window(
            AttachedWindow::attachedWindow(view, QPointF(300, 300), nullptr, Below));
        window->setBackgroundColor(Qt::blue);
        window->setBorderColor(Qt::red);
        for (qreal ratio : { 1.0, 2.0 }) {
            const QImage image = widgettesting::render(*window, ratio, Qt::transparent);
            EXPECT_EQ(image.pixelColor(QPoint(50, 40) * ratio), QColor(Qt::blue)) << ratio;
            // The border's inner half along the bottom edge.
            EXPECT_EQ(image.pixelColor(QPoint(50, 69) * ratio), QColor(Qt::red)) << ratio;
            // Beside the arrow above the outline there is nothing; in the arrow there is.
            EXPECT_EQ(image.pixelColor(QPoint(10, 8) * ratio).alpha(), 0) << ratio;
            EXPECT_GT(image.pixelColor(QPoint(52, 10) * ratio).alpha(), 0) << ratio;
        }
    }

} // namespace

} // namespace attachedwindow_cases
