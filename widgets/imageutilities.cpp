/*
 * Derives new images from a source that stays untouched. The tinting functions all end in
 * imageTintedWithColor, which reduces each pixel to a luminosity and overlays the tint's channels
 * on it. The highlight functions use the image's alpha as a mask on a scaled highlight. Both paths
 * hand a null image straight back and give a new image the source's device pixel ratio.
 */
#include "widgets/imageutilities.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "widgets/colorutilities.h"

#include <QPainter>

namespace RQImage
{

namespace
{

    // The overlay blend: dark shades multiply, light ones screen, so a mid-grey tint leaves
    // the luminosity as it is.
    float overlay(float base, float tint)
    {
        // A tint of 0.5 returns the base in both branches: 2 * 0.25 * 0.5 = 0.25, and 1 - 2 * 0.2
        // * 0.5 = 0.8 for a base of 0.8.
        return base < 0.5f ? 2.0f * base * tint : 1.0f - 2.0f * (1.0f - base) * (1.0f - tint);
    }

} // namespace

QImage imageTintedWithColor(const QImage &image, const QColor &color)
{
    if (image.isNull())
        return image;
    // Straight, not premultiplied, alpha: the loop writes unscaled colours next to the old alpha.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    const QColor tint = color.toRgb();
    const float tr = float(tint.redF()), tg = float(tint.greenF()), tb = float(tint.blueF());
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QColor pixel = QColor::fromRgba(line[x]);
            const float level = float(RQColor::luminosity(pixel));
            line[x]
                = qRgba(qRound(overlay(level, tr) * 255.0f), qRound(overlay(level, tg) * 255.0f),
                    qRound(overlay(level, tb) * 255.0f), pixel.alpha());
        }
    }
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

QImage imageTintedWithRGB(const QImage &image, qreal red, qreal green, qreal blue)
{
    return imageTintedWithColor(image, QColor::fromRgbF(float(red), float(green), float(blue)));
}

QImage monochromeImage(const QImage &image)
{
    return imageTintedWithRGB(image, 0.5, 0.5, 0.5);
}

QImage hilitedImageWith(const QImage &image, const QImage &highlight)
{
    if (image.isNull() || highlight.isNull())
        return image;
    QImage result = highlight.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage mask = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At a ratio of 2, a mask 64 pixels wide would be drawn only 32 units wide.
    mask.setDevicePixelRatio(1.0);
    {
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

QImage hilitedImage(const QImage &image)
{
    // Loaded once. A failed load is kept too, so it is logged a single time and later calls return
    // their image as it is.
    static const QImage highlight = [] {
        const QString path = vx::Bundle::main().pathForResource(
            QStringLiteral("button_hilite"), QStringLiteral("png"));
        QImage loaded(path);
        if (loaded.isNull())
            vx::log("Could not read the image \"button_hilite\"");
        return loaded;
    }();
    return hilitedImageWith(image, highlight);
}

} // namespace RQImage
