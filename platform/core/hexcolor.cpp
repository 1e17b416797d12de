#include "platform/core/hexcolor.h"

#include "platform/core/log.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{

    int toByte(double component)
    {
        // Components outside 0..1 (extended ranges) are clamped so the text stays two digits.
        if (!(component > 0.0)) // NaN too
            return 0;
        return int(std::lround(std::min(component, 1.0) * 255.0));
    }

    // Reads two hexadecimal digits as strtol would: stops at the first character that is not one.
    int readHexByte(QStringView digits)
    {
        int value = 0;
        for (QChar c : digits) {
            const int digit = QStringLiteral("0123456789abcdef").indexOf(c);
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        return value;
    }

} // namespace

QString hexColor(const Color &color)
{
    const Color rgb = color.toCalibratedRgb();
    return format("#%02lX%02lX%02lX", toByte(rgb.red()), toByte(rgb.green()), toByte(rgb.blue()));
}

Color colorWithHexString(const QString &string)
{
    const QString lower = string.toLower();
    if (lower.size() != 7) {
        log("Could not create color with: %@", string);
        return Color::calibratedRgb(0, 0, 0);
    }
    const QStringView view(lower);
    return Color::calibratedRgb(readHexByte(view.mid(1, 2)) / 255.0,
        readHexByte(view.mid(3, 2)) / 255.0, readHexByte(view.mid(5, 2)) / 255.0);
}

} // namespace vx
