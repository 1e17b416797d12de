/*
 * Paints the recorder's small button pictures from vector paths laid out in a 14 x 14 box. Both
 * ways out end in drawByName: supportingImageWithName renders into a pixel image and keeps it by
 * name and pixel ratio, while drawImage scales the caller's painter and paints straight onto it.
 * sizeForName decides which names exist for the image route. The kept images sit in a static hash
 * without a lock, so calls belong on one thread.
 */
#include "widgets/keyboard/shortcuteditimages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QtMath>

namespace
{

constexpr qreal ImageSide = 14.0;

// A circle of translucent black crossed by a white X, in a 14 x 14 box.
void drawRemoveShortcut(QPainter &p, qreal alpha)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, alpha));
    p.drawEllipse(QRectF(0, 0, ImageSide, ImageSide));
    QPen cross(Qt::white, 1.2);
    cross.setCapStyle(Qt::FlatCap);
    p.setPen(cross);
    p.drawLine(QPointF(4, 4), QPointF(10, 10));
    p.drawLine(QPointF(10, 4), QPointF(4, 10));
}

// A curved arrow pointing back, white with a soft shadow below it.
void drawSnapback(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    // The shaft: a half loop from the right down and back to the left.
    arrow.moveTo(12.0, 3.5);
    arrow.lineTo(12.0, 6.5);
    arrow.cubicTo(12.0, 9.8, 9.6, 11.5, 6.9, 11.5);
    arrow.lineTo(5.0, 11.5);
    arrow.lineTo(5.0, 9.6);
    arrow.lineTo(6.9, 9.6);
    arrow.cubicTo(8.6, 9.6, 10.1, 8.6, 10.1, 6.5);
    arrow.lineTo(10.1, 3.5);
    arrow.closeSubpath();
    // The head pointing left.
    arrow.moveTo(1.5, 10.55);
    arrow.lineTo(5.6, 7.2);
    arrow.lineTo(5.6, 13.9);
    arrow.closeSubpath();

    // QTransform calls apply to a point last to first: the arrow is narrowed to 0.9 about the
    // middle, x = 7, then moved by (0.5, -0.5). The tip of the head at (1.5, 10.55) lands at
    // (2.55, 10.05).
    QTransform t;
    t.translate(0.5, -0.5);
    t.translate(ImageSide / 2, 0);
    t.scale(0.9, 1.0);
    t.translate(-ImageSide / 2, 0);
    const QPainterPath placed = t.map(arrow);
    // The shadow goes first, one unit lower, so that the white arrow covers most of it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.45 / 2));
    p.drawPath(placed.translated(0, 1.0));
    p.setBrush(Qt::white);
    p.drawPath(placed);
}

// A name handled here must also be in sizeForName's list, or supportingImageWithName returns a
// null image before it gets here.
bool drawByName(QPainter &p, const QString &name)
{
    if (name == QLatin1String("SRSnapback"))
        drawSnapback(p);
    else if (name == QLatin1String("SRRemoveShortcut"))
        drawRemoveShortcut(p, 1 - 0.75);
    else if (name == QLatin1String("SRRemoveShortcutRollover"))
        drawRemoveShortcut(p, 1 - 0.65);
    else if (name == QLatin1String("SRRemoveShortcutPressed"))
        drawRemoveShortcut(p, 1 - 0.55);
    else
        return false;
    return true;
}

} // namespace

QSizeF ShortcutEditImages::sizeForName(const QString &name)
{
    static const QStringList names = { QStringLiteral("SRSnapback"),
        QStringLiteral("SRRemoveShortcut"), QStringLiteral("SRRemoveShortcutRollover"),
        QStringLiteral("SRRemoveShortcutPressed") };
    return names.contains(name) ? QSizeF(ImageSide, ImageSide) : QSizeF();
}

QImage ShortcutEditImages::supportingImageWithName(const QString &name, qreal devicePixelRatio)
{
    static QHash<QString, QImage> images;
    if (sizeForName(name).isEmpty())
        return {};
    const QString key = name + u'@' + QString::number(devicePixelRatio);
    if (const auto it = images.constFind(key); it != images.cend())
        return *it;
    // Rounded up so that a fractional ratio cuts nothing off: 14 x 1.25 = 17.5 gives 18 pixels.
    // With the ratio set on the image, the painter still works in the 14-unit box.
    const int side = qCeil(ImageSide * devicePixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    {
        QPainter p(&image);
        drawByName(p, name);
    }
    images.insert(key, image);
    return image;
}

void ShortcutEditImages::drawImage(
    QPainter &painter, const QString &name, const QRectF &rect, qreal opacity)
{
    painter.save();
    // Multiplied, not replaced, so a fade already set by the caller still counts: 0.5 and 0.5 give
    // 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / ImageSide, rect.height() / ImageSide);
    drawByName(painter, name);
    painter.restore();
}
