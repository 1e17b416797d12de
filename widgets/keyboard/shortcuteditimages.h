#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// The recorder's button images, drawn from paths so they stay sharp at every size and pixel
// ratio: "SRSnapback" (the back arrow that cancels recording) and "SRRemoveShortcut" with its
// "Rollover" and "Pressed" forms (the clear button). One image per name and pixel ratio is
// kept for the process.
class ShortcutEditImages
{
public:
    // The image at its natural size (14 x 14 points) for the pixel ratio; a null image for an
    // unknown name.
    static QImage supportingImageWithName(const QString &name, qreal devicePixelRatio = 1.0);
    static QSizeF sizeForName(const QString &name);
    // Draws the image scaled into the rectangle, at the painter's resolution.
    static void drawImage(
        QPainter &painter, const QString &name, const QRectF &rect, qreal opacity = 1.0);
};
