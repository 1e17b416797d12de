/*
 * Sizes small widgets, renders them to images and compares single pixels with expected colours.
 * Sample points in the message view tests come from the view's own box, so layout and painting are
 * checked against each other. Colours are compared exactly where the fill is plain, and with a
 * tolerance where blending or a gradient can shift a channel by a few levels. The last two tests
 * use simulated mouse presses and child lookup instead of rendered images.
 */
#include "widgets/gradientviews.h"
#include "widgets/messageviews.h"

#include "widgets/tableviews.h"

#include "widgettesting.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Dark grey at alpha 0.5 over white.
const QColor BoxOverWhite(170, 170, 170);

TEST(UserMessageView, FilledBoxSitsInTheMiddleWithWhiteText)
{
    UserMessageView view;
    view.resize(300, 200);
    view.setMessage("Nothing here");
    view.setStyle(UserMessageView::FilledBox);
    const QRectF box = view.messageBoxRect();
    EXPECT_DOUBLE_EQ(box.center().x(), 150);
    EXPECT_DOUBLE_EQ(box.center().y(), 100);
    // The box is in logical points while the image is in device pixels, so at ratio 2 each sample
    // point has to be multiplied before it is read.
    for (qreal ratio : { 1.0, 2.0 }) {
        const QImage image = widgettesting::render(view, ratio);
        // Inside the box, left of the text (the box is 40 points wider on each side).
        const QPoint inside = (QPointF(box.left() + 20, box.center().y()) * ratio).toPoint();
        // The tolerance absorbs rounding in the half-transparent blend: a channel of 85 over 255
        // comes out near 170.
        EXPECT_TRUE(widgettesting::near(image.pixelColor(inside), BoxOverWhite, 3)) << ratio;
        EXPECT_EQ(image.pixelColor(QPoint(5, 5) * ratio), QColor(Qt::white)) << ratio;
        // Somewhere in the text's row the white text shows.
        bool whiteText = false;
        // The scan leaves out the 40 points of padding on each side and stays within the box, so
        // the white page around it cannot count as text. One white pixel is enough, because the
        // glyph shapes depend on the font.
        for (int x = int(box.left() + 40); x < int(box.right() - 40); ++x)
            for (int y = int(box.top() + 3); y < int(box.bottom()); ++y)
                whiteText
                    = whiteText || image.pixelColor(QPoint(x, y) * ratio) == QColor(Qt::white);
        EXPECT_TRUE(whiteText) << ratio;
    }
}

TEST(UserMessageView, DashedOutlineLeavesTheInsideClear)
{
    UserMessageView view;
    view.resize(300, 200);
    view.setMessage("Nothing here");
    const QRectF box = view.messageBoxRect();
    const QImage image = widgettesting::render(view);
    EXPECT_EQ(
        image.pixelColor(QPointF(box.left() + 20, box.center().y()).toPoint()), QColor(Qt::white));
    // The first dash starts at the top edge's middle and runs to the left.
    const QColor dash = image.pixelColor(QPointF(box.center().x() - 5, box.top()).toPoint());
    EXPECT_TRUE(widgettesting::near(dash, BoxOverWhite, 20)) << dash.name().toStdString();
}

TEST(UserMessageView, OtherStylesDrawOnlyTheText)
{
    UserMessageView view;
    view.resize(300, 200);
    view.setMessage("Nothing here");
    view.setStyle(2);
    const QRectF box = view.messageBoxRect();
    // On black, a half-transparent grey fill or dash would lighten the sampled pixels, so exact
    // black inside the box and on its top edge shows that neither was drawn.
    const QImage image = widgettesting::render(view, 1, Qt::black);
    EXPECT_EQ(
        image.pixelColor(QPointF(box.left() + 20, box.center().y()).toPoint()), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(QPointF(box.center().x(), box.top()).toPoint()), QColor(Qt::black));
}

TEST(UserMessageView, BoxIsEightyByTenPointsLargerThanTheText)
{
    UserMessageView view;
    view.resize(100, 50);
    view.setMessage(QString());
    // Empty text leaves only the padding, 80 by 10, centred in 100 by 50: (100 - 80) / 2 = 10 and
    // (50 - 10) / 2 = 20.
    EXPECT_EQ(view.messageBoxRect(), QRectF(10, 20, 80, 10));
    // Too wide for the view: still centred, reaching beyond both sides.
    view.setMessage(QString(60, QLatin1Char('W')));
    const QRectF box = view.messageBoxRect();
    EXPECT_LT(box.left(), 0);
    EXPECT_GT(box.right(), 100);
    EXPECT_DOUBLE_EQ(box.center().x(), 50);
    // By default it says there is no selection.
    EXPECT_EQ(UserMessageView().message(), "There is no selection.");
}

TEST(DropZoneView, OutlineIsInsetByFivePoints)
{
    DropZoneView view;
    view.resize(120, 80);
    // Five points come off each side, so 120 by 80 leaves 110 by 70.
    EXPECT_EQ(view.emptyPath().boundingRect(), QRectF(5, 5, 110, 70));
    const QImage image = widgettesting::render(view);
    EXPECT_EQ(image.pixelColor(60, 40), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(60, 5), QColor(Qt::white));
}

TEST(GradientViews, BandsDrawTheirBorderAndAltColours)
{
    GradientView band;
    band.resize(20, 20);
    GradientBackground look = band.background();
    look.bottomBorderColor = Qt::red;
    band.setBackground(look);
    QImage image = widgettesting::render(band);
    // Row 19 is the last of 20, so the border has to lie inside the view.
    EXPECT_EQ(image.pixelColor(10, 19), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(10, 0), QColor(0x55, 0x55, 0x55));

    AltGradientView alt;
    alt.resize(20, 100);
    look = alt.background();
    // With the border on, row 99 would show its colour instead of the end of the gradient.
    look.bottomBorder = false;
    alt.setBackground(look);
    image = widgettesting::render(alt);
    // A pixel's centre lies half a point inside the gradient, so the end rows may differ slightly
    // from the end colours.
    EXPECT_TRUE(widgettesting::near(image.pixelColor(10, 99), QColor(0xde, 0xde, 0xde), 2));
    EXPECT_TRUE(widgettesting::near(image.pixelColor(10, 0), QColor(0xce, 0xce, 0xce), 2));

    FillTestView test;
    test.resize(4, 4);
    EXPECT_EQ(widgettesting::render(test).pixelColor(2, 2), QColor(Qt::red));
}

TEST(TemplateButton, PressedLookIsTheHighlightedImage)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // A single opaque pixel on a clear image shows both effects of highlighting: this pixel must
    // change while the clear ones stay clear.
    image.setPixelColor(8, 8, Qt::white);
    TemplateButton button;
    button.setImage(image);
    button.show();
    // Reads the icon anew on each call, since pressing and releasing change it and a stored image
    // would go stale.
    auto shown = [&] { return button.icon().pixmap(QSize(16, 16)).toImage(); };
    EXPECT_EQ(shown().pixelColor(8, 8), QColor(Qt::white));
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(shown().pixelColor(8, 8), button.alternateImage().pixelColor(8, 8));
    // Without this the comparison above would also pass if the alternate image were the same as
    // the normal one.
    EXPECT_NE(shown().pixelColor(8, 8), QColor(Qt::white));
    EXPECT_EQ(shown().pixelColor(0, 0).alpha(), 0);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(shown().pixelColor(8, 8), QColor(Qt::white));
}

TEST(NonClickTextField, ClicksGoToWhatLiesBehind)
{
    QWidget window;
    window.resize(100, 100);
    auto *button = new QPushButton(&window);
    button->setGeometry(0, 0, 100, 100);
    auto *label = new NonClickTextField("over the button", &window);
    label->setGeometry(10, 10, 80, 20);
    window.show();
    // The point lies inside the label, which as the later sibling is stacked above the button. The
    // button is found only if the label is left out of mouse hit testing.
    EXPECT_EQ(window.childAt(QPoint(20, 15)), button);
    EXPECT_TRUE(label->mouseDownCanMoveWindow());
}

} // namespace
