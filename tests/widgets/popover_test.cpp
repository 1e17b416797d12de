/*
 * Opens popovers on a real window and checks their position, overlay, window shape and closing.
 * Scene holds the window, the button pointed at, the content and the popover, and takes them down
 * in a fixed order; Recorder notes which delegate methods are called and in what order. Closing is
 * tried through a click on the overlay, the Escape key, performClose and close. The mapping of
 * edges to sides and the frame of a pop-up beside a control are tested as plain calculations.
 */
#include "platform/core/log.h"
#include "widgets/popover.h"

#include "widgettesting.h"

#include <QApplication>
#include <QPushButton>
#include <QRegion>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Records the closing calls in one list, so that a test can check their order as well as their
// presence.
struct Recorder : PopoverDelegate {
    // Left empty, this gives no answer, which is distinct from both allowing and refusing.
    std::optional<bool> allowClose;
    QStringList calls;

    std::optional<bool> popoverShouldClose(Popover *) override
    {
        calls.append("should");
        return allowClose;
    }
    void popoverWillClose(const vx::Notification &notification) override
    {
        calls.append(notification.name);
    }
    void popoverDidClose(const vx::Notification &notification) override
    {
        calls.append(notification.name);
    }
};

// A window with a button to point at and a content widget to show.
struct Scene {
    QWidget window;
    QPushButton *button = new QPushButton("Statistics", &window);
    // Has no parent at first; showing the popover moves it into the popover's window.
    QWidget *content = new QWidget;
    std::unique_ptr<Popover> popover { newPopover() };

    Scene()
    {
        window.resize(400, 300);
        button->setGeometry(100, 100, 80, 30);
        content->resize(120, 60);
        window.show();
        popover->setContentViewController(content);
    }

    ~Scene()
    {
        // The popover goes first, while its content still exists. Deletions it put off are then
        // carried out by hand, as no event loop runs here. The content comes last and is deleted
        // explicitly, which relies on the popover's window having released it; otherwise it would
        // be destroyed twice.
        popover.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete content;
    }

    // The default edge opens the popover below the button, which the position checks rely on.
    void show(int edge = Popover::MaxYEdge)
    {
        popover->showRelativeToRect(button->rect(), button, edge);
    }
};

TEST(Popover, PreferredEdgesMapToSides)
{
    EXPECT_EQ(Popover::sideForPreferredEdge(0), AttachedWindowLayout::Left);
    EXPECT_EQ(Popover::sideForPreferredEdge(1), AttachedWindowLayout::Above);
    EXPECT_EQ(Popover::sideForPreferredEdge(2), AttachedWindowLayout::Right);
    EXPECT_EQ(Popover::sideForPreferredEdge(3), AttachedWindowLayout::Below);
    // A number that names no edge falls back to below.
    EXPECT_EQ(Popover::sideForPreferredEdge(9), AttachedWindowLayout::Below);
}

// Without a compositor the popover's window is shaped to its outline, so the clear corners
// and the sides of the arrow are not drawn black; with one it is left clear.
TEST(Popover, ItsWindowIsShapedWhereNoCompositorShowsTheClearParts)
{
    Scene scene;
    scene.show();
    AttachedWindow *window = scene.popover->popupWindow();
    ASSERT_NE(window, nullptr);
    // The expected result depends on the system the test runs on, so it is asked for rather than
    // fixed. Where the window is not shaped there is no mask to examine and the test ends early.
    const bool shaped = !AttachedWindow::clearBackgroundShowsThrough();
    EXPECT_EQ(window->isShapedToOutline(), shaped);
    if (!shaped)
        return;
    const QRegion mask = window->mask();
    // Outside the outline (the corner, beside the arrow) is not the window; the middle is.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(window->width() - 1, 0)));
    EXPECT_TRUE(mask.contains(window->rect().center()));
}

// A pop-up beside a control: right of it and centred on it, flipped left where the right has no
// room, shifted up or down to stay on the screen.
TEST(Popover, APopUpBesideAControlStaysOnTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(200, 300);
    // In the first case the left edge is 100 + 20 = 120 and the top is 300 + 10 - 150 = 160. Near
    // the bottom the top would be 760 + 10 - 150 = 620, so it is pulled back to 800 - 300 = 500.
    // Near the right, 920 + 200 passes 1000, so the frame goes to 900 - 200 = 700.
    const struct {
        const char *what;
        QRect anchor;
        QRect expected;
    } cases[] = {
        { "room everywhere", { 100, 300, 20, 21 }, { 120, 160, 200, 300 } },
        { "near the bottom: shifted up", { 100, 760, 20, 21 }, { 120, 500, 200, 300 } },
        { "near the top: shifted down", { 100, 10, 20, 21 }, { 120, 0, 200, 300 } },
        { "near the right: flipped left", { 900, 300, 20, 21 }, { 700, 160, 200, 300 } },
        { "bottom right corner", { 960, 770, 20, 21 }, { 760, 500, 200, 300 } },
    };
    for (const auto &c : cases) {
        const QRect frame = popupFrameBeside(c.anchor, size, screen);
        EXPECT_EQ(frame, c.expected) << c.what;
        EXPECT_TRUE(screen.contains(frame)) << c.what;
    }
}

TEST(Popover, FactoryMakesATransientPopoverWithoutAnimation)
{
    std::unique_ptr<Popover> popover(newPopover());
    EXPECT_EQ(popover->behavior(), Popover::TransientBehavior);
    EXPECT_FALSE(popover->animates());
    EXPECT_FALSE(popover->isShown());
    // With no content set the size is empty rather than undefined.
    EXPECT_EQ(popover->contentSize(), QSize(0, 0));
}

TEST(Popover, ShowsTheContentBelowTheViewOverAnOverlay)
{
    Scene scene;
    scene.show();
    ASSERT_TRUE(scene.popover->isShown());
    AttachedWindow *window = scene.popover->popupWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->side(), AttachedWindowLayout::Below);
    EXPECT_EQ(scene.content->parentWidget(), window);
    EXPECT_EQ(window->viewMargin(), 5);
    EXPECT_EQ(window->arrowHeight(), 10);
    EXPECT_EQ(window->arrowBaseWidth(), 15);
    // The arrow's tip 20 points below the centre of the button.
    const QPoint anchor = scene.window.mapToGlobal(QPoint(140, 115));
    EXPECT_EQ(window->geometry().top(), anchor.y() + 20);
    // QRect::center rounds down. An even width of 130 around x runs from x - 65 to x + 64, so its
    // centre is reported as x - 1; an odd width gives x itself.
    EXPECT_EQ(window->geometry().center().x(), anchor.x() - (window->width() % 2 ? 0 : 1));
    QWidget *overlay = scene.popover->overlayWindow();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), &scene.window);
    EXPECT_EQ(overlay->geometry(), scene.window.rect());
    // The overlay lies over the button, so a click there reaches the overlay and can close the
    // popover instead of pressing the button.
    EXPECT_EQ(scene.window.childAt(QPoint(140, 115)), overlay);
    EXPECT_EQ(scene.popover->contentSize(), QSize(120, 60));
}

TEST(Popover, DelegateVetoKeepsItOpenButPerformCloseClosesAnyway)
{
    Scene scene;
    Recorder delegate;
    delegate.allowClose = false;
    scene.popover->setDelegate(&delegate);
    scene.show();
    QTest::mouseClick(scene.popover->overlayWindow(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(scene.popover->isShown());
    // After a refusal neither closing notification is sent.
    EXPECT_EQ(delegate.calls, QStringList { "should" });

    // Closes without asking: the list below still holds only the one "should" from the click. The
    // popover's window and the overlay are given up at once, and the two notifications arrive in
    // order.
    scene.popover->performClose();
    EXPECT_FALSE(scene.popover->isShown());
    EXPECT_EQ(scene.popover->popupWindow(), nullptr);
    EXPECT_EQ(scene.popover->overlayWindow(), nullptr);
    EXPECT_EQ(delegate.calls,
        (QStringList {
            "should", "NSPopoverWillCloseNotification", "NSPopoverDidCloseNotification" }));

    // Shown again, a click closes it once the delegate agrees.
    delegate.calls.clear();
    delegate.allowClose = true;
    scene.show();
    QTest::mouseClick(scene.popover->overlayWindow(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(scene.popover->isShown());
    EXPECT_EQ(delegate.calls.first(), "should");
}

TEST(Popover, EscapeClosesAndADelegateWithoutAnswersIsNotInTheWay)
{
    Scene scene;
    PopoverDelegate silent;
    scene.popover->setDelegate(&silent);
    scene.show();
    QTest::keyClick(scene.popover->popupWindow(), Qt::Key_Escape);
    EXPECT_FALSE(scene.popover->isShown());
    // Carries out any deletion still pending, so that the second showing proves the content was
    // not destroyed along with the old window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The content survives the window and can be shown again.
    scene.show();
    EXPECT_TRUE(scene.popover->isShown());
    EXPECT_EQ(scene.content->parentWidget(), scene.popover->popupWindow());
}

TEST(Popover, UnsupportedAndDoubledCallsAreLogged)
{
    Scene scene;
    vx::LogCapture capture;
    scene.popover->setContentSize(QSize(500, 500));
    EXPECT_TRUE(capture.contains("setContentSize is not currently supported"));
    // The request is only logged; the content keeps its own size.
    EXPECT_EQ(scene.content->size(), QSize(120, 60));
    scene.show();
    // The second call comes while the popover is open. It logs an error, and a single close
    // afterwards must still leave nothing shown.
    scene.show();
    EXPECT_TRUE(capture.contains("Error -- popupWindow should not be defined"));
    scene.popover->close();
    EXPECT_FALSE(scene.popover->isShown());
}

TEST(Popover, SnapshotOfAWindow)
{
    QWidget window;
    window.resize(50, 40);
    // No native window is needed for this, as the widget is never shown.
    EXPECT_EQ(Popover::imageOfWindow(&window).width(), 50);
    EXPECT_TRUE(Popover::imageOfWindow(nullptr).isNull());
}

} // namespace
