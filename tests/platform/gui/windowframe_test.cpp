#include "platform/gui/windowframe.h"

#include "platform/core/userdefaults.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vx;

namespace
{

QString uniqueName()
{
    return QStringLiteral("Test") + QUuid::createUuid().toString(QUuid::Id128);
}

TEST(WindowFrame, FittedFramesLieWhollyInTheRoomLeft)
{
    const QRect screen(0, 0, 1000, 800);
    const QMargins decorations(2, 30, 2, 2);
    const struct {
        QRect frame;
        QRect expected;
    } cases[] = {
        { { 100, 100, 400, 300 }, { 100, 100, 400, 300 } }, // already inside
        { { 100, 700, 400, 300 }, { 100, 498, 400, 300 } }, // below the bottom edge
        { { -50, 0, 400, 300 }, { 2, 30, 400, 300 } }, // left and above, under the title bar
        { { 300, 200, 1200, 850 }, { 2, 30, 996, 768 } }, // too big: shrunk, then moved in
    };
    for (const auto &c : cases) {
        const QRect result = WindowFrame::fitted(c.frame, screen, decorations);
        EXPECT_EQ(result, c.expected) << c.frame.x() << "," << c.frame.y();
        EXPECT_TRUE(screen.contains(result.marginsAdded(decorations)));
    }
    EXPECT_EQ(WindowFrame::fromString(WindowFrame::toString({ 1, 2, 3, 4 })), QRect(1, 2, 3, 4));
    for (const char *bad : { "", "1 2 3", "1 2 0 4", "a b c d" })
        EXPECT_FALSE(WindowFrame::fromString(QString::fromLatin1(bad))) << bad;
}

// New windows step down and right from the one furthest down, by a title bar and a menu bar so
// that the window behind keeps its menus in sight, and start again at the top left where the
// next step would leave the screen, skipping places taken.
TEST(WindowFrame, NewWindowsCascade)
{
    const QRect screen(0, 0, 1000, 800);
    const QMargins decorations(2, 30, 2, 2);
    const QRect window(0, 0, 400, 300);
    const int step = WindowFrame::cascadeStep(decorations);
    QMenuBar bar;
    bar.addMenu(QStringLiteral("File"));
    EXPECT_GE(step, decorations.top() + bar.sizeHint().height());
    EXPECT_GE(WindowFrame::cascadeStep({}), 24 + bar.sizeHint().height()) << "no decorations known";
    const struct {
        const char *what;
        QList<QRect> others;
        QPoint expected;
    } cases[] = {
        { "alone: where it is", {}, { 0, 0 } },
        { "after one", { { 100, 100, 400, 300 } }, { 100 + step, 100 + step } },
        { "after the one furthest down",
            { { 100 + step, 100 + step, 400, 300 }, { 100, 100, 400, 300 } },
            { 100 + 2 * step, 100 + 2 * step } },
        { "off the bottom: back to the top, one step across", { { 300, 480, 400, 300 } },
            { 2 + step, 30 } },
        { "the top taken too: the next place",
            { { 300, 480, 400, 300 }, { 2 + step, 30, 400, 300 } }, { 2 + 2 * step, 30 + step } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(WindowFrame::cascaded(window, c.others, screen, decorations), c.expected)
            << c.what;
}

// A window enlarged and closed opens again at its size, and a frame kept for a larger screen
// still opens wholly on this one.
TEST(WindowFrame, KeptFramesComeBackOnTheScreen)
{
    const QString name = uniqueName();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        QWidget window;
        window.resize(200, 150);
        WindowFrame::keep(&window, name);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(40, 60, 420, 310);
        QTest::qWait(20);
        window.close();
    }
    EXPECT_EQ(
        WindowFrame::fromString(UserDefaults::standard().stringForKey(WindowFrame::key(name))),
        QRect(40, 60, 420, 310));
    {
        QWidget window;
        window.resize(200, 150);
        WindowFrame::keep(&window, name);
        EXPECT_EQ(window.size(), QSize(420, 310));
        QWidget sized;
        WindowFrame::keep(&sized, name, WindowFrame::Kept::Size);
        EXPECT_EQ(sized.size(), QSize(420, 310));
    }

    UserDefaults::standard().setObject(WindowFrame::toString({ available.x() + 100,
                                           available.bottom() - 50, available.width() * 2, 400 }),
        WindowFrame::key(name));
    QWidget window;
    WindowFrame::keep(&window, name);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
}

} // namespace
