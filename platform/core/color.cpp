/*
 * Builds colours for each colour space and converts between them. Each factory goes through
 * calibratedRgb() to fill the components and then changes the space tag, so red, green, blue and
 * alpha are set whatever the space, and toCalibratedRgb() only has to copy them.
 */
#include "platform/core/color.h"

namespace vx
{

Color Color::calibratedRgb(double red, double green, double blue, double alpha)
{
    Color c;
    c.m_space = Space::CalibratedRgb;
    c.m_red = red;
    c.m_green = green;
    c.m_blue = blue;
    c.m_alpha = alpha;
    return c;
}

Color Color::deviceRgb(double red, double green, double blue, double alpha)
{
    Color c = calibratedRgb(red, green, blue, alpha);
    c.m_space = Space::DeviceRgb;
    return c;
}

Color Color::calibratedWhite(double white, double alpha)
{
    Color c = calibratedRgb(white, white, white, alpha);
    c.m_space = Space::CalibratedWhite;
    return c;
}

Color Color::deviceWhite(double white, double alpha)
{
    Color c = calibratedRgb(white, white, white, alpha);
    c.m_space = Space::DeviceWhite;
    return c;
}

Color Color::named(const QString &catalogName, const QString &colorName, const Color &fallback)
{
    // Only the fallback's components are taken; its space and any names of its own are dropped.
    Color c = calibratedRgb(fallback.m_red, fallback.m_green, fallback.m_blue, fallback.m_alpha);
    c.m_space = Space::Named;
    c.m_catalogName = catalogName;
    c.m_colorName = colorName;
    return c;
}

double Color::whiteComponent() const
{
    // Grey colours hold the same level in all three components, so one is enough. Otherwise 0.9,
    // 0.6, 0.3 gives 0.6.
    if (isGrey())
        return m_red;
    return (m_red + m_green + m_blue) / 3.0;
}

Color Color::toCalibratedRgb() const
{
    return calibratedRgb(m_red, m_green, m_blue, m_alpha);
}

} // namespace vx
