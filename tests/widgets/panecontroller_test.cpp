/*
 * Checks that a pane controller makes its view once, keeps the view's size as text in the defaults
 * and places views in a container. The size test runs as one sequence on a single defaults object,
 * each step building on the size stored or set before it.
 */
#include "platform/core/userdefaults.h"
#include "widgets/panecontroller.h"

#include <QTemporaryDir>

#include "widgettesting.h"

#include <gtest/gtest.h>

namespace
{

// Supplies a view of known size and counts how often it is asked to make one.
class SizedPane : public PaneController
{
public:
    using PaneController::PaneController;
    int loads = 0;

protected:
    QWidget *loadView() override
    {
        ++loads;
        auto *view = new QWidget;
        view->resize(320, 240);
        return view;
    }
};

TEST(PaneController, RemembersItsViewSizeUnderTheNibName)
{
    // Declared before the pane, which is given only its address, so that it outlives the pane.
    vx::UserDefaults defaults(QStringLiteral("ceviewcontroller-test"));
    SizedPane pane(QStringLiteral("PaneView"));
    pane.setDefaults(&defaults);
    EXPECT_EQ(pane.autoSaveName(), QStringLiteral("PaneView"));

    // Nothing stored: the view's own size, and the view is made once.
    EXPECT_EQ(pane.loadFrameSize(), QSize(320, 240));
    EXPECT_EQ(pane.view(), pane.view());
    EXPECT_EQ(pane.loads, 1);

    pane.view()->resize(500, 410);
    pane.saveFrameSize();
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("PaneViewSize")), QStringLiteral("{500, 410}"));
    pane.view()->resize(10, 10);
    // The stored size wins over the view's present 10 by 10.
    EXPECT_EQ(pane.loadFrameSize(), QSize(500, 410));

    // Something that is no size is ignored.
    defaults.setObject(QStringLiteral("wide"), QStringLiteral("PaneViewSize"));
    // Text that does not parse falls back to the view's current size, not to the 320 by 240 it was
    // made with.
    EXPECT_EQ(pane.loadFrameSize(), QSize(10, 10));
}

TEST(PaneController, SizeTextsReadBack)
{
    // QSize holds whole numbers, so 612.5 is rounded up to 613.
    EXPECT_EQ(PaneController::sizeFromString(QStringLiteral("{612.5, 400}")), QSize(613, 400));
    EXPECT_FALSE(PaneController::sizeFromString(QStringLiteral("{1, 2, 3}")).isValid());
    EXPECT_FALSE(PaneController::sizeFromString(QString()).isValid());
}

TEST(PaneController, PaneWithoutViewAnswersNone)
{
    PaneController bare;
    EXPECT_EQ(bare.view(), nullptr);
    // The view was asked for just before, and a null result still counts as loaded.
    EXPECT_TRUE(bare.isViewLoaded());
}

TEST(PaneController, PlacedViewFillsItsContainerAndAdjustWidensByOnePoint)
{
    QWidget container;
    container.resize(300, 200);
    auto *plain = new QWidget;
    auto *adjusted = new QWidget;
    PaneController::placeView(plain, &container);
    PaneController::placeView(adjusted, &container, true);
    EXPECT_EQ(plain->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(adjusted->geometry(), QRect(0, 0, 301, 200));
    EXPECT_EQ(adjusted->parentWidget(), &container);

    // Both follow the container.
    container.show();
    container.resize(400, 250);
    EXPECT_EQ(plain->geometry(), QRect(0, 0, 400, 250));
    EXPECT_EQ(adjusted->geometry(), QRect(0, 0, 401, 250));
}

} // namespace
