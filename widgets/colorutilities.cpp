/*
 * Converts between the suite's two colour types and their hex text, and derives the fixed
 * interface colours from them. Each conversion first brings its source into RGB, so a colour held
 * in another space yields the right components. The hex functions go through vx::Color and leave
 * formatting and parsing to the platform's hex code.
 */
#include "widgets/colorutilities.h"

#include "platform/core/hexcolor.h"

namespace RQColor
{

QColor toQColor(const vx::Color &color)
{
    const vx::Color rgb = color.toCalibratedRgb();
    return QColor::fromRgbF(
        float(rgb.red()), float(rgb.green()), float(rgb.blue()), float(rgb.alpha()));
}

vx::Color fromQColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return vx::Color::calibratedRgb(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

QString hexColor(const QColor &color)
{
    // The text cannot tell an invalid colour from real black, so callers that care must test
    // isValid() first.
    if (!color.isValid())
        return QStringLiteral("#000000");
    return vx::hexColor(fromQColor(color));
}

QString hexRepresentation(const QColor &color)
{
    return hexColor(color);
}

QColor colorWithHexString(const QString &string)
{
    return toQColor(vx::colorWithHexString(string));
}

QColor colorWithHexRGB(int red, int green, int blue, qreal alpha)
{
    return QColor::fromRgbF(
        float(red / 255.0), float(green / 255.0), float(blue / 255.0), float(alpha));
}

QColor grayWithHex(int value, qreal alpha)
{
    return colorWithHexRGB(value, value, value, alpha);
}

QColor ccDocumentBackColor()
{
    return colorWithHexRGB(231, 239, 255);
}

QColor actionTitlebarColor()
{
    return grayWithHex(225);
}

QColor actionBodyColor()
{
    return QColor(Qt::white);
}

QColor listBackColor()
{
    return grayWithHex(242);
}

qreal luminosity(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.212671 * rgb.redF() + 0.71516 * rgb.greenF() + 0.072169 * rgb.blueF();
}

QColor contrastingColor(const QColor &color)
{
    // The weights add up to 1, so grey 128 (0.502) gets black and grey 127 (0.498) gets white.
    return luminosity(color) >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QString colorName(const vx::Color &color)
{
    if (color.space() == vx::Color::Space::Named && !color.colorName().isEmpty())
        return color.colorName();
    return vx::hexColor(color);
}

} // namespace RQColor
