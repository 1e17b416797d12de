#pragma once

#include <QColor>
#include <QImage>

// Derived images of buttons and icons: monochrome and tinted copies, and a highlight that
// shows only where the image is opaque.
namespace RQImage
{

// Each pixel's luminosity, overlay-blended with the colour: mid grey gives plain shades of grey,
// other colours shades of that colour. Alpha is kept.
QImage imageTintedWithColor(const QImage &image, const QColor &color);
QImage imageTintedWithRGB(const QImage &image, qreal red, qreal green, qreal blue);
// Tinted with mid grey (0.5, 0.5, 0.5).
QImage monochromeImage(const QImage &image);

// The highlight scaled to the image's size, kept only where the image is opaque.
QImage hilitedImageWith(const QImage &image, const QImage &highlight);
// hilitedImageWith the suite's "button_hilite" image. When that image cannot be read it is
// logged and the image comes back unchanged.
QImage hilitedImage(const QImage &image);

} // namespace RQImage
