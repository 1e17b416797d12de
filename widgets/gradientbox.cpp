/*
 * Paints a box with a gradient or flat fill, optional border lines and translucent white inset
 * lines, and saves that look in a keyed archive. Colors pass through changeColor(), which repaints
 * only on a real change. encode() and decode() share one set of keys, and the constructor's
 * default colors also stand in for colors an archive does not supply. Painting goes from the fill
 * to the edge lines, so the lines end up on top.
 */
#include "widgets/gradientbox.h"

#include "platform/core/keyedarchiver.h"
#include "widgets/colorutilities.h"
#include "widgets/drawingadditions.h"

#include <QLinearGradient>
#include <QPainter>

namespace
{

// These strings are the archive format: changing one makes decode() miss that value in archives
// already written.
const QString FillStartingColorKey = QStringLiteral("BWGBFillStartingColor");
const QString FillEndingColorKey = QStringLiteral("BWGBFillEndingColor");
const QString FillColorKey = QStringLiteral("BWGBFillColor");
const QString TopBorderColorKey = QStringLiteral("BWGBTopBorderColor");
const QString BottomBorderColorKey = QStringLiteral("BWGBBottomBorderColor");
const QString HasTopBorderKey = QStringLiteral("BWGBHasTopBorder");
const QString HasBottomBorderKey = QStringLiteral("BWGBHasBottomBorder");
const QString HasGradientKey = QStringLiteral("BWGBHasGradient");
const QString HasFillColorKey = QStringLiteral("BWGBHasFillColor");
const QString TopInsetAlphaKey = QStringLiteral("BWGBTopInsetAlpha");
const QString BottomInsetAlphaKey = QStringLiteral("BWGBBottomInsetAlpha");

// The default colors are functions because the constructor and decode() must agree on them.
QColor defaultStartingColor()
{
    return Qt::white;
}

// The platform's grey: white level 0.5.
QColor defaultGrey()
{
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
}

QColor defaultBorderColor()
{
    return Qt::black;
}

// Returns an invalid color when the key is missing or holds another type; decode() takes that as
// the sign to use the default.
QColor decodedColor(vx::KeyedUnarchiver &unarchiver, const QString &key)
{
    const QVariant value = unarchiver.decodeObject(key);
    if (value.metaType() == QMetaType::fromType<vx::Color>())
        return RQColor::toQColor(value.value<vx::Color>());
    return {};
}

} // namespace

GradientBox::GradientBox(QWidget *parent)
    : QWidget(parent)
    , m_fillStartingColor(defaultStartingColor())
    , m_fillEndingColor(defaultGrey())
    , m_fillColor(defaultGrey())
    , m_topBorderColor(defaultBorderColor())
    , m_bottomBorderColor(defaultBorderColor())
{
}

// Shared by the color setters; field is a reference to the member being set. Setting an equal
// color returns early and costs no repaint.
void GradientBox::changeColor(QColor &field, const QColor &color)
{
    if (field == color)
        return;
    field = color;
    update();
}

void GradientBox::setFillStartingColor(const QColor &color)
{
    changeColor(m_fillStartingColor, color);
}

void GradientBox::setFillEndingColor(const QColor &color)
{
    changeColor(m_fillEndingColor, color);
}

void GradientBox::setFillColor(const QColor &color)
{
    changeColor(m_fillColor, color);
}

void GradientBox::setTopBorderColor(const QColor &color)
{
    changeColor(m_topBorderColor, color);
}

void GradientBox::setBottomBorderColor(const QColor &color)
{
    changeColor(m_bottomBorderColor, color);
}

void GradientBox::encode(vx::KeyedArchiver &archiver) const
{
    // Colors are stored as vx::Color, the exact type decodedColor() checks for. Archiving a plain
    // QColor would make each one decode as its default.
    archiver.encodeObject(
        QVariant::fromValue(RQColor::fromQColor(m_fillStartingColor)), FillStartingColorKey);
    archiver.encodeObject(
        QVariant::fromValue(RQColor::fromQColor(m_fillEndingColor)), FillEndingColorKey);
    archiver.encodeObject(QVariant::fromValue(RQColor::fromQColor(m_fillColor)), FillColorKey);
    archiver.encodeObject(
        QVariant::fromValue(RQColor::fromQColor(m_topBorderColor)), TopBorderColorKey);
    archiver.encodeObject(
        QVariant::fromValue(RQColor::fromQColor(m_bottomBorderColor)), BottomBorderColorKey);
    archiver.encodeBool(m_hasTopBorder, HasTopBorderKey);
    archiver.encodeBool(m_hasBottomBorder, HasBottomBorderKey);
    archiver.encodeBool(m_hasGradient, HasGradientKey);
    archiver.encodeBool(m_hasFillColor, HasFillColorKey);
    archiver.encodeDouble(m_topInsetAlpha, TopInsetAlphaKey);
    archiver.encodeDouble(m_bottomInsetAlpha, BottomInsetAlphaKey);
}

// Replaces the whole look. Only colors have a fallback here; the switches and inset alphas take
// whatever the unarchiver returns for their keys.
void GradientBox::decode(vx::KeyedUnarchiver &unarchiver)
{
    const QColor start = decodedColor(unarchiver, FillStartingColorKey);
    const QColor end = decodedColor(unarchiver, FillEndingColorKey);
    const QColor fill = decodedColor(unarchiver, FillColorKey);
    const QColor top = decodedColor(unarchiver, TopBorderColorKey);
    const QColor bottom = decodedColor(unarchiver, BottomBorderColorKey);
    setFillStartingColor(start.isValid() ? start : defaultStartingColor());
    setFillEndingColor(end.isValid() ? end : defaultGrey());
    setFillColor(fill.isValid() ? fill : defaultGrey());
    setTopBorderColor(top.isValid() ? top : defaultBorderColor());
    setBottomBorderColor(bottom.isValid() ? bottom : defaultBorderColor());
    setHasTopBorder(unarchiver.decodeBool(HasTopBorderKey));
    setHasBottomBorder(unarchiver.decodeBool(HasBottomBorderKey));
    setHasGradient(unarchiver.decodeBool(HasGradientKey));
    setHasFillColor(unarchiver.decodeBool(HasFillColorKey));
    // The alphas are archived as doubles and narrowed back to float; their range is enforced only
    // when painting.
    setTopInsetAlpha(float(unarchiver.decodeDouble(TopInsetAlphaKey)));
    setBottomInsetAlpha(float(unarchiver.decodeDouble(BottomInsetAlphaKey)));
    // Requested explicitly because changeColor() stays silent for unchanged colors. Qt merges
    // repeated update() calls into one paint event.
    update();
}

void GradientBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    // The gradient wins when both switches are on. With neither, no fill is painted and only the
    // edge lines are drawn.
    if (m_hasGradient) {
        // Runs downwards, so the starting color is at the top, the opposite of GradientBackground.
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
        gradient.setColorAt(0, m_fillStartingColor);
        gradient.setColorAt(1, m_fillEndingColor);
        painter.fillRect(bounds, gradient);
    } else if (m_hasFillColor) {
        painter.fillRect(bounds, m_fillColor);
    }

    // Clamps the alpha to the range a QColor accepts, so 1.5 paints solid white and -0.2 paints
    // nothing visible.
    auto insetColor = [](float alpha) {
        QColor white(Qt::white);
        white.setAlphaF(qBound(0.0f, alpha, 1.0f));
        return white;
    };
    // Each border is followed, one pixel further in, by its light inset line; without a
    // border the inset line takes the edge.
    if (m_hasTopBorder) {
        // The first number is the distance from the edge, and the last argument picks the edge:
        // false for the top, true for the bottom.
        bwDrawPixelThickLineAtPosition(painter, m_topBorderColor, 0, 0, bounds, true, false);
        bwDrawPixelThickLineAtPosition(
            painter, insetColor(m_topInsetAlpha), 1, 0, bounds, true, false);
    } else {
        bwDrawPixelThickLineAtPosition(
            painter, insetColor(m_topInsetAlpha), 0, 0, bounds, true, false);
    }
    // Mirrors the top edge: with a border the inset line sits at distance 1, without one at 0. The
    // inset is drawn either way, so only an alpha of 0 hides it.
    if (m_hasBottomBorder) {
        bwDrawPixelThickLineAtPosition(painter, m_bottomBorderColor, 0, 0, bounds, true, true);
        bwDrawPixelThickLineAtPosition(
            painter, insetColor(m_bottomInsetAlpha), 1, 0, bounds, true, true);
    } else {
        bwDrawPixelThickLineAtPosition(
            painter, insetColor(m_bottomInsetAlpha), 0, 0, bounds, true, true);
    }
}
