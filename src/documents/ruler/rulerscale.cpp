/*
 * Paints a ruler band with ticks, indents and tab stops, and turns mouse drags and clicks on it
 * into signals. Drawing and hit testing both take their positions from the stored markers with a
 * dragged one laid over them, so a marker is found where it is seen. A press starts either a drag
 * or a pending tab stop, moves update the drag, and the release clears both before it emits at
 * most one signal. The stored markers do not change through the mouse: the owner has to call
 * setMarkers for a move to last.
 */
#include "src/documents/ruler/rulerscale.h"

#include "platform/core/stringstable.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace
{

// The band the ticks and numbers are drawn on, between the first-line marker above and the
// left and right markers below.
constexpr double BandTop = 5;
constexpr double BandBottom = 21;
constexpr double MarkerHalfWidth = 5;
// Markers reach a little into the band: the upper one takes y 0 to 8 while the band starts at 5,
// the lower ones start at 18 while it ends at 21.
constexpr double MarkerHeight = 7;
// Tab stops sit in the lower half of the band.
constexpr double TabTop = 14;
constexpr double TabBottom = 20;
constexpr double TabArm = 5;
// How far beyond the scale a tab stop must be dragged to go.
constexpr int RemoveDistance = 10;
// The narrowest lines the indents leave.
constexpr double MinimumLineWidth = 18;

bool isIndent(RulerScale::Marker marker)
{
    return marker == RulerScale::Marker::FirstLineIndent || marker == RulerScale::Marker::LeftIndent
        || marker == RulerScale::Marker::RightIndent;
}

struct TickSpacing {
    // Small ticks per unit, and how many of them make the longer ticks.
    int perUnit;
    int half;
    // Zero for a unit without such ticks; drawTicks tests for that before it takes a remainder by
    // it.
    int quarter;
};

TickSpacing tickSpacing(RulerScale::Unit unit)
{
    // Eighths of an inch; quarters of a centimetre.
    return unit == RulerScale::Unit::Inches ? TickSpacing { 8, 4, 2 } : TickSpacing { 4, 2, 0 };
}

// Mixes the two colours channel by channel: an amount of 0 gives a, 1 gives b. The result is
// opaque whatever the alpha of either.
QColor blended(const QColor &a, const QColor &b, double amount)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * amount),
        float(a.greenF() + (b.greenF() - a.greenF()) * amount),
        float(a.blueF() + (b.blueF() - a.blueF()) * amount));
}

} // namespace

RulerScale::RulerScale(QWidget *parent)
    : QWidget(parent)
    , m_unit(unitForLocale(QLocale()))
{
    setObjectName(QStringLiteral("rulerScale"));
    // Without tracking, moves arrive only while a button is down, and the cursor would not change
    // over a marker.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt does not clear the background first, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

RulerScale::Unit RulerScale::unitForLocale(const QLocale &locale)
{
    return locale.measurementSystem() == QLocale::MetricSystem ? Unit::Centimetres : Unit::Inches;
}

void RulerScale::setUnit(Unit unit)
{
    m_unit = unit;
    update();
}

double RulerScale::pointsPerUnit(Unit unit)
{
    // A point is 1/72 inch, which makes a centimetre about 28.35 points.
    return unit == Unit::Inches ? 72.0 : 72.0 / 2.54;
}

void RulerScale::setTextArea(double origin, double width)
{
    width = std::max(0.0, width);
    // Exact comparison is enough: it only spares a repaint when the owner sets the same values
    // again.
    if (origin == m_origin && width == m_textWidth)
        return;
    m_origin = origin;
    m_textWidth = width;
    update();
}

void RulerScale::setMarkers(const Markers &markers)
{
    // A drag under way is left alone: it goes on over the new markers.
    if (markers == m_markers)
        return;
    m_markers = markers;
    update();
}

double RulerScale::snapped(double value) const
{
    // In inches a tick is 72 / 8 = 9 points, so 40 becomes round(4.44) * 9 = 36. The result is not
    // held to the text area; callers pass it through clampedValue afterwards.
    const double tick = pointsPerUnit(m_unit) / tickSpacing(m_unit).perUnit;
    return std::round(value / tick) * tick;
}

// The stored value, not the dragged one. An index outside the list yields a default tab's position
// rather than reading past the end.
double RulerScale::markerValue(Hit hit) const
{
    switch (hit.marker) {
    case Marker::FirstLineIndent:
        return m_markers.firstLineIndent;
    case Marker::LeftIndent:
        return m_markers.leftIndent;
    case Marker::RightIndent:
        return m_markers.rightIndent;
    case Marker::TabStop:
        return m_markers.tabs.value(hit.tab).position;
    case Marker::None:
        break;
    }
    return 0;
}

// Keeps the indents at least MinimumLineWidth apart, measured against the stored markers. With the
// right indent at 400, the other two may go from 0 to 382; with the larger of those two at 100 and
// a width of 468, the right one may go from 118 to 468.
double RulerScale::clampedValue(Marker marker, double value) const
{
    const double widest = std::max(0.0, m_textWidth);
    switch (marker) {
    case Marker::FirstLineIndent:
    case Marker::LeftIndent:
        // The inner maximum matters on a narrow text area: std::clamp is undefined when its upper
        // bound is below its lower one.
        return std::clamp(value, 0.0, std::max(0.0, m_markers.rightIndent - MinimumLineWidth));
    case Marker::RightIndent: {
        const double start = std::max(m_markers.firstLineIndent, m_markers.leftIndent);
        // Where the text area has no room for the shortest line, both bounds become its width, and
        // the right indent stays at the edge.
        return std::clamp(value, std::min(widest, start + MinimumLineWidth), widest);
    }
    case Marker::TabStop:
        return std::clamp(value, 0.0, widest);
    case Marker::None:
        break;
    }
    return value;
}

RulerScale::Markers RulerScale::shownMarkers() const
{
    Markers shown = m_markers;
    if (!m_drag)
        return shown;
    switch (m_drag->hit.marker) {
    case Marker::FirstLineIndent:
        shown.firstLineIndent = m_drag->value;
        break;
    case Marker::LeftIndent:
        shown.leftIndent = m_drag->value;
        break;
    case Marker::RightIndent:
        shown.rightIndent = m_drag->value;
        break;
    case Marker::TabStop:
        // The owner may have set a shorter list since the drag began, so the index is checked
        // again.
        if (m_drag->hit.tab >= 0 && m_drag->hit.tab < shown.tabs.size())
            shown.tabs[m_drag->hit.tab].position = m_drag->value;
        break;
    case Marker::None:
        break;
    }
    return shown;
}

// Positions come from shownMarkers, so the rectangle of a dragged marker follows the mouse.
QRectF RulerScale::markerRect(Hit hit) const
{
    const Markers shown = shownMarkers();
    switch (hit.marker) {
    case Marker::FirstLineIndent:
        return QRectF(xForValue(shown.firstLineIndent) - MarkerHalfWidth, 0, 2 * MarkerHalfWidth,
            MarkerHeight + 1);
    case Marker::LeftIndent:
    case Marker::RightIndent: {
        const double value
            = hit.marker == Marker::LeftIndent ? shown.leftIndent : shown.rightIndent;
        return QRectF(xForValue(value) - MarkerHalfWidth, ScaleHeight - MarkerHeight - 1,
            2 * MarkerHalfWidth, MarkerHeight + 1);
    }
    case Marker::TabStop:
        if (hit.tab < 0 || hit.tab >= shown.tabs.size())
            return {};
        return QRectF(xForValue(shown.tabs[hit.tab].position) - TabArm, TabTop - 1, 2 * TabArm,
            TabBottom - TabTop + 2);
    case Marker::None:
        break;
    }
    return {};
}

RulerScale::Hit RulerScale::markerAt(QPointF point) const
{
    // A little slack around each marker; the first match wins, so the indents, which the
    // tab stops may sit on, are found first.
    const auto near = [&point](const QRectF &rect) {
        // Empty rectangles have to go first: widened by one, a null one would become a small
        // target around the widget's corner.
        return !rect.isEmpty() && rect.adjusted(-1, -1, 1, 1).contains(point);
    };
    for (Marker marker : { Marker::FirstLineIndent, Marker::LeftIndent, Marker::RightIndent }) {
        if (near(markerRect({ marker })))
            return { marker };
    }
    // Backwards, because paintEvent draws later stops over earlier ones: of two that overlap, the
    // one on top is found.
    for (int tab = int(m_markers.tabs.size()) - 1; tab >= 0; --tab) {
        if (near(markerRect({ Marker::TabStop, tab })))
            return { Marker::TabStop, tab };
    }
    return {};
}

QString RulerScale::formatValue(double value) const
{
    const double inUnits = value / pointsPerUnit(m_unit);
    // Rounded to hundredths, with trailing zeros dropped by the 'g' format: 90 points give 1.25 in
    // inches, and 72 give 1.
    const QString number = QLocale().toString(std::round(inUnits * 100) / 100, 'g', 4);
    return m_unit == Unit::Inches ? vx::localized(QStringLiteral("%1 in")).arg(number)
                                  : vx::localized(QStringLiteral("%1 cm")).arg(number);
}

QSize RulerScale::sizeHint() const
{
    return QSize(200, ScaleHeight);
}

QSize RulerScale::minimumSizeHint() const
{
    return QSize(40, ScaleHeight);
}

void RulerScale::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colours = palette();
    // Covers the whole widget, as the opaque paint attribute requires.
    painter.fillRect(rect(), colours.window());
    // The text area's band in the text's background colour, the rest in the window's.
    const QRectF band(std::round(m_origin), BandTop, std::round(m_textWidth), BandBottom - BandTop);
    painter.fillRect(band, colours.base());
    painter.fillRect(QRectF(band.left(), BandBottom - 1, band.width(), 1),
        blended(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.35));
    drawTicks(painter);

    // Tab stops are drawn before the indents, so an indent lies on top of a stop at the same
    // place, in line with markerAt, which finds indents first.
    const Markers shown = shownMarkers();
    const Marker dragged = m_drag ? m_drag->hit.marker : Marker::None;
    painter.setRenderHint(QPainter::Antialiasing);
    for (int tab = 0; tab < shown.tabs.size(); ++tab) {
        const bool active = dragged == Marker::TabStop && m_drag->hit.tab == tab;
        // A stop pulled far enough off the scale disappears at once, which shows what releasing
        // the mouse will do; moving back brings it into view again.
        if (active && m_drag->removing)
            continue;
        drawTab(painter, shown.tabs[tab], active);
    }
    drawIndent(
        painter, Marker::LeftIndent, xForValue(shown.leftIndent), dragged == Marker::LeftIndent);
    drawIndent(
        painter, Marker::RightIndent, xForValue(shown.rightIndent), dragged == Marker::RightIndent);
    drawIndent(painter, Marker::FirstLineIndent, xForValue(shown.firstLineIndent),
        dragged == Marker::FirstLineIndent);
}

void RulerScale::drawTicks(QPainter &painter) const
{
    const QPalette &colours = palette();
    const QColor tickColour
        = blended(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.55);
    QFont numbers = font();
    numbers.setPixelSize(9);
    painter.setFont(numbers);
    painter.setPen(colours.color(QPalette::Text));
    const TickSpacing spacing = tickSpacing(m_unit);
    const double tick = pointsPerUnit(m_unit) / spacing.perUnit;
    // Only ticks that fit in full: 468 points in inches make 52. The loop starts at 1, so the left
    // edge carries neither tick nor number.
    const int count = int(std::floor(m_textWidth / tick));
    const QFontMetricsF metrics(numbers);
    for (int i = 1; i <= count; ++i) {
        // Whole device-independent pixels keep the ticks sharp at any pixel ratio.
        const double x = std::floor(xForValue(i * tick));
        // A whole unit gets its number in place of a tick, centred on the position.
        if (i % spacing.perUnit == 0) {
            const QString label = QString::number(i / spacing.perUnit);
            const double width = metrics.horizontalAdvance(label);
            painter.drawText(QPointF(x - width / 2, BandTop + 1 + metrics.ascent()), label);
            continue;
        }
        // In inches the ticks between two numbers are 2, 3, 2, 5, 2, 3, 2 pixels long; in
        // centimetres they are 2, 5, 2.
        double length = 2;
        if (i % spacing.half == 0)
            length = 5;
        else if (spacing.quarter && i % spacing.quarter == 0)
            length = 3;
        painter.fillRect(QRectF(x, BandBottom - 1 - length, 1, length), tickColour);
    }
}

// The first-line marker hangs from the top edge and points down, the others stand on the bottom
// edge and point up. The half-pixel offsets put the one-pixel outline on pixel centres along those
// edges.
void RulerScale::drawIndent(QPainter &painter, Marker marker, double x, bool active) const
{
    const QPalette &colours = palette();
    QPolygonF triangle;
    if (marker == Marker::FirstLineIndent) {
        triangle << QPointF(x - MarkerHalfWidth, 0.5) << QPointF(x + MarkerHalfWidth, 0.5)
                 << QPointF(x, MarkerHeight + 0.5);
    } else {
        const double bottom = ScaleHeight - 0.5;
        triangle << QPointF(x - MarkerHalfWidth, bottom) << QPointF(x + MarkerHalfWidth, bottom)
                 << QPointF(x, bottom - MarkerHeight);
    }
    const QColor fill = active
        ? colours.color(QPalette::Highlight)
        : blended(colours.color(QPalette::Window), colours.color(QPalette::WindowText), 0.6);
    painter.setPen(QPen(blended(fill, colours.color(QPalette::WindowText), 0.4), 1));
    painter.setBrush(fill);
    painter.drawPolygon(triangle);
}

void RulerScale::drawTab(QPainter &painter, const QTextOption::Tab &tab, bool active) const
{
    const QPalette &colours = palette();
    const double x = std::floor(xForValue(tab.position)) + 0.5;
    QPainterPath path;
    path.moveTo(x, TabTop);
    path.lineTo(x, TabBottom);
    // The foot points to the side the text takes up: right of a left tab, left of a right tab, and
    // both ways for the centred and decimal ones.
    switch (tab.type) {
    case QTextOption::LeftTab:
        path.lineTo(x + TabArm, TabBottom);
        break;
    case QTextOption::RightTab:
        path.moveTo(x - TabArm, TabBottom);
        path.lineTo(x, TabBottom);
        break;
    case QTextOption::CenterTab:
    case QTextOption::DelimiterTab:
        path.moveTo(x - TabArm + 1, TabBottom);
        path.lineTo(x + TabArm - 1, TabBottom);
        break;
    }
    const QColor colour
        = active ? colours.color(QPalette::Highlight) : colours.color(QPalette::Text);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(path);
    if (tab.type == QTextOption::DelimiterTab) {
        // The decimal point the numbers line up on.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(x + 2.5, TabTop + 2.5), 1.1, 1.1);
    }
}

void RulerScale::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    const Hit hit = markerAt(at);
    m_pendingTab.reset();
    if (hit.marker != Marker::None) {
        // Start and current value are the same at first, so a press and release without a move
        // changes nothing.
        const double value = markerValue(hit);
        // Only the x range of the text area counts, from the top of the band down to the widget's
        // lower edge.
        m_drag = Drag { hit, value, value, false };
    } else if (at.x() >= m_origin && at.x() <= m_origin + m_textWidth && at.y() >= BandTop) {
        // The x is kept as pressed; it is snapped and clamped on release.
        m_pendingTab = at.x();
    }
    event->accept();
}

void RulerScale::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (!m_drag) {
        const Hit hit = markerAt(at);
        setCursor(hit.marker == Marker::None ? Qt::ArrowCursor : Qt::SizeHorCursor);
        return;
    }
    // Snapped first and clamped second, so the limits win: a marker held at a limit may stand
    // between two ticks. The value follows the pointer itself, not its distance from where the
    // marker was grabbed.
    m_drag->value = clampedValue(m_drag->hit.marker, snapped(valueForX(at.x())));
    // Worked out anew on each move, so a stop brought back to within RemoveDistance of the scale
    // stays. At a height of 26 it goes above -10 or below 36.
    m_drag->removing = m_drag->hit.marker == Marker::TabStop
        && (at.y() < -RemoveDistance || at.y() > height() + RemoveDistance);
    setCursor(m_drag->removing ? Qt::ForbiddenCursor : Qt::SizeHorCursor);
    update();
}

void RulerScale::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Copied and cleared before anything is emitted, because a connected slot may set new markers
    // or repaint, and the finished drag must not be laid over them.
    const std::optional<Drag> drag = m_drag;
    const std::optional<double> pendingTab = m_pendingTab;
    m_drag.reset();
    m_pendingTab.reset();
    setCursor(Qt::ArrowCursor);
    update();
    if (drag) {
        // Tested before the values are compared: a stop pulled straight down has the value it
        // started with and still has to go.
        if (drag->removing)
            emit tabRemoved(drag->hit.tab);
        else if (drag->value == drag->start)
            return;
        else if (drag->hit.marker == Marker::TabStop)
            emit tabMoved(drag->hit.tab, drag->value);
        else if (isIndent(drag->hit.marker))
            emit indentMoved(drag->hit.marker, drag->value);
        return;
    }
    // The stop lands where the mouse was pressed; the release only has to be inside the widget.
    // With the origin at 20, a press at x 120 means 100 points, which snaps to 99 in inches.
    if (pendingTab && rect().contains(event->position().toPoint()))
        emit tabAdded(clampedValue(Marker::TabStop, snapped(valueForX(*pendingTab))));
}

QString RulerScale::toolTipAt(QPointF point) const
{
    const Hit hit = markerAt(point);
    switch (hit.marker) {
    case Marker::FirstLineIndent:
        return vx::localized(QStringLiteral("First line indent: %1"))
            .arg(formatValue(m_markers.firstLineIndent));
    case Marker::LeftIndent:
        return vx::localized(QStringLiteral("Left indent: %1"))
            .arg(formatValue(m_markers.leftIndent));
    case Marker::RightIndent:
        // Shown as the distance from the right edge, unlike the stored value: a width of 468 and a
        // marker at 432 read as 36 points, or 0.5 inches.
        return vx::localized(QStringLiteral("Right indent: %1"))
            .arg(formatValue(m_textWidth - m_markers.rightIndent));
    case Marker::TabStop: {
        // The index needs no check, as markerAt only returns stops from this list.
        const QTextOption::Tab &tab = m_markers.tabs[hit.tab];
        const QString kind = tab.type == QTextOption::RightTab ? QStringLiteral("Right tab")
            : tab.type == QTextOption::CenterTab               ? QStringLiteral("Centre tab")
            : tab.type == QTextOption::DelimiterTab            ? QStringLiteral("Decimal tab")
                                                               : QStringLiteral("Left tab");
        return vx::localized(QStringLiteral("%1 at %2: drag it off the ruler to remove it"))
            .arg(vx::localized(kind), formatValue(tab.position));
    }
    case Marker::None:
        break;
    }
    return vx::localized(QStringLiteral("Click to add a tab stop"));
}

bool RulerScale::event(QEvent *event)
{
    // The text depends on what is under the mouse, so it is put together for each request instead
    // of being set once on the widget.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), toolTipAt(help->pos()), this);
        return true;
    }
    return QWidget::event(event);
}
