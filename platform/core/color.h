#pragma once

#include <QMetaType>
#include <QString>

namespace vx
{

// A colour as the text attributes and settings files carry it. It remembers the colour space
// it was made in (so archives write back the same form) and always answers RGBA components
// in 0..1. Grey colours keep their white level in red, green and blue alike; named (catalog)
// colours keep their catalog and colour name plus the RGB value they stand for.
class Color
{
public:
    enum class Space {
        CalibratedRgb, // the default: sRGB-like calibrated components
        DeviceRgb,
        CalibratedWhite,
        DeviceWhite,
        Named,
    };

    // Opaque black in calibrated RGB.
    Color() = default;

    static Color calibratedRgb(double red, double green, double blue, double alpha = 1.0);
    static Color deviceRgb(double red, double green, double blue, double alpha = 1.0);
    static Color calibratedWhite(double white, double alpha = 1.0);
    static Color deviceWhite(double white, double alpha = 1.0);
    // A catalog colour ("System" / "textColor"...) with the RGBA value it resolves to.
    static Color named(const QString &catalogName, const QString &colorName, const Color &fallback);

    static Color black() { return calibratedWhite(0.0); }
    static Color white() { return calibratedWhite(1.0); }

    Space space() const { return m_space; }
    bool isGrey() const
    {
        return m_space == Space::CalibratedWhite || m_space == Space::DeviceWhite;
    }

    double red() const { return m_red; }
    double green() const { return m_green; }
    double blue() const { return m_blue; }
    double alpha() const { return m_alpha; }
    // The white level of a grey colour; for other spaces the mean of red, green and blue.
    double whiteComponent() const;

    // Empty unless the colour is a named one.
    const QString &catalogName() const { return m_catalogName; }
    const QString &colorName() const { return m_colorName; }

    // The same RGBA in calibrated RGB (what the "hex colour" and RTF writers use).
    Color toCalibratedRgb() const;

    // Same space and same components (and names for catalog colours).
    friend bool operator==(const Color &, const Color &) = default;

private:
    Space m_space = Space::CalibratedRgb;
    double m_red = 0.0;
    double m_green = 0.0;
    double m_blue = 0.0;
    double m_alpha = 1.0;
    QString m_catalogName;
    QString m_colorName;
};

} // namespace vx

Q_DECLARE_METATYPE(vx::Color)
