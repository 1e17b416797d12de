/*
 * Checks drawing code by its results: pixel lines and gradient boxes are rendered into images and
 * read back pixel by pixel, while rounded paths are probed with points just inside and outside
 * their outlines. The rendering tests use device pixel ratios of 1 and 2, because a line must stay
 * one device pixel thick at both. The remaining tests cover how a gradient box is archived and
 * restored, how path points are moved onto the pixel grid, and how a widget is brought to the
 * front of its siblings.
 */
#include "platform/core/keyedarchiver.h"
#include "widgets/bezierpathutilities.h"
#include "widgets/colorutilities.h"
#include "widgets/drawingadditions.h"
#include "widgets/gradientbox.h"

#include "widgettesting.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace
{

// The rows of device pixels that a horizontal pixel line covers in a 10-point-high rectangle.
QList<int> coveredRows(qreal ratio, int position, bool fromFarEdge)
{
    // The image is sized in device pixels but painted in points: at ratio 2 it has 20 rows, while
    // the painter still sees a rectangle 10 high.
    QImage image(QSize(10, 10) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that painting has ended before the pixels are
        // read.
        QPainter painter(&image);
        bwDrawPixelThickLineAtPosition(
            painter, Qt::black, position, 0, QRectF(0, 0, 10, 10), true, fromFarEdge);
    }
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(image.width() / 2, y) != QColor(Qt::white)) {
            rows.append(y);
            // A line that straddles two rows would be blended into grey, so a touched row must
            // also be fully black.
            EXPECT_EQ(image.pixelColor(image.width() / 2, y), QColor(Qt::black)) << "row " << y;
        }
    return rows;
}

TEST(PixelLine, CoversExactlyOneDevicePixelAtEitherRatio)
{
    struct Case {
        qreal ratio;
        int position;
        bool fromFarEdge;
        int row;
    };
    // Positions count device pixels, not points. From the far edge the row is height - 1 -
    // position: at ratio 2 that is 20 - 1 - 1 = 18 for position 1.
    const Case cases[] = {
        { 1, 0, false, 0 },
        { 1, 1, false, 1 },
        { 1, 0, true, 9 },
        { 2, 0, false, 0 },
        // Half a point inside the edge.
        { 2, 1, false, 1 },
        { 2, 0, true, 19 },
        { 2, 1, true, 18 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(coveredRows(c.ratio, c.position, c.fromFarEdge), QList<int> { c.row })
            << "ratio " << c.ratio << " position " << c.position << " far " << c.fromFarEdge;
}

TEST(PixelLine, InsetLeavesDevicePixelsFreeAtBothEnds)
{
    // 8 points at ratio 2 make 16 device pixels. An inset of 1 leaves rows 0 and 15 white and
    // draws 1 to 14, and column 1 stays white because the vertical line is one device pixel wide.
    QImage image(QSize(8, 8) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        bwDrawPixelThickLineAtPosition(painter, Qt::black, 0, 1, QRectF(0, 0, 8, 8), false, false);
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(0, 1), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(0, 14), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(0, 15), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(1, 8), QColor(Qt::white));
}

TEST(GradientBox, DrawsTheGradientOverAFillAndBordersWithInsetLines)
{
    for (qreal ratio : { 1.0, 2.0 }) {
        GradientBox box;
        box.resize(20, 40);
        box.setFillStartingColor(Qt::white);
        box.setFillEndingColor(Qt::black);
        // Red is set and switched on only to prove that the gradient wins over it; it must not
        // show up in the checks below.
        box.setFillColor(Qt::red);
        box.setHasGradient(true);
        box.setHasFillColor(true);
        box.setHasTopBorder(true);
        box.setTopBorderColor(Qt::blue);
        box.setTopInsetAlpha(1.0f);
        box.setHasBottomBorder(true);
        box.setBottomBorderColor(Qt::green);
        const QImage image = widgettesting::render(box, ratio, Qt::magenta);
        const int x = image.width() / 2;
        const int last = image.height() - 1;
        EXPECT_EQ(image.pixelColor(x, 0), QColor(Qt::blue)) << ratio;
        // The gradient alone would already have darkened a little at the second row, so exact
        // white here comes from the top inset line at alpha 1.
        EXPECT_EQ(image.pixelColor(x, 1), QColor(Qt::white)) << ratio;
        EXPECT_EQ(image.pixelColor(x, last), QColor(Qt::green)) << ratio;
        // The bottom inset alpha is 0: the gradient shows through its line.
        const QColor nearBottom = image.pixelColor(x, last - 1);
        // One row above the border the gradient is nearly black, about 10 of 255 at ratio 1. An
        // opaque white inset line would give 255.
        EXPECT_LT(nearBottom.red(), 20) << ratio;
        // Light at the top, dark at the bottom, never the flat fill.
        const QColor upper = image.pixelColor(x, image.height() / 4);
        const QColor lower = image.pixelColor(x, image.height() * 3 / 4);
        EXPECT_GT(upper.red(), lower.red()) << ratio;
        // Equal red and green mean a grey of the gradient; the flat red fill would give 255 and 0.
        EXPECT_EQ(upper.red(), upper.green()) << ratio;
    }
}

TEST(GradientBox, WithoutFillShowsWhatLiesBehind)
{
    // A new box has its fill, gradient and borders switched off, so the background handed to the
    // renderer must come through unchanged.
    GradientBox box;
    box.resize(10, 10);
    const QImage image = widgettesting::render(box, 1, Qt::magenta);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::magenta));
}

TEST(GradientBox, DecodesItsKeysAndFillsInMissingColours)
{
    vx::KeyedArchiver archiver;
    archiver.encodeObject(QVariant::fromValue(vx::Color::calibratedRgb(1, 0, 0)), "BWGBFillColor");
    archiver.encodeBool(true, "BWGBHasTopBorder");
    archiver.encodeBool(true, "BWGBHasFillColor");
    archiver.encodeDouble(0.5, "BWGBBottomInsetAlpha");
    vx::KeyedUnarchiver unarchiver(archiver.propertyList());

    GradientBox box;
    // This colour has no key in the archive. Decoding must replace it with the default, white,
    // rather than leave the earlier value standing.
    box.setFillStartingColor(Qt::blue);
    box.decode(unarchiver);
    EXPECT_EQ(box.fillColor(), QColor(Qt::red));
    EXPECT_EQ(box.fillStartingColor(), QColor(Qt::white));
    EXPECT_EQ(RQColor::hexColor(box.fillEndingColor()), "#808080");
    EXPECT_EQ(box.topBorderColor(), QColor(Qt::black));
    EXPECT_EQ(box.bottomBorderColor(), QColor(Qt::black));
    EXPECT_TRUE(box.hasTopBorder());
    EXPECT_TRUE(box.hasFillColor());
    // Flags without a key decode as false.
    EXPECT_FALSE(box.hasGradient());
    EXPECT_FALSE(box.hasBottomBorder());
    EXPECT_FLOAT_EQ(box.bottomInsetAlpha(), 0.5f);

    // What it writes reads back the same.
    vx::KeyedArchiver again;
    box.encode(again);
    // The archiver keeps the top-level keys in the "$top" dictionary. All eleven must be there,
    // including those of values that were defaults, so that reading back does not depend on the
    // defaults.
    const QVariantMap top = again.propertyList().value("$top").toMap();
    for (const char *key :
        { "BWGBFillStartingColor", "BWGBFillEndingColor", "BWGBFillColor", "BWGBTopBorderColor",
            "BWGBBottomBorderColor", "BWGBHasTopBorder", "BWGBHasBottomBorder", "BWGBHasGradient",
            "BWGBHasFillColor", "BWGBTopInsetAlpha", "BWGBBottomInsetAlpha" })
        EXPECT_TRUE(top.contains(QLatin1String(key))) << key;
    vx::KeyedUnarchiver reader(again.propertyList());
    GradientBox copy;
    copy.decode(reader);
    EXPECT_EQ(copy.fillColor(), box.fillColor());
    EXPECT_EQ(copy.hasFillColor(), box.hasFillColor());
    EXPECT_FLOAT_EQ(copy.bottomInsetAlpha(), 0.5f);
}

TEST(RoundedPaths, RadiusIsClampedToACapsule)
{
    const QRectF rect(0, 0, 100, 20);
    // A radius of 50 does not fit a height of 20 and is cut to 10. The point (1, 10) is then 9
    // away from the left arc's centre at (10, 10) and inside, while (1, 1) is 12.7 away and
    // outside.
    const QPainterPath capsule = RQBezierPath::bezierPathWithRoundRectInRect(rect, 50);
    EXPECT_EQ(capsule.boundingRect(), rect);
    EXPECT_TRUE(capsule.contains(QPointF(50, 10)));
    EXPECT_TRUE(capsule.contains(QPointF(1, 10)));
    EXPECT_FALSE(capsule.contains(QPointF(1, 1)));
    // The same outline as a radius of half the height.
    const QPainterPath half = RQBezierPath::bezierPathWithRoundRectInRect(rect, 10);
    // The points lie on both sides of the outline: (3, 3) is 9.9 from its arc centre and just
    // inside, (97, 18) is 10.6 from its own and just outside.
    for (const QPointF &p : { QPointF(3, 3), QPointF(10, 1), QPointF(97, 18), QPointF(50, 19.5) })
        EXPECT_EQ(capsule.contains(p), half.contains(p)) << p.x() << "," << p.y();
}

TEST(RoundedPaths, PartlyRoundedOutlinesKeepTheirSquareCorners)
{
    const QRectF rect(0, 0, 40, 40);
    // Takes any of the append functions with this signature and runs it on an empty path with
    // radius 10, so the outlines differ only in which corners are rounded.
    auto outline = [&](void (*append)(QPainterPath &, const QRectF &, qreal)) {
        QPainterPath path;
        append(path, rect, 10);
        return path;
    };
    // Each point sits half a unit inside its corner. A square corner contains it; an arc of radius
    // 10 cuts it off.
    const QPointF topLeft(0.5, 0.5), bottomLeft(0.5, 39.5), bottomRight(39.5, 39.5),
        topRight(39.5, 0.5);
    const QPainterPath top = outline(RQBezierPath::appendBezierPathWithTopRoundedCorners);
    EXPECT_FALSE(top.contains(topLeft));
    EXPECT_FALSE(top.contains(topRight));
    EXPECT_TRUE(top.contains(bottomLeft));
    EXPECT_TRUE(top.contains(bottomRight));
    const QPainterPath bottom = outline(RQBezierPath::appendBezierPathWithBottomRoundedCorners);
    EXPECT_TRUE(bottom.contains(topLeft));
    EXPECT_FALSE(bottom.contains(bottomLeft));
    const QPainterPath left = outline(RQBezierPath::appendBezierPathWithLeftRoundedCorners);
    EXPECT_FALSE(left.contains(topLeft));
    EXPECT_TRUE(left.contains(topRight));
    const QPainterPath leftAndBottom
        = outline(RQBezierPath::appendBezierPathWithLeftAndBottomRoundedCorners);
    EXPECT_TRUE(leftAndBottom.contains(topRight));
    EXPECT_FALSE(leftAndBottom.contains(bottomRight));
    // The open halves end where their last arc ends.
    QPainterPath sup;
    RQBezierPath::appendBezierDemiSupPathWithRoundedRectangle(sup, rect, 10);
    // The path starts on the top edge, one radius before the right corner (40 - 10 = 30), and ends
    // on the bottom edge, one radius after the left side.
    EXPECT_EQ(QPointF(sup.elementAt(0)), QPointF(30, 0));
    EXPECT_NEAR(sup.currentPosition().x(), 10, 1e-6);
    EXPECT_NEAR(sup.currentPosition().y(), 40, 1e-6);
}

TEST(RoundedPaths, BobifyPutsPointsOnPixelCentres)
{
    QPainterPath path;
    path.moveTo(1.2, 2.7);
    path.lineTo(10.5, 3.49);
    RQBezierPath::bobify(path);
    // The expected values follow from rounding to a whole number and taking off one half: 1.2
    // gives 1 and then 0.5, 3.49 gives 3 and then 2.5. A coordinate already on a centre stays, as
    // 10.5 rounds up to 11 first.
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0.5, 2.5));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(10.5, 2.5));
    RQBezierPath::bobify2(path);
    // The path is changed in place, so this starts from (0.5, 2.5); both halves round up to whole
    // numbers.
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(1, 3));
}

TEST(ViewOrdering, BringToFrontKeepsTheOthersInOrder)
{
    QWidget parent;
    QWidget *a = new QWidget(&parent);
    QWidget *b = new QWidget(&parent);
    QWidget *c = new QWidget(&parent);
    // Qt keeps child widgets in stacking order with the topmost last, so the child list shows the
    // result without painting.
    auto order = [&] {
        QList<QObject *> widgets;
        for (QObject *child : parent.children())
            if (child->isWidgetType())
                widgets.append(child);
        return widgets;
    };
    bwBringToFront(a);
    EXPECT_EQ(order(), (QList<QObject *> { b, c, a }));
    // Raising the widget that is already in front must change nothing.
    bwBringToFront(a);
    EXPECT_EQ(order(), (QList<QObject *> { b, c, a }));
}

} // namespace
