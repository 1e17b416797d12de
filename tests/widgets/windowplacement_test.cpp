#include "widgets/windowplacement.h"

#include "platform/core/userdefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

// A new window takes the first free place, top to bottom and left to right, that lies wholly
// on the area; where none is left, it steps below and right of the others.
TEST(WindowPlacement, NewFramesTakeTheFirstFreePlace)
{
    const QRect area(0, 0, 1280, 800);
    const QSize frame(640, 500);
    const QRect palette(4, 32, 220, 360);
    // Far enough that the window behind keeps its title bar and menu bar in sight.
    const int step = vx::WindowFrame::cascadeStep({});
    const struct {
        const char *what;
        QList<QRect> others;
        QPoint expected;
    } cases[] = {
        { "alone: the top left corner", {}, { 0, 0 } },
        { "beside a palette at the left", { palette }, { 224, 0 } },
        { "below a document beside the palette", { palette, { 224, 0, 640, 300 } }, { 224, 300 } },
        { "below two side by side", { { 0, 0, 640, 300 }, { 640, 0, 640, 300 } }, { 0, 300 } },
        { "no room: a step below and right", { { 0, 0, 1280, 800 } }, { step, step } },
        { "off the area the others do not count", { { -700, 0, 640, 500 } }, { 0, 0 } },
    };
    for (const auto &c : cases) {
        const QPoint place = WindowPlacement::freePlace(frame, c.others, area);
        EXPECT_EQ(place, c.expected) << c.what;
        EXPECT_TRUE(area.contains(QRect(place, frame))) << c.what;
    }
    // Larger than the area: its top left corner, to be fitted by its owner.
    EXPECT_EQ(WindowPlacement::freePlace({ 2000, 900 }, { palette }, area), area.topLeft());
}

QString uniqueName()
{
    return QStringLiteral("Test") + QUuid::createUuid().toString(QUuid::Id128);
}

// Windows of the program shown one after another keep off each other where there is room; a
// frame kept on a larger screen comes back wholly on this one, where it was put.
TEST(WindowPlacement, ShownWindowsKeepOffEachOtherAndOnTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget first;
    QWidget second;
    for (QWidget *window : { &first, &second }) {
        window->resize(available.width() / 3, available.height() / 3);
        WindowPlacement::keep(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    EXPECT_FALSE(first.frameGeometry().intersects(second.frameGeometry()));
    for (QWidget *window : { &first, &second })
        EXPECT_TRUE(available.contains(window->frameGeometry()));

    const QString name = uniqueName();
    vx::UserDefaults::standard().setObject(
        vx::WindowFrame::toString({ available.x() + 40, available.bottom() - 40,
            available.width() * 2, available.height() / 2 }),
        vx::WindowFrame::key(name));
    QWidget kept;
    WindowPlacement::keep(&kept, name);
    kept.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&kept));
    EXPECT_TRUE(available.contains(kept.frameGeometry()));
    // Moved up and in, not taken to a free place: the person put it there.
    EXPECT_GE(kept.geometry().bottom(), available.bottom() - available.height() / 2 - 40);
    EXPECT_EQ(kept.geometry().height(), available.height() / 2);
}

} // namespace
